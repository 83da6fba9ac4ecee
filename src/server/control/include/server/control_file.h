#pragma once

// The control file of a stand-alone run, its lines read, parsed and carried
// out: one console command per line (at most kControlLineLength characters besides the line end), a
// command word and at most 9 argument words, words separated by blanks, tabs
// and line ends. The stand-alone loop executes one line per turn. A line that
// cannot be carried out (an unknown command, too many words, a command without
// the words it needs, a macro that cannot be loaded) is told and passed over,
// and the run ends with kExitControlLineFailed; a Dump of a format other than
// gif is a picture not written (kExitOutputUnwritten).

#include <cstdio>
#include <string>

// Room for a command and the longest path the system takes (PATH_MAX, 4096
// bytes) with words to spare.
inline constexpr int kControlLineLength = 8192;
inline constexpr int kControlMaxArguments = 9;

class Scene;

// "Error: <text>." on the error stream and in the debug log, for a line that
// cannot be carried out: the stand-alone run ends with kExitControlLineFailed.
void ControlError(const char* text);

// The control file of a stand-alone run and whether Exit (or q) was read.
// Start-up owns the one of its run; the stand-alone loop executes its lines
// on the scene it is handed.
class ControlFile {
public:
    ControlFile() = default;
    ~ControlFile();
    ControlFile(const ControlFile&) = delete;
    ControlFile& operator=(const ControlFile&) = delete;

    // Opens the control file; "-" means the keyboard, which is not supported
    // (no command is read then). A file that cannot be opened ends the
    // program with exit code 1.
    void Open(const char* path);
    // Reads and executes one line: 1 when a line was read, 0 at the end of
    // the file, after Exit, or at a line longer than kControlLineLength. Such
    // a line is told on the error stream with its number, nothing from it on
    // is run, and the stand-alone run ends with kExitControlLineRefused.
    int NextCommand(Scene& scene);
    // Splits and executes one line.
    void ExecuteLine(Scene& scene, const char* line);
    // Nonzero once Exit or q was read: no line after it is read.
    int Ended() const { return ended_; }
    // Closes the control file.
    void Close();

private:
    // Reads the next line without its line end: false at the end of the file.
    // A line longer than kControlLineLength sets `tooLong` and is read no
    // further.
    bool ReadLine(std::string& line, bool& tooLong);

    std::FILE* file_ = nullptr;
    std::string path_;
    int lineNumber_ = 0;
    int ended_ = 0;
};
