#pragma once

// Console commands of a stand-alone run: a control file of one command per
// line (at most 100 characters with the line end), a command word and at
// most 9 argument words, words separated by blanks, tabs and line ends. The
// stand-alone loop executes one line per turn.

inline constexpr int kControlLineLength = 100;
inline constexpr int kControlMaxArguments = 9;

// Opens the control file; "-" means the keyboard, which is not supported (no
// command is read then). A file that cannot be opened ends the program with
// exit code 1.
void OpenControlFile(const char* path);
// Reads and executes one line: 1 when a line was read, 0 at the end of the
// file or after a line that was too long.
int NextControlCommand();
// Splits and executes one line.
void ExecuteControlLine(const char* line);
// "Error: <text>." on the error stream and in the debug log.
void ControlError(const char* text);
// Nonzero once Exit or q was read; nothing reads it, and the lines after it
// are still executed.
int ControlFileEnded();
// Closes the control file; for tests.
void CloseControlFile();
