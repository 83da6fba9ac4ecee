/*
 * Saves, loads and reports on the configuration of data objects as blocks of tagged records. On
 * saving, an object's data set is reduced to a SchemeInfo_c, which is written by name, kind,
 * dimensions and plotted variables; on loading it is read back and matched against the data sets
 * now loaded. LoadObjectConfig hands an object block to the loader registered for its class or
 * skips it, and LoadOperatorBlocks reads the operator blocks that follow one another inside it.
 * The record functions share the file's read position, so each has to leave it where the next
 * expects it. The table of object kinds has to be set before objects are loaded.
 */
#include "server/object_config.h"

#include "server/config_blocks.h"
#include "server/config_file.h"
#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/message_output.h"
#include "server/object_model.h"
#include "server/object_names.h"
#include "server/operator_kinds.h"
#include "server/operators.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/tolix_adapter.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "ssclib/debug_log.h"
#include "tolix/scheme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace scene_tags;

namespace {

// Classes 0 to 4 count as recognised in LoadObjectConfig, whether or not a loader is registered
// for them.
constexpr int kClassCount = 5;

// A view of the table given to SetObjectKinds, not a copy. Until that call it is empty and
// FindObjectKind finds nothing.
std::span<const ObjectKind> kinds;

// Null both for a class that is not in the table and for a kind registered without a loader.
ObjectLoaderFn LoaderOf(int32_t objectClass) {
    const ObjectKind* kind = FindObjectKind(objectClass);
    return kind != nullptr ? kind->loader : nullptr;
}

// An empty string replaces a null program name, since the result goes straight to %s.
const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

// The pointer belongs to the given text, so it must not be kept longer than that text lives
// unchanged.
const char* Text(const ssString& text) {
    const char* value = text;
    return value ? value : "";
}

// The length counts the terminator, so an empty text is still written, as a record of one byte.
void WriteText(RecordFile_c& file, int tag, const ssString& text) {
    const char* value = Text(text);
    file.WriteRecord(tag, RecordBytes, static_cast<int>(std::strlen(value)) + 1, value);
}

// A text record into a 256-byte field, cut and terminated.
bool TakeText(int type, int length, const void* data, ssString& field) {
    // The copy goes through a local buffer so that a record that cannot be taken leaves the field
    // as it was.
    char text[kObjectNameSize];
    if (!RecordCopyText(type, length, data, text, sizeof text))
        return false;
    field = text;
    return true;
}

} // namespace

// The data set id of the object must be that of an existing data set, as the result of Find is
// used directly. A data set without a class leaves dataClassName as constructed.
SchemeInfo_c SchemeInfo_c::Of(DataObject_c* object) {
    DataSet* dataSet = DataSet::Find(object->GetDataSetId());
    SchemeInfo_c info;
    info.dataSetName = dataSet->GetNameText();
    if (Dataclass* dataClass = dataSet->GetDataClass())
        info.dataClassName = dataClass->GetNameText();
    info.kind = dataSet->GetKind();
    info.characteristic = dataSet->GetDimensions();
    ssInfArray<PlotOperator_c*>& operators = object->PlotOperators();
    for (int i = 0; i < operators.Count(); ++i) {
        PlotOperator_c* plot = operators[i];
        // Only operators that are switched on and have a variable count towards the description.
        // Two of them on the same variable put its name in twice.
        if (plot->IsEnabled() && plot->GetVariableName().Length() > 0)
            info.variableNames.Append(plot->GetVariableName());
    }
    return info;
}

// LoadConfig takes the records in whatever order they come, but the order of the variable names is
// kept, as they are appended one by one.
void SchemeInfo_c::SaveConfig(RecordFile_c& file) const {
    // The counter handed out at the block's start has to be written at its end too: SkipBlock
    // recognises the end of a block by it.
    const int counter = file.WriteBlockStart(kDataSetInfoBlock, 0);
    WriteText(file, data_set_info::DataSetName, dataSetName);
    WriteText(file, data_set_info::DataClassName, dataClassName);
    // Four bytes are written from the enum itself, so DataSetKind has to stay four bytes wide.
    file.WriteRecord(data_set_info::Kind, RecordInt32, 4, &kind);
    file.WriteRecord(data_set_info::Characteristic, RecordInt32, 4, &characteristic);
    for (int i = 0; i < variableNames.Count(); ++i)
        WriteText(file, data_set_info::VariableName, variableNames[i]);
    file.WriteBlockEnd(kDataSetInfoBlock, 0, counter);
}

