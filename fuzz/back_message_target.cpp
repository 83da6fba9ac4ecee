// Back-messages arriving at the front end's dispatcher. Each input starts
// from the same scene, announced by the server's own messages: a data file
// with a class, a grid data set, scalars and a vector, a slice and an
// isosurface with operators and a colour block. The input's messages follow,
// each as type, 16-bit length and payload; the rest of a frame is zero, as a
// frame read from the link is.
#include "frontend_setup.h"
#include "fuzz_targets.h"

#include "core/server_link.h"

#include "link/back_messages.h"
#include "link/message_frame.h"

#include <algorithm>
#include <cstring>

namespace {

// What the scene is made of; the seeds name these ids.
constexpr int32_t kFile = 1;
constexpr int32_t kClass = 10;
constexpr int32_t kDataSet = 20;
constexpr int32_t kSlice = 30;
constexpr int32_t kIsosurface = 31;
constexpr int32_t kColourBlock = 5;
constexpr int kMaxMessages = 128;

template <class Message> void Dispatch(const Message& message) {
    DispatchBackMsg(message.ToFrame());
}

void AnnounceScene() {
    FileListedMsg file;
    file.fileId = kFile;
    file.path = "/data/Sample.TLX";
    Dispatch(file);
    NewDataClassMsg dataClass;
    dataClass.name = "Sample";
    dataClass.fileId = kFile;
    dataClass.classId = kClass;
    Dispatch(dataClass);
    NewDataSetMsg dataSet;
    dataSet.name = "Grid";
    dataSet.classId = kClass;
    dataSet.dataSetId = kDataSet;
    dataSet.kind = DataSetSolidGrid;
    Dispatch(dataSet);
    const char* scalars[] = {"Temperature", "Pressure", "Height"};
    for (int32_t s = 0; s < 3; ++s) {
        NewScalarMsg scalar;
        scalar.name = scalars[s];
        scalar.comment = "a scalar";
        scalar.units = "K";
        scalar.dataSetId = kDataSet;
        scalar.elementCode = 5;
        scalar.recordId = s;
        Dispatch(scalar);
    }
    NewVectorMsg vector;
    vector.name = "Wind";
    vector.dataSetId = kDataSet;
    vector.recordId = 0;
    Dispatch(vector);
    FileLoadedMsg loaded;
    loaded.fileId = kFile;
    loaded.loaded = 1;
    Dispatch(loaded);
    const struct {
        const char* name;
        int32_t objectClass;
        int32_t id;
    } objects[] = {{"Slice 1", 4, kSlice}, {"Isosurface 1", 0, kIsosurface}};
    int32_t operatorId = 100;
    for (const auto& object : objects) {
        NewObjectMsg made;
        made.name = object.name;
        made.objectClass = object.objectClass;
        made.objectId = object.id;
        made.dataSetId = kDataSet;
        made.pointSetId = -1;
        Dispatch(made);
        for (int32_t kind : {1, 2, 6}) {
            OperatorListMsg added;
            added.subKind = 0;
            added.objectClass = object.objectClass;
            added.objectId = object.id;
            added.operatorKind = kind;
            added.operatorId = operatorId++;
            Dispatch(added);
        }
    }
    ColorBlockMsg block;
    block.subKind = 1;
    block.blockId = kColourBlock;
    block.kind = 1;
    Dispatch(block);
    block.subKind = 3;
    block.first = 16;
    block.last = 79;
    Dispatch(block);
}

} // namespace

namespace quor_fuzz {

int BackMessages(const uint8_t* data, size_t size) {
    ResetFrontEnd();
    AnnounceScene();
    size_t at = 0;
    for (int n = 0; n < kMaxMessages && at + 3 <= size; ++n) {
        MsgFrame_c frame;
        frame.type = data[at];
        const size_t length = static_cast<size_t>(data[at + 1] | (data[at + 2] << 8));
        at += 3;
        const size_t taken = std::min({length, size - at, sizeof frame.payload});
        std::memcpy(frame.payload, data + at, taken);
        at += taken;
        DispatchBackMsg(frame);
    }
    return 0;
}

} // namespace quor_fuzz
