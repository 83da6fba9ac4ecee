#include "definitions.h"

#include <algorithm>

#include "base_data_set.h"
#include "calculation.h"
#include "formula_parser.h"
#include "messages.h"

std::vector<std::unique_ptr<ScalarDef_c>> ScalarDefs;
std::vector<std::unique_ptr<VectorDef_c>> VectorDefs;

namespace {

// Points evaluated together, and how often the evaluation looks at its
// status window.
constexpr int64_t BlockPoints = 500;
// Steps of the progress line of one frame.
constexpr int64_t ProgressSteps = 31;

// The evaluation's own buffers, reused from frame to frame.
struct FrameEvaluation {
    std::vector<float> values;
    std::vector<double> results;
    std::vector<int32_t> i, j, k;
    ValueStack stack;
};
FrameEvaluation evaluation;

void DiscardMessages(const char*, const std::string&) {}

} // namespace

// ---- Scalar definitions ---------------------------------------------------------------

const float* ScalarDef_c::EvaluateFrame(int32_t frame, int32_t, int32_t ni, int32_t nj,
                                        int32_t nk) {
    static float noValues = 0.0f;
    const int64_t n =
        ni > 0 && nj > 0 && nk > 0 ? static_cast<int64_t>(ni) * nj * static_cast<int64_t>(nk) : 0;
    evaluation.values.resize(static_cast<size_t>(n));
    evaluation.results.resize(BlockPoints);
    evaluation.i.resize(BlockPoints);
    evaluation.j.resize(BlockPoints);
    evaluation.k.resize(BlockPoints);

    CalcStatusWindow_c* window = TheStatusWindow();
    const std::string status = FormatText("%s Frame %d: Calculating", name.c_str(), frame + 1);
    if (window != nullptr)
        window->SetStatus(status, 1);
    int64_t shown = 1;

    PointBlock block;
    block.frame = frame;
    block.ni = ni;
    block.nj = nj;
    block.nk = nk;
    block.i = evaluation.i.data();
    block.j = evaluation.j.data();
    block.k = evaluation.k.data();
    int32_t i = 0, j = 0, k = 0;
    for (int64_t first = 0; first < n; first += BlockPoints) {
        const int count = static_cast<int>(std::min(BlockPoints, n - first));
        for (int p = 0; p < count; ++p) {
            evaluation.i[static_cast<size_t>(p)] = i;
            evaluation.j[static_cast<size_t>(p)] = j;
            evaluation.k[static_cast<size_t>(p)] = k;
            if (++i == ni) {
                i = 0;
                if (++j == nj) {
                    j = 0;
                    ++k;
                }
            }
        }
        block.first = first;
        block.count = count;
        EvaluateProgram(program, evaluation.stack, block, evaluation.results.data());
        float* out = evaluation.values.data() + first;
        for (int p = 0; p < count; ++p)
            out[p] = static_cast<float>(evaluation.results[static_cast<size_t>(p)]);

        const int64_t done = first + count;
        if (done % BlockPoints == 0 && window != nullptr) {
            if (!window->Running())
                return nullptr;
            const int64_t steps = (done * ProgressSteps + n - 1) / n;
            if (steps > shown) {
                window->SetStatus(status, static_cast<int>(steps));
                shown = steps;
            }
        }
    }
    return n > 0 ? evaluation.values.data() : &noValues;
}

bool ScalarDef_c::RequiredScalarsExist() const {
    const BaseDataSet_c* base = TheBaseDataSet();
    if (base == nullptr)
        return false;
    return std::all_of(requiredScalars.begin(), requiredScalars.end(),
                       [base](const std::string& name) { return base->FindScalar(name); });
}