namespace {

// The numbers of the data-set description: the kind of data set (0 discrete to 4 layered mesh)
// and the dimensions of its points.
constexpr ConfigField kSchemeInfoFields[] = {
    {data_set_info::Kind, "kind",
     field_range::Between(static_cast<int32_t>(DataSetKind::Discrete),
                          static_cast<int32_t>(DataSetKind::TIN))},
    {data_set_info::Characteristic, "characteristic", field_range::Between(0, 3)},
};

} // namespace

// Fills the description from the records of its block. A record of the wrong type or with a
// refused number leaves its field unchanged, and unknown tags are passed over. When a name or
// number is repeated the last accepted one stands, while variable names add up, also to those held
// before the call.
int SchemeInfo_c::LoadConfig(RecordFile_c& file, const char* objectName) {
    const std::string block = std::string("the data-set description of object '") +
                              (objectName != nullptr ? objectName : "") + "'";
    // The value is read into a local first and reaches the field only when both the record type
    // and the range in kSchemeInfoFields are accepted. The tag must be in that table, because the
    // result of FindConfigField is dereferenced at once.
    const auto takeNumber = [&](int tag, int type, int length, const void* data, int32_t& field) {
        int32_t value = 0;
        if (RecordTake(type, length, data, RecordInt32, &value, 1) &&
            TakeConfigNumber(file, block, *FindConfigField(kSchemeInfoFields, tag), value))
            field = value;
    };
    BlockRecords records(file);
    for (const auto& [tag, type, length, data] : records) {
        switch (tag) {
        case data_set_info::DataClassName:
            if (type == RecordBytes)
                TakeText(type, length, data, dataClassName);
            break;
        case data_set_info::DataSetName:
            if (type == RecordBytes)
                TakeText(type, length, data, dataSetName);
            break;
        case data_set_info::Kind: {
            // The enum goes through an int32_t so that takeNumber can fill it by reference. If the
            // number is refused, the old kind is simply stored again.
            auto number = static_cast<int32_t>(kind);
            takeNumber(tag, type, length, data, number);
            kind = static_cast<DataSetKind>(number);
            break;
        }
        case data_set_info::Characteristic:
            takeNumber(tag, type, length, data, characteristic);
            break;
        case data_set_info::VariableName: {
            ssString name;
            if (type == RecordBytes && TakeText(type, length, data, name))
                variableNames.Append(name);
            break;
        }
        default:
            break;
        }
    }
    // The result comes from the record reader, not from the fields: a refused field shows here
    // only as far as the reader takes account of it.
    return records.End();
}

