#pragma once

#include "platform/descriptor.h"
#include "platform/held_folder.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A folder of this process's own, made inside the folder a set of files is saved into, where
// those files are written whole before they take their places (the calculator's output). It is
// reached only through the descriptor opened right after it was made: a user who may rename
// names in the outer folder may move it aside or put a link or a folder of theirs in its name,
// but leads no write, listing, rename or removal elsewhere. It goes, with what it holds, when it
// is destroyed, at the process's exit, and when an interrupt, a termination request, a hang-up or
// a quit request ends the process (once `RemoveOwnedNamesOnSignals` is in place): the files the
// process still holds open in it closed first, emptied through its descriptor in a bounded number
// of passes, and removed from the outer folder while its name there holds it, else from where
// it was renamed to.
//
// Nothing can remove it when the process is killed (SIGKILL) or the machine loses power: the
// process holds a lock on it (flock, on the descriptor it keeps) for its whole life, which the
// kernel lets go of however the process ends, and the next staging folder made for the same name
// part in the same outer folder removes every such folder that no process holds (see the
// constructor).
class StagingFolder {
public:
    // Makes the folder "." + `namePart` + ".xxxxxx.saving" (x random) in the folder `outer` holds,
    // or in `outerFolder`, reached as a save reaches a file's folder (HeldFolder): its links
    // followed as the kernel follows them, and another user's link in a folder with the sticky bit
    // that all may write into refused ("Permission denied") before anything is made. Only its
    // owner may look in. `Made` tells whether that worked and `Error` why not. Where /proc is not
    // mounted the folder is reached by its path, and so it is made only where no other user could
    // make that path lead elsewhere: where another may rename names in a folder on its way, from
    // the root down, nothing is made, and `Error` names the folder and why ("the staging folder
    // cannot be held without /proc: another user may rename names in /srv/shared (all may write
    // into it)"). A folder that another user renames before it is opened is not used ("Another
    // file took the name of the staging folder ...", or, where its name is left empty, "The staging
    // folder ... was moved to ... before it could be opened"); it is removed from where it went,
    // where that is found in the outer folder, else `Error` tells that it is left there, or gone
    // ("... is gone: it was removed, or moved out of ..."), as one moved out of the outer folder
    // cannot be told from one removed. Where /proc is not the kernel's own (checked by statfs),
    // the folder is reached by its path as where it is not mounted.
    // Once made, it removes the staging folders of `namePart` in the outer folder that runs which
    // are gone left: folders of this user's under such a name ("." + `namePart` + "." + six
    // hexadecimal digits + ".saving") that nobody else may enter and no process holds, opened
    // without following a link, emptied through their own descriptors and removed while their
    // names hold them. A live run's folder, held, stays; so does an empty one changed within the
    // last minute, which may be a live run's not yet held, and every other name. Only in an outer
    // folder where no other user may rename names (as another user could rename a private folder
    // of this user's to such a name there), on a file system that this machine alone reaches
    // (file_system_kinds.h): on a network one a run on another machine holds its folder by a lock
    // this machine does not see. Elsewhere nothing is removed.
    // Where `placesOf` is given, the temporary files that the placements of those runs left beside
    // their places go too: those for names `placesOf` accepts that no process holds
    // (RemoveTemporaryFilesOfEndedSaves, file_replacement.h); an empty one changed within the last
    // minute goes only where no folder of another run of `namePart` stays, as a live run may not
    // hold it yet.
    StagingFolder(const HeldFolder& outer, const std::string& namePart,
                  const std::function<bool(const std::string&)>& placesOf = {});
    StagingFolder(const std::string& outerFolder, const std::string& namePart,
                  const std::function<bool(const std::string&)>& placesOf = {});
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
    // The outer folder's path, as given, without the links that led to it.
    const std::string& OuterPath() const { return outerPath_; }

    // The names of the files in it; false, with `Error` set, where it cannot be read.
    bool List(std::vector<std::string>& names);

private:
    // Adds to `Error` where the folder made as `made` at `since` went, as another user renamed it
    // before it was opened, and removes it from there where it is found.
    void TellWhereMadeWent(const std::string& made, const struct timespec& since);

    std::string outerPath_;
    Descriptor outer_;
    Descriptor held_;
    std::string name_;
    std::string path_;
    std::string error_;
};

} // namespace platform
