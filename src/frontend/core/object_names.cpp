/*
 * Proposes default names for slices and isosurfaces and runs the dialog in which the user edits
 * one. A proposal is raised in the dialog with a callback; OK sends the name off to be checked,
 * and the reply either closes the dialog and hands the name over or leaves it open for another
 * try. Cancel hands over no name and steps the counter back. Counters, used names and the kind
 * proposed last are shared state of the whole program.
 */
#include "core/object_names.h"

#include "core/messages.h"
#include "core/server_link.h"

#include "link/back_messages.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct DefaultNames {
    int32_t counter = 1;
    std::vector<std::string> used;
};

DefaultNames sliceNames;
DefaultNames isosurfaceNames;
// 0 after a slice proposal, 1 after an isosurface proposal.
int lastProposalKind = 0;

// Counts up until a name is free: with the counter at 1 and "Slice 1" used, it returns "Slice 2"
// and leaves the counter at 3. The comparison is exact, so a difference in case makes another
// name.
std::string NextName(DefaultNames& names, const char* word) {
    for (;;) {
        const int32_t n = names.counter++;
        std::string name = std::string(word) + " " + std::to_string(n);
        if (std::find(names.used.begin(), names.used.end(), name) == names.used.end())
            return name;
    }
}

QPointer<NameDialog> theNameDialog;

} // namespace

std::string NextSliceName() {
    lastProposalKind = 0;
    return NextName(sliceNames, "Slice");
}

std::string NextIsosurfaceName() {
    lastProposalKind = 1;
    return NextName(isosurfaceNames, "Isosurface");
}

// Takes back one number of the kind proposed last, so each call undoes one count and two calls in
// a row undo two.
void StepBackObjectName() {
    --(lastProposalKind == 0 ? sliceNames : isosurfaceNames).counter;
}

void AddUsedSliceName(const std::string& name) {
    sliceNames.used.push_back(name);
}

void AddUsedIsosurfaceName(const std::string& name) {
    isosurfaceNames.used.push_back(name);
}

void ResetObjectNames() {
    sliceNames = {};
    isosurfaceNames = {};
    lastProposalKind = 0;
}

NameDialog::NameDialog(QWidget* parent, const std::string& archivePath)
    : RscDialog_c(parent, archivePath, "NameDialog") {
    if (Loaded()) {
        okButton_ = Control<gui::PushButton>("OkButton");
        cancelButton_ = Control<gui::PushButton>("CancelButton");
        nameLine_ = Control<gui::EditLine>("NameEditLine");
    }
    if (okButton_) {
        okButton_->setDefault(true);
        connect(okButton_, &QPushButton::clicked, this, [this] { OkPressed(); });
    }
    if (cancelButton_)
        connect(cancelButton_, &QPushButton::clicked, this, [this] { CancelPressed(); });
    // Enter in the name line is the dialog's default action.
    if (nameLine_)
        connect(nameLine_, &QLineEdit::returnPressed, this, [this] { OkPressed(); });
    hide();
}

NameDialog::~NameDialog() = default;

// A callback still waiting from an earlier Raise is replaced without being called.
void NameDialog::Raise(const std::string& proposed, NameCallback callback) {
    if (!nameLine_)
        return;
    gui::SetText(nameLine_, proposed);
    callback_ = std::move(callback);
    ShowAndRaise();
    SetUp(1);
}

void NameDialog::OkPressed() {
    if (!nameLine_)
        return;
    std::string name = gui::TextOf(nameLine_);
    // The limit counts bytes, not characters.
    if (name.size() > 255)
        name.resize(255);
    // The dialog stays open and keeps its callback until Reply brings the result.
    SndMsg(NameCheckCmd{.name = name, .requestWord = 0});
}

void NameDialog::CancelPressed() {
    Close();
    // Moved out and cleared before the call, so that a callback which raises the dialog again does
    // not lose the new callback it sets.
    NameCallback callback = std::move(callback_);
    callback_ = nullptr;
    if (callback)
        callback(std::nullopt);
    StepBackObjectName();
}

void NameDialog::Reply(const NameCheckReplyMsg& reply) {
    if (reply.unique == 0) {
        puprintf(0, 0, kPopupError, "'%s' is not a unique name.  Please try again.",
                 reply.name.c_str());
        return;
    }
    Close();
    NameCallback callback = std::move(callback_);
    callback_ = nullptr;
    if (callback)
        callback(std::string(reply.name.c_str()));
}

void NameDialogCreate(QWidget* parent, const std::string& archivePath) {
    if (!theNameDialog)
        theNameDialog = new NameDialog(parent, archivePath);
}

void NameDialogRaise(const std::string& proposed, NameCallback callback) {
    if (theNameDialog)
        theNameDialog->Raise(proposed, std::move(callback));
}

NameDialog* GetNameDialog() {
    return theNameDialog.data();
}

void NameDialogDestroy() {
    // Deleting null does nothing; after a real delete the guarded pointer is null, so
    // NameDialogCreate can build a new dialog.
    delete theNameDialog.data();
}

void NameDialogReply(const NameCheckReplyMsg& reply) {
    if (theNameDialog)
        theNameDialog->Reply(reply);
}
