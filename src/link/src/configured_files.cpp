#include "link/configured_files.h"

#include "link/path_names.h"
#include "ssclib/path_forms.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// Stored paths are handled in buffers of 512 bytes.
constexpr size_t kPathSize = 513;

// A loop of links in the file's place is there too: its loader tells what it is.
bool Exists(const std::string& path) {
    std::error_code error;
    if (path.empty())
        return false;
    return std::filesystem::exists(HostPath(path.c_str()), error) || error.value() == ELOOP;
}

} // namespace

ConfiguredFile FindConfiguredFile(const char* stored, const char* configurationFolder) {
    if (stored == nullptr)
        stored = "";
    char name[kPathSize];
    PathSplit(stored, nullptr, 0, name, sizeof name);
    const std::string besideByName = JoinedPath(configurationFolder, name);
    const std::string candidates[] = {JoinedPath(configurationFolder, stored), besideByName,
                                      std::string(stored)};
    ConfiguredFile found;
    for (const std::string& candidate : candidates) {
        if (Exists(candidate)) {
            found.path = candidate;
            return found;
        }
    }
    // None is there as written: the places again, each for the file under its name in other
    // letter case (SAMPLE.TLX for Sample.TLX), as the data library finds a data file's own files.
    for (const std::string& candidate : candidates) {
        const std::string host = HostPath(candidate.c_str());
        const std::string other = PathInOtherCase(host);
        if (other != host && Exists(other)) {
            found.path = other;
            return found;
        }
    }
    for (const std::string& candidate : candidates) {
        std::error_code error;
        const std::filesystem::path place =
            std::filesystem::absolute(HostPath(candidate.c_str()), error);
        const std::string shown =
            error ? HostPath(candidate.c_str()) : place.lexically_normal().string();
        if (std::find(found.lookedIn.begin(), found.lookedIn.end(), shown) == found.lookedIn.end())
            found.lookedIn.push_back(shown);
    }
    found.path = besideByName;
    return found;
}

std::string PlacesLookedIn(const std::vector<std::string>& lookedIn) {
    std::string places;
    for (const std::string& place : lookedIn)
        places += "\n    " + place;
    return places;
}
