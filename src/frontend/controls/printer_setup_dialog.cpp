/*
 * Runs the printing of the graphics window or the screen, from the choice of target to the report
 * of the finished job. One dialog object, held in theDialog, keeps both the set-up and the state
 * of the running job, so the entry points at the end forward to it and those for back-messages do
 * nothing while it does not exist. OnOk settles whether the set-up can be used, Print checks that
 * result and sends one command, and Done closes the job. Between Print and Done the Note methods
 * collect what the server says, which decides the final pop-up.
 */
#include "controls/printer_setup_dialog.h"

#include "controls/control_panel.h"
#include "controls/control_state.h"
#include "core/front_end_windows.h"
#include "core/layout_archives.h"
#include "core/messages.h"
#include "core/server_link.h"
#include "core/wait_state.h"
#include "gui/file_select.h"
#include "link/command_messages.h"
#include "link/path_names.h"
#include "link/print_messages.h"
#include "ssclib/debug_log.h"

#include <QPointer>

using namespace controls;

namespace {

// Set by the constructor. The pointer turns null by itself when Qt deletes the dialog along with
// its parent, so the next use makes a new one.
QPointer<PrinterSetupDialog> theDialog;

// Limits the typed name through the edit line and cuts the selected or read name to the same
// number.
constexpr size_t kMostPathCharacters = 256;

} // namespace

template <class Kind> Kind* PrinterSetupDialog::Bind(const char* name) {
    Kind* control = Find<Kind>(name);
    if (!control) {
        // The source position is set for this one message and cleared right after, so later log
        // lines do not carry it.
        ssDebugSetSource("CONTROLS/print_nt", __LINE__);
        ssDebugPrintf("Error Reading the resource file '%s'.  Unable to find '%s'\n",
                      ArchivePath().c_str(), name);
        ssDebugSetSource(nullptr, 0);
    }
    return control;
}

PrinterSetupDialog::PrinterSetupDialog(QWidget* parent, const std::string& archivePath,
                                       const std::string& outputFolder)
    : RscDialog_c(parent, archivePath, "PrinterSetupDialog"),
      path_(PathJoin(outputFolder.c_str(), "QuorDump.gif")) {
    // Stored before the load check: a dialog whose layout failed to load still counts as made, and
    // its control pointers stay null. The methods therefore test the controls they use directly.
    theDialog = this;
    if (!Loaded())
        return;
    printerRadio_ = Bind<gui::RadioButton>("PrinterRadioButton");
    fileRadio_ = Bind<gui::RadioButton>("FileRadioButton");
    printers_ = Bind<gui::ComboBox>("PrinterComboBox");
    screenRadio_ = Bind<gui::RadioButton>("ScreenRadioButton");
    windowRadio_ = Bind<gui::RadioButton>("WindowRadioButton");
    select_ = Bind<gui::PushButton>("SelectButton");
    fileName_ = Bind<gui::EditLine>("FileNameEditLine");
    if (fileName_)
        fileName_->setMaxLength(static_cast<int>(kMostPathCharacters));
    auto* ok = Bind<gui::PushButton>("OkButton");
    auto* cancel = Bind<gui::PushButton>("CancelButton");

    // Skips a missing button, so a layout without it still gives a working dialog for the rest.
    auto bind = [this](QAbstractButton* button, auto handler) {
        if (button)
            connect(button, &QAbstractButton::clicked, this, handler);
    };
    bind(fileRadio_, [this] { OnFile(); });
    bind(printerRadio_, [this] { OnPrinter(); });
    bind(select_, [this] { OnSelect(); });
    bind(ok, [this] { OnOk(); });
    bind(cancel, [this] { OnCancel(); });
    // Screen and window exclude each other.
    bind(screenRadio_, [this] {
        SetChecked(screenRadio_, true);
        SetChecked(windowRadio_, false);
    });
    bind(windowRadio_, [this] {
        SetChecked(windowRadio_, true);
        SetChecked(screenRadio_, false);
    });

    // Starts in file mode with the graphics window chosen. Together with setupComplete_ starting
    // at 1, this lets the first print run without the dialog ever being shown: it writes the
    // window to QuorDump.gif in the output folder.
    gui::SetText(fileName_, path_);
    OnFile();
    SetChecked(windowRadio_, true);
    SetChecked(screenRadio_, false);
}

bool PrinterSetupDialog::FileMode() const {
    return fileRadio_ && fileRadio_->isChecked();
}

