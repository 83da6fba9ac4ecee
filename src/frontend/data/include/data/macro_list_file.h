#pragma once

// The macro list file (*.mcl): for each macro its display name, the path of its macro file, a
// description and the object and operator lines it was made from.

#include <memory>
#include <string>
#include <vector>

struct MacroItem_c {
    std::string text; // an object's name, or four blanks, the object, "::" and the operator
    int selected = 1; // 1 when the line belongs to the macro
};

struct MacroEntry_c {
    int loaded = 0; // 1 while the server has the macro loaded
    std::string path;
    std::string name;
    std::string description;
    std::vector<MacroItem_c> items;
    // The macro file was found neither at its path nor beside the list file. The entry is kept
    // (and written back) so that a list read while a disk is away loses nothing.
    bool missing = false;
};

using MacroEntries = std::vector<std::unique_ptr<MacroEntry_c>>;

// Appends the entries of the list file; 1 when the whole file was read, else 0 with the reason
// in the messages window (entries read before a failure stay appended). Lines may end in CRLF.
int ReadMacroList(const std::string& listPath, MacroEntries& entries);
// Writes the list file whole, beside the old one and renamed into its place (through a symbolic
// link, the file it leads to; the mode is kept), so that a failure leaves the old list as it
// was; 1 on success, else 0 with the reason in the messages window and in `reason` when given.
// Every text is written as one line that reads back as it; an item that reads as the end marker,
// with any number of '%' before it, is written with one '%' more, which reading takes off again.
int WriteMacroList(const std::string& listPath, const MacroEntries& entries,
                   std::string* reason = nullptr);
// The file name of a path: the part after its last "\", ":" or "/".
std::string FileNamePart(const std::string& path);
// Whether the text holds a line break, which no line of the list file can.
bool HasLineBreak(const std::string& text);
// Whether the path names a macro file (a regular file ending in ".mcr" that begins with the
// server's macro header), the only kind of file that deleting a macro removes.
bool IsMacroFile(const std::string& path);
