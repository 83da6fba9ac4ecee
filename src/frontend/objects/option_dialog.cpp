/*
 * Provides what operator option dialogs have in common, and matches replies about options to the
 * dialogs that asked. SendRequest files the dialog and its tag under a fresh number and sends the
 * query; the reply carries the number back, and Dispatch hands the options to that dialog's
 * ReceiveOptions. A dialog takes itself out of the table when it is destroyed, so a late reply
 * finds no requester and is dropped. The remaining helpers accept missing controls, send settings,
 * and open the colour and scale editors for the operator's colour block.
 */
#include "objects/option_dialog.h"

#include "colour/colour_controls.h"
#include "colour/colour_map_editor.h"
#include "colour/value_scale_editor.h"
#include "core/layout_archives.h"
#include "core/server_link.h"
#include "core/text_format.h"
#include "objects/object_entries.h"
#include "objects/operator_selectors.h"

#include "ssclib/ss_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

OptionDialog_c::OptionDialog_c(QWidget* parent, const std::string& archivePath,
                               const std::string& layoutName, ObjectEntry_c* objectEntry,
                               OperatorEntry_c* operatorEntry)
    : ApplyDialog_c(parent, archivePath, layoutName), parentWindow_(parent),
      objectEntry_(objectEntry), operatorEntry_(operatorEntry) {
    if (!Loaded()) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf(" Unable to find %s in the resource file", layoutName.c_str());
    }
}

OptionDialog_c::~OptionDialog_c() {
    PendingRequests_c::Instance().Forget(this);
}

// Returning 1 tells Dispatch that the request is finished; any other value keeps it open for a
// further reply.
int OptionDialog_c::ReceiveOptions(int32_t, const OptionReply&) {
    return 1;
}

// The caller passes its own position, so the log names the place that needed the control rather
// than this helper.
void OptionDialog_c::LogMissingControl(const std::string& name, CallSite where) const {
    ssDebugSetSource(where.file, where.line);
    ssDebugPrintf("Error Reading the resource file '%s'. Unable to find '%s'\n",
                  ArchivePath().c_str(), name.c_str());
}

void OptionDialog_c::OnClick(QAbstractButton* button, std::function<void()> handler) {
    // Passing this as the context ends the connection when the dialog is destroyed, so the handler
    // cannot run on a dead dialog.
    if (button)
        connect(button, &QAbstractButton::clicked, this, [handler] { handler(); });
}

void OptionDialog_c::OnScroll(QScrollBar* bar, std::function<void(int)> handler) {
    if (bar)
        connect(bar, &QScrollBar::valueChanged, this, [handler](int value) { handler(value); });
}

// The tag in force now is stored with the request and handed back with the reply, even if
// requestTag_ has changed by then.
void OptionDialog_c::SendRequest() {
    ++requestCount_;
    const int32_t objectClass = objectEntry_ ? objectEntry_->GetClass() : -1;
    const int32_t objectId = objectEntry_ ? objectEntry_->Id() : -1;
    const int32_t operatorId = operatorEntry_ ? operatorEntry_->OperatorId() : -1;
    PendingRequests_c::Instance().Send(objectClass, objectId, operatorId, {this, requestTag_});
}

void OptionDialog_c::ShowRaised() {
    ShowAndRaise();
    SetUp(1);
}

// Takes the command by value and overwrites its ids, so callers fill in just the settings. A
// missing object or operator is sent as -1.
void OptionDialog_c::SendOptionsCommand(SetOptionsCmd command) {
    command.objectClass = objectEntry_ ? objectEntry_->GetClass() : -1;
    command.objectId = objectEntry_ ? objectEntry_->Id() : -1;
    command.operatorId = operatorEntry_ ? operatorEntry_->OperatorId() : -1;
    SndMsg(command);
}

void OptionDialog_c::NewColorMap() {
    if (operatorEntry_)
        SndMsg(ColorBlockCmd{.subKind = kColorBlockForOperator,
                             .blockId = -1,
                             .operatorId = operatorEntry_->OperatorId()});
}

void OptionDialog_c::EditColors() {
    if (!operatorEntry_)
        return;
    ColorControl_c* control = FindColorControl(operatorEntry_->ColorBlockId());
    MultiColorEditor_c* editor = ColorEditor();
    // The editor opens only for a colour control that already has a range.
    if (control && editor && control->HasRange())
        editor->Show(control);
}

void OptionDialog_c::EditScale(bool scaledOnly) {
    // The scale editor is created on first use. It is tested again afterwards because creation may
    // not have produced one.
    if (!ScaleEditor())
        ScaleEditorInit(parentWindow_, GetPopupsRscFile() ? GetPopupsRscFile() : "");
    if (!ScaleEditor() || !operatorEntry_)
        return;
    const int32_t block = operatorEntry_->ColorBlockId();
    ColorControl_c* control = scaledOnly ? FindScaleColorControl(block) : FindColorControl(block);
    ScaleEditRaise(operatorEntry_->VariableName(), control);
}

void OptionDialog_c::ShareColors(CallSite where) {
    if (ShareColorsSelector_c* selector = ShareColorsSelector(); selector && operatorEntry_) {
        selector->Raise(operatorEntry_->OperatorId());
        return;
    }
    ssDebugSetSource(where.file, where.line);
    ssDebugPrintf("Couldn't Raise ColormapSelector");
}

