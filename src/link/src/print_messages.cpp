/*
 * Picks the file name out of the line that announces a printed page; other lines give an empty
 * string.
 */
#include "link/print_messages.h"

std::string PrintedPageFile(const std::string& line) {
    static const std::string lead = "Printed page written to ";
    // The extra one is the newline, so a line with no name is turned down too.
    if (line.size() <= lead.size() + 1 || line.compare(0, lead.size(), lead) != 0 ||
        line.back() != '\n')
        return {};
    return line.substr(lead.size(), line.size() - lead.size() - 1);
}
