// The calculator's definition files fed arbitrary bytes: the definitions of
// a file registered, the file saved as the calculator's dialogs save it, and
// read back. A program of its own: the calculator has its own message output
// and takes the shared units from the data library.
#include "fuzz_targets.h"
#include "private_scratch.h"

#include "definition_files.h"
#include "definitions.h"
#include "ssclib/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of the process's own, removed when it ends. The calculator's debug lines (it notes
// every definition it cannot read) go nowhere: by default they would go into DEBUG.OUT in the
// folder the program runs in.
const std::string& Scratch() {
    static const std::string folder = [] {
        ssDebugWriteTo("/dev/null");
        return quor_fuzz::MakeScratchFolder("quor-fuzz-calculator-");
    }();
    return folder;
}

[[noreturn]] void Differs(const char* what) {
    std::fprintf(stderr, "quor fuzz: %s\n", what);
    std::abort();
}

} // namespace

namespace quor_fuzz {

int DefinitionFile(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string folder = (fs::path(Scratch()) / "bin").string();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    SetDefinitionFolder(folder);
    ClearDefinitions();
    const bool scalars = (data[0] & 1) == 0;
    const std::string path = scalars ? ScalarDefsPath() : VectorDefsPath();
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::ofstream(path, std::ios::binary) << text;
    if (scalars)
        ReadScalarDefs();
    else
        ReadVectorDefs();
    const bool written = scalars ? WriteScalarDefs() : WriteVectorDefs();
    std::string saved;
    if (!written || !ReadTextFile(path, saved))
        Differs("the definitions that were read could not be saved");
    // Every record of the file comes back, in its order, whether this run
    // could register it or not. A record the same as an earlier one is a copy
    // of that definition, which the file keeps once.
    size_t at = 0;
    std::set<std::string> seen;
    for (const DefinitionRecord& record : SplitDefinitionRecords(text)) {
        const std::string whole = text.substr(record.start, record.end - record.start);
        if (!seen.insert(whole).second)
            continue;
        at = saved.find(whole, at);
        if (at == std::string::npos)
            Differs("a definition record of the file was lost when the file was saved");
        at += whole.size();
    }
    ClearDefinitions();
    return 0;
}

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {{"definitions", DefinitionFile}};
    return targets;
}

} // namespace quor_fuzz
