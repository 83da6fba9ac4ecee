/*
 * Writes slices to a configuration file and sets them up again from it. Saving puts out the
 * slice's own records, a description of its data set, the records particular to its kind and the
 * operators' blocks; loading depends on that same order. A load finds the data sets that fit the
 * description, reads the plane if one follows, and then goes through the operator blocks once for
 * each data set that gets a slice. The file's read position is the state shared by all these
 * steps, so each must leave it where the next begins. A quorErr during loading is reported, and
 * the file is moved past the slice's block.
 */
#include "server/slice.h"
#include "server/slice_kinds.h"

#include "server/config_blocks.h"
#include "server/config_fields.h"
#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_grid.h"
#include "server/object_config.h"
#include "server/object_names.h"
#include "server/operators.h"
#include "server/server_errors.h"

#include "link/record_file.h"
#include "link/scene_format.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

using namespace scene_tags;

// A slice's object block: records 40-48 with the slice's name and
// parameters, the data-set description, the kind's own records, then one block
// per operator.

namespace {

constexpr int kServerArea = 10;

// Turns a null name into an empty one, since strlen and the string assignments below can't take
// null.
const char* Text(const char* text) {
    return text ? text : "";
}

struct BlockStart {
    int kind = 0, id = 0, counter = 0;
};

// Unpacks a block's opening record, three 16-bit numbers in the order kind, id, counter. When the
// record can't be taken it returns false and leaves start as it was.
bool ReadBlockStart(int type, int length, const void* data, BlockStart* start) {
    int16_t values[3] = {0, 0, 0};
    if (!RecordTake(type, length, data, RecordInt16, values, 3))
        return false;
    start->kind = values[0];
    start->id = values[1];
    start->counter = values[2];
    return true;
}

// Reads one of the records 41-48 into the request when it has the type and
// the length its value needs; a record of the right type that is too short
// is reported and skipped.
void TakeSliceRecord(RecordFile_c& file, int tag, int type, int length, const void* data,
                     SliceRequest_t& request, int32_t* automatic) {
    // A record of another type is passed over without a report, and dest keeps the value it had.
    auto takeInt = [&](int32_t* dest) {
        if (type != RecordInt32)
            return;
        if (!RecordTake(type, length, data, RecordInt32, dest, 1))
            ReportBadRecord(file, "slice block", tag, type, length);
    };
    auto takeDouble = [&](double* dest) {
        if (type != RecordDouble)
            return;
        if (!RecordTake(type, length, data, RecordDouble, dest, 1))
            ReportBadRecord(file, "slice block", tag, type, length);
    };
    SliceRequest& params = request.request;
    switch (tag) {
    case slice::Automatic:
        takeInt(automatic);
        break;
    case slice::Kind:
        takeInt(&params.sliceKind);
        break;
    case slice::Axis:
        takeInt(&params.axis);
        break;
    case slice::Position:
        takeDouble(&params.position);
        break;
    case slice::LatticeX:
        takeInt(&params.latticeX);
        break;
    case slice::LatticeY:
        takeInt(&params.latticeY);
        break;
    case slice::Angle1:
        // SaveConfig writes this record from angle1 and the next from angle2; in a request they
        // are called pitch and yaw.
        takeDouble(&params.pitch);
        break;
    case slice::Angle2:
        takeDouble(&params.yaw);
        break;
    // Tags not listed are ignored, so a block with additional records can still be read.
    default:
        break;
    }
}

// The name a loaded slice takes: the saved one when free, else the first
// free of "<name>-1", "<name>-2" ...
std::string UniqueName(const std::string& name) {
    if (ONR_IsObjectNameUnique(name.c_str()))
        return name;
    char candidate[kObjectNameSize];
    // With "cut" and "cut-1" taken, the result is "cut-2".
    for (int n = 1;; ++n) {
        std::snprintf(candidate, sizeof candidate, "%s-%d", name.c_str(), n);
        if (ONR_IsObjectNameUnique(candidate))
            return candidate;
    }
}

} // namespace

