// The table of fuzz targets by name.
#include "fuzz_targets.h"

namespace quor_fuzz {

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        {"header", Header},     {"scheme", SchemeFile}, {"ascii", AsciiFile},
        {"record", RecordFile}, {"ring", Ring},         {"map", MapFile},
        {"config", ConfigFile}, {"macro", MacroFile},   {"transform", TransformFile},
        {"control", ControlFile}, {"link", LinkCommands},
    };
    return targets;
}

Entry FindTarget(const std::string& name) {
    for (const Target& target : Targets())
        if (name == target.name)
            return target.entry;
    return nullptr;
}

} // namespace quor_fuzz
