// The table of fuzz targets by name.
#include "fuzz_targets.h"

namespace quor_fuzz {

// The table is built on the first call and lives until the process ends, so the returned reference
// and the entries in it stay valid for callers.
const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        {"header", Header},     {"scheme", SchemeFile}, {"ncedit", NcEdit}, {"ascii", AsciiFile},
        {"record", RecordFile}, {"ring", Ring},         {"map", MapFile},
        {"config", ConfigFile}, {"macro", MacroFile},   {"transform", TransformFile},
        {"control", ControlFile}, {"link", LinkCommands},
    };
    return targets;
}

} // namespace quor_fuzz