void Slice_c::SaveConfig(RecordFile_c& file, int context) {
    // The file decides by macro name which objects it takes; a slice left out writes nothing at
    // all, not even an empty block.
    if (!file.Includes(MacroName()))
        return;
    DataGrid* grid = Grid();
    SchemeInfo_c info;
    info.dataSetName = Text(grid->GetNameText());
    info.dataClassName = grid->GetDataClass() ? Text(grid->GetDataClass()->GetNameText()) : "";
    info.kind = grid->GetKind();
    info.characteristic = grid->GetDimensions();
    ssInfArray<Operator_c*>& ops = Operators();
    for (int i = 0; i < ops.Count(); ++i) {
        // Only enabled plot operators with a variable add to the description. The others are still
        // saved with their own blocks further down.
        auto* plot = dynamic_cast<PlotOperator_c*>(ops[i]);
        if (plot != nullptr && plot->IsEnabled() && plot->GetVariableName().Length() > 0)
            info.variableNames.Append(plot->GetVariableName());
    }

    // The counter returned here has to be given to WriteBlockEnd, which closes the same block.
    const int counter = file.WriteBlockStart(kDataObjectBlock, ObjectSlice);
    const char* name = Text(GetNameText());
    // The length includes the terminating zero: "cut" is written as 4 bytes.
    file.WriteRecord(slice::Name, RecordBytes, static_cast<int>(std::strlen(name)) + 1, name);
    // A flat slice is marked automatic, which makes LoadConfig look for the slice the data set
    // already has instead of creating one.
    const int32_t automatic = params_.sliceKind == SliceKindFlat ? 1 : 0;
    file.WriteRecord(slice::Automatic, RecordInt32, 4, &automatic);
    file.WriteRecord(slice::Kind, RecordInt32, 4, &params_.sliceKind);
    file.WriteRecord(slice::Axis, RecordInt32, 4, &params_.axis);
    file.WriteRecord(slice::Position, RecordDouble, 8, &params_.position);
    file.WriteRecord(slice::LatticeX, RecordInt32, 4, &params_.latticeX);
    file.WriteRecord(slice::LatticeY, RecordInt32, 4, &params_.latticeY);
    file.WriteRecord(slice::Angle1, RecordDouble, 8, &params_.angle1);
    file.WriteRecord(slice::Angle2, RecordDouble, 8, &params_.angle2);
    info.SaveConfig(file);
    // Must come straight after the description: LoadConfig looks for the plane block there and
    // takes whatever follows as operators.
    SaveKindConfig(file);
    for (int i = 0; i < ops.Count(); ++i)
        ops[i]->SaveConfig(file, context);
    file.WriteBlockEnd(kDataObjectBlock, ObjectSlice, counter);
}

