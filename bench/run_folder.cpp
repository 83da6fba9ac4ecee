#include "run_folder.h"

#include "platform/private_folder.h"
#include "platform/signal_cleanup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

namespace {

namespace fs = std::filesystem;

// A path relative to the starting folder, made absolute from it.
std::string FromStart(const fs::path& start, const std::string& path) {
    if (path.empty() || fs::path(path).is_absolute())
        return path;
    return (start / path).lexically_normal().string();
}

} // namespace

bool EnterRunFolder(int argc, char** argv) {
    std::error_code error;
    const fs::path start = fs::current_path(error);
    if (error) {
        std::fprintf(stderr, "benchmark: the working folder cannot be read: %s\n",
                     error.message().c_str());
        return false;
    }
    // A roomy place the user names for the benchmarks' data, else the temporary folder. A name
    // that is no folder is a mistake to tell, not a reason to fill the temporary folder instead.
    if (const char* roomy = std::getenv("QUOR_BENCH_SCRATCH"); roomy && *roomy) {
        const std::string named = FromStart(start, roomy);
        const fs::file_type type = fs::status(named, error).type();
        if (type != fs::file_type::directory) {
            const std::string what = type == fs::file_type::not_found ? std::string("not there")
                                     : error ? "unusable: " + error.message()
                                             : std::string("not a folder");
            std::fprintf(stderr, "benchmark: QUOR_BENCH_SCRATCH names %s, which is %s\n",
                         named.c_str(), what.c_str());
            return false;
        }
        setenv("TMPDIR", named.c_str(), 1);
    }
    // The folder goes with the names the run makes in the system's shared namespaces (the link's
    // blocks and events): at exit, and when a signal from outside ends the run.
    platform::RemoveOwnedNamesOnSignals();
    std::string why;
    const std::string folder = platform::MakePrivateTemporaryFolder("quor-bench-", &why);
    if (folder.empty()) {
        std::fprintf(stderr, "benchmark: no folder for the run in %s: %s\n",
                     fs::temp_directory_path(error).c_str(), why.c_str());
        return false;
    }

    // Output files named from the starting folder keep their place.
    static std::string outputs[2];
    constexpr const char* kOutFlag = "--benchmark_out=";
    for (int a = 1; a < argc; ++a)
        if (std::strncmp(argv[a], kOutFlag, std::strlen(kOutFlag)) == 0) {
            outputs[0] = kOutFlag + FromStart(start, argv[a] + std::strlen(kOutFlag));
            argv[a] = outputs[0].data();
        }
    if (const char* out = std::getenv("BENCHMARK_OUT")) {
        outputs[1] = FromStart(start, out);
        setenv("BENCHMARK_OUT", outputs[1].c_str(), 1);
    }

    setenv("TMPDIR", folder.c_str(), 1);
    fs::current_path(folder, error);
    if (error) {
        std::fprintf(stderr, "benchmark: cannot work in %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

} // namespace bench
