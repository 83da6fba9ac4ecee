#include "batch_config.h"

#include <algorithm>

#include "base_data_set.h"
#include "definition_files.h"
#include "definitions.h"
#include "formula_parser.h"
#include "messages.h"
#include "ssclib/debug_log.h"
#include "tolix/scheme.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"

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

// A definition whose name no variable of the output may take (a name no data file may hold, or
// one longer than the output, made with the library's default limits, keeps) would fail the whole
// output as it is defined there: it is refused as it is read, naming it, and the others are
// computed.
bool RefuseUnallowableName(const std::string& path, const DefinitionRecord& record,
                           const char* kind, const std::string& name) {
    std::string why;
    if (!TXScheme::AllowableVariableName(name.c_str()))
        why = FormatText("names the %s '%s', which no variable of a data file may take (a name "
                         "takes letters, digits, '_' and '-', and does not begin with '-')",
                         kind, name.c_str());
    else if (name.size() > static_cast<size_t>(TXDefaultNameLength))
        why = FormatText("names the %s '%s', of %zu characters, longer than the %d that a name of "
                         "the output may have",
                         kind, name.c_str(), name.size(), TXDefaultNameLength);
    else
        return false;
    SkipRecord(path, record, why.c_str());
    return true;
}

// Units longer than a data file keeps are written cut: the run says so, and what is written.
void TellLongUnits(const std::string& path, const DefinitionRecord& record,
                   const std::string& name) {
    const ScalarDef_c* definition = ScalarDefNamed(name);
    constexpr size_t kept = TXVar_c::UnitsSize - 1;
    if (definition == nullptr || definition->units.size() <= kept)
        return;
    ReportMessage("Definition Warning",
                  FormatText("Definition Warning: the record at byte %zu of '%s' (scalar %s) "
                             "gives units of %zu characters, \"%s\", longer than the %zu that a "
                             "data file keeps: they are written as \"%s\"",
                             record.start, path.c_str(), name.c_str(), definition->units.size(),
                             definition->units.c_str(), kept,
                             definition->units.substr(0, kept).c_str()));
}

std::string Listed(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

// The names as a reader says them: "A", "A and B", "A, B and C".
std::string Spoken(const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return list;
}

std::string MissingText(const std::vector<std::string>& missing) {
    return "not all of the required scalars exist in the base data file (missing: " +
           Listed(missing) + ")";
}

std::string MissingScalarText(const char* kind, const std::string& name,
                              const std::vector<std::string>& missing) {
    return std::string("You cannot use the ") + kind + " " + name + " as defined because " +
           MissingText(missing) + "; it is not computed.";
}

// Why a scalar definition that needs names the base lacks cannot be used: a formula reads only
// base scalars, so a name of another scalar definition is told as that, and definitions that
// refer to each other as the round they make; the rest are missing.
std::string UnusableScalarText(const ScalarDef_c& definition,
                               const std::vector<std::string>& missing) {
    const std::vector<std::string> round = definition.CircularReferences();
    std::vector<std::string> derived;
    std::vector<std::string> absent;
    for (const std::string& name : missing) {
        if (std::find(round.begin(), round.end(), name) != round.end())
            continue;
        (ScalarDefNamed(name) != nullptr ? derived : absent).push_back(name);
    }
    std::vector<std::string> reasons;
    if (!round.empty()) {
        std::string path;
        for (const std::string& name : round)
            path += name + " -> ";
        path += definition.name;
        reasons.push_back((round.size() == 1
                               ? std::string("it refers to itself")
                               : "the scalars " + Spoken(round) + " refer to each other") +
                          " (" + path + ")");
    }
    if (!derived.empty())
        reasons.push_back("it refers to the derived scalar" +
                          std::string(derived.size() == 1 ? " " : "s ") + Spoken(derived));
    if (!reasons.empty())
        reasons.back() += ", and a formula reads only scalars of the base data file";
    if (!absent.empty())
        reasons.push_back(MissingText(absent));
    std::string text = "You cannot use the scalar " + definition.name + " as defined because ";
    for (size_t i = 0; i < reasons.size(); ++i)
        text += (i == 0 ? "" : "; ") + reasons[i];
    return text + "; it is not computed.";
}

// The largest count a record's count of required scalars may give.
constexpr const char* kLargestCount = "2147483647";

// The number the digits give, without the zeros before it.
std::string Number(const std::string& digits) {
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

// True when the digits give a number larger than kLargestCount.
bool BeyondLargestCount(const std::string& digits) {
    const std::string number = Number(digits);
    const std::string largest = kLargestCount;
    return number.size() != largest.size() ? number.size() > largest.size() : number > largest;
}

// A scalar record whose count of required scalars ({NUMRSCALARS}=) is not the number it names
// ({RSCALAR}=) is read by the names, as they are what the formula is checked against; the count
// that does not match is told, and a count larger than any the field holds as that.
void TellRequiredCount(const std::string& path, const DefinitionRecord& record,
                       const std::string& name) {
    const std::string& count = ParsedRScalarCount;
    const size_t named = ParsedRScalarNames;
    if (count.empty() || Number(count) == std::to_string(named))
        return;
    const std::string beyond =
        BeyondLargestCount(count)
            ? std::string(", more than the count holds (at most ") + kLargestCount + "),"
            : "";
    ReportMessage("Definition Warning",
                  FormatText("Definition Warning: the record at byte %zu of '%s' (scalar %s) "
                             "gives {NUMRSCALARS}=%s%s but names %zu required scalar%s "
                             "({RSCALAR}=); the names are used",
                             record.start, path.c_str(), name.c_str(), count.c_str(),
                             beyond.c_str(), named, named == 1 ? "" : "s"));
}

} // namespace

void ReadBatchConfig(const std::string& path, BatchSelection& selection) {
    std::string text;
    if (std::string why; !ReadTextFile(path, text, &why)) {
        Log(FormatText("Unable to open Derived file '%s'", path.c_str()));
        ReportMessage("File Read Error",
                      FormatText("Unable to open the definition file '%s' - %s; nothing is "
                                 "computed",
                                 path.c_str(), why.c_str()));
        return;
    }
    Log(FormatText("Opened File '%s'", path.c_str()));
    const std::vector<DefinitionRecord> records = SplitDefinitionRecords(text);
    if (records.empty()) {
        ReportMessage("Definition Error",
                      FormatText("Definition Error: '%s' holds no definition (no record from "
                                 "'!' to '@'); nothing is computed",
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
        if (!record.Readable()) {
            ReportMessage("Definition Error",
                          "Definition Error: " + UnreadableRecordText(path, record) +
                              "; it is skipped");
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
        if (RefuseUnallowableName(path, record, scalar ? "scalar" : "vector", name)) {
            ++selection.skipped;
            continue;
        }
        if (scalar) {
            TellRequiredCount(path, record, name);
            TellLongUnits(path, record, name);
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
            ReportMessage("Missing Scalar Error", UnusableScalarText(definition, missing));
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
