/*
 * Gives dialogs built from an archived layout their shared closing and button behaviour. A click
 * on Apply runs the subclass's Apply, and a nonzero result sends DialogClosedCmd and calls
 * SetUp(0). OK does the same and then closes, while a zero result leaves the dialog open.
 */
#include "core/dialog_bases.h"

#include "core/server_link.h"

#include "ssclib/debug_log.h"

RscDialog_c::RscDialog_c(QWidget* parent, const std::string& archivePath,
                         const std::string& layoutName)
    : gui::LayoutDialog(parent, archivePath, layoutName, MissingLayoutReport::StandardError) {
    if (Loaded() && parent)
        setFont(parent->font());
}

void RscDialog_c::Close() {
    hide();
    // The command goes out only while up_ is set; hiding happens either way.
    if (up_)
        SndMsg(DialogClosedCmd{Handle()});
}

ApplyDialog_c::ApplyDialog_c(QWidget* parent, const std::string& archivePath,
                             const std::string& layoutName)
    : RscDialog_c(parent, archivePath, layoutName) {
    if (!Loaded())
        return;
    struct Button {
        const char* name;
        void (ApplyDialog_c::*action)();
    };
    // A null action stands for ApplyPressed, whose int result does not fit the member pointer's
    // type.
    const Button buttons[] = {{"ApplyButton", nullptr},
                              {"OkButton", &ApplyDialog_c::OK},
                              {"CloseButton", &ApplyDialog_c::Close}};
    for (const Button& button : buttons) {
        gui::PushButton* control = Find<gui::PushButton>(button.name);
        if (!control) {
            ssDebugPrintf("Error Reading the resource file '%s'. Unable to find '%s' for '%s'\n",
                          ArchivePath().c_str(), button.name, LayoutName().c_str());
            continue;
        }
        // The subclass's operations are reached at the click, when the dialog is whole.
        const auto action = button.action;
        // The action is captured by value because the button table is gone when a click comes.
        connect(control, &QPushButton::clicked, this, [this, action] {
            if (action)
                (this->*action)();
            else
                ApplyPressed();
        });
    }
}

int ApplyDialog_c::ApplyPressed() {
    const int result = Apply();
    if (result) {
        SndMsg(DialogClosedCmd{Handle()});
        SetUp(0);
    }
    return result;
}

void ApplyDialog_c::OK() {
    if (ApplyPressed())
        Close();
}

// Closes even when Apply returns 0, and leaves the sending of the command to Close.
void ApplyDialog_c::OKIgnoringApply() {
    Apply();
    Close();
}