void PrinterSetupDialog::Raise() {
    ShowAndRaise();
    SetUp(1);
    // Puts the accepted path back, which drops a name that was typed and then left with Cancel.
    gui::SetText(fileName_, path_);
}

void PrinterSetupDialog::OnFile() {
    SetChecked(fileRadio_, true);
    SetChecked(printerRadio_, false);
    SetEnabled(select_, true);
    SetEnabled(fileName_, true);
    SetEnabled(printers_, false);
}

void PrinterSetupDialog::OnPrinter() {
    // The printer is taken when the server names it (back-message 28); until then the choice
    // stays as it was.
    SetChecked(printerRadio_, false);
    // Marks the request as open; SetPrinter takes a name only while this is set, and OnOk counts
    // the set-up as incomplete until the answer is in.
    waitingForPrinter_ = 1;
    SndMsg(SelectPrinterCmd{});
}

void PrinterSetupDialog::SetPrinter(const std::string& name) {
    // A name that arrives after Cancel is ignored, so it neither reopens the dialog nor changes
    // the target.
    if (!waitingForPrinter_)
        return;
    // The dialog may have been closed with OK while the answer was pending. It comes up again, and
    // OK has to be pressed once more before Print accepts the set-up.
    ShowAndRaise();
    SetChecked(printerRadio_, true);
    SetChecked(fileRadio_, false);
    SetEnabled(select_, false);
    SetEnabled(fileName_, false);
    if (printers_) {
        // The list holds just the printer named last; OnOk takes an empty list as no printer.
        printers_->clear();
        printers_->addItem(QString::fromStdString(name));
        printers_->setCurrentIndex(0);
        printers_->setEnabled(true);
    }
    waitingForPrinter_ = 0;
}

void PrinterSetupDialog::OnSelect() {
    gui::FileSelectRequest request;
    request.mode = gui::FileSelectRequest::Mode::Save;
    request.caption = "Bitmap File";
    request.filter = "All Files (*.*)|*.*";
    request.start = path_;
    if (const auto chosen = gui::SelectFile(this, request)) {
        fileChosen_ = 1;
        // Takes effect at once, without waiting for OK: a later Cancel keeps the selected path.
        // Leaving the file selection without a choice changes nothing.
        path_ = chosen->path.substr(0, kMostPathCharacters);
        gui::SetText(fileName_, path_);
    }
}

void PrinterSetupDialog::OnOk() {
    // Starts from complete and lets each check below clear it. The dialog closes in either case,
    // so a bad set-up shows up again as a refusal in Print.
    setupComplete_ = 1;
    if (!printerRadio_ || !fileRadio_ || !screenRadio_ || !windowRadio_ || waitingForPrinter_)
        setupComplete_ = 0;
    if (printerRadio_ && printerRadio_->isChecked() && (!printers_ || printers_->count() == 0)) {
        puprintf(0, 0, kPopupError, "Unable to find selected printer");
        setupComplete_ = 0;
    }
    if (FileMode()) {
        // The name in the line is the file written: what the user typed there counts.
        if (fileName_) {
            path_ = gui::TextOf(fileName_).substr(0, kMostPathCharacters);
            // An empty name or one made of spaces counts as no file: "   " gives 0 and the pop-up
            // below.
            fileChosen_ = path_.find_first_not_of(' ') != std::string::npos ? 1 : 0;
        }
        if (!fileChosen_) {
            puprintf(0, 0, kPopupError, "Unable to use filename '%s'\nfor output gif file",
                     path_.c_str());
            setupComplete_ = 0;
        }
    }
    Close();
}

void PrinterSetupDialog::OnCancel() {
    // Gives up a pending printer request; setupComplete_ keeps the result of the last OK.
    waitingForPrinter_ = 0;
    Close();
}

void PrinterSetupDialog::Print() {
    // Cleared first, so that a refused print leaves no kind behind from an earlier job.
    dumpKind_ = 0;
    if (!windowRadio_ || !fileRadio_)
        return;
    if (!setupComplete_) {
        puprintf(0, 0, kPopupError, " Print Setup incomplete or in error");
        return;
    }
    if (AnimationState() != kAnimationStopped) {
        puprintf(0, 0, kPopupError, " You cannot print the screen while Animating");
        return;
    }
    // The window is the fallback when the screen button is missing or not checked.
    dumpKind_ = screenRadio_ && screenRadio_->isChecked() ? kDumpScreen : kDumpWindow;
    // The job state is reset before the command goes out, because the Note methods drop whatever
    // comes while jobRunning_ is false.
    jobRunning_ = true;
    jobFailed_ = false;
    printedFile_.clear();
    if (FileMode())
        SndMsg(DumpImageCmd{.kind = dumpKind_, .fileName = path_});
    else
        SndMsg(PrintCmd{.first = dumpKind_, .second = printArgument_});
    // Ended by EndWait in Done, when the server reports the end of the job.
    BeginWait();
}

