// Checking paths against the file system and finding a data file's files.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "data_set/header_io.h"
#include "data_set/native_path.h"
#include "ssclib/path_forms.h"
#include "tolix/data_set.h"

namespace {

bool statOf(const std::string& storedPath, struct stat& status) {
    return ::stat(txNativePath(storedPath).c_str(), &status) == 0;
}

} // namespace

// Returns 1 when the path suits `kind` and -1 for a new file's name that is taken. The outputs are
// written only if control reaches the split at the end: a folder, good or bad, and every reported
// problem return before it and leave them as they were.
int TXDataSet::ReadLinkParts(const char* path, int kind, int report, std::string* outFile,
                             std::string* outDir) {
    std::string copy = StoredPath(path != nullptr ? path : "");
    // A folder loses one closing separator, so "C:\data\" is checked as "C:\data". "C:\" keeps its
    // own, since without it the text would name a drive and no longer its root.
    if (kind == TXLinkFolder && copy.size() > 2 && copy.back() == '\\' &&
        copy[copy.size() - 2] != ':')
        copy.pop_back();

    // Messages are pushed when reporting, otherwise only formatted.
    const auto problem = [&](TXErrorCode code, const char* format) {
        // The text goes into messageText even when nothing is pushed, so a caller that passed
        // another `report` can still read it there.
        std::snprintf(messageText, sizeof messageText, format, copy.c_str());
        if (report == 1)
            ErrorHandler(messageText, __FILE__, __LINE__, code);
        return -1;
    };

    int result = 1;
    struct stat status;
    if (!statOf(copy, status)) {
        // errno is saved at once, before another call can change it.
        const int cause = errno;
        // For a new file, absence is the good case: neither inner test matches, `result` stays 1
        // and the path is still split.
        if (cause == ENOENT) {
            if (kind == TXLinkFolder)
                return problem(TXNoSuchFileOrPath, "Path %s does not exist");
            if (kind == TXLinkFile)
                return problem(TXNoSuchFileOrPath, "File/Link %s does not exist");
        } else if (cause == EACCES) {
            return problem(TXNoSuchFileOrPath, "File permissions do not allow %s to be read");
        } else if (cause == ENOTDIR) {
            return problem(TXNoSuchFileOrPath, "File/Link %s has an invalid directory");
        } else if (cause == ELOOP) {
            return problem(TXNoSuchFileOrPath, "Too many symbolic links to evaluate");
        } else if (cause == ESTALE) {
            return problem(TXNoSuchFileOrPath,
                           "The root or current directory is unmounted or stale");
        } else {
            return problem(TXNoSuchFileOrPath, "Error reading %s");
        }
    } else if (kind == TXLinkNewFile) {
        // No early return here: the caller gets -1 and the split names as well.
        result = -1; // the file exists already
    } else if (kind == TXLinkFolder) {
        if (S_ISDIR(status.st_mode))
            return 1;
        std::snprintf(messageText, sizeof messageText, "%s is not a valid directory", copy.c_str());
        return ErrorHandler(messageText, __FILE__, __LINE__, TXNoSuchFileOrPath);
    } else if (!S_ISREG(status.st_mode)) {
        return problem(TXCannotOpenFile, S_ISDIR(status.st_mode)
                                             ? "File/Link %s is a directory"
                                             : "File/Link %s is not a useable file");
    }

    // The separator stays with the directory: "C:\data\run.nc" gives "C:\data\" and "run.nc",
    // while "run.nc" alone gives ".\" and "run.nc".
    const size_t cut = copy.rfind('\\');
    if (outDir != nullptr)
        *outDir = cut == std::string::npos ? ".\\" : copy.substr(0, cut + 1);
    if (outFile != nullptr)
        *outFile = cut == std::string::npos ? copy : copy.substr(cut + 1);
    return result;
}