namespace {

// The words fit after "is" and after an opening bracket, as Described and FindDataSets use them.
// The last return serves a value outside the enum.
const char* KindName(DataSetKind kind) {
    switch (kind) {
    case DataSetKind::Discrete:
        return "discrete points";
    case DataSetKind::Gridded:
        return "a grid";
    case DataSetKind::Map:
        return "a map";
    case DataSetKind::Particle:
        return "particles";
    case DataSetKind::TIN:
        return "a layered mesh";
    }
    return "no kind of data set";
}

// A loaded data set as the user finds it: "'Anomaly' of /data/Sample.TLX"; with its entry in
// the header, "'Anomaly' (Scheme-2) of /data/Sample.TLX", where a file holds two schemes of the
// name.
std::string Shown(DataSet* dataSet, bool withEntry = false) {
    std::string text = std::string("'") + Text(dataSet->GetNameText()) + "'";
    if (withEntry) {
        // Only a data set read through the Tolix adapter can have an entry prefix. For others, or
        // when the prefix is empty, the index in the file tells the schemes apart, as in "(scheme
        // 1)".
        auto* adapter = dynamic_cast<TolixAdapter_c*>(dataSet);
        const char* prefix = adapter != nullptr && adapter->Scheme() != nullptr
                                 ? adapter->Scheme()->GetEntryPrefix()
                                 : "";
        text += prefix[0] != '\0' ? std::string(" (") + prefix + ")"
                                  : " (scheme " + std::to_string(dataSet->GetIndexInFile()) + ")";
    }
    // The file is named only if the data set has a class and that class a file; otherwise the text
    // ends after the name.
    if (Dataclass* dataClass = dataSet->GetDataClass())
        if (DataFile* file = dataClass->GetDataFile())
            text += std::string(" of ") + file->GetNameText();
    return text;
}

// Tells, in the log and on a stand-alone run's error stream, and in a pop-up of the front end
// that the run goes on from.
void TellNotice(const std::string& text) {
    // The text is passed as an argument and not as the format, so a percent sign in a data set
    // name does no harm. The log takes at most 900 characters and the pop-up 1000, while the error
    // stream gets the whole text.
    msgprintf(0, 0, "%.900s\n", text.c_str());
    puprintf(0, 0, kServerPopupProblem, "%.1000s", text.c_str());
    if (StandAloneMode()) {
        std::fprintf(stderr, "%s: %s\n", Name(), text.c_str());
        std::fflush(stderr);
    }
}

} // namespace

// Builds, for example, "'Anomaly' of class 'Ore' (a grid of characteristic 3, with Fe, Cu)". An
// empty class name drops the class part, and an empty variable list drops the part from ", with".
std::string SchemeInfo_c::Described() const {
    std::string text = std::string("'") + Text(dataSetName) + "'";
    if (Text(dataClassName)[0] != '\0')
        text += std::string(" of class '") + Text(dataClassName) + "'";
    text +=
        std::string(" (") + KindName(kind) + " of characteristic " + std::to_string(characteristic);
    for (int i = 0; i < variableNames.Count(); ++i)
        text += std::string(i == 0 ? ", with " : ", ") + Text(variableNames[i]);
    return text + ")";
}

