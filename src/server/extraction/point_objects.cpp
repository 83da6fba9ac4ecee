/*
 * Makes the server's objects for sets of points and for particle sets, and lends their
 * coordinates, values and line edges to callers. A constructor first announces the new object to
 * the peer and then makes its standard operators from the kind table, leaving out kinds that need
 * lines or tags the data set lacks. Data sets are looked up by id at the time of use, and what an
 * Acquire method takes has to go back through the matching Release method. Saving and loading
 * share one routine each for both kinds, with stricter rules for particle sets when loading.
 * InstallPointObjects must run before point sets can be created through the model services.
 */
#include "server/point_objects.h"

#include "server/config_blocks.h"
#include "server/data_class.h"
#include "server/data_discrete.h"
#include "server/data_file.h"
#include "server/data_model_services.h"
#include "server/data_set.h"
#include "server/frame_list.h"
#include "server/memory_manager.h"
#include "server/object_config.h"
#include "server/object_names.h"
#include "server/operator_kinds.h"
#include "server/operators.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "ssclib/nanq.h"
#include "ssclib/ss_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace scene_tags;

namespace {

// A data set without a frame list yields frame -1, which the callers pass on as the frame number.
int CurrentFrameOf(DataSet* dataSet) {
    FrameList_c* frames = dataSet->GetFrameList();
    return frames ? frames->GetCurrentIndex() : -1;
}

// Runs inside the constructors, after the DataObject_c base has been built, because name, id and
// data set id are read back from the object.
void AnnounceObject(DataObject_c* object, int32_t objectClass) {
    NewObjectMsg message;
    message.name = object->GetNameText();
    message.objectClass = objectClass;
    message.objectId = object->GetId();
    message.dataSetId = object->GetDataSetId();
    // The object's own id identifies it inside the server; its address is
    // no business of the peer.
    message.pointSetId = object->GetId();
    SndBackMsg(message);
}

// The lines of a frame as edges: only lines whose two ends are points of the
// frame are kept, in `from` and `to`, which `edges` then shows.
DataEdges_t* LineEdges(const DataLineRecord* lines, int points, std::vector<int32_t>& from,
                       std::vector<int32_t>& to, DataEdges_t& edges) {
    // The caller owns both vectors and the edge record. Each call refills them, so edges handed
    // out earlier from the same vectors are no longer valid.
    from.clear();
    to.clear();
    // A missing line record or a missing node array ends the loop at once, and the result is an
    // empty edge list, not a null pointer.
    for (int i = 0; lines && i < lines->count && lines->firstNodes && lines->secondNodes; ++i) {
        const int32_t a = lines->firstNodes[i], b = lines->secondNodes[i];
        // With 10 points the valid numbers are 0 to 9, so a line from 9 to 10 is dropped whole.
        // The edge count can therefore be smaller than the line count.
        if (a < 0 || b < 0 || a >= points || b >= points)
            continue;
        from.push_back(a);
        to.push_back(b);
    }
    // The pointers are taken after the loop because push_back may move the vectors' storage while
    // they grow.
    edges.from = from.data();
    edges.to = to.data();
    edges.count = static_cast<int32_t>(from.size());
    return &edges;
}

// The object's block: name, a 1, the description of its data set with the
// variables of its switched-on operators, every operator's block.
void SaveObjectBlock(DataObject_c* object, RecordFile_c& file, int context, int nameTag) {
    // An object whose macro name the file does not include leaves no trace in it, not even an
    // empty block.
    if (!file.Includes(object->MacroName()))
        return;
    const int32_t objectClass = object->GetObjectClass();
    // The counter ties the block's start to its end and has to be passed unchanged to
    // WriteBlockEnd below.
    const int counter = file.WriteBlockStart(kDataObjectBlock, objectClass);
    const char* name = object->GetNameText();
    // The length counts the terminating zero, so a name of 5 characters is stored as 6 bytes.
    file.WriteRecord(nameTag, RecordBytes, static_cast<int>(std::strlen(name)) + 1, name);
    const int32_t one = 1;
    file.WriteRecord(nameTag + 1, RecordInt32, 4, &one);
    SchemeInfo_c::Of(object).SaveConfig(file);
    ssInfArray<Operator_c*>& all = object->Operators();
    for (int i = 0; i < all.Count(); ++i)
        all[i]->SaveConfig(file, context);
    file.WriteBlockEnd(kDataObjectBlock, objectClass, counter);
}

// Operator blocks of a stored object that no loaded object takes.
void LoadOperatorBlocksSkipped(RecordFile_c& file, const char* name, int32_t objectClass, int id,
                               int counter) {
    // The caller has already read the start of the first block, so the loop checks and skips that
    // one before it asks for the next.
    for (;;) {
        if (!KnownOperatorBlock(file, name, id, objectClass))
            return;
        SkipBlock(file, kOperatorBlock, id, counter);
        if (!NextOperatorBlock(file, id, counter))
            return;
    }
}

// The loader of a stored set of points (class 3) or particle set (class 2).
void LoadPointObject(RecordFile_c& file, int32_t storedClass, int counter, DataFile* dataFile,
                     int nameTag, bool particleSet) {
    // Records are taken in file order: the name, the data set description that fills `matches`,
    // then the operator blocks that are applied to those data sets. The description has to come
    // before the operators, since an operator block met with no matches is an error. The name
    // stays empty until its record is read, and messages sent before that carry an empty name.
    char name[kObjectNameSize] = {};
    ssInfArray<DataSet*> matches(10, nullptr);
    bool described = false;
    std::string unmatched;
    try {
        for (const auto& [tag, type, length, data] : BlockRecords(file)) {
            if (tag == nameTag) {
                // A name record of another type is passed over and leaves the name as it was. The
                // copy is bounded by the buffer, or by the loaded-name length for particle sets.
                if (type == RecordBytes)
                    RecordCopyText(type, length, data, name,
                                   particleSet ? kLoadedObjectNameLength + 1 : sizeof name);
                continue;
            }
            if (tag != RecordBlockStart)
                continue;
            // The three numbers of a block start are used as the block's kind, its id and its
            // counter. A record that is not exactly three 16-bit integers counts as malformed.
            int16_t start[3] = {0, 0, 0};
            const bool wellFormed = type == RecordInt16 && length == 6;
            if (wellFormed)
                std::memcpy(start, data, sizeof start);
            // In a particle set the first nested block must be the data set description, and a
            // malformed start is refused too. A set of points merely ignores malformed starts.
            if (!described && particleSet && (!wellFormed || start[0] != kDataSetInfoBlock))
                throw ErrSaveConf_NoSchemeInfo(__FILE__, __LINE__);
            if (!wellFormed)
                continue;
            if (start[0] == kDataSetInfoBlock) {
                SchemeInfo_c info;
                info.LoadConfig(file, name);
                info.FindDataSets(dataFile, matches, name);
                unmatched = info.unmatched;
                described = true;
                // A particle set fails as soon as no data set matches. A set of points fails only
                // when an operator block follows, so one stored without operators loads without
                // complaint.
                if (particleSet && matches.Count() == 0)
                    throw ErrSaveConf_NoScheme(__FILE__, __LINE__, unmatched);
            } else if (start[0] == kOperatorBlock) {
                // Leaving here is not treated as an error by this function: no exception is thrown
                // and the handler below does not run.
                if (!KnownOperatorBlock(file, name, start[1], storedClass))
                    return;
                if (matches.Count() == 0)
                    throw ErrSaveConf_NoScheme(__FILE__, __LINE__, unmatched);
                // The same operator blocks are read once for each matching data set, so the start
                // position is kept and restored before each pass. With two matches the blocks are
                // read twice from the same place.
                const size_t position = file.ReadPosition();
                size_t end = position;
                for (int m = 0; m < matches.Count(); ++m) {
                    file.SetReadPosition(position);
                    // The cast gives null both when the data set has no object of the stored class
                    // and when the object found is of another type. The blocks must still be read
                    // past in that case, so that `end` is right.
                    auto* object = dynamic_cast<DataObject_c*>(matches[m]->FindObject(storedClass));
                    if (object == nullptr) {
                        // Nothing takes the blocks: pass over them.
                        LoadOperatorBlocksSkipped(file, name, storedClass, start[1], start[2]);
                    } else {
                        file.NoteUsedObject(object->GetId());
                        LoadOperatorBlocks(file, object, start[1], start[2],
                                           {.skipEnabled = particleSet, .markUnknown = true});
                    }
                    end = file.ReadPosition();
                }
                // Reading goes on behind the operator blocks, at the place where the last pass
                // stopped.
                file.SetReadPosition(end);
            } else {
                // Any other kind of nested block ends the loading of this object.
                RefuseNestedBlock(file, name, start[0]);
                return;
            }
        }
        // Catches a particle set whose records ran out without any nested block, which the check
        // inside the loop never sees.
        if (particleSet && !described)
            throw ErrSaveConf_NoSchemeInfo(__FILE__, __LINE__);
    } catch (quorErr& error) {
        // Moving to the end of the object's block first lets the reader go on with what follows
        // it. The failure costs this one object and is not thrown further; exceptions that are not
        // a quorErr do pass through.
        file.SkipToBlockEnd(kDataObjectBlock, storedClass, counter);
        file.SetErrorFlag();
        const char* text = ssFormatError(ServerMessageTable, 67, name, file.Path());
        quorMsgErr(__FILE__, __LINE__, 10, 67, text).Report();
        if (particleSet)
            error.Report();
        TellObjectLeftOut(file, name, error);
    }
}

} // namespace

