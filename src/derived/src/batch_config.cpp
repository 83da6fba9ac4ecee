#include "batch_config.h"

#include <algorithm>

#include "definition_files.h"
#include "definitions.h"
#include "exit_codes.h"
#include "messages.h"
#include "ssclib/debug_log.h"

namespace {

void Log(const std::string& text) {
    ssDebugSetSource(__FILE_NAME__, __LINE__);
    ssDebugPrintf("%.1000s", text.c_str());
}

int BadRecord(const std::string& path, const DefinitionRecord& record, const char* why) {
    ReportMessage("Definition Error",
                  FormatText("Definition Error: the record at byte %zu of '%s' %s", record.start,
                             path.c_str(), why));
    return ExitBadDefinition;
}

std::string MissingScalarText(const char* kind, const std::string& name) {
    return std::string("You cannot use the ") + kind + " " + name +
           " as defined because not all of the" + " required scalars exist in the base data file.";
}

} // namespace

int ReadBatchConfig(const std::string& path, BatchSelection& selection) {
    std::string text;
    if (!ReadTextFile(path, text)) {
        Log(FormatText("Unable to open Derived file '%s'", path.c_str()));
        ReportMessage("File Read Error",
                      FormatText("Unable to open the definition file '%s'", path.c_str()));
        return ExitBadDefinition;
    }
    Log(FormatText("Opened File '%s'", path.c_str()));
    const std::vector<DefinitionRecord> records = SplitDefinitionRecords(text);
    if (records.empty()) {
        ReportMessage("Definition Error",
                      FormatText("Definition Error: '%s' holds no definition", path.c_str()));
        return ExitBadDefinition;
    }
    for (const DefinitionRecord& record : records) {
        if (record.tooLong)
            return BadRecord(path, record, "is longer than 1023 characters");
        const bool scalar = record.text.find('$') != std::string::npos;
        const std::string name =
            scalar ? ReadScalarRecord(record.text) : ReadVectorRecord(record.text);
        if (name == NullParam)
            return BadRecord(path, record,
                             scalar ? "is no scalar definition that can be read"
                                    : "is no vector definition of three components");
        (scalar ? selection.scalars : selection.vectors).push_back(name);
    }
    return 0;
}

int UseBatchSelection(const BatchSelection& selection) {
    for (const std::string& name : selection.scalars) {
        const auto found = std::find_if(ScalarDefs.begin(), ScalarDefs.end(),
                                        [&name](const auto& d) { return d->name == name; });
        if (found == ScalarDefs.end())
            continue;
        ScalarDef_c& definition = **found;
        const std::vector<std::string> missing = definition.MissingScalars();
        if (!missing.empty()) {
            std::string list;
            for (const std::string& scalar : missing)
                list += (list.empty() ? "" : ", ") + scalar;
            Log(FormatText("%s needs %s", name.c_str(), list.c_str()));
            ReportMessage("Missing Scalar Error", MissingScalarText("scalar", name));
            return ExitBadDefinition;
        }
        definition.inUse = 1;
    }
    for (const std::string& name : selection.vectors) {
        const auto found = std::find_if(VectorDefs.begin(), VectorDefs.end(),
                                        [&name](const auto& d) { return d->name == name; });
        if (found == VectorDefs.end())
            continue;
        VectorDef_c& definition = **found;
        if (!definition.ComponentsExist()) {
            ReportMessage("Missing Scalar Error", MissingScalarText("vector", name));
            return ExitBadDefinition;
        }
        definition.inUse = 1;
    }
    return 0;
}