// Puts the loaded data sets that answer the description into matches, searching one file or, when
// dataFile is null, all loaded ones. With no match it sets unmatched to the reason; with a match
// that may surprise the user it sends a notice; with exactly one match of the asked name and none
// left out it stays silent. Earlier contents of matches and unmatched are dropped first.
void SchemeInfo_c::FindDataSets(DataFile* dataFile, ssInfArray<DataSet*>& matches,
                                const char* objectName) const {
    SchemeDescription description;
    description.dataSetName = dataSetName;
    description.className = dataClassName;
    description.kind = kind;
    description.dimensions = characteristic;
    // The description only points at this object's variable list, so it must not outlive the
    // object.
    description.variables = &variableNames;
    matches.Clear();
    unmatched.clear();
    if (dataFile != nullptr)
        dataFile->FindSchemes(description, matches);
    else
        FindMatchingSchemes(description, matches);
    const std::string object = objectName != nullptr ? objectName : "";
    const std::string asked = Text(dataSetName);
    // The loaded files that left out a data set of the name the object asks for.
    std::string leftOutBy;
    const ssInfArray<DataFile*>& files = DataFile::Loaded();
    // An empty name asks for no data set in particular, so the search for left-out ones is not
    // made.
    for (int i = 0; i < files.Count() && !asked.empty(); ++i) {
        DataFile* file = files[i];
        if (dataFile != nullptr && file != dataFile)
            continue;
        // Several files may have left out the name, which gives "'A' of one.tlx, and 'A' of
        // two.tlx".
        const std::vector<std::string>& leftOut = file->LeftOut();
        if (std::find(leftOut.begin(), leftOut.end(), asked) != leftOut.end())
            leftOutBy += std::string(leftOutBy.empty() ? "" : ", and ") + "'" + asked + "' of " +
                         file->GetNameText();
    }
    if (matches.Count() == 0) {
        if (!leftOutBy.empty()) {
            // The reason is a clause without a subject's name or a full stop, the form that
            // TellObjectLeftOut puts between "is left out: " and its own full stop.
            unmatched = "it draws from data set " + leftOutBy + ", which is left out";
            return;
        }
        unmatched = "no loaded data set matches the data set it draws from, " + Described();
        // A loaded data set of the name that is not what the object was made on is said to be.
        DataSet* namesake = nullptr;
        // Each of the three loops tests namesake, so the search ends at the first hit in the order
        // of files, classes and data sets.
        for (int f = 0; f < files.Count() && namesake == nullptr && !asked.empty(); ++f) {
            if (dataFile != nullptr && files[f] != dataFile)
                continue;
            ssInfArray<Dataclass*>& classes = files[f]->Classes();
            for (int c = 0; c < classes.Count() && namesake == nullptr; ++c)
                for (int d = 0; d < classes[c]->dataSets.Count() && namesake == nullptr; ++d)
                    if (asked == Text(classes[c]->dataSets[d]->GetNameText()))
                        namesake = classes[c]->dataSets[d];
        }
        if (namesake == nullptr)
            return;
        std::string lacks;
        for (int i = 0; i < variableNames.Count(); ++i) {
            // The variables are asked for one at a time, because asking for the whole list at once
            // would not tell which of them is lacking.
            ssInfArray<ssString> one{1};
            one.Append(variableNames[i]);
            if (namesake->HasVariables(one) != 1)
                lacks += std::string(lacks.empty() ? "" : ", ") + Text(variableNames[i]);
        }
        // Adds the comparison to the description, as in ": data set 'Anomaly' of /data/Sample.TLX
        // is a grid of characteristic 2, without Cu", so the user can see which part differs.
        unmatched += ": data set " + Shown(namesake) + " is " + KindName(namesake->GetKind()) +
                     " of characteristic " + std::to_string(namesake->GetDimensions()) +
                     (lacks.empty() ? "" : ", without " + lacks);
        return;
    }
    // A data set of another name found by its variables, more than one that answers, or one of
    // another file than a data set of the name that is left out: the user learns what the
    // object is drawn from.
    bool named = !asked.empty();
    // The flag survives only if every match has the asked name. An empty asked name starts it at
    // false, so even a single match is then reported.
    for (int i = 0; i < matches.Count(); ++i)
        named = named && asked == Text(matches[i]->GetNameText());
    // The ordinary case: the one data set of the right name was found, and the user need not be
    // told.
    if (named && matches.Count() == 1 && leftOutBy.empty())
        return;
    std::string from;
    for (int i = 0; i < matches.Count(); ++i) {
        // Two schemes of one name in one file are told apart by their entries in the header.
        bool namesake = false;
        // The comparison uses the short form without the entry. Only a match whose short form
        // occurs twice gets its entry added, which keeps the other names brief.
        for (int j = 0; j < matches.Count() && !namesake; ++j)
            namesake = j != i && Shown(matches[j]) == Shown(matches[i]);
        // The separators make a spoken list: three matches read "A, B and C", two read "A and B".
        from += std::string(i == 0                    ? ""
                            : i + 1 < matches.Count() ? ", "
                                                      : " and ") +
                Shown(matches[i], namesake);
    }
    std::string text = "Object '" + object + "' draws from data set '" + asked + "'";
    // A foreign name is reported before a left-out data set, and that before a mere plural. The
    // last branch is reached only with more than one match, since a single one of the right name
    // has already returned.
    if (!named)
        text += ", which no loaded data file holds: it is drawn from data set " + from +
                (matches.Count() == 1 ? ", which has" : ", which have") + " its variables";
    else if (!leftOutBy.empty())
        text += ", and " + leftOutBy + " is left out: it is drawn from " + from;
    else
        text += ": " + std::to_string(matches.Count()) +
                " loaded data sets answer to the name, and it is drawn from each, " + from;
    TellNotice(text + ".");
}