// Any nonzero value selects the particle name.
const char* PointShapesName(int particles) {
    // The points of a particle set are plotted as particles.
    return OperatorNameForWindow(particles ? OperatorParticles : OperatorShapes);
}

namespace {

// Makes a point object's standard set: the kinds of the table, in its order,
// whose place in the set (standardOn) holds for the object's data set, each
// under the name nameOf gives its type.
template <class NameOf>
void MakeStandardOperators(DataObject_c* object, DataSet* dataSet,
                           OperatorStandard OperatorKind::*standardOn, NameOf nameOf) {
    // The member pointer chooses which column of the table is read, so sets of points and particle
    // sets share this loop. A kind marked WithLines, for instance, is passed over when the data
    // set has no lines.
    for (const OperatorKind& kind : OperatorKinds()) {
        const OperatorStandard standard = kind.*standardOn;
        if (standard == OperatorStandard::Never ||
            (standard == OperatorStandard::WithLines && !dataSet->LinesExist()) ||
            (standard == OperatorStandard::WithTags && !dataSet->TagsExist()))
            continue;
        MakeNamedOperator(object, kind.type, nameOf(kind.type));
    }
}

} // namespace

// ---- Sets of points ---------------------------------------------------------------------------

SetOfPoints_c::SetOfPoints_c(const CreateObjectCmd& record, int particles)
    : DataObject_c(record.name.c_str(), record.dataClassId, ObjectSetOfPoints, record.dataSetId),
      particles_(particles) {
    // The announcement goes out before any operator exists, because the derived constructor
    // attaches the standard operators only after this one has finished.
    DataSet::Find(record.dataSetId);
    AnnounceObject(this, ObjectSetOfPoints);
}