std::vector<std::string> ScalarDef_c::MissingScalars() const {
    const BaseDataSet_c* base = TheBaseDataSet();
    std::vector<std::string> missing;
    auto check = [&](const std::string& name) {
        if ((base == nullptr || base->FindScalar(name) == nullptr) &&
            std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
    };
    for (const std::string& name : requiredScalars)
        check(name);
    for (const auto& node : program)
        if (node->IsScalarRef())
            check(node->Name());
    return missing;
}

bool ScalarDef_c::MakeUniqueName(const std::string& wanted, const std::string& functionText) {
    std::string candidate = wanted;
    int suffix = 1;
    for (bool clash = true; clash;) {
        clash = false;
        for (const auto& other : ScalarDefs) {
            if (other.get() == this || other->name != candidate)
                continue;
            if (other->function == functionText) {
                name = candidate;
                return false;
            }
            candidate += "_" + std::to_string(suffix++);
            clash = true;
            break;
        }
    }
    name = candidate;
    return true;
}

// ---- Vector definitions ---------------------------------------------------------------

bool VectorDef_c::ComponentsExist() const {
    const BaseDataSet_c* base = TheBaseDataSet();
    if (base == nullptr)
        return false;
    for (const std::string* component : {&x, &y, &z})
        if (base->FindScalar(*component) == nullptr && !IsDerivedScalarInUse(*component))
            return false;
    return true;
}

bool VectorDef_c::MakeUniqueName(const std::string& wanted, const std::string& recordText) {
    std::string candidate = wanted;
    int suffix = 1;
    for (bool clash = true; clash;) {
        clash = false;
        for (const auto& other : VectorDefs) {
            if (other.get() == this || other->name != candidate)
                continue;
            if (other->record == recordText) {
                name = candidate;
                return false;
            }
            candidate += "_" + std::to_string(suffix++);
            clash = true;
            break;
        }
    }
    name = candidate;
    return true;
}

// ---- Records ----------------------------------------------------------------------

std::string ReadScalarRecord(const std::string& text) {
    const size_t begin = text.find('$');
    const size_t end = begin == std::string::npos ? begin : text.find('#', begin + 1);
    if (end == std::string::npos)
        return NullParam;
    const std::string function = text.substr(begin + 1, end - begin - 1);
    if (function.size() > MaxRecordLength) {
        ReportMessage("Definition Error", "Definition Error: formula longer than 1023 characters");
        return NullParam;
    }
    // A record that does not parse would compute whatever its parse built
    // before it failed: it is not registered.
    if (!ParseDefinition(text, false)) {
        CurrentProgram.clear();
        return NullParam;
    }
    auto definition = std::make_unique<ScalarDef_c>();
    definition->units = ParsedUnits;
    definition->comment = ParsedComment;
    definition->function = function;
    definition->record = text;
    definition->program = std::move(CurrentProgram);
    CurrentProgram.clear();
    definition->requiredScalars = std::move(ParsedRScalars);
    ParsedRScalars.clear();
    const bool isNew = definition->MakeUniqueName(ParsedName, function);
    const std::string result = definition->name;
    if (isNew)
        ScalarDefs.push_back(std::move(definition));
    return result;
}

std::string ReadVectorRecord(const std::string& text) {
    const bool parsed = ParseDefinition(text, false);
    Program program = std::move(CurrentProgram);
    CurrentProgram.clear();
    // A vector has exactly three components, each a scalar reference.
    if (!parsed || program.size() != 3 ||
        !std::all_of(program.begin(), program.end(),
                     [](const auto& node) { return node->IsScalarRef() == 1; }))
        return NullParam;
    auto definition = std::make_unique<VectorDef_c>();
    definition->x = program[0]->Name();
    definition->y = program[1]->Name();
    definition->z = program[2]->Name();
    definition->record = text;
    const bool isNew = definition->MakeUniqueName(ParsedName, text);
    const std::string result = definition->name;
    if (isNew)
        VectorDefs.push_back(std::move(definition));
    return result;
}

bool IsDerivedScalarInUse(const std::string& name) {
    return std::any_of(ScalarDefs.begin(), ScalarDefs.end(), [&name](const auto& definition) {
        return definition->inUse != 0 && definition->name == name;
    });
}

void ClearDefinitions() {
    ScalarDefs.clear();
    VectorDefs.clear();
}

std::string ComposeScalarRecord(const std::string& name, const std::string& units,
                                const std::string& comment, const std::string& formula,
                                const std::vector<std::string>& references) {
    std::string record = "!\n{NAME}=" + name + "[\n{UNITS}=\"" + units + "\"\n{COMMENT}=\"" +
                         comment + "\"\n{NUMRSCALARS}=" + std::to_string(references.size()) + "\n";
    for (auto reference = references.rbegin(); reference != references.rend(); ++reference)
        record += "{RSCALAR}=\"" + *reference + "\"\n";
    record += "$" + formula + "#\n@\n";
    return record;
}

std::string ComposeVectorRecord(const std::string& name, const std::string& x, const std::string& y,
                                const std::string& z) {
    const std::string record = "!\n{NAME}=" + name + "[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n" + x +
                               "[] " + y + "[] " + z + "[] @\n";
    // The record must read back as this vector: a name that the language
    // cuts apart or does not accept would be stored as something else.
    const MessageSink previous = SetMessageSink(DiscardMessages);
    const bool parsed = ParseDefinition(record, false);
    SetMessageSink(previous);
    const bool same = parsed && ParsedName == name && CurrentProgram.size() == 3 &&
                      CurrentProgram[0]->Name() == x && CurrentProgram[1]->Name() == y &&
                      CurrentProgram[2]->Name() == z;
    CurrentProgram.clear();
    if (!same || record.size() > MaxRecordLength) {
        ReportMessage("Vector Definition Error",
                      FormatText("The vector %s from %s, %s and %s cannot be stored: names may "
                                 "hold only letters, digits, '-', '.' and '_', and the record at "
                                 "most 1023 characters.",
                                 name.c_str(), x.c_str(), y.c_str(), z.c_str()));
        return "";
    }
    return record;
}