// Reports an object that could not be loaded. The reason carried by an ErrSaveConf_NoScheme is
// preferred when it is not empty; any other error gives its message.
void TellObjectLeftOut(RecordFile_c& file, const std::string& objectName, const quorErr& error) {
    const auto* noScheme = dynamic_cast<const ErrSaveConf_NoScheme*>(&error);
    std::string why;
    if (noScheme != nullptr && !noScheme->Why().empty()) {
        why = noScheme->Why();
    } else {
        why = Text(error.Message());
        // Trailing stops and line ends are removed because the sentence adds its own stop: "No
        // memory.\n" becomes "No memory" and ends up as "No memory.".
        while (!why.empty() && (why.back() == '\n' || why.back() == '.'))
            why.pop_back();
    }
    const std::string text = "Object '" + objectName + "' is left out: " + why + ".";
    msgprintf(0, 0, "%.900s\n", text.c_str());
    puprintf(0, 0, kServerPopupFailure, "%.1000s", text.c_str());
    // Only a scene file keeps a note of the loss; for another record file the log and the pop-up
    // are all there is.
    if (auto* scene = dynamic_cast<SceneFile_c*>(&file))
        scene->NoteObjectLeftOut(text);
}

// Reads on until the end record of the given block has been consumed, or until the data runs out,
// which the caller is not told. Blocks nested inside are passed over, as their end records differ
// in kind, id or counter.
void SkipBlock(RecordFile_c& file, int kind, int id, int counter) {
    // An end record holds kind, id and counter. For operator blocks a second form with the id in
    // place of the kind is accepted as well: type 3 with counter 7 ends with either
    // kOperatorBlock, 3, 7 or 3, 3, 7.
    const int16_t ends[2][3] = {
        {static_cast<int16_t>(kind), static_cast<int16_t>(id), static_cast<int16_t>(counter)},
        {static_cast<int16_t>(id), static_cast<int16_t>(id), static_cast<int16_t>(counter)}};
    const int forms = kind == kOperatorBlock ? 2 : 1;
    for (;;) {
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        if (file.ReadRecord(&tag, &type, &length, &data) == RecordEndOfData)
            return;
        // Six bytes are three 16-bit numbers. The check has to come before the memcmp, which reads
        // that many bytes from the record.
        if (tag != RecordBlockEnd || type != RecordInt16 || length != 6)
            continue;
        for (int form = 0; form < forms; ++form)
            if (std::memcmp(data, ends[form], sizeof ends[form]) == 0)
                return;
    }
}

// Looks whether the next record opens an operator block. If so, the record stays consumed and type
// and counter are set; if not, both keep their values and the read position goes back, so that the
// caller sees the record again.
bool NextOperatorBlock(RecordFile_c& file, int& type, int& counter) {
    const size_t position = file.ReadPosition();
    int tag = 0, recordType = 0, length = 0;
    const void* data = nullptr;
    file.ReadRecord(&tag, &recordType, &length, &data);
    int16_t start[3] = {0, 0, 0};
    if (tag == RecordBlockStart && RecordTake(recordType, length, data, RecordInt16, start, 3) &&
        start[0] == kOperatorBlock) {
        type = start[1];
        counter = start[2];
        return true;
    }
    file.SetReadPosition(position);
    return false;
}

std::string OperatorBlockName(Operator_c& op) {
    // An operator without an object gives an empty object name rather than a null pointer.
    const AnalObject_c* object = op.GetObject();
    return std::string("the block of operator '") + op.GetNameText() + "' of object '" +
           (object != nullptr ? object->GetNameText() : "") + "'";
}

// Checks the four corners against the pixel range and stops at the first that is refused. The
// index goes along so that each corner can be told apart.
bool ColorBarInRange(RecordFile_c& file, Operator_c& op, const int32_t (&corners)[4]) {
    constexpr ConfigField kColorBar{0, "colorBar", field_range::Pixels()};
    for (int i = 0; i < 4; ++i) {
        int32_t corner = corners[i];
        if (!TakeConfigNumber(file, OperatorBlockName(op), kColorBar, corner, i))
            return false;
    }
    return true;
}

