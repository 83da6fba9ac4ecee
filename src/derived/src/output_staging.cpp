#include "output_staging.h"

#include "platform/file_replacement.h"
#include "platform/signal_cleanup.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

std::string StagingNamePart(const fs::path& folder, const std::string& outputFileName) {
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    const size_t room = static_cast<size_t>(std::max(longest - kStagingNameAdded, 0L));
    if (outputFileName.size() <= room)
        return outputFileName;
    // Cut between characters: never inside a character's bytes.
    size_t length = room;
    while (length > 0 && (static_cast<unsigned char>(outputFileName[length]) & 0xC0) == 0x80)
        --length;
    return outputFileName.substr(0, length);
}

namespace {

// Whether a save's temporary file for `part` (a file's name, cut to fit as the save cuts it) in
// `folder` is one for a file of the output: its header `outputFileName`, or a file of its scheme
// (whose names begin with `schemeFilesBegin`).
std::function<bool(const std::string&)> PlacesOf(const std::string& folder,
                                                 const std::string& outputFileName,
                                                 const std::string& schemeFilesBegin) {
    return [=](const std::string& part) {
        return part == StagingNamePart(folder, outputFileName) ||
               (!schemeFilesBegin.empty() && (part.starts_with(schemeFilesBegin) ||
                                              part == StagingNamePart(folder, schemeFilesBegin)));
    };
}

} // namespace

OutputStaging::OutputStaging(const platform::HeldFolder& folder, const std::string& outputFileName,
                             const std::string& schemeFilesBegin)
    : folder_(folder), staging_(folder_, StagingNamePart(folder_.Path(), outputFileName),
                                PlacesOf(folder_.Path(), outputFileName, schemeFilesBegin)) {}

OutputStaging::OutputStaging(const fs::path& folder, const std::string& outputFileName,
                             const std::string& schemeFilesBegin)
    : own_(std::make_unique<platform::HeldFolder>(folder.empty() ? "." : folder.string())),
      folder_(*own_), staging_(folder_, StagingNamePart(folder_.Path(), outputFileName),
                               PlacesOf(folder_.Path(), outputFileName, schemeFilesBegin)) {}

namespace {

// Whether the folder open as `fd` was removed.
bool Removed(int fd) {
    struct stat info {};
    return fd >= 0 && ::fstat(fd, &info) == 0 && info.st_nlink == 0;
}

} // namespace

std::string OutputStaging::WhyGone() const {
    if (folder_.IsOpen() && Removed(folder_.FolderDescriptor()))
        return "The folder " + folder_.Path() + " was removed while the run was under way";
    if (staging_.Made() && Removed(staging_.FolderDescriptor()))
        return "The folder " + (staging_.OuterPath() == "/" ? "" : staging_.OuterPath()) + "/" +
               staging_.Name() +
               ", where the output was written, was removed while the run was under way";
    return "";
}

bool OutputStaging::Place(const std::string& headerFileName,
                          const std::function<std::string()>& refusal) {
    // From the first move on the run is committed: it ends with the status of the placement, and an
    // interrupt, a termination request, a hang-up or a quit request that comes from here on no
    // longer ends it, so that ending by a signal always means that the older output is as it was.
    platform::FinishDespiteSignals();
    std::vector<std::string> written;
    if (!staging_.List(written)) {
        error_ = staging_.Error();
        return false;
    }
    // The header last: a reader that finds the new header finds its scheme's files with it.
    std::stable_partition(written.begin(), written.end(),
                          [&](const std::string& file) { return file != headerFileName; });

    // Every place is made ready first, so that a folder that refuses one refuses before anything
    // has moved.
    std::vector<std::unique_ptr<platform::FileReplacement>> places;
    // Where one fails, every other gives up too, and what each could not clean up (a file of its
    // own that another user moved out of the folder) is told with the failure.
    const auto giveUp = [&](size_t failed) {
        places[failed]->Discard();
        error_ = places[failed]->Error().empty() ? "the output cannot be read back"
                                                 : places[failed]->Error();
        for (size_t other = 0; other < places.size(); ++other) {
            if (other == failed)
                continue;
            places[other]->Discard();
            if (!places[other]->Error().empty())
                error_ += "; " + written[other] + ": " + places[other]->Error();
        }
        return false;
    };
    for (const std::string& file : written) {
        places.push_back(std::make_unique<platform::FileReplacement>(folder_.FolderDescriptor(),
                                                                     folder_.Path(), file));
        if (!places.back()->IsOpen())
            return giveUp(places.size() - 1);
    }
    // Every file has noted what its place holds: the caller may refuse the places as they are now.
    if (refusal) {
        const std::string refused = refusal();
        if (!refused.empty()) {
            error_ = refused;
            for (size_t k = 0; k < places.size(); ++k) {
                places[k]->Discard();
                if (!places[k]->Error().empty())
                    error_ += "; " + written[k] + ": " + places[k]->Error();
            }
            return false;
        }
    }
    // Every file goes to its place before the first takes it, so that a file that cannot be
    // moved or read back leaves every older file as it was. The writer takes each as its place
    // asks: renamed to be the new file that replaces the older one, or copied where it writes
    // into a device or a pipe, or in place.
    for (size_t k = 0; k < written.size(); ++k) {
        platform::FileReplacement& place = *places[k];
        if (!place.TakeFinishedFile(staging_.FolderDescriptor(), written[k]))
            return giveUp(k);
    }
    // Every file is readied for its place before the first takes it: synced, given its rights,
    // and, where it is written in place, with room taken for its whole content. A full disk or a
    // refusal then leaves every older file as it was: what the others readied is given back.
    for (size_t k = 0; k < places.size(); ++k)
        if (!places[k]->Prepare())
            return giveUp(k);
    // Then each takes its place, the header last. A failing disk, or another user who may rename
    // names in the folder and moves or replaces a file there meanwhile, stops one now: the others
    // still take theirs, and what failed is told with the file's name and what it was left with.
    std::string failed;
    size_t placed = 0;
    for (size_t k = 0; k < places.size(); ++k) {
        if (places[k]->Commit())
            ++placed;
        else
            failed += (failed.empty() ? "" : "; ") + written[k] + ": " + places[k]->Error();
    }
    if (failed.empty())
        return true;
    error_ = failed + (placed > 0 ? "; the output's other files took their places" : "");
    return false;
}