void OptionDialog_c::CloseColorEditor() {
    // The qualified call runs RscDialog_c's own Close even if the editor overrides it.
    if (MultiColorEditor_c* editor = ColorEditor())
        editor->RscDialog_c::Close();
}

void OptionDialog_c::SetUpBar(QScrollBar* bar, int minimum, int maximum, int line, int page) {
    if (!bar)
        return;
    // Signals are not blocked here: if the new range excludes the current value, Qt moves the
    // value and the bar's handler runs.
    bar->setRange(minimum, maximum);
    bar->setSingleStep(line);
    bar->setPageStep(page);
}

void OptionDialog_c::MoveBar(QScrollBar* bar, int position) {
    // A move by the program is not the user's: the bar's handler does not run.
    if (!bar)
        return;
    const QSignalBlocker block(bar);
    bar->setValue(position);
}

// Converting a double outside the range of int is undefined in C++, so the value is clamped first;
// NaN has no order to clamp by and becomes 0. Thus 3.9 gives 3, -3.9 gives -3 and 1e12 gives
// 2147483647.
int TruncatedPosition(double value) {
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));
}

void OptionDialog_c::Check(QAbstractButton* button, bool on) {
    // setChecked does not emit clicked, so handlers added with OnClick do not run for this change.
    if (button && button->isChecked() != on)
        button->setChecked(on);
}

void OptionDialog_c::Enable(QWidget* control, bool on) {
    if (control)
        control->setEnabled(on);
}

void OptionDialog_c::Show(QWidget* control, bool shown) {
    if (control)
        control->setVisible(shown);
}

std::string OptionDialog_c::TextOf(const QLineEdit* line) {
    return gui::TextOf(line);
}

std::string OptionDialog_c::LineWidthText(int width) {
    return width > 0 ? Format("Line Width = %d", width) : "Line Width: Use Global Setting";
}

std::string OptionDialog_c::ValueText(float value, int width, bool emptyAbove, bool emptyBelow) {
    // An unset limit shows as empty text, but only on the side the caller allows: kUnsetFloat with
    // emptyAbove, its negative with emptyBelow. Otherwise the number itself is formatted.
    if ((emptyAbove && value == kUnsetFloat) || (emptyBelow && value == -kUnsetFloat))
        return {};
    return FormatValue(value, width);
}

PendingRequests_c& PendingRequests_c::Instance() {
    // Never deleted, so a dialog destroyed late in the program's shutdown can still call Forget.
    static PendingRequests_c* instance = new PendingRequests_c();
    return *instance;
}

namespace {
ssString RequestKey(int32_t number) {
    // The longest value, -2147483648, takes 11 characters and a terminator, which fits in 16.
    char key[16];
    std::snprintf(key, sizeof key, "%d", number);
    return ssString(key);
}
} // namespace

void PendingRequests_c::Send(int32_t objectClass, int32_t objectId, int32_t operatorId,
                             Requester requester) {
    const int32_t number = ++counter_;
    // Entered before the query is sent, so the requester is already on file whenever the reply
    // arrives.
    table_[RequestKey(number)] = requester;
    SndMsg(QueryOptionsCmd{.objectClass = objectClass,
                           .objectId = objectId,
                           .operatorId = operatorId,
                           .requestNumber = number});
}

void PendingRequests_c::Dispatch(const OptionsReplyMsg& reply) {
    static_assert(std::tuple_size_v<decltype(OptionsReplyMsg::words)> == OptionReply::kWords);
    try {
        const int32_t number = reply.requestNumber;
        // Number 0 stands for no request; Remove ignores it as well.
        if (number == 0)
            return;
        ssAssocArrayEntry<ssString, Requester>* entry = table_.FindEntry(RequestKey(number));
        if (entry == nullptr) {
            ssDebugSetSource(__FILE__, __LINE__);
            ssDebugPrintf("Options reply for request %d has no requester; dropped", number);
            return;
        }
        current_ = entry->value;
        const OptionReply options = OptionReply::FromWords(reply.words.data(), OptionReply::kWords);
        // The dialog may be destroyed inside ReceiveOptions, and Forget then deletes its entries.
        // After the call only the local number is used, not entry or the dialog.
        if (current_.dialog->ReceiveOptions(current_.tag, options) == 1)
            Remove(number);
    } catch (const ssError& error) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Options reply dropped: %s", static_cast<const char*>(error.Message()));
    } catch (const std::exception& error) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Options reply dropped: %s", error.what());
    } catch (...) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Options reply dropped");
    }
}

void PendingRequests_c::Remove(int32_t requestNumber) {
    if (requestNumber != 0)
        table_.Remove(RequestKey(requestNumber));
}

void PendingRequests_c::Forget(const OptionDialog_c* dialog) {
    // The table is keyed by request number, not by dialog, and one dialog may have several
    // requests open, so every bucket is searched.
    for (int b = 0; b < table_.BucketCount(); ++b) {
        ssListIterator<ssAssocArrayEntry<ssString, Requester>> it(table_.BucketAt(b));
        while (auto* entry = it.Next())
            if (entry->value.dialog == dialog)
                it.Delete();
    }
    // Also clears the requester being served, which would otherwise keep a pointer to the
    // destroyed dialog.
    if (current_.dialog == dialog)
        current_ = {};
}

bool PendingRequests_c::IsPending(int32_t requestNumber) {
    return table_.FindEntry(RequestKey(requestNumber)) != nullptr;
}

void PendingRequestsDispatch(const OptionsReplyMsg& reply) {
    PendingRequests_c::Instance().Dispatch(reply);
}
