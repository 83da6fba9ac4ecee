#pragma once

// The calculation: every derived variable in use is defined in a new output
// data set, a derived data set of the base scheme, and every derived scalar
// is evaluated over every base frame and written.  An output is kept only
// when it is complete; a failure or a cancel removes its files.
//
// CalcStatusWindow_c is also where the calculation shows what it does.  It
// has no window yet: its status is kept, and written to the debug log when
// the display mode is 0.

#include <memory>
#include <string>
#include <vector>

class TXDataSet;
class TXScheme;

class CalcStatusWindow_c {
public:
    explicit CalcStatusWindow_c(std::string outputName);

    // Shows a status text with n asterisks (at most 31); nothing when the
    // display mode is not 0.
    void SetStatus(const std::string& text, int steps);
    // Stops the calculation at the evaluation's next look at the window.
    void OnCancel() { running_ = 0; }
    int Running() const { return running_; }

    // Runs the calculation over the definitions in use; the exit code.
    int Calculate();

    const std::string& OutputName() const { return outputName_; }
    const std::string& StatusText() const { return statusText_; }
    int Progress() const { return progress_; }

private:
    struct Output;
    bool CreateOutput(Output& output, bool forScalars);
    int Finish(Output& output, bool keep, int exitCode);
    int WriteFailed(Output& output, const char* format, const class TXErr* stack);
    // Returns once the base frames being read ahead are read.
    void AwaitBaseReads();

    std::string outputName_;
    std::string statusText_;
    int progress_ = 0;
    int running_ = 1;
};

// The process-wide status window; null when there is none.
CalcStatusWindow_c* TheStatusWindow();
void SetStatusWindow(CalcStatusWindow_c* window);

// Files that writing an output of this name would write over, of those
// given: its header file and the files of its scheme.
std::vector<std::string> OutputOverwrites(const std::string& outputName,
                                          const std::vector<std::string>& files);
