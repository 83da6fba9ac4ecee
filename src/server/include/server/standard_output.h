#pragma once

// The server's standard output as a stand-alone run writes it: the lines of the control file's
// commands and the run's own. A write that fails (a full disk, a pipe whose reader has gone) is
// told and gives the run the exit code of an output not written; it never ends the process by
// SIGPIPE. Main thread only.

#include <string_view>

// From here on a write into a pipe or socket whose reader has gone fails with EPIPE instead of
// ending the process by SIGPIPE. For the runs whose standard output a user reads; programs that
// the process starts later get the signal's default action back.
void IgnoreBrokenPipes();

// Writes the text on the standard output and flushes it, together with what other parts printed
// there before it. 0 when all of it reached the standard output, else the reason (an errno value).
int WriteStandardOutput(std::string_view text);

// Writes the text as WriteStandardOutput does. When it cannot be written, a stand-alone run tells
// it on the standard error stream, "Error: Unable to write to the standard output: <reason>.",
// whatever the text was (Print's words, the control file's name, the line after a dump), and ends
// with the exit code of an output not written; the run goes on. Each reason is told once: later
// writes that fail for it (every Print into a pipe whose reader has ended) are not told again.
// False when it was not written.
bool WriteRunOutput(std::string_view text);
