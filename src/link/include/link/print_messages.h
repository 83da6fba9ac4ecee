#pragma once

#include <string>

// The message line (back-message 17) the server sends once a printed page is written to a file,
// before it answers the print (back-message 29): "Printed page written to <file>", ended by a
// line end. The front end names that file in its report of the print.
inline constexpr const char* kPrintedPageLine = "Printed page written to %s\n";

// The file a printed-page line names; empty for any other line, and for one cut short by the
// message's field (it has lost its line end, and with it part of the name).
std::string PrintedPageFile(const std::string& line);
