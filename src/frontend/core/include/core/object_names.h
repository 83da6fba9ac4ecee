#pragma once

// Default names of new slices and isosurfaces, and the name dialog that asks
// the server whether a name is free: the object window's and the slicer's.

#include "core/dialog_bases.h"
#include "link/back_messages.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Called with the accepted unique name, or with none when the user cancelled.
using ObjectNameCallback = std::function<void(const std::optional<std::string>& name)>;
using NameCallback = ObjectNameCallback;

class NameDialog : public RscDialog_c {
    Q_OBJECT
public:
    NameDialog(QWidget* parent, const std::string& archivePath);
    ~NameDialog() override;

    void Raise(const std::string& proposed, NameCallback callback);
    // Back-message 23.
    void Reply(const NameCheckReplyMsg& reply);
    void OkPressed();
    void CancelPressed();

    gui::EditLine* NameLine() const { return nameLine_; }
    bool Waiting() const { return static_cast<bool>(callback_); }

private:
    gui::PushButton* okButton_ = nullptr;
    gui::PushButton* cancelButton_ = nullptr;
    gui::EditLine* nameLine_ = nullptr;
    NameCallback callback_;
};

void NameDialogCreate(QWidget* parent, const std::string& archivePath);
// Shows the proposed name; the callback gets the accepted name (a second raise replaces the
// pending callback).
void NameDialogRaise(const std::string& proposed, NameCallback callback);
NameDialog* GetNameDialog();
void NameDialogDestroy();

// The names the server announced, which default names avoid.
void AddUsedSliceName(const std::string& name);
void AddUsedIsosurfaceName(const std::string& name);
// Back to the start: counters 1, no used names (tests).
void ResetObjectNames();

void NameDialogReply(const NameCheckReplyMsg& reply); // back-message 23
std::string NextSliceName();
std::string NextIsosurfaceName();
// A dialog closed without making its object: the counter of the last default name steps back.
void StepBackObjectName();
