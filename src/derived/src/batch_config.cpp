#include "batch_config.h"

#include <algorithm>

#include "base_data_set.h"
#include "definition_files.h"
#include "definitions.h"
#include "messages.h"
#include "ssclib/debug_log.h"

namespace {

void Log(const std::string& text) {
    ssDebugSetSource(__FILE_NAME__, __LINE__);
    ssDebugPrintf("%.1000s", text.c_str());
}

void SkipRecord(const std::string& path, const DefinitionRecord& record, const char* why) {
    ReportMessage("Definition Error",
                  FormatText("Definition Error: the record at byte %zu of '%s' %s; it is skipped",
                             record.start, path.c_str(), why));
}

std::string Listed(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

std::string MissingScalarText(const char* kind, const std::string& name,
                              const std::vector<std::string>& missing) {
    return std::string("You cannot use the ") + kind + " " + name +
           " as defined because not all of the required scalars exist in the base data file "
           "(missing: " +
           Listed(missing) + "); it is not computed.";
}

} // namespace

void ReadBatchConfig(const std::string& path, BatchSelection& selection) {
    std::string text;
    if (!ReadTextFile(path, text)) {
        Log(FormatText("Unable to open Derived file '%s'", path.c_str()));
        ReportMessage("File Read Error",
                      FormatText("Unable to open the definition file '%s'; nothing is computed",
                                 path.c_str()));
        return;
    }
    Log(FormatText("Opened File '%s'", path.c_str()));
    const std::vector<DefinitionRecord> records = SplitDefinitionRecords(text);
    if (records.empty()) {
        ReportMessage("Definition Error",
                      FormatText("Definition Error: '%s' holds no definition; nothing is computed",
                                 path.c_str()));
        return;
    }
    // A file cut inside a record would compute the definitions before the cut as though they were
    // all it names: it is refused whole.
    if (const DefinitionRecord& last = records.back(); last.cutShort) {
        ReportMessage("Definition Error",
                      FormatText("Definition Error: The definition file '%s' is incomplete: it was "
                                 "cut short at byte %zu, inside a record that begins at byte %zu. "
                                 "Nothing is computed.",
                                 path.c_str(), text.size(), last.start));
        selection.cutShort = true;
        return;
    }
    for (const DefinitionRecord& record : records) {
        if (record.tooLong) {
            SkipRecord(path, record, "is longer than 1023 characters");
            ++selection.skipped;
            continue;
        }
        const bool scalar = record.text.find('$') != std::string::npos;
        const std::string name =
            scalar ? ReadScalarRecord(record.text) : ReadVectorRecord(record.text);
        if (name == NullParam) {
            SkipRecord(path, record,
                       scalar ? "is no scalar definition that can be read"
                              : "is no vector definition of three components");
            ++selection.skipped;
            continue;
        }
        (scalar ? selection.scalars : selection.vectors).push_back(name);
    }
}

int UseBatchSelection(const BatchSelection& selection) {
    int used = 0;
    for (const std::string& name : selection.scalars) {
        const auto found = std::find_if(ScalarDefs.begin(), ScalarDefs.end(),
                                        [&name](const auto& d) { return d->name == name; });
        if (found == ScalarDefs.end())
            continue;
        ScalarDef_c& definition = **found;
        const std::vector<std::string> missing = definition.MissingScalars();
        if (!missing.empty()) {
            Log(FormatText("%s needs %s", name.c_str(), Listed(missing).c_str()));
            ReportMessage("Missing Scalar Error", MissingScalarText("scalar", name, missing));
            continue;
        }
        definition.inUse = 1;
        ++used;
    }
    for (const std::string& name : selection.vectors) {
        const auto found = std::find_if(VectorDefs.begin(), VectorDefs.end(),
                                        [&name](const auto& d) { return d->name == name; });
        if (found == VectorDefs.end())
            continue;
        VectorDef_c& definition = **found;
        if (!definition.ComponentsExist()) {
            std::vector<std::string> missing;
            for (const std::string* component : {&definition.x, &definition.y, &definition.z})
                if (TheBaseDataSet()->FindScalar(*component) == nullptr &&
                    !IsDerivedScalarInUse(*component))
                    missing.push_back(*component);
            ReportMessage("Missing Scalar Error", MissingScalarText("vector", name, missing));
            continue;
        }
        definition.inUse = 1;
        ++used;
    }
    return used;
}