namespace {

// An object of the class as a message names it.
const char* ObjectClassWords(int32_t objectClass) {
    // Every class not listed is worded as a slice, including numbers that are no class.
    switch (objectClass) {
    case ObjectIsosurface:
        return "an isosurface";
    case ObjectMap:
        return "a map";
    case ObjectParticles:
        return "a particle set";
    case ObjectSetOfPoints:
        return "a set of points";
    default:
        return "a slice";
    }
}

} // namespace

// False means that the file has been told to refuse the block, with the reason. The range is
// tested first, so that the second message can rely on a type within 0 to kLastOperatorType when
// it asks for the display name.
bool KnownOperatorBlock(RecordFile_c& file, const char* objectName, int type, int32_t objectClass) {
    const std::string object =
        "object '" + std::string(objectName != nullptr ? objectName : "") + "'";
    if (type < 0 || type > kLastOperatorType) {
        file.Refuse(object + " holds an operator block of kind " + std::to_string(type) +
                    ", which is no kind of operator (0 to " + std::to_string(kLastOperatorType) +
                    ").");
        return false;
    }
    // An operator of a kind the object's class cannot have would be passed over unseen: the
    // scene asks for what it cannot draw.
    if (FindOperatorKind(type, objectClass) == nullptr) {
        file.Refuse(object + " holds an operator block of kind " + std::to_string(type) + " (" +
                    OperatorDisplayName(type) + "), which " + ObjectClassWords(objectClass) +
                    " may not hold.");
        return false;
    }
    return true;
}

void RefuseNestedBlock(RecordFile_c& file, const char* objectName, int kind) {
    file.Refuse("object '" + std::string(objectName != nullptr ? objectName : "") +
                "' holds a block of kind " + std::to_string(kind) +
                ", which the block of an object may not hold.");
}

void RefuseNestedOperatorBlock(RecordFile_c& file, Operator_c& op, int kind) {
    file.Refuse(OperatorBlockName(op) + " holds a block of kind " + std::to_string(kind) +
                ", which the block of an operator may not hold.");
}

void RefuseBlockAfterOperators(RecordFile_c& file, const char* objectName) {
    // Only a look ahead: the position is restored before a refusal, so the record, often the end
    // of the object's own block, is still there for the next reader. Called after
    // NextOperatorBlock has returned false, it can find only block starts of other kinds.
    const size_t position = file.ReadPosition();
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    file.ReadRecord(&tag, &type, &length, &data);
    int16_t start[3] = {0, 0, 0};
    const bool opens =
        tag == RecordBlockStart && RecordTake(type, length, data, RecordInt16, start, 3);
    file.SetReadPosition(position);
    if (opens)
        RefuseNestedBlock(file, objectName, start[0]);
}

// Picks the operator that a block is loaded into: the first of the type that has not been filled
// by an earlier block, or else a new one. With one such operator on the object and two blocks of
// its type, the first block fills the existing operator and the second gets a new one. The result
// is null if no operator of the type can be made.
Operator_c* OperatorForBlock(AnalObject_c* object, int type, const std::vector<Operator_c*>& loaded,
                             bool skipEnabled) {
    ssInfArray<Operator_c*>& operators = object->Operators();
    for (int i = 0; i < operators.Count(); ++i) {
        Operator_c* op = operators[i];
        if (op->GetType() != type)
            continue;
        if (std::find(loaded.begin(), loaded.end(), op) != loaded.end())
            continue;
        // With skipEnabled an operator already on display is not overwritten, and the block goes
        // to one that is switched off or newly made.
        if (skipEnabled && op->IsEnabled())
            continue;
        return op;
    }
    return object->AddOperator(type);
}

