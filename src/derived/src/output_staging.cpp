#include "output_staging.h"

#include "platform/file_replacement.h"
#include "platform/private_folder.h"
#include "platform/signal_cleanup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

std::string StagingNamePart(const fs::path& folder, const std::string& outputFileName) {
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    // The folder's own name, and the path the data library is given: the folder's path, the
    // folder's name and the output's name, with a separator after each folder.
    const long forName = longest - kStagingNameAdded;
    const long forPath = kLongestDataSetName - static_cast<long>(folder.string().size()) - 1 -
                         kStagingNameAdded - 1 - static_cast<long>(outputFileName.size());
    const size_t room = static_cast<size_t>(std::max(std::min(forName, forPath), 0L));
    if (outputFileName.size() <= room)
        return outputFileName;
    // Cut between characters: never inside a character's bytes.
    size_t length = room;
    while (length > 0 && (static_cast<unsigned char>(outputFileName[length]) & 0xC0) == 0x80)
        --length;
    return outputFileName.substr(0, length);
}

OutputStaging::OutputStaging(const fs::path& folder, const std::string& outputFileName)
    : folder_(folder.empty() ? fs::path(".") : folder) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::error_code error;
    // The folder it is made in stays open, so that the output's folder goes from there however
    // that folder is renamed meanwhile.
    parent_.reset(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent_) {
        error_ = std::error_code(errno, std::generic_category()).message();
        return;
    }
    const std::string part = StagingNamePart(folder_, outputFileName);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFF));
        const std::string candidate = "." + part + "." + suffix + ".saving";
        // Made and handed to the signals' cleanup in one step: an interrupt, a termination
        // request or a hang-up from here on removes the folder before the run ends. Only its
        // owner may look in: the output is nobody else's to read before it takes its place,
        // where it gets the older output's mode, or a new file's.
        const platform::SignalsHeld held;
        struct stat made {};
        if (::mkdirat(parent_.get(), candidate.c_str(), 0700) == 0) {
            if (::fstatat(parent_.get(), candidate.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
                error_ = std::error_code(errno, std::generic_category()).message();
                ::unlinkat(parent_.get(), candidate.c_str(), AT_REMOVEDIR);
                return;
            }
            // The output is written through the folder's path as made (the data library limits
            // a folder's path).
            staging_ = folder_ / candidate;
            name_ = candidate;
            platform::RemoveFolderAtExit(parent_.get(), name_, made);
            return;
        }
        if (errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
            break;
        }
    }
    error_ = error ? error.message() : "no free name for the output's folder";
}

OutputStaging::~OutputStaging() {
    if (!name_.empty())
        platform::RemovePrivateFolder(parent_.get(), name_);
}

bool OutputStaging::Place(const std::string& headerFileName) {
    // From the first move on the run is committed: it ends with the status of the placement, and
    // an interrupt, a termination request or a hang-up that comes from here on no longer ends it,
    // so that ending by a signal always means that the older output is as it was.
    platform::FinishDespiteSignals();
    std::error_code error;
    std::vector<fs::path> written;
    for (fs::directory_iterator entry(staging_, error), end; !error && entry != end;
         entry.increment(error))
        written.push_back(entry->path());
    if (error) {
        error_ = error.message();
        return false;
    }
    // The header last: a reader that finds the new header finds its scheme's files with it.
    std::stable_partition(written.begin(), written.end(),
                          [&](const fs::path& file) { return file.filename() != headerFileName; });

    // Every place is made ready first, so that a folder that refuses one refuses before anything
    // has moved.
    std::vector<std::unique_ptr<platform::FileReplacement>> places;
    for (const fs::path& file : written) {
        places.push_back(
            std::make_unique<platform::FileReplacement>((folder_ / file.filename()).string()));
        if (!places.back()->IsOpen()) {
            error_ = places.back()->Error();
            return false;
        }
    }
    // Every file goes to its place before the first takes it, so that a file that cannot be
    // moved or read back leaves every older file as it was. The writer takes each as its place
    // asks: renamed to be the new file that replaces the older one, or copied where it writes
    // into a device or a pipe, or in place.
    for (size_t k = 0; k < written.size(); ++k) {
        platform::FileReplacement& place = *places[k];
        if (!place.TakeFinishedFile(written[k].string())) {
            error_ = place.Error().empty() ? "the output cannot be read back" : place.Error();
            return false;
        }
    }
    // Every file is readied for its place before the first takes it: synced, given its rights,
    // and, where it is written in place, with room taken for its whole content. A full disk or a
    // refusal then leaves every older file as it was: what the others readied is given back.
    for (size_t k = 0; k < places.size(); ++k) {
        if (places[k]->Prepare())
            continue;
        error_ = places[k]->Error();
        for (size_t other = 0; other < places.size(); ++other) {
            places[other]->Discard();
            if (other != k && !places[other]->Error().empty())
                error_ += "; " + written[other].filename().string() + ": " + places[other]->Error();
        }
        return false;
    }
    // Then each takes its place, the header last. Only a failing disk stops one now: the others
    // still take theirs, so that the new output is as whole as the disk lets it be, and what
    // failed is told with the file's name and what it was left with.
    std::string failed;
    size_t placed = 0;
    for (size_t k = 0; k < places.size(); ++k) {
        if (places[k]->Commit())
            ++placed;
        else
            failed += (failed.empty() ? "" : "; ") + written[k].filename().string() + ": " +
                      places[k]->Error();
    }
    if (failed.empty())
        return true;
    error_ = failed + (placed > 0 ? "; the output's other files took their places" : "");
    return false;
}
