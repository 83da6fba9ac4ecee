#pragma once

// The calculation: every derived variable in use is defined in a new output
// data set, a derived data set of the base scheme, and every derived scalar
// is evaluated over every base frame and written.  An output is written
// beside its place and kept only when it is complete, its files then taking
// the places of those of its name; a failure or a cancel removes its files
// and leaves an older output of the name as it was.
//
// CalcStatusWindow_c is also where the calculation shows what it does: its
// status is kept, written to the debug log when the display mode is 0, and
// shown on a screen when a display is attached (dialog mode; a batch run has
// none and needs no screen).

#include <memory>
#include <string>
#include <vector>

class TXDataSet;
class TXScheme;
struct OutputPlaceState;
namespace platform {
class HeldFolder;
}

// What shows the status window on a screen.
class StatusDisplay {
public:
    virtual ~StatusDisplay() = default;
    // Shows the status line and the progress line of `steps` asterisks.
    virtual void ShowStatus(const std::string& text, int steps) = 0;
    // Shows the window on top of the others, or hides it.
    virtual void ShowWindow(bool shown) = 0;
    // Handles the events waiting for the window, such as a press of Cancel.
    virtual void HandlePendingEvents() = 0;
};

class CalcStatusWindow_c {
public:
    // The run begins: the output's folder is resolved now, as a save resolves a file's folder,
    // and held to the end, so that the output goes into the folder the run began with (or the
    // run fails and says why), never elsewhere.
    explicit CalcStatusWindow_c(std::string outputName);
    ~CalcStatusWindow_c();
    CalcStatusWindow_c(const CalcStatusWindow_c&) = delete;
    CalcStatusWindow_c& operator=(const CalcStatusWindow_c&) = delete;

    // Shows a status text with n asterisks (at most 31); nothing when the
    // display mode is not 0.
    void SetStatus(const std::string& text, int steps);
    // Stops the calculation at the evaluation's next look at the window.
    void OnCancel() { running_ = 0; }
    int Running() const { return running_; }
    // The evaluation's look at the window between blocks of points: with the
    // display mode 0, the window's waiting events are handled first, so that
    // a press of Cancel is seen.  False once the calculation is cancelled.
    bool KeepRunning();
    // True while Calculate runs.
    bool Calculating() const { return calculating_; }

    // Attaches the display that shows the status (null: none).
    void SetDisplay(StatusDisplay* display) { display_ = display; }

    // Runs the calculation over the definitions in use; the exit code.
    int Calculate();

    // Notes what the output's place holds as the run begins (OpenRunBase does; a calculation that
    // finds nothing noted notes it as it begins): each of the output's files there, and whether
    // another process writes the data set there (`beingWritten`). The calculation that follows
    // never puts its output in the place of a file made there, or changed, since: it ends with
    // kExitOutputUnwritable and names the file, which is left as it is.
    void NoteOutputPlace(bool beingWritten);

    const std::string& OutputName() const { return outputName_; }
    // The output's folder as held since the run began; null where the output's name forms no
    // file name.
    const platform::HeldFolder* OutputFolder() const { return outputFolder_.get(); }
    const std::string& StatusText() const { return statusText_; }
    int Progress() const { return progress_; }

private:
    struct Output;
    bool CreateOutput(Output& output, bool forScalars);
    int Finish(Output& output, bool keep, int exitCode);
    int WriteFailed(Output& output, const char* format, const class TXErr* stack);
    // The reason a step of the output failed, in words the user can act on: a folder of the
    // output's removed meanwhile, else `reason` with the output's files named where they go.
    std::string OutputFailure(const Output& output, const std::string& reason) const;
    // Returns once the base frames being read ahead are read.
    void AwaitBaseReads();

    std::string outputName_;
    std::unique_ptr<platform::HeldFolder> outputFolder_;
    // What the output's place held as the run began, until the calculation takes it.
    std::unique_ptr<OutputPlaceState> placeAtStart_;
    std::string statusText_;
    int progress_ = 0;
    int running_ = 1;
    bool calculating_ = false;
    StatusDisplay* display_ = nullptr;
};

// The process-wide status window; null when there is none.
CalcStatusWindow_c* TheStatusWindow();
void SetStatusWindow(CalcStatusWindow_c* window);

// Files that writing the window's output would write over, of those given:
// its header file and the files of its scheme, in the output's folder as the
// run holds it (each compared by device and inode).
std::vector<std::string> OutputOverwrites(const CalcStatusWindow_c& window,
                                          const std::vector<std::string>& files);
// 0 when the window's output writes over none of the files; else, after a
// "File Write Error" message naming the file, kExitOutputUnwritable.
int RefuseOutputOver(const CalcStatusWindow_c& window, const std::vector<std::string>& files);
// 0 when no other process writes the data set at the window's output's place, which the window
// then notes as the run's beginning (NoteOutputPlace), while no writer may begin on it; else,
// after a "File Write Error" message naming it and the process, kExitOutputUnwritable.
int RefuseOutputBeingWritten(CalcStatusWindow_c& window);
// Opens the run's base data set and makes it the run's one; 0, or the exit
// code when another process writes the output's data set, or the base cannot
// be opened, or the window's output would write over it (checked before it is
// opened, and again once its files are known).
int OpenRunBase(const std::string& baseFile, int schemeIndex, CalcStatusWindow_c& window,
                std::unique_ptr<class BaseDataSet_c>& base);