void PrinterSetupDialog::NoteMessageLine(const std::string& text) {
    if (!jobRunning_)
        return;
    // An empty result means the line names no page file. With several such lines the last one
    // counts.
    const std::string file = PrintedPageFile(text);
    if (!file.empty())
        printedFile_ = file;
}

void PrinterSetupDialog::NoteFailure() {
    // Pop-ups outside a job must not mark the next one as failed.
    if (jobRunning_)
        jobFailed_ = true;
}

void PrinterSetupDialog::Done() {
    EndWait();
    // A job that failed has said why already: it is not reported as done.
    if (!jobFailed_)
        ReportFinished();
    // Reset after the report, which still reads printedFile_. PrintDoneCmd follows for failed jobs
    // as well as good ones.
    jobRunning_ = false;
    jobFailed_ = false;
    printedFile_.clear();
    SndMsg(PrintDoneCmd{});
}

void PrinterSetupDialog::ReportFinished() const {
    // The cases run from file dump, to a printed page whose file is known, to the printer queue
    // when no file was named. A dumpKind_ that is neither window nor screen gives no pop-up.
    if (FileMode()) {
        const std::string name = gui::TextOf(fileName_);
        if (dumpKind_ == kDumpWindow)
            puprintf(0, 0, kPopupNotice, "Graphics Window Dumped to `%s`", name.c_str());
        else if (dumpKind_ == kDumpScreen)
            puprintf(0, 0, kPopupNotice, "Screen Dumped to '%s'", name.c_str());
    } else if (!printedFile_.empty()) {
        // The printer writes pages to files: the report names the file.
        if (dumpKind_ == kDumpWindow)
            puprintf(0, 0, kPopupNotice, "Graphics Window printed to `%s`", printedFile_.c_str());
        else if (dumpKind_ == kDumpScreen)
            puprintf(0, 0, kPopupNotice, "Screen printed to '%s'", printedFile_.c_str());
    } else if (dumpKind_ == kDumpWindow) {
        puprintf(0, 0, kPopupNotice, "Graphics Window sent to printer queue");
    } else if (dumpKind_ == kDumpScreen) {
        puprintf(0, 0, kPopupNotice, "Screen sent to printer queue");
    }
}

// ---- Entry points -------------------------------------------------------------------------------

PrinterSetupDialog* ThePrinterSetupDialog() {
    return theDialog.data();
}

namespace {
PrinterSetupDialog* MadeOnFirstUse(QWidget* parent, const std::string& outputFolder) {
    if (!theDialog) {
        const char* archive = GetPopupsRscFile();
        // The constructor stores the object in theDialog and the parent owns it, so the result of
        // new is not kept. A null archive name is replaced because a std::string cannot be built
        // from null. The output folder matters on the first call alone; later calls reuse the
        // dialog and its path.
        new PrinterSetupDialog(parent, archive ? archive : "", outputFolder);
    }
    return theDialog.data();
}
} // namespace

void PrinterSetupRaise(QWidget* parent, const std::string& outputFolder) {
    MadeOnFirstUse(parent, outputFolder)->Raise();
}

void PrinterSetupPrint(QWidget* parent, const std::string& outputFolder) {
    MadeOnFirstUse(parent, outputFolder)->Print();
}

void PrinterSetupSetPrinter(const std::string& name) {
    if (theDialog)
        theDialog->SetPrinter(name);
}

void PrinterSetupDone(int32_t) {
    if (theDialog)
        theDialog->Done();
}

void PrinterSetupNoteMessageLine(const std::string& text) {
    if (theDialog)
        theDialog->NoteMessageLine(text);
}

void PrinterSetupNoteFailure() {
    if (theDialog)
        theDialog->NoteFailure();
}

void PrinterSetupDestroy() {
    // Deleting clears the QPointer, so back-messages that come later find no dialog. Without a
    // dialog this deletes null, which does nothing.
    delete theDialog.data();
}
