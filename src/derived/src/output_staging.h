#pragma once

// An output of the calculator is a set of files (its header file and the
// files of its scheme). It is written whole into a folder of its own beside
// its place and moves into the place only once complete, so that a run that
// fails or is cancelled leaves an older output of the same name as it was.

#include "platform/held_folder.h"
#include "platform/staging_folder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The folder is named ".NAME.xxxxxx.saving" (NAME the output's file name, or
// the part of it that fits; x random): these are the bytes added to NAME.
inline constexpr long kStagingNameAdded = 15;

// The part of the output's file name that the folder's name copies: the
// whole name, or as much of it as leaves the folder's name within the longest
// name the file system takes (cut between characters).
std::string StagingNamePart(const std::filesystem::path& folder, const std::string& outputFileName);

class OutputStaging {
public:
    // Makes a new folder, under a name no file has, inside the folder the
    // output goes to, that only its owner may look into (the output takes the
    // older output's mode, or a new file's, as it takes its place); `Made`
    // tells whether that worked and `Error` why not. The output's folder is
    // the one `folder` holds since the run began (it outlives this), or the
    // one the path `folder` reaches now, reached as a save reaches it: another
    // user's link in a shared sticky folder (/tmp) is refused before anything
    // is made. Everything is made and placed in that very folder, however it
    // is renamed meanwhile. The folder made is reached only through its
    // descriptor (platform/staging_folder.h; without /proc by its path, only
    // where no other user may rename names on its way), and goes at the
    // process's exit, and when an interrupt, a termination request, a
    // hang-up or a quit request ends it (once the program has put the
    // signals' cleanup in place, platform/signal_cleanup.h), however it or
    // the folder it was made in was renamed meanwhile.
    // The folders that runs of the same output which are gone (killed by SIGKILL, or by a power
    // loss) left go then (platform/staging_folder.h), and so do the temporary files their
    // placements left beside the places of the output's files: its header's, and those of the
    // files of its scheme, whose names begin with `schemeFilesBegin` (none where empty).
    OutputStaging(const platform::HeldFolder& folder, const std::string& outputFileName,
                  const std::string& schemeFilesBegin = "");
    OutputStaging(const std::filesystem::path& folder, const std::string& outputFileName,
                  const std::string& schemeFilesBegin = "");
    OutputStaging(const OutputStaging&) = delete;
    OutputStaging& operator=(const OutputStaging&) = delete;

    bool Made() const { return staging_.Made(); }
    // Where the output is written meanwhile: a path that reaches the folder
    // made through its descriptor, whatever is put in its name.
    std::filesystem::path Folder() const { return staging_.Path(); }
    // The folder's name in the output's folder, as made.
    const std::string& Name() const { return staging_.Name(); }

    // Moves every file written into the output's folder (the one held), each
    // in the place of the file of its name there, the header file last. Nothing moves unless
    // every file can take its place: each is readied first (synced, given its
    // rights, room taken where it is written in place), and a file that cannot
    // be leaves every older file as it was. After that a disk that fails, or
    // another user who may rename names in the folder and moves or replaces a
    // file there meanwhile, stops the file it meets; the others still take
    // theirs. False, with `Error`, when one could not.
    // Once every file has noted what its place holds (and before anything
    // moves), `refusal` is asked whether the places may be taken at all: a
    // text it gives is the failure, and nothing moves. A file that comes into
    // a place after that is never replaced.
    // The process is committed from here on: an interrupt, a termination
    // request or a hang-up no longer ends it (platform::FinishDespiteSignals),
    // and it ends with the status of the placement.
    bool Place(const std::string& headerFileName, const std::function<std::string()>& refusal = {});

    // The system's text for the failure, empty while none.
    const std::string& Error() const { return error_.empty() ? staging_.Error() : error_; }

    // Why the output can no longer be written or placed, where the output's folder, or the folder
    // it is written in, was removed meanwhile ("The folder out was removed while the run was under
    // way"); empty where neither was.
    std::string WhyGone() const;

private:
    // The output's folder, where this resolved it itself.
    std::unique_ptr<platform::HeldFolder> own_;
    const platform::HeldFolder& folder_;
    platform::StagingFolder staging_;
    std::string error_;
};