// Loads a run of operator blocks. The caller has already read the start record of the first one
// and passes its type and counter; NextOperatorBlock supplies them for the rest. A refused block
// ends the loading at once.
void LoadOperatorBlocks(RecordFile_c& file, AnalObject_c* object, int type, int counter,
                        const OperatorBlockRules& rules) {
    // What a macro loads leaves the operators an object shows alone.
    const auto* scene = dynamic_cast<const SceneFile_c*>(&file);
    const bool skipEnabled = rules.skipEnabled || (scene != nullptr && scene->AddsAlongside());
    // Remembers the operators filled in this call, so that a second block of the same type does
    // not overwrite the first.
    std::vector<Operator_c*> loaded;
    do {
        if (!KnownOperatorBlock(file, object->GetNameText(), type, object->GetObjectClass()))
            return;
        Operator_c* target = OperatorForBlock(object, type, loaded, skipEnabled);
        if (target == nullptr) {
            if (rules.markUnknown)
                file.SetUnknownCode();
            SkipBlock(file, kOperatorBlock, type, counter);
            // In a do loop, continue goes to the condition, so the next block's start is still
            // read here.
            continue;
        }
        // LoadConfig has to read up to and including the end of its block, because the loop
        // condition expects the next block's start as the very next record.
        target->LoadConfig(file, type, counter);
        loaded.push_back(target);
        // Reused operators are noted as well as new ones.
        file.NoteNewOperator(target->GetId());
    } while (NextOperatorBlock(file, type, counter));
    RefuseBlockAfterOperators(file, object->GetNameText());
}

// The table is not copied, so it must live as long as objects are loaded and looked up.
void SetObjectKinds(std::span<const ObjectKind> table) {
    kinds = table;
}

// The pointer leads into the registered table. Of two entries for one class the first is found.
const ObjectKind* FindObjectKind(int32_t objectClass) {
    for (const ObjectKind& kind : kinds)
        if (kind.objectClass == objectClass)
            return &kind;
    return nullptr;
}

// Hands the block to the loader of its class. Without a loader the block is skipped and the file
// marked as holding an unknown code, so loading can go on with what follows.
void LoadObjectConfig(RecordFile_c& file, int32_t objectClass, int counter, DataFile* dataFile) {
    if (objectClass >= 0 && objectClass < kClassCount) {
        if (ObjectLoaderFn loader = LoaderOf(objectClass)) {
            loader(file, objectClass, counter, dataFile);
            return;
        }
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("%s: objects of type %d cannot be made yet; the object in '%s' is skipped",
                      Name(), objectClass, file.Path());
    } else {
        msgprintf(0, 0, "%s: Object of unrecognised type %d found in '%s'; ignored\n", Name(),
                  objectClass, file.FileName());
    }
    // Both failing cases meet here. The block has to be read to its end, or its inner records
    // would be taken for the next items of the file.
    file.SkipToBlockEnd(kDataObjectBlock, objectClass, counter);
    file.SetUnknownCode();
}

void LoadObjectBlock(RecordFile_c& file, int objectClass, int counter) {
    // No data file is named; for SchemeInfo_c::FindDataSets a null file means all loaded files.
    LoadObjectConfig(file, objectClass, counter, nullptr);
}

// Objects are written in index order. SaveObjectMacroBlocks differs only in the mode, which each
// object's SaveConfig interprets.
void SaveObjectBlocks(RecordFile_c& file) {
    for (int i = 0; i < ObjectCount(); ++i)
        ObjectAt(i)->SaveConfig(file, kSaveConfiguration);
}

void SaveObjectMacroBlocks(RecordFile_c& file) {
    for (int i = 0; i < ObjectCount(); ++i)
        ObjectAt(i)->SaveConfig(file, kSaveMacro);
}

// Gives the scene code access to object scaling through functions, with the setting passed as an
// int. The lambdas capture nothing, so they depend on no local of this function.
void InstallObjectConfigBlocks() {
    SceneServices services;
    services.objectScaling = [] { return static_cast<int>(GetObjectScaling()); };
    services.setObjectScaling = [](int on) { SetObjectScaling(on); };
    InstallSceneServices(services);
}