SetOfPoints_c::~SetOfPoints_c() = default;

// Called from the body of the DiscreteSetOfPoints_c constructor, when the base part is complete
// and the peer has been told of the object.
void SetOfPoints_c::AttachStandardOperators() {
    DataSet* dataSet = DataSet::Find(GetDataSetId());
    MakeStandardOperators(this, dataSet, &OperatorKind::onPoints, [this](int32_t type) {
        // A set of points names its shapes and its first labels itself.
        if (type == OperatorShapes)
            return PointShapesName(particles_);
        return type == OperatorLabels ? "Plot Labels 1" : OperatorDisplayName(type);
    });
}

void SetOfPoints_c::SaveConfig(RecordFile_c& file, int context) {
    SaveObjectBlock(this, file, context, data_object::SetOfPointsName);
}

void SetOfPoints_c::LoadConfig(RecordFile_c& file, int32_t objectClass, int counter,
                               DataFile* dataFile) {
    LoadPointObject(file, objectClass, counter, dataFile, data_object::SetOfPointsName, false);
}

DiscreteSetOfPoints_c::DiscreteSetOfPoints_c(const CreateObjectCmd& record, int particles)
    : SetOfPoints_c(record, particles) {
    AttachStandardOperators();
}

// The data set is found again by id at each call, and no pointer to it is kept in the object.
DataDiscrete* DiscreteSetOfPoints_c::Data() const {
    return DataDiscrete::Find(GetDataSetId());
}

