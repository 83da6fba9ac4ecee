#pragma once

// The base of every operator's option dialog and the registry that pairs each
// options request (command 42) with its answer (back-message 21).

#include "core/dialog_bases.h"
#include "core/option_words.h"
#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/operator_options.h"

#include "ssclib/assoc_array.h"
#include "ssclib/debug_log.h"
#include "ssclib/ss_string.h"

#include <cstdint>
#include <functional>
#include <string>

class ObjectEntry_c;
class OperatorEntry_c;

// Where a call was written, taken at the call site when Here() is a default argument: the
// calling unit is named in the debug-log lines.
struct CallSite {
    static constexpr CallSite Here(const char* file = __builtin_FILE(),
                                   int line = __builtin_LINE()) {
        return {file, line};
    }
    const char* file;
    int line;
};

class OptionDialog_c : public ApplyDialog_c {
    Q_OBJECT
public:
    OptionDialog_c(QWidget* parent, const std::string& archivePath, const std::string& layoutName,
                   ObjectEntry_c* objectEntry, OperatorEntry_c* operatorEntry);
    ~OptionDialog_c() override;

    // Refreshes the controls from the stored options, asks the server for the operator's
    // options and shows the dialog.
    virtual void Raise() {}
    // Closes the dialog because its operator lost its variable.
    virtual void Cancel() {}
    // Puts the kind's defaults into the stored options; sends nothing.
    virtual void SetDefaults() {}
    // Shows the options of a reply; 1 when the request is finished.
    virtual int ReceiveOptions(int32_t tag, const OptionReply& options);

    OperatorEntry_c* GetOperatorEntry() const { return operatorEntry_; }
    int32_t RequestCount() const { return requestCount_; }

    // Command 10 sub-type 7: the server gives the operator a colour block of its own.
    void NewColorMap();

protected:
    // The control of that kind, or null; a missing one leaves the debug-log line naming the
    // calling unit. Nothing is looked up when the layout was not loaded.
    template <class Kind> Kind* Bind(const std::string& name, CallSite where = CallSite::Here()) {
        if (!Loaded())
            return nullptr;
        Kind* control = Find<Kind>(name);
        if (!control)
            LogMissingControl(name, where);
        return control;
    }
    void LogMissingControl(const std::string& name, CallSite where) const;

    // Runs the handler when the button is clicked (nothing for a null button).
    void OnClick(QAbstractButton* button, std::function<void()> handler);
    // Runs the handler with the new position whenever the scroll bar moves.
    void OnScroll(QScrollBar* bar, std::function<void(int)> handler);

    // Step 2 of Raise: request count + 1 and the options request for this dialog.
    void SendRequest();
    // Steps 3-5 of Raise: to the top, shown, up flag set, at the frame saved at load.
    void ShowRaised();
    // Command 43: object class, object id and operator id, carrying the option record of the
    // operator's kind.
    template <OperatorOptionRecord Options> void SendOptions(const Options& options) {
        SetOptionsCmd command;
        WriteOptions(command.words, options);
        SendOptionsCommand(command);
    }

    // The colour tools of the coloured plots.
    // "EditColorsButton": the operator's colour block in the colour editor.
    void EditColors();
    // "ScaleButton": the value-scale editor for the operator's variable, over the colour control
    // of its block (the scaled one only when `scaledOnly`).
    void EditScale(bool scaledOnly);
    // "ShareCmapButton": the share-colours selector for this operator.
    void ShareColors(CallSite where = CallSite::Here());

    // Closes the colour editor when it is open (the Cancel of the arrow, coloured-line and
    // coloured-shape dialogs).
    static void CloseColorEditor();

    // Null-safe control helpers.
    static void SetUpBar(QScrollBar* bar, int minimum, int maximum, int line, int page);
    static void MoveBar(QScrollBar* bar, int position);
    static int Position(const QScrollBar* bar) { return bar ? bar->value() : 0; }
    static void Check(QAbstractButton* button, bool on);
    static bool Checked(const QAbstractButton* button) { return button && button->isChecked(); }
    static void Enable(QWidget* control, bool on);
    static std::string TextOf(const QLineEdit* line);
    static void Show(QWidget* control, bool shown);
    // "Line Width = %d" above 0, else "Line Width: Use Global Setting".
    static std::string LineWidthText(int width);
    // FormatValue of the value with the width, or empty for the float maximum (and, when
    // `emptyBelow`, for minus the float maximum).
    static std::string ValueText(float value, int width, bool emptyAbove, bool emptyBelow);
    // Whether a value is shown as a blank field: the not-set marker, or its negative at the low
    // end of a range.
    static bool ShownBlank(float value) { return field_range::IsUnsetMarker(value); }

private:
    // Sends command 43 with its words under the ids of the dialog's object and operator.
    void SendOptionsCommand(SetOptionsCmd command);

    int32_t requestTag_ = 0;
    int32_t requestCount_ = 0;
    QWidget* parentWindow_ = nullptr;
    ObjectEntry_c* objectEntry_ = nullptr;
    OperatorEntry_c* operatorEntry_ = nullptr;
};

// A float truncated towards zero into an int position, the range's ends beyond it (0 for NaN).
int TruncatedPosition(double value);

// One per process: request numbers given out to option dialogs, each with the
// dialog that asked and its tag, until the reply arrives.
class PendingRequests_c {
public:
    struct Requester {
        OptionDialog_c* dialog = nullptr;
        int32_t tag = 0;
    };

    static PendingRequests_c& Instance();

    // Registers the requester under the next request number and sends command 42.
    void Send(int32_t objectClass, int32_t objectId, int32_t operatorId, Requester requester);
    // Hands a reply (back-message 21) to its requester. Never throws.
    void Dispatch(const OptionsReplyMsg& reply);
    // Drops the entry of a request number; 0 does nothing.
    void Remove(int32_t requestNumber);
    // Drops every entry of a dialog that goes away, so that late replies miss it.
    void Forget(const OptionDialog_c* dialog);

    int32_t LastRequestNumber() const { return counter_; }
    bool IsPending(int32_t requestNumber);

private:
    PendingRequests_c() : table_(20) {}

    int32_t counter_ = 0;
    Requester current_;
    ssAssocArray<ssString, Requester> table_;
};

void PendingRequestsDispatch(const OptionsReplyMsg& reply); // back-message 21
