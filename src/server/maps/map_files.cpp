/*
 * Helpers for opening map files and reading map lists: they find out why a file will not open,
 * build the error that says so, recognise a list by its first word, read its lines and turn a
 * listed name into a path.
 */
#include "map_files.h"

#include "link/path_names.h"
#include "ssclib/regular_file.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

constexpr size_t kListLineLength = 80;

} // namespace

namespace map_files {

std::string OpenRefusal(const char* fileName) {
    ssRegularFileOpening opening;
    // Opens the file only to test it and closes it at once; an empty result means that it opened.
    if (std::FILE* probe = ssOpenRegularFileStream(HostPath(fileName).c_str(), opening)) {
        std::fclose(probe);
        return {};
    }
    return opening.Reason();
}

ErrMap_NoOpen OpenError(const char* file, int line, const char* fileName,
                        const std::string& reason) {
    ErrMap_NoOpen error(file, line, HostPath(fileName).c_str());
    if (!reason.empty()) {
        const ssString message = error.Message();
        const char* text = message;
        error.SetMessage((std::string(text ? text : "") + ": " + reason).c_str());
    }
    return error;
}

bool StartsWithMapList(const std::string& line) {
    static const char kWord[] = "maplist";
    if (line.size() < 7)
        return false;
    // Case does not matter and whatever follows the seven letters is ignored, so "MapList 2"
    // counts as a list.
    for (size_t i = 0; i < 7; ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != kWord[i])
            return false;
    return true;
}

bool ReadListLine(std::FILE* in, std::string& line) {
    line.clear();
    int c = std::fgetc(in);
    // False only when nothing is left. An empty line gives true with empty text, and a last line
    // without a newline is still delivered.
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(in))
        line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // The whole line has been consumed by now, so the excess is dropped and does not turn up as
    // the next line.
    if (line.size() > kListLineLength)
        line.resize(kListLineLength);
    return true;
}

std::string ListedMapFile(const char* listPath, const std::string& listed) {
    char folder[513];
    PathSplit(listPath, folder, sizeof folder, nullptr, 0);
    const std::string inListsFolder = JoinedPath(folder, listed.c_str());
    std::error_code error;
    // The list's own folder is tried before the name as written. If neither exists, the path in
    // the list's folder is returned, so a later failure to open names that one.
    for (const std::string& candidate : {inListsFolder, listed})
        if (std::filesystem::exists(HostPath(candidate.c_str()), error))
            return candidate;
    return inListsFolder;
}

} // namespace map_files
