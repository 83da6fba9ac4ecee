#include "data/macro_list_file.h"

#include "core/messages.h"
#include "link/path_names.h"
#include "platform/file_replacement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

constexpr const char* kHeader = "{MACRO_LIST_FILE_1.0}";
constexpr const char* kStart = "%%Start Model%%";
constexpr const char* kObjects = "%%Object List%%";
constexpr const char* kEnd = "%%End Model%%";

bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Reads one line without its line end: a newline, and any carriage returns before it (a list
// written on Windows).
bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line))
        return false;
    const size_t end = line.find_last_not_of('\r');
    line.erase(end == std::string::npos ? 0 : end + 1);
    return true;
}

// The text as one line of the file that reads back as it: line breaks (CRLF or LF) become
// blanks, and so do carriage returns at its end, which the reader takes for a line end.
std::string OneLine(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    std::replace(text.begin(), text.end(), '\n', ' ');
    for (size_t i = text.size(); i > 0 && text[i - 1] == '\r'; --i)
        text[i - 1] = ' ';
    return text;
}

// Whether the line is the end marker with any number of '%' before it. An item that reads as
// the marker (an object the user named so) is written with one '%' more, and every such line in
// the object list is read with one '%' less; other lines are written and read as they are, so
// lists without such items read as they always did.
bool IsEndMarkerStuffed(std::string_view line) {
    const std::string_view end = kEnd;
    return line.size() >= end.size() && line.substr(line.size() - end.size()) == end &&
           line.find_first_not_of('%') >= line.size() - end.size();
}

} // namespace

int ReadMacroList(const std::string& listPath, MacroEntries& entries) {
    std::ifstream in(listPath);
    if (!in) {
        msgprintf(0, 0, "Unable to open Macro List file '%s'. %s\n", listPath.c_str(),
                  std::strerror(errno));
        return 0;
    }
    // Lines are read whole, whatever their length, and compared exactly.
    std::string line;
    if (!ReadLine(in, line)) {
        msgprintf(0, 0, "Unable to read the file '%s'. %s \n", listPath.c_str(),
                  std::strerror(errno));
        return 0;
    }
    if (line != kHeader) {
        msgprintf(0, 0, "The file '%s' is not a Macro List file.\n", listPath.c_str());
        return 0;
    }
    const std::filesystem::path listFolder = std::filesystem::path(listPath).parent_path();
    auto readFailed = [&] {
        msgprintf(0, 0, "Unable to read the file '%s'. %s \n", listPath.c_str(),
                  std::strerror(errno ? errno : EIO));
        return 0;
    };
    while (ReadLine(in, line)) {
        if (line != kStart)
            continue;
        auto entry = std::make_unique<MacroEntry_c>();
        if (!ReadLine(in, entry->name) || !ReadLine(in, entry->path))
            return readFailed();
        if (!Exists(entry->path)) {
            const std::string beside = (listFolder / FileNamePart(entry->path)).string();
            if (Exists(beside))
                entry->path = beside;
            else
                entry->missing = true;
        }
        bool ended = false;
        bool inObjects = false;
        while (ReadLine(in, line)) {
            if (!inObjects && line == kObjects) {
                inObjects = true;
            } else if (inObjects && line == kEnd) {
                ended = true;
                break;
            } else if (inObjects) {
                entry->items.push_back({IsEndMarkerStuffed(line) ? line.substr(1) : line, 1});
            } else {
                entry->description += line;
            }
        }
        if (!ended)
            return readFailed();
        entry->loaded = 0;
        entries.push_back(std::move(entry));
    }
    return 1;
}

int WriteMacroList(const std::string& listPath, const MacroEntries& entries, std::string* reason) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& entry : entries) {
        text +=
            std::string(kStart) + "\n" + OneLine(entry->name) + "\n" + OneLine(entry->path) + "\n";
        // The description is one line of the file. One that reads as the marker after it goes
        // on two lines, which the reader joins again.
        const std::string description = OneLine(entry->description);
        if (description == kObjects)
            text += description.substr(0, description.size() - 1) + "\n" + description.back();
        else
            text += description;
        text += "\n" + std::string(kObjects) + "\n";
        for (const MacroItem_c& item : entry->items)
            if (item.selected == 1) {
                const std::string line = OneLine(item.text);
                if (IsEndMarkerStuffed(line))
                    text += '%';
                text += line;
                text += '\n';
            }
        text += std::string(kEnd) + "\n";
    }
    // Written beside the old list and renamed into its place: a failed save leaves the old list.
    std::string error;
    if (!platform::ReplaceFileContents(listPath, text, &error)) {
        msgprintf(0, 0, "Unable to open Macro List file '%s'. %s\n", listPath.c_str(),
                  error.c_str());
        if (reason != nullptr)
            *reason = error;
        return 0;
    }
    return 1;
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

std::string FileNamePart(const std::string& path) {
    std::vector<char> name(path.size() + 1);
    PathSplit(path.c_str(), nullptr, 0, name.data(), name.size());
    return name.data();
}

bool IsMacroFile(const std::string& path) {
    const std::filesystem::path p(path);
    std::string extension = p.extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".mcr" || !Exists(path))
        return false;
    // The server writes every macro file behind its own header.
    constexpr std::string_view kMacroHeader = "{Quor_Macro}";
    char header[kMacroHeader.size()] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(header, sizeof header) &&
           std::string_view(header, sizeof header) == kMacroHeader;
}