// The buffers, where given, must hold FileNameSize and DirectorySize bytes. A split never yields
// an empty directory, which is what makes the test on `dir` reliable.
int TXDataSet::ReadLink(const char* path, int kind, int report, char* outFile, char* outDir) {
    std::string file, dir;
    const int result = ReadLinkParts(path, kind, report, &file, &dir);
    // An empty directory means the check ended before the path was split.
    if (dir.empty())
        return result;
    if (outFile != nullptr)
        std::snprintf(outFile, FileNameSize, "%s", file.c_str());
    if (outDir != nullptr)
        std::snprintf(outDir, DirectorySize, "%s", dir.c_str());
    return result;
}

int TXDataSet::FindFile(const char* fileToFind, int report, const char* extension,
                        const char* firstFolder, int useDataDir, char* outFullName,
                        int* outPathId) {
    std::string found;
    int pathId = -1;
    // The std::string pointer selects the other overload, which does the searching; this one only
    // copies its result out.
    const int result =
        FindFile(fileToFind, report, extension, firstFolder, useDataDir, &found, &pathId);
    if (result != 1)
        return result;
    // A name that was cut would name another file.
    if (outFullName != nullptr && found.size() >= static_cast<size_t>(ScratchTextSize)) {
        if (report == 0)
            return -1;
        return TX_FAIL(TXInvalidParameter, "Path of %s longer than %d characters", fileToFind,
                       ScratchTextSize - 1);
    }
    if (outFullName != nullptr)
        std::snprintf(outFullName, ScratchTextSize, "%s", found.c_str());
    // A hit outside the path list leaves pathId at -1, and the caller's value then stays
    // unchanged.
    if (outPathId != nullptr && pathId >= 0)
        *outPathId = pathId;
    return 1;
}

// The first hit wins. The data directory comes first, then firstFolder, then the path list in
// order, and in each place the bare name goes before the name with the extension. With the prefix
// "C:\d\", "run" and ".nc" this tries "C:\d\run", then "C:\d\run.nc". A null name is an error even
// when `report` is 0.
int TXDataSet::FindFile(const char* fileToFind, int report, const char* extension,
                        const char* firstFolder, int useDataDir, std::string* outFullName,
                        int* outPathId) {
    if (fileToFind == nullptr)
        return TX_FAIL(TXGeneralError, "FileName parameter NULL");
    const std::string prefix = useDataDir != 0 ? directory : "";
    const std::string ext = extension != nullptr ? extension : "";
    const std::string base = fileToFind;

    const auto found = [&](const std::string& candidate, int pathId) {
        struct stat status;
        if (!statOf(candidate, status))
            return false;
        if (outFullName != nullptr)
            *outFullName = candidate;
        if (outPathId != nullptr && pathId >= 0)
            *outPathId = pathId;
        return true;
    };
    // A folder that is absolute, or already holds the data file's directory,
    // is not prefixed again.
    const auto inFolder = [&](std::string folder) {
        // rfind from position 0 is a starts-with test. With the prefix "C:\d\", "sub\" becomes
        // "C:\d\sub\", and "C:\d\sub\" stays as it is.
        if (IsPathAbsolute(folder.data()) == 1 || prefix.empty() || folder.rfind(prefix, 0) == 0)
            return folder;
        return prefix + folder;
    };

    if (found(prefix + base, -1) || found(prefix + base + ext, -1))
        return 1;
    if (firstFolder != nullptr) {
        const std::string folder = inFolder(firstFolder);
        // The parts are joined without adding a separator, so a folder has to end in its own.
        if (found(folder + base, -1) || found(folder + base + ext, -1))
            return 1;
    }
    for (int i = 0; i < pathCount; ++i) {
        const char* full = GetPath(i);
        // A path that cannot be had ends the whole search, without the "Unable to find" message.
        if (full == nullptr)
            return -1;
        // firstFolder was tried above. The texts are compared before prefixing, so the same folder
        // spelled differently is merely searched twice.
        if (firstFolder != nullptr && std::strcmp(full, firstFolder) == 0)
            continue;
        const std::string folder = inFolder(full);
        if (found(folder + base, i) || found(folder + base + ext, i))
            return 1;
    }
    if (report == 0)
        return -1;
    return TX_FAIL(TXNoSuchFileOrPath, "Unable to find %s", fileToFind);
}
