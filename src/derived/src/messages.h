#pragma once

// How the calculator tells its user about a problem.  Every message has a
// caption naming the situation ("Definition Error", "File Read Error", ...)
// and a text.  Without dialogs there is no box to show: a message goes to the
// debug log and to the standard error stream.  A sink can take the messages
// instead (the tests use one to see what a user would have been told).

#include <string>

// Receives one message; the default sink writes it to the log and to stderr.
using MessageSink = void (*)(const char* caption, const std::string& text);

// Reports a message under its caption.
void ReportMessage(const char* caption, const std::string& text);

// Formats like printf into a text of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The default sink: the message goes to the debug log and to stderr.
void LogMessage(const char* caption, const std::string& text);

// Installs a sink (null restores the default); returns the one it replaces.
MessageSink SetMessageSink(MessageSink sink);
