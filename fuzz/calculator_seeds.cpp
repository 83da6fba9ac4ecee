// Writes the seed inputs of the calculator's fuzz target: definition files
// saved by the calculator's own writer, and one with a record it cannot read.
//
// usage: quor_fuzz_calculator_seeds <folder>
#include "definition_files.h"
#include "definitions.h"
#include "seed_files.h"
#include "ssclib/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using quor_fuzz::Load;
using quor_fuzz::Save;

bool DefinitionSeeds(const fs::path& folder, const fs::path& work) {
    const fs::path bin = work / "bin";
    fs::create_directories(bin);
    SetDefinitionFolder(bin.string());
    ClearDefinitions();
    ReadScalarRecord(ComposeScalarRecord("WindSpeed", "m/s", "horizontal speed",
                                         "sqrt(U[]*U[] + V[]*V[])", {"U", "V"}));
    ReadScalarRecord(ComposeScalarRecord("Celsius", "C", "", "T[] - 273.15", {"T"}));
    ReadScalarRecord(ComposeScalarRecord("Twice", "", "", "U[] + U[]", {"U", "U"}));
    ReadVectorRecord(ComposeVectorRecord("Wind", "U", "V", "W"));
    ReadVectorRecord(ComposeVectorRecord("Flat", "U", "V", "Twice"));
    bool saved = WriteScalarDefs() && WriteVectorDefs();
    saved &= Save(folder / "scalars", std::string(1, '\0') + Load(ScalarDefsPath()));
    saved &= Save(folder / "vectors", std::string(1, '\1') + Load(VectorDefsPath()));
    // A file that also holds a record with an error in its formula and text
    // between records.
    saved &= Save(folder / "scalars-mixed", std::string(1, '\0') + Load(ScalarDefsPath()) +
                                                "\nnot a record\n!Broken;;;(U[] +;U;@\n");
    ClearDefinitions();
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // The calculator's debug lines go nowhere: by default they would go into DEBUG.OUT in the
    // folder the program runs in.
    ssDebugWriteTo("/dev/null");
    const fs::path folder = fs::absolute(argv[1]) / "definitions";
    const fs::path work = fs::absolute(argv[1]) / "work";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    fs::create_directories(work);
    const bool saved = DefinitionSeeds(folder, work);
    fs::remove_all(work, ignored);
    if (!saved) {
        std::fprintf(stderr, "the seeds could not be written into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
