#pragma once

// The printer set-up dialog: where the next picture goes (the server's
// printer, which writes PDF pages, or a GIF file) and what is taken (the
// graphics window or the whole screen). The main menu's print item starts the
// output; the server names the printer (back-message 28) and reports the end
// of the job (back-message 29). The end carries no result: a failure reaches
// the front end first, as a pop-up, and the job is then not reported done; a
// printed page's file is named in a message line before the end.

#include "core/dialog_bases.h"

#include <string>

class PrinterSetupDialog : public RscDialog_c {
public:
    // GIF files go to "QuorDump.gif" in the output folder until the user names another: the
    // folder where the printer's PDF pages go too, which the user may write into.
    PrinterSetupDialog(QWidget* parent, const std::string& archivePath,
                       const std::string& outputFolder);

    void Raise();
    void Print();
    void SetPrinter(const std::string& name);
    void Done();
    // What the server said while the job ran: a message line, and a pop-up (a failure).
    void NoteMessageLine(const std::string& text);
    void NoteFailure();

    void OnFile();
    void OnPrinter();
    void OnSelect();
    void OnOk();
    void OnCancel();

    int SetupComplete() const { return setupComplete_; }
    const std::string& Path() const { return path_; }
    int DumpKind() const { return dumpKind_; }
    bool WaitingForPrinter() const { return waitingForPrinter_ != 0; }

private:
    // Finds a control; a missing one is written to the debug log.
    template <class Kind> Kind* Bind(const char* name);
    bool FileMode() const;
    // The pop-up that reports a finished job: the file written, or the printer's queue.
    void ReportFinished() const;

    int setupComplete_ = 1;
    std::string path_;
    int fileChosen_ = 1;
    int waitingForPrinter_ = 0;
    int dumpKind_ = 0;
    int printArgument_ = 0;
    // A job sent and not yet ended; whether a failure came meanwhile; the page file it printed.
    bool jobRunning_ = false;
    bool jobFailed_ = false;
    std::string printedFile_;

    gui::RadioButton* printerRadio_ = nullptr;
    gui::RadioButton* fileRadio_ = nullptr;
    gui::ComboBox* printers_ = nullptr;
    gui::RadioButton* screenRadio_ = nullptr;
    gui::RadioButton* windowRadio_ = nullptr;
    gui::PushButton* select_ = nullptr;
    gui::EditLine* fileName_ = nullptr;
};

PrinterSetupDialog* ThePrinterSetupDialog();

// Menu items 8 and 9; the dialog made on first use writes GIF files into the output folder given.
void PrinterSetupRaise(QWidget* parent, const std::string& outputFolder);
void PrinterSetupPrint(QWidget* parent, const std::string& outputFolder);
void PrinterSetupSetPrinter(const std::string& name); // back-message 28
void PrinterSetupDone(int32_t result);                // back-message 29
// What the server says while a print or dump runs: a message line (back-message 17), a pop-up
// (back-message 30, a failure).
void PrinterSetupNoteMessageLine(const std::string& text);
void PrinterSetupNoteFailure();
void PrinterSetupDestroy(); // on quit