int DiscreteSetOfPoints_c::CurrentFrame() const {
    return CurrentFrameOf(Data());
}

// The result is NaN in all three places unless the index lies within the frame's points. Point 2
// is read from floats 6, 7 and 8. The frame is fetched once, so that the release names the same
// frame as the request.
void DiscreteSetOfPoints_c::GetDataXYZ(int32_t index, float xyz[3]) {
    xyz[0] = xyz[1] = xyz[2] = NAN;
    DataDiscrete* data = Data();
    const int frame = CurrentFrameOf(data);
    int count = 0;
    const float* points = data->GetLocations(0, frame, count);
    if (points != nullptr && index >= 0 && index < count) {
        xyz[0] = points[3 * index];
        xyz[1] = points[3 * index + 1];
        xyz[2] = points[3 * index + 2];
    }
    data->ReleaseLocations(0, frame);
}

namespace {

// Missing entries and null arrays are left out. Maxima of 3, missing and 7 with minima of 1,
// missing and 2 give 7 and 1. With nothing usable the result stays inverted, the maximum below the
// minimum, which a caller can test for.
void RangeOfFields(int count, const float* maximum, const float* minimum, float* max, float* min) {
    *max = std::numeric_limits<float>::lowest();
    *min = std::numeric_limits<float>::max();
    for (int i = 0; i < count; ++i) {
        if (maximum != nullptr && !NANQ_c::IsMissing(maximum[i]))
            *max = std::fmax(*max, maximum[i]);
        if (minimum != nullptr && !NANQ_c::IsMissing(minimum[i]))
            *min = std::fmin(*min, minimum[i]);
    }
}

} // namespace

void DiscreteSetOfPoints_c::GetScalarRange(const char* name, float* max, float* min) {
    DataDiscrete* data = Data();
    const int scalar = data->FindScalarIndex(name);
    int count = 0;
    float* maximum = nullptr;
    float* minimum = nullptr;
    data->GetScalarMaxMinFields(scalar, count, &maximum, &minimum);
    // The arrays are borrowed, so the range has to be worked out before the release.
    RangeOfFields(count, maximum, minimum, max, min);
    data->ReleaseScalarMaxMinFields(scalar);
}

void DiscreteSetOfPoints_c::GetVectorRange(const char* name, float* max, float* min) {
    DataDiscrete* data = Data();
    const int vector = data->FindVectorIndex(name);
    int count = 0;
    float* maximum = nullptr;
    float* minimum = nullptr;
    data->GetVectorMaxMinFields(vector, count, &maximum, &minimum);
    RangeOfFields(count, maximum, minimum, max, min);
    data->ReleaseVectorMaxMinFields(vector);
}

// The frame is remembered so that ReleaseXYZ gives back the frame that was taken, even if the
// current frame has changed in between. There is room for one frame, so release before acquiring
// on another frame.
float* DiscreteSetOfPoints_c::AcquireXYZ(int, int) {
    DataDiscrete* data = Data();
    xyzFrame_ = CurrentFrameOf(data);
    int count = 0;
    return data->GetLocations(0, xyzFrame_, count);
}

void DiscreteSetOfPoints_c::ReleaseXYZ(int, int) {
    Data()->ReleaseLocations(0, xyzFrame_);
}

