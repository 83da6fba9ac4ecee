#pragma once

#include "platform/descriptor.h"

#include <string>
#include <vector>

namespace platform {

// A folder of this process's own, made inside the folder a set of files is saved into, where
// those files are written whole before they take their places (the calculator's output). It is
// reached only through the descriptor opened right after it was made: a user who may rename
// names in the outer folder may move it aside or put a link or a folder of theirs in its name,
// but leads no write, listing, rename or removal elsewhere. It goes, with what it holds, when it
// is destroyed, at the process's exit, and when an interrupt, a termination request or a hang-up
// ends the process (once `RemoveOwnedNamesOnSignals` is in place): emptied through its
// descriptor, and removed from the outer folder while its name there holds it, else from where
// it was renamed to.
class StagingFolder {
public:
    // Makes the folder "." + `namePart` + ".xxxxxx.saving" (x random) in `outerFolder`, reached as
    // a save reaches a file's folder: its links followed as the kernel follows them, and another
    // user's link in a folder with the sticky bit that all may write into refused ("Permission
    // denied") before anything is made. Only its owner may look in. `Made` tells whether that
    // worked and `Error` why not.
    StagingFolder(const std::string& outerFolder, const std::string& namePart);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    bool Made() const { return static_cast<bool>(held_); }
    const std::string& Error() const { return error_; }

    // The folder, open for reading: files in it are made, listed and renamed relative to it.
    int FolderDescriptor() const { return held_.get(); }
    // The path that reaches the folder through its descriptor (/proc/self/fd/N), for a writer
    // that opens files by name: wherever the folder is renamed, whatever is put in its name.
    const std::string& Path() const { return path_; }
    // Its name in the outer folder as it was made.
    const std::string& Name() const { return name_; }
    // The outer folder's path, as given.
    const std::string& OuterPath() const { return outerPath_; }

    // The names of the files in it; false, with `Error` set, where it cannot be read.
    bool List(std::vector<std::string>& names);

private:
    std::string outerPath_;
    Descriptor outer_;
    Descriptor held_;
    std::string name_;
    std::string path_;
    std::string error_;
};

} // namespace platform
