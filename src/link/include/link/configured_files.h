#pragma once

// Where a file that a configuration names is looked for. The server's configuration files and the
// front end's start-up settings take a file's path alike: in the stored form (backslashes or
// slashes), a relative path being the configuration's folder's before the current folder's.

#include <string>
#include <vector>

// A file that a configuration names: where it was found, or each place it was looked for.
struct ConfiguredFile {
    // The path found, as it was joined (the stored separators kept: HostPath gives the form the
    // file calls take). Found nowhere, the file of that name beside the configuration.
    std::string path;
    // Found nowhere: each place looked in, once, as the file system names it (absolute, without
    // "." and ".." steps). Empty when the file was found.
    std::vector<std::string> lookedIn;

    bool Found() const { return lookedIn.empty(); }
};

// Looks for the file that a configuration in the folder `configurationFolder` names as `stored`:
// the path joined to the configuration's folder (an absolute path as it stands), then the file's
// name alone in that folder, then the path as it stands (a relative one the current folder's).
// The first that exists is taken, so that a folder of another run's files of the same names is
// never read in its place, and a scene moved with its files into one folder still finds them.
// Where none exists as written, the same places are looked in for the file under its name in
// other letter case (`SAMPLE.TLX` for `Sample.TLX`), whose path is then the one found.
ConfiguredFile FindConfiguredFile(const char* stored, const char* configurationFolder);

// The places looked in, as a message lists them after its words: each on a line of its own,
// indented by four blanks ("\n    /data/a.tlx\n    /work/a.tlx").
std::string PlacesLookedIn(const std::vector<std::string>& lookedIn);
