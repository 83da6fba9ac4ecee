#pragma once

// An output of the calculator is a set of files (its header file and the
// files of its scheme). It is written whole into a folder of its own beside
// its place and moves into the place only once complete, so that a run that
// fails or is cancelled leaves an older output of the same name as it was.

#include "platform/descriptor.h"

#include <filesystem>
#include <string>

// The folder is named ".NAME.xxxxxx.saving" (NAME the output's file name, or
// the part of it that fits; x random): these are the bytes added to NAME.
inline constexpr long kStagingNameAdded = 15;
// The longest name (a path) of a data set that the data library creates.
inline constexpr long kLongestDataSetName = 256;

// The part of the output's file name that the folder's name copies: the
// whole name, or as much of it as leaves the folder's name within the longest
// name the file system takes, and the path of the output inside the folder
// within the longest name of a data set (cut between characters; nothing of
// a name that leaves no room).
std::string StagingNamePart(const std::filesystem::path& folder, const std::string& outputFileName);

class OutputStaging {
public:
    // Makes a new folder, under a name no file has, inside the folder the
    // output goes to, that only its owner may look into (the output takes the
    // older output's mode, or a new file's, as it takes its place); `Made`
    // tells whether that worked and `Error` why not.
    // The folder goes at the process's exit, and when an interrupt, a
    // termination request or a hang-up ends it (once the program has put the
    // signals' cleanup in place, platform/signal_cleanup.h), from where it was
    // made however the folder it was made in was renamed meanwhile.
    OutputStaging(const std::filesystem::path& folder, const std::string& outputFileName);
    // Removes the folder and whatever it still holds.
    ~OutputStaging();
    OutputStaging(const OutputStaging&) = delete;
    OutputStaging& operator=(const OutputStaging&) = delete;

    bool Made() const { return !staging_.empty(); }
    // Where the output is written meanwhile.
    const std::filesystem::path& Folder() const { return staging_; }

    // Moves every file written into the output's folder, each in the place of
    // the file of its name there, the header file last. Nothing moves unless
    // every file can take its place: each is readied first (synced, given its
    // rights, room taken where it is written in place), and a file that cannot
    // be leaves every older file as it was. Only a disk that fails while the
    // files take their places can stop one after that; the others still take
    // theirs. False, with `Error`, when one could not.
    // The process is committed from here on: an interrupt, a termination
    // request or a hang-up no longer ends it (platform::FinishDespiteSignals),
    // and it ends with the status of the placement.
    bool Place(const std::string& headerFileName);

    // The system's text for the failure, empty while none.
    const std::string& Error() const { return error_; }

private:
    std::filesystem::path folder_;
    // The folder the output goes to, open: the cleanup at exit and on signals removes the
    // output's folder through it.
    platform::Descriptor parent_;
    std::filesystem::path staging_;
    // The output's folder's name in it.
    std::string name_;
    std::string error_;
};
