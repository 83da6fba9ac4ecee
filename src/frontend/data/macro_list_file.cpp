#include "data/macro_list_file.h"

#include "core/messages.h"
#include "link/path_names.h"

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
    if (!std::getline(in, line)) {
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
    while (std::getline(in, line)) {
        if (line != kStart)
            continue;
        auto entry = std::make_unique<MacroEntry_c>();
        if (!std::getline(in, entry->name) || !std::getline(in, entry->path))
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
        while (std::getline(in, line)) {
            if (!inObjects && line == kObjects) {
                inObjects = true;
            } else if (inObjects && line == kEnd) {
                ended = true;
                break;
            } else if (inObjects) {
                entry->items.push_back({line, 1});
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

int WriteMacroList(const std::string& listPath, const MacroEntries& entries) {
    std::ofstream out(listPath, std::ios::trunc);
    if (!out) {
        msgprintf(0, 0, "Unable to open Macro List file '%s'. %s\n", listPath.c_str(),
                  std::strerror(errno));
        return 0;
    }
    out << kHeader << "\n";
    for (const auto& entry : entries) {
        out << kStart << "\n" << entry->name << "\n" << entry->path << "\n";
        // The description is one line of the file.
        std::string description = entry->description;
        for (char& c : description)
            if (c == '\n' || c == '\r')
                c = ' ';
        out << description << "\n" << kObjects << "\n";
        for (const MacroItem_c& item : entry->items)
            if (item.selected == 1)
                out << item.text << "\n";
        out << kEnd << "\n";
    }
    out.close();
    if (!out) {
        msgprintf(0, 0, "Unable to open Macro List file '%s'. %s\n", listPath.c_str(),
                  std::strerror(errno));
        return 0;
    }
    return 1;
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
