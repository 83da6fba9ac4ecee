// Runs saved inputs through a fuzz target's entry function, one after the
// other: the seed corpus and the inputs that once made a reader fail.  A
// memory fault, a sanitizer report or an escaping exception ends the run
// with a failure; the input is named before it is run.
//
// usage: quor_fuzz_replay <target> <file or folder>...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_targets.h"

namespace fs = std::filesystem;

// Under AddressSanitizer an allocation as large as a reader should never make
// for a small input fails the run, as libFuzzer's memory limit does.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=2048";
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>...\n", argv[0]);
        return 2;
    }
    const quor_fuzz::Entry entry = quor_fuzz::FindTarget(argv[1]);
    if (entry == nullptr) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int a = 2; a < argc; ++a) {
        const fs::path given(argv[a]);
        if (fs::is_directory(given)) {
            for (const auto& file : fs::recursive_directory_iterator(given))
                if (file.is_regular_file() && file.path().filename().string()[0] != '.')
                    inputs.push_back(file.path());
        } else if (fs::is_regular_file(given)) {
            inputs.push_back(given);
        } else if (!fs::exists(given)) {
            std::fprintf(stderr, "no input at %s\n", argv[a]);
            return 2;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs for %s\n", argv[1]);
        return 1;
    }
    for (const fs::path& input : inputs) {
        std::fprintf(stderr, "%s: %s\n", argv[1], input.c_str());
        std::ifstream in(input, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs of %s replayed\n", inputs.size(), argv[1]);
    return 0;
}