// Reads one slice block and sets up a slice on each matching data set that can have one, so a
// single block may give several slices or none. objectClass and counter identify the end of the
// block for SkipToBlockEnd.
void Slice_c::LoadConfig(RecordFile_c& file, int32_t objectClass, int counter, DataFile* dataFile) {
    SliceRequest_t request;
    request.objectClass = ObjectSlice;
    std::string name;
    try {
        // 1. The slice's records, up to the data-set description.
        int32_t automatic = 0;
        BlockRecords records(file);
        for (const auto& [tag, type, length, data] : records) {
            if (tag == RecordBlockStart) {
                BlockStart start;
                // An opening record that can't be read counts as a missing description; the
                // handler at the end reports it and skips the block.
                if (!ReadBlockStart(type, length, data, &start))
                    throw ErrSaveConf_NoSchemeInfo(__FILE__, __LINE__);
                // The description has to be the first nested block. With any other kind the slice
                // is refused and nothing is created.
                if (start.kind != kDataSetInfoBlock) {
                    RefuseNestedBlock(file, name.c_str(), start.kind);
                    return;
                }
                // Leaves the file just inside the description block, where info.LoadConfig goes on
                // reading.
                break;
            }
            if (tag == slice::Name) {
                if (type == RecordBytes) {
                    char text[kObjectNameSize];
                    RecordCopyText(type, length, data, text, sizeof text);
                    // Names longer than kLoadedObjectNameLength are cut to that length.
                    name.assign(text, strnlen(text, kLoadedObjectNameLength));
                }
                continue;
            }
            TakeSliceRecord(file, tag, type, length, data, request, &automatic);
        }
        // The block ended without the description.
        if (records.End() != 0)
            throw ErrSaveConf_NoSchemeInfo(__FILE__, __LINE__);
        // An automatic slice is the one its data set has: only a slice made from the request
        // takes its numbers.
        if (automatic != 1 &&
            !ConfigRecordInRange(file, "the block of slice '" + name + "'", request.request))
            return;

        // 2. The data sets it may be built on.
        SchemeInfo_c info;
        info.LoadConfig(file, name.c_str());
        ssInfArray<DataSet*> matches{10};
        info.FindDataSets(dataFile, matches, name.c_str());
        // Without a data set to build on, the load ends in the handler below, and the error
        // carries what could not be matched.
        if (matches.Count() == 0)
            throw ErrSaveConf_NoScheme(__FILE__, __LINE__, info.unmatched);

        // 3. The plane of an arbitrary slice.
        std::optional<ArbSliceData_t> createData;
        // Marks where the operator blocks begin. It is moved on only if a plane block is found,
        // and every pass of the loop below returns to it.
        size_t position = file.ReadPosition();
        {
            int tag = 0, type = 0, length = 0;
            const void* data = nullptr;
            // Reads one record ahead to see whether a plane block follows; only flat numbers have
            // been read so far, and this record may already belong to an operator.
            file.ReadRecord(&tag, &type, &length, &data);
            BlockStart start;
            if (tag == RecordBlockStart && ReadBlockStart(type, length, data, &start) &&
                start.kind == kSlicePlaneBlock) {
                // The block's id and counter go along so that ReadCreateData can skip to the end
                // of its own block after an error.
                createData = SliceArb_c::ReadCreateData(file, start.id, start.counter);
                position = file.ReadPosition();
            } else {
                // The record was not the start of a plane, so it is put back for the operator
                // loop.
                file.SetReadPosition(position);
            }
        }

        // 4. One slice on every matching data set, with its operators.
        bool consumed = false;
        for (int m = 0; m < matches.Count(); ++m) {
            // The pass before has read through the operator blocks, and each slice needs them from
            // the start.
            file.SetReadPosition(position);
            DataSet* dataSet = matches[m];
            Slice_c* slice = nullptr;
            if (automatic == 1) {
                // A data set without a slice of its own is passed over; an automatic block never
                // creates one.
                slice = dynamic_cast<Slice_c*>(dataSet->FindObject(ObjectSlice));
                if (slice == nullptr)
                    continue;
                file.NoteUsedObject(slice->GetId());
            } else {
                // A copy for each data set, since name and ids differ while the numbers from the
                // file stay the same.
                SliceRequest_t made = request;
                // Asked for in every pass, so that names taken since the last one are taken into
                // account.
                made.name = UniqueName(name);
                // -1 stands for a data set without a data class.
                made.dataClassId = dataSet->GetDataClass() ? dataSet->GetDataClass()->GetId() : -1;
                made.dataSetId = dataSet->GetId();
                if (made.request.sliceKind == SliceKindArbitrary && !createData) {
                    // A rotated slice whose plane could not be read is dropped.
                    continue;
                }
                // The plane is passed as null when none was read, which the test above allows only
                // for kinds other than the arbitrary slice.
                slice = CreateSliceFromRequest(made, made.dataClassId,
                                               createData ? &*createData : nullptr);
                if (slice == nullptr)
                    continue;
                file.NoteNewObject(slice->GetId());
            }
            int type = 0, blockCounter = 0;
            // Fills in type and blockCounter of the first operator block, which LoadOperatorBlocks
            // needs to start with.
            if (NextOperatorBlock(file, type, blockCounter))
                LoadOperatorBlocks(file, slice, type, blockCounter,
                                   {.skipEnabled = true, .markUnknown = false});
            else
                RefuseBlockAfterOperators(file, slice->GetNameText());
            // Goes to the end of the slice's block whatever the operator loading has left unread.
            file.SkipToBlockEnd(kDataObjectBlock, objectClass, counter);
            consumed = true;
        }
        // No pass got as far as skipping the block, for example because no matching data set had
        // an automatic slice. Without this the next reader would start in the middle of the block.
        if (!consumed) {
            file.SetReadPosition(position);
            file.SkipToBlockEnd(kDataObjectBlock, objectClass, counter);
        }
    } catch (quorErr& error) {
        // Moves past the block before reporting, so that reading can go on with what follows it.
        // The general message comes first, then the error that caused it.
        file.SkipToBlockEnd(kDataObjectBlock, objectClass, counter);
        file.SetErrorFlag();
        quorMsgErr bad(__FILE__, __LINE__, kServerArea, 67,
                       ssFormatError(ServerMessageTable, 67, name.c_str(), file.FileName()));
        bad.Report();
        error.Report();
        TellObjectLeftOut(file, name, error);
    }
}

// ---- The plane block of an arbitrary slice ----------------------------------------------------