// One remembered frame serves all variables. Values taken on one frame have to be released before
// values of another frame are acquired.
float* DiscreteSetOfPoints_c::AcquireValues(int, int variable) {
    DataDiscrete* data = Data();
    valuesFrame_ = CurrentFrameOf(data);
    return data->GetScalarData(variable, valuesFrame_);
}

void DiscreteSetOfPoints_c::ReleaseValues(int, int variable) {
    Data()->ReleaseScalarData(variable, valuesFrame_);
}

// The edges are copied into the object's own vectors and `edges_` points into them, so the next
// call overwrites an earlier result. The line data stays acquired until ReleaseEdges.
DataEdges_t* DiscreteSetOfPoints_c::AcquireEdges(int) {
    DataDiscrete* data = Data();
    edgesFrame_ = CurrentFrameOf(data);
    const int points = data->GetNumPoints(0, edgesFrame_);
    return LineEdges(data->GetLineData(edgesFrame_), points, edgeFrom_, edgeTo_, edges_);
}

void DiscreteSetOfPoints_c::ReleaseEdges(int) {
    Data()->ReleaseLineData(edgesFrame_);
}

int32_t DiscreteSetOfPoints_c::PointCount(int32_t, int) {
    DataDiscrete* data = Data();
    return data->GetNumPoints(0, CurrentFrameOf(data));
}

// ---- Particle sets ----------------------------------------------------------------------------

ParticleObject_c::ParticleObject_c(const char* name, int32_t dataClassId, int32_t dataSetId)
    : DataObject_c(name, dataClassId, ObjectParticles, dataSetId) {
    DataSet* dataSet = DataSet::Find(dataSetId);
    // The peer hears of the object before its standard operators are made. The qualified call
    // after it runs the base version of Announce, whatever a derived class may define.
    AnnounceObject(this, ObjectParticles);
    DataObject_c::Announce();
    MakeStandardOperators(this, dataSet, &OperatorKind::onParticles, OperatorDisplayName);
}

ParticleObject_c::~ParticleObject_c() = default;

DataParticle* ParticleObject_c::Data() const {
    return DataParticle::Find(GetDataSetId());
}

int ParticleObject_c::CurrentFrame() const {
    return CurrentFrameOf(Data());
}

void ParticleObject_c::SaveConfig(RecordFile_c& file, int context) {
    SaveObjectBlock(this, file, context, data_object::ParticlesName);
}

void ParticleObject_c::LoadConfig(RecordFile_c& file, int32_t objectClass, int counter,
                                  DataFile* dataFile) {
    LoadPointObject(file, objectClass, counter, dataFile, data_object::ParticlesName, true);
}

float* ParticleObject_c::AcquireXYZ(int, int) {
    DataParticle* data = Data();
    return data->GetLocations(0, CurrentFrameOf(data));
}

void ParticleObject_c::ReleaseXYZ(int, int) {
    DataParticle* data = Data();
    data->ReleaseLocations(CurrentFrameOf(data));
}

// Here the caller chooses the frame, while the discrete set uses the current one. ReleaseEdges
// must be given the same frame number.
DataEdges_t* ParticleObject_c::AcquireEdges(int frame) {
    DataParticle* data = Data();
    const int points = data->GetNumPoints(frame);
    return LineEdges(data->GetLineData(frame), points, edgeFrom_, edgeTo_, edges_);
}

void ParticleObject_c::ReleaseEdges(int frame) {
    Data()->ReleaseLineData(frame);
}

int32_t ParticleObject_c::PointCount(int32_t, int) {
    DataParticle* data = Data();
    return data->GetNumPoints(CurrentFrameOf(data));
}

// ---- Installation -----------------------------------------------------------------------------

namespace {

// The object is created with a plain new, and the caller receives the bare pointer.
AnalObject_c* CreatePointSet(const CreateObjectCmd& record, int particles) {
    return new (ML_HERE) DiscreteSetOfPoints_c(record, particles);
}

} // namespace

// Other code creates point sets through this function pointer and so needs no knowledge of the
// class behind it.
void InstallPointObjects() {
    ModelServices().createPointSet = CreatePointSet;
}
