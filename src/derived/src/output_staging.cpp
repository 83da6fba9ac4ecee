#include "output_staging.h"

#include "platform/file_replacement.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool CopyInto(const fs::path& from, platform::FileReplacement& place) {
    std::ifstream in(from, std::ios::binary);
    char block[65536];
    while (in) {
        in.read(block, sizeof block);
        if (in.gcount() > 0 && !place.Write(block, static_cast<size_t>(in.gcount())))
            return false;
    }
    return in.eof();
}

} // namespace

OutputStaging::OutputStaging(const fs::path& folder, const std::string& outputFileName)
    : folder_(folder.empty() ? fs::path(".") : folder) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFF));
        const fs::path candidate = folder_ / ("." + outputFileName + "." + suffix + ".saving");
        if (fs::create_directory(candidate, error)) {
            staging_ = candidate;
            return;
        }
        if (error)
            break;
    }
    error_ = error ? error.message() : "no free name for the output's folder";
}

OutputStaging::~OutputStaging() {
    if (!staging_.empty()) {
        std::error_code ignored;
        fs::remove_all(staging_, ignored);
    }
}

bool OutputStaging::Place(const std::string& headerFileName) {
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
    for (size_t k = 0; k < written.size(); ++k) {
        platform::FileReplacement& place = *places[k];
        if (place.WritesInPlace()) {
            // A device or a pipe in the file's place, or a file of several links, is written
            // into, never renamed over.
            if (!CopyInto(written[k], place)) {
                error_ = place.Error().empty() ? "the output cannot be read back" : place.Error();
                return false;
            }
        } else {
            fs::rename(written[k], place.TemporaryPath(), error);
            if (error) {
                error_ = error.message();
                return false;
            }
        }
        if (!place.Commit()) {
            error_ = places[k]->Error();
            return false;
        }
    }
    return true;
}