namespace {

// The numbers of the plane block and the values each takes: the plane's place in the unit cube
// of the data set, and the lattice's points along each of its directions.
constexpr ConfigField kPlaneFields[] = {
    {slice_plane::Matrix, "matrix",
     field_range::Between(-field_range::kLargestFactor, field_range::kLargestFactor)},
    {slice_plane::Translation, "translation",
     field_range::Between(-field_range::kLargestFactor, field_range::kLargestFactor)},
    {slice_plane::Scale, "scale",
     field_range::Between(-field_range::kLargestFactor, field_range::kLargestFactor)},
    {slice_plane::FirstCount, "firstCount", field_range::Between(2, 16384)},
    {slice_plane::SecondCount, "secondCount", field_range::Between(2, 16384)},
};

// Whether the numbers just read for a field of the plane block are in its range; when one is not,
// the file is refused.
bool PlaneNumbersInRange(RecordFile_c& file, int tag, void* numbers, int count) {
    // The result is used without a null test, so tag must be listed in kPlaneFields.
    // ReadCreateData keeps to this by calling only for its five fields, all of which are in the
    // table.
    const ConfigField& field = *FindConfigField(kPlaneFields, tag);
    const char* block = "the plane block of an arbitrary slice";
    for (int i = 0; i < count; ++i) {
        // Gives the place of a number within its field: 0 to 15 for the matrix, but -1 for a
        // count, which is a single number.
        const int element = count > 1 ? i : -1;
        // The tag alone decides how the untyped pointer is read: the two counts as int32_t, the
        // rest as float. A new integer field has to be added to this test as well as to the
        // tables.
        const bool taken =
            tag == slice_plane::FirstCount || tag == slice_plane::SecondCount
                ? TakeConfigNumber(file, block, field, static_cast<int32_t*>(numbers)[i], element)
                : TakeConfigNumber(file, block, field, static_cast<float*>(numbers)[i], element);
        if (!taken)
            return false;
    }
    return true;
}

} // namespace

// Sizes are in bytes: 64 for the matrix's 16 floats and 12 for three floats. They must match the
// element counts in ReadCreateData, or the records will not fit when read back.
void SliceArb_c::SaveKindConfig(RecordFile_c& file) {
    const int counter = file.WriteBlockStart(kSlicePlaneBlock, 0);
    file.WriteRecord(slice_plane::Matrix, RecordFloat, 64, data_.matrix);
    file.WriteRecord(slice_plane::Translation, RecordFloat, 12, data_.translation);
    file.WriteRecord(slice_plane::Scale, RecordFloat, 12, data_.scale);
    file.WriteRecord(slice_plane::FirstCount, RecordInt32, 4, &data_.nu);
    file.WriteRecord(slice_plane::SecondCount, RecordInt32, 4, &data_.nv);
    file.WriteBlockEnd(kSlicePlaneBlock, 0, counter);
}

// Reads the plane from just after its block's opening record; a and b are that block's id and
// counter, used for skipping after an error. A record of the wrong type or a number out of range
// gives no plane, while a field without a record keeps its cleared value. The largest counts
// allowed, 16384 by 16384, make 268435456 points, which is within the limit the slice sets for its
// lattice.
std::optional<ArbSliceData_t> SliceArb_c::ReadCreateData(RecordFile_c& file, int a, int b) {
    // Each read starts from a cleared plane.
    ArbSliceData_t data;
    try {
        for (const auto& [tag, type, length, record] : BlockRecords(file)) {
            // A nested block ends the reading, and the fields gathered so far are returned.
            if (tag == RecordBlockStart)
                return data;
            struct Field {
                int tag;
                int type;
                void* dest;
                int count;
            };
            // Ties each tag to its record type and its place in data. As dest is untyped, type and
            // count must agree with the member it points to.
            const Field fields[] = {{slice_plane::Matrix, RecordFloat, data.matrix, 16},
                                    {slice_plane::Translation, RecordFloat, data.translation, 3},
                                    {slice_plane::Scale, RecordFloat, data.scale, 3},
                                    {slice_plane::FirstCount, RecordInt32, &data.nu, 1},
                                    {slice_plane::SecondCount, RecordInt32, &data.nv, 1}};
            // A tag that matches none of the fields falls through, and the next record is read.
            for (const Field& field : fields) {
                if (field.tag != tag)
                    continue;
                // Stricter than for a short record: the wrong type gives up the whole plane, and
                // LoadConfig then creates no arbitrary slice from this block.
                if (type != field.type)
                    return std::nullopt;
                // A record too short for its field is reported and passed over.
                if (!RecordTake(type, length, record, field.type, field.dest, field.count)) {
                    ReportBadRecord(file, "arbitrary slice plane", tag, type, length);
                    continue;
                }
                if (!PlaneNumbersInRange(file, tag, field.dest, field.count))
                    return std::nullopt;
            }
        }
        return data;
    } catch (quorErr& error) {
        // LoadConfig takes its read position right after this call, so the file has to be past the
        // plane block for the operators to be found.
        file.SkipToBlockEnd(kSlicePlaneBlock, a, b);
        file.SetErrorFlag();
        quorMsgErr bad(__FILE__, __LINE__, kServerArea, 67,
                       ssFormatError(ServerMessageTable, 67, "", file.FileName()));
        bad.Report();
        return std::nullopt;
    }
}
