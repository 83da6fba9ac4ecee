#include "core/dialog_bases.h"

#include "core/server_link.h"

#include "ssclib/debug_log.h"

#include <cstdio>

RscDialog_c::RscDialog_c(QWidget* parent, const std::string& archivePath,
                         const std::string& layoutName)
    : gui::Dialog(parent), archivePath_(archivePath), layoutName_(layoutName) {
    loaded_ = LoadLayout(archivePath, layoutName) ? 1 : 0;
    if (!loaded_) {
        std::fprintf(stderr, "Error Reading the resourse file '%s'. Unable to getObject '%s'\n",
                     archivePath.c_str(), layoutName.c_str());
        return;
    }
    if (parent)
        setFont(parent->font());
}

void RscDialog_c::Close() {
    hide();
    if (up_)
        SndMsg(DialogClosedCmd{Handle()});
}

void RscDialog_c::ReportMissingControl(const std::string& name) const {
    ssDebugPrintf("Error Reading the resource file '%s'. Unable to find '%s'\n",
                  archivePath_.c_str(), name.c_str());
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

void ApplyDialog_c::OKIgnoringApply() {
    Apply();
    Close();
}
