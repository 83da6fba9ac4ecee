// The layered triangulated mesh: creation, the layer description, locations
// per layer and triangles per layer.
#include "tolix/tin.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "schemes/location_ranges.h"
#include "ssclib/nanq.h"
#include "tolix/data_set.h"
#include "tolix/element.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/index_markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"

namespace {

constexpr const char* unit = "mmesh";

// Both constructors call this after the base class has been built, so the kind set here replaces
// whatever the base left in type. The bounded print also ends the text with a null within the
// field.
void setKind(char* type, size_t size) {
    std::snprintf(type, size, "%s", "TIN");
}

} // namespace

txTIN_c::txTIN_c() {
    Initialize();
    setKind(type, sizeof type);
}

txTIN_c::txTIN_c(const char* schemeName, const char* file, int32_t a, int32_t b)
    : TXDiscrete(schemeName, file, static_cast<int32_t>(3LL * a * b)) {
    Initialize();
    setKind(type, sizeof type);
}

// Cleanup runs while the layer count and the ids still hold their values, and they are reset only
// after that. Moving Initialize to the front would let the cleanup see a mesh that looks
// unconfigured.
txTIN_c::~txTIN_c() {
    CleanupSchemeforClose();
    closed = true;
    Initialize();
}

// -1 marks each of these as not set. Other methods test for a negative id or dimension to tell an
// unconfigured mesh from a configured one, so 0 is a valid id and must not be used as the reset
// value.
void txTIN_c::Initialize() {
    numLayers = -1;
    baseTriangleElementID = -1;
    triangleElementID = -1;
    tinLineElementID = -1;
    nodesPerLayerDim = -1;
    layerNodeID = -1;
}

int txTIN_c::Create(int headerId, int number, TXDataSet* set, char* dataClass, char* source,
                    char* model) {
    return CreateTIN(name, fileName, headerId, number, dataClass, source, model, set);
}

int txTIN_c::Create(int headerId, int number, TXDataSet* set) {
    return Create(headerId, number, set, nullptr, nullptr, nullptr);
}

// Creation only sets up the scheme and its kind attribute and then calls Define. The layer count,
// node dimension and triangle elements come later, from ConfigureTIN, and the locations after
// that, from ConfigureLocations.
int txTIN_c::CreateTIN(const char* schemeName, const char* file, int headerId, int number,
                       const char* dataClass, const char* source, const char* model,
                       TXDataSet* set) {
    // Set before CreateDiscrete, so that the flag is already in place while the base class creates
    // the scheme.
    ownNodeDimension = 1;
    if (CreateDiscrete(schemeName, file, headerId, number, 0, dataClass, source, model, set) == -1)
        return -1;
    char field[TypeSize] = {};
    fstr(field, "TIN", 0, sizeof field);
    // The attribute is written at the full fixed size of the field, not at the three characters of
    // the kind, so its stored length does not depend on the text.
    TXWriteAttribute(baseFileID, NC_GLOBAL, "SchemeType", NC_CHAR, sizeof field, field);
    return Define();
}

// The mesh is one flat triangulation repeated over layers. Two triangle elements describe it: a
// base element with the triangles of one layer and a full element with those of all layers. With
// 100 nodes, 180 triangles and 5 layers there are 500 nodes in total, 180 base triangles and 900
// triangles. Success returns the id of the full element, not 1.
int txTIN_c::ConfigureTIN(int timeFlag, int32_t nodes, int32_t triangles, int32_t layers) {
    if (triangles < 1 || layers < 1) {
        std::snprintf(messageText, sizeof messageText,
                      "Invalid TIN specification Tris:%d Layers:%d.", static_cast<int>(triangles),
                      static_cast<int>(layers));
        return ErrorHandler(messageText, unit, __LINE__, TXGeneralError);
    }
    // A layer needs nodes: a dimension of length 0 would be a second
    // unlimited one.  The totals must fit the files' 32-bit lengths.
    const int64_t points = static_cast<int64_t>(nodes) * layers;
    // The products are taken in 64 bits because two valid 32-bit counts can overflow together:
    // 100000 nodes in 30000 layers give 3000000000, which is above INT32_MAX and is refused here
    // rather than wrapping to a negative length.
    const int64_t allTriangles = static_cast<int64_t>(triangles) * layers;
    if (nodes < 1 || points > INT32_MAX || allTriangles > INT32_MAX) {
        std::snprintf(messageText, sizeof messageText,
                      "Invalid TIN specification Nodes:%d Tris:%d Layers:%d.",
                      static_cast<int>(nodes), static_cast<int>(triangles),
                      static_cast<int>(layers));
        return ErrorHandler(messageText, unit, __LINE__, TXGeneralError);
    }
    if (Define() == -1)
        return -1;
    // The dimension id doubles as the mark of a configured mesh. A second call stops here, before
    // numLayers is replaced, so the layer count keeps matching the dimensions already defined.
    if (nodesPerLayerDim >= 0)
        return ErrorHandler("TIN already configured", unit, __LINE__, TXAlreadyDefined);
    // Any nonzero timeFlag becomes 1, and the same flag goes to the nodes, the layer dimension and
    // both triangle elements, so that they are either all fixed or all allowed to change from
    // frame to frame.
    const int flag = timeFlag != 0 ? 1 : 0;
    numLayers = layers;
    if (ConfigureNodes(static_cast<int32_t>(points), flag) == -1)
        return -1;
    SetupWriteDimStuff();
    // GetPointLocations takes the smaller of this count and the stored dimension length as its
    // limit, so it must be the total over all layers, not the nodes of one layer.
    readXPoints = static_cast<int32_t>(points);
    // A separate dimension holds the nodes of one layer. X and Y are defined on it, and it is the
    // step between the node numbers of neighbouring layers.
    nodesPerLayerDim = CreateNewDim("NumNodesPerLayer", flag, nodes, 0);
    if (nodesPerLayerDim < 0)
        return -1;

    const int node = GetNodeElementID();
    // The base triangles must be defined first, because the full element names them as its base
    // element. ConfigureOldTIN refuses a file in which that link is missing.
    if (DefineElement("TIN-BaseTriangles", node, triangles, 3, flag, &baseTriangleElementID) < 0)
        return -1;
    if (DefineElement("TIN-Triangles", baseTriangleElementID, static_cast<int32_t>(allTriangles), 3,
                      flag, 1, &triangleElementID) < 0)
        return -1;

    TXFileLock lock(dataSet, this, 2);
    if (lock.IsLocked() == 1 && lock.CheckFileLock() != 1)
        return -1;
    lock.LockFile();
    const int32_t stored = layers;
    // The layer count is kept as a global attribute because neither of the triangle elements
    // records it. ConfigureOldTIN reads it back as exactly one NC_INT, so type and length must
    // stay as they are here.
    const int written =
        TXWriteAttribute(baseFileID, NC_GLOBAL, "NumberofTINLayers", NC_INT, 1, &stored);
    // The lock is released before the result is looked at, so a failed write does not leave this
    // method with the file lock still taken.
    lock.UnlockFile();
    if (written == -1)
        return ErrorHandler("Failed to Write Global Location Header", unit, __LINE__,
                            TXGeneralError);
    return triangleElementID;
}

// Locations need the mesh and the coordinate system to be set beforehand: the first gives the
// dimensions, the second the units. A derived data set may skip the mesh, as no location variables
// are defined for it below.
int txTIN_c::ConfigureLocations(int config) {
    if (Define() == -1)
        return -1;
    if (nodesPerLayerDim < 0 && derivedFlag == 0)
        return ErrorHandler("TIN must be configured before locations.", unit, __LINE__,
                            TXGeneralError);
    int timeVarying = 0;
    if (config == 1) {
        timeVarying = 1;
        locationFlags |= 0x1;
    } else if (config != 0) {
        // An unknown value is reported but does not stop the call. timeVarying stays 0, so for
        // example config 7 leaves an error on record and defines fixed locations.
        ErrorHandler("TimeVarFlag", unit, __LINE__, TXInvalidParameter);
    }

    // The flag stored is the configuration taken, so that a reader sees the
    // locations as they were defined.
    const short stored = static_cast<short>(timeVarying);
    {
        TXDataSetLockGuard lock(dataSet);
        if (!lock.Held())
            return -1;
        if (WriteEntryAndBaseAttribute("TimeVarLocFlag", NC_SHORT, 1, &stored, true, true) == -1)
            return ErrorHandler("Unable to Configure Locations", unit, __LINE__,
                                TXNetCDFWriteError);
        if (dataSet->IsFloating() == 0)
            TXFileFlush(dataSet->GetTxkaID());
    }

    char units[ScratchSize];
    std::snprintf(units, sizeof units, "%s", ReadEntryText("CoordUnits"));
    if (dataSet == nullptr || (units[0] == '\0' && coordSystem != kCoordinatesSpherical))
        return ErrorHandler("Must SetCoordSystem First", unit, __LINE__, TXNotConfigured);
    // Spherical coordinates mix units: X and Y are in degrees and Z in meters, whatever CoordUnits
    // says. Other systems use the one unit text for all three axes, which is why an empty text is
    // accepted only for spherical ones.
    const bool spherical = coordSystem == kCoordinatesSpherical;
    const char* axisUnits[3] = {spherical ? "global degrees" : units,
                                spherical ? "global degrees" : units, spherical ? "meters" : units};

    if (derivedFlag == 0) {
        static const char* const names[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
        static const char* const longNames[3] = {"X-Loc-Offsets", "Y-Loc-Offsets", "Z-Loc-Offsets"};
        static const char* const comments[3] = {"Float offsets from the scheme's XBase Attribute",
                                                "Float offsets from the scheme's YBase Attribute",
                                                "Float offsets from the scheme's ZBase Attribute"};
        // The frame dimension, when present, has to come first in the list, as netCDF requires of
        // the unlimited dimension in its classic format. Fixed locations have one dimension and
        // time-varying ones have two.
        for (int axis = 0; axis < 3; ++axis) {
            int dims[2];
            int n = 0;
            if (timeVarying != 0)
                dims[n++] = frameDimension;
            // X and Y are the same in every layer and are stored once per node of a layer. Z
            // differs between layers and is stored for every node. With 100 nodes and 5 layers
            // that is 100 values each for X and Y and 500 for Z.
            dims[n++] = axis < 2 ? nodesPerLayerDim : xDimension;
            if (TXVarDefn(baseFileID, names[axis], longNames[axis], axisUnits[axis], comments[axis],
                          NC_FLOAT, n, dims, &NANQ_c::Fill.f, TXVarScalar) < 0)
                return -1;
        }
    }

    return WriteUnsetLocationRanges(*this, unit);
}

// Shared by the X, Y and Z writers. Indices count along the variable's own dimension, so for X and
// Y they run over one layer and for Z over all nodes.
int txTIN_c::WriteLocation(int varId, int32_t first, int32_t last, float* values) {
    int32_t frame = 0;
    int file = baseFileID;
    // Fixed locations go to the base file as frame 0. Time-varying ones go to the current write
    // file, and the write frame must already be among the scheme's frames, otherwise the call is
    // refused before anything is written.
    if ((locationFlags & 0x1) != 0) {
        frame = writeFrame;
        file = writeFileID;
        if (frame < 0 || frame >= totalFrames) {
            std::snprintf(messageText, sizeof messageText, "CurrentWriteFrame (%d)",
                          static_cast<int>(writeFrame));
            return ErrorHandler(messageText, unit, __LINE__, TXInvalidParameter);
        }
    }
    if (derivedFlag != 0)
        return ErrorHandler("Derived Datasets may not have locations set", unit, __LINE__,
                            TXGeneralError);
    if (varId < 0 || GetVarRec(varId) == nullptr)
        return ErrorHandler("Locations not defined for this scheme", unit, __LINE__, TXNotDefined);
    // Null values mean that this axis is not wanted and count as success, so SetXYLocations can
    // write X or Y alone. The frame and variable checks above still apply.
    if (values == nullptr)
        return 1;
    return SCWrite(file, varId, frame, first, last, 0, 0, 0, 0, values);
}

int txTIN_c::SetXYLocations(int32_t first, int32_t last, float* x, float* y) {
    if (xLocID < 0 || yLocID < 0) {
        if (derivedFlag != 0)
            return ErrorHandler("Derived Datasets may not have locations set", unit, __LINE__,
                                TXGeneralError);
        return ErrorHandler("Locations not defined for this scheme", unit, __LINE__, TXNotDefined);
    }
    // X goes first, and if it fails Y is not attempted. When the call fails on Y, the X values
    // have already been written.
    if (WriteLocation(xLocID, first, last, x) == -1)
        return -1;
    return WriteLocation(yLocID, first, last, y);
}

int txTIN_c::SetZLocations(int32_t first, int32_t last, float* z) {
    if (zLocID < 0) {
        if (derivedFlag != 0)
            return ErrorHandler("Derived Datasets may not have locations set", unit, __LINE__,
                                TXGeneralError);
        return ErrorHandler("Locations not defined for this scheme", unit, __LINE__, TXNotDefined);
    }
    return WriteLocation(zLocID, first, last, z);
}

// Answers locations for any range of nodes of the whole mesh, although X and Y are stored for one
// layer only. They are read as a full layer and repeated, while Z is read directly. Each output
// may be null and is then neither read nor filled.
int txTIN_c::GetPointLocations(int32_t first, int32_t last, float* x, float* y, float* z) {
    // Lengths and locations depend on the frame, so a frame must be current before they are asked
    // for. When none has been read yet, frame 0 is read.
    if (readFrame < 0 && ReadFrame(0, 2) == -1)
        return -1;
    // The nodes of the read frame as GetNumPoints answers them, which a
    // caller sizes its buffers from, and never more than the files hold.
    const int32_t stored = GetDimLength(xDimension, readFrame);
    const int32_t points = readXPoints < stored ? readXPoints : stored;
    if (points < 1)
        return -1;
    if (last == TXLastIndex)
        last = points - 1;
    const int32_t nodes = GetNumNodesPerLayer(readFrame);
    if (nodes < 1)
        return -1;
    // The range is checked even when all three outputs are null. The interleaved overload relies
    // on that to get its error reported.
    if (first < 0 || last < first || last >= points) {
        std::snprintf(messageText, sizeof messageText, "Nodes %d to %d out of range (%d)",
                      static_cast<int>(first), static_cast<int>(last), static_cast<int>(points));
        return ErrorHandler(messageText, unit, __LINE__, TXCoordinatesOutOfRange);
    }
    std::vector<float> layerX;
    std::vector<float> layerY;
    try {
        if (x != nullptr)
            layerX.resize(static_cast<size_t>(nodes));
        if (y != nullptr)
            layerY.resize(static_cast<size_t>(nodes));
    } catch (const std::bad_alloc&) {
        return ErrorHandler("A call to allocate memory has failed", unit, __LINE__, TXGeneralError);
    }
    // The whole layer is read whatever range was asked for, since a range that crosses a layer
    // boundary needs nodes from both the end and the start of the stored layer.
    if (x != nullptr &&
        TXScheme::GetVar(xLocID, 0, nodes - 1, 0, 0, 0, 0, 0, 0, layerX.data()) == -1)
        return -1;
    if (y != nullptr &&
        TXScheme::GetVar(yLocID, 0, nodes - 1, 0, 0, 0, 0, 0, 0, layerY.data()) == -1)
        return -1;
    if (z != nullptr && TXScheme::GetVar(zLocID, first, last, 0, 0, 0, 0, 0, 0, z) == -1)
        return -1;
    for (int32_t p = first; p <= last; ++p) {
        const size_t k = static_cast<size_t>(p - first);
        // Node numbers run through layer 0, then layer 1 and so on, so the remainder is the node's
        // place within its layer. With 4 nodes per layer, nodes 6 to 9 take the stored values 2,
        // 3, 0 and 1.
        const size_t layerNode = static_cast<size_t>(p % nodes);
        if (x != nullptr)
            x[k] = layerX[layerNode];
        if (y != nullptr)
            y[k] = layerY[layerNode];
    }
    return 1;
}

// Gives the same locations as x, y, z triples. It reads them into three separate blocks through
// the other overload and then interleaves them, so xyz needs room for three floats per node.
int txTIN_c::GetPointLocations(int32_t first, int32_t last, float* xyz) {
    if (xyz == nullptr)
        return ErrorHandler("Parameter NULL", unit, __LINE__, TXNullPointer);
    if (readFrame < 0 && ReadFrame(0, 2) == -1)
        return -1;
    // The marker must become a real index here, because the buffer size is computed from it. The
    // limit is the one the other overload uses, so both agree on the last node.
    if (last == TXLastIndex) {
        const int32_t stored = GetDimLength(xDimension, readFrame);
        last = (readXPoints < stored ? readXPoints : stored) - 1;
    }
    // A bad order would make the size below wrap to a huge unsigned number. The call with null
    // outputs stores nothing and only passes on the failure. An empty mesh also comes here, as its
    // last index becomes -1.
    if (first < 0 || last < first)
        return GetPointLocations(first, last, nullptr, nullptr, nullptr);
    const size_t n = static_cast<size_t>(last - first) + 1;
    std::vector<float> split;
    try {
        split.resize(3 * n);
    } catch (const std::bad_alloc&) {
        return ErrorHandler("A call to allocate memory has failed", unit, __LINE__, TXGeneralError);
    }
    if (GetPointLocations(first, last, split.data(), split.data() + n, split.data() + 2 * n) == -1)
        return -1;
    // For two nodes split holds x0 x1 y0 y1 z0 z1, and xyz receives x0 y0 z0 x1 y1 z1.
    for (size_t k = 0; k < n; ++k)
        for (size_t axis = 0; axis < 3; ++axis)
            xyz[3 * k + axis] = split[axis * n + k];
    return 1;
}

// Only the base triangles are written, as node numbers of layer 0. The layered GetTINNodeIDs
// derives the other layers from them. Members 0 to 2 are the three corners, so ids holds three
// values per triangle.
int txTIN_c::WriteTINNodeIDs(int32_t first, int32_t last, const int32_t* ids) {
    mElement_c* element = baseTriangleElementID >= 0 ? GetElement(baseTriangleElementID) : nullptr;
    if (element == nullptr)
        return ErrorHandler("Tin not configured", unit, __LINE__, TXGeneralError);
    return element->WriteElement(first, last, 0, 2, ids);
}

// Stops at the first id outside 0 to nodes - 1 and leaves its value in the message. A count of 0
// passes, while a nodes value of -1, the answer for a mesh without a layer dimension, makes every
// id fail.
int txTIN_c::CheckNodeIDs(const int32_t* ids, int64_t count, int32_t nodes) {
    for (int64_t i = 0; i < count; ++i) {
        if (ids[i] < 0 || ids[i] >= nodes) {
            std::snprintf(messageText, sizeof messageText,
                          "Node ID %d of a triangle is not a node of the layer (%d nodes)",
                          static_cast<int>(ids[i]), static_cast<int>(nodes));
            return ErrorHandler(messageText, unit, __LINE__, TXInternalDataInvalid);
        }
    }
    return 1;
}

// Reads through the full element, but the ids must lie in layer 0, so the range is expected to
// cover triangles of one layer. On a failed check ids has already been filled and must not be
// used.
int txTIN_c::GetTINNodeIDs(int32_t first, int32_t last, int32_t* ids) {
    mElement_c* element = triangleElementID >= 0 ? GetElement(triangleElementID) : nullptr;
    if (element == nullptr || ids == nullptr)
        return -1;
    if (element->GetMembers(first, last, 0, 2, ids) == -1)
        return -1;
    // The ids come from the file: each must name a node of layer 0.
    if (last == TXLastIndex)
        last = element->GetNumElements(-5) - 1;
    // Before any frame has been read the layer size is taken from frame 0.
    const int32_t nodes = GetNumNodesPerLayer(readFrame < 0 ? 0 : readFrame);
    return CheckNodeIDs(ids, 3 * (static_cast<int64_t>(last) - first + 1), nodes);
}

// Layer 0 is read and checked once, and other layers are derived by shifting its node numbers. The
// block for a layer is placed by its absolute number, so ids needs room for lastLayer + 1 blocks
// even when firstLayer is greater than 0.
int txTIN_c::GetTINNodeIDs(int32_t first, int32_t last, int32_t firstLayer, int32_t lastLayer,
                           int32_t* ids) {
    if (readFrame < 0 && ReadFrame(0, 2) == -1)
        return -1;
    const int32_t triangles = GetNumTrianglesPerLayer(readFrame);
    if (last == TXLastIndex) {
        last = triangles - 1;
        if (triangles < 1)
            return -1;
    }
    if (last >= triangles)
        return ErrorHandler("ToTriangle out of range", unit, __LINE__, TXGeneralError);
    if (lastLayer == TXLastIndex)
        lastLayer = numLayers - 1;
    if (lastLayer >= numLayers)
        return ErrorHandler("ToLayer out of range", unit, __LINE__, TXGeneralError);
    // A negative start would put a block before the start of ids.
    if (first < 0 || first > last)
        return ErrorHandler("FromTriangle out of range", unit, __LINE__, TXGeneralError);
    if (firstLayer < 0)
        return ErrorHandler("FromLayer out of range", unit, __LINE__, TXGeneralError);
    if (ids == nullptr)
        return ErrorHandler("Parameter NULL", unit, __LINE__, TXNullPointer);
    // The ids of layer 0 land at the start of the buffer and are the source for every other layer.
    // They stay there also when layer 0 was not asked for.
    if (GetTINNodeIDs(first, last, ids) == -1)
        return -1;
    if (lastLayer < firstLayer)
        return 1;
    // The layers of the frame read: a mesh whose layers change has other
    // node numbers in each frame.
    const int32_t nodes = GetNumNodesPerLayer(readFrame);
    const size_t block = 3 * static_cast<size_t>(last - first + 1);
    for (int32_t layer = lastLayer; layer >= firstLayer; --layer) {
        // With 100 nodes per layer and 2 triangles a block is 6 ids, so layer 3 starts at ids[18]
        // and a corner 7 of layer 0 becomes 307. The shift for layer 0 is 0, so writing the source
        // block onto itself changes nothing.
        int32_t* target = ids + block * static_cast<size_t>(layer);
        for (size_t i = 0; i < block; ++i)
            target[i] = ids[i] + layer * nodes;
    }
    return 1;
}

int txTIN_c::ConfigureTINLines(int32_t n) {
    // Configured already: the element there is, with the reason on the stack.
    if (tinLineElementID > 0) {
        ErrorHandler("Lines already configured.", unit, __LINE__, TXGeneralError);
        return tinLineElementID;
    }
    const int node = GetNodeElementID();
    // n counts the lines of one layer and the element holds those of all layers: 10 lines in 4
    // layers define 40. The product is formed in 64 bits so that the limit check sees the true
    // total.
    const int64_t lines = static_cast<int64_t>(n) * numLayers;
    if (node < 0 || lines <= 1 || lines > INT32_MAX)
        return tinLineElementID;
    if (Define() == -1)
        return -1;
    int id = -1;
    if (DefineElement("Lines", node, static_cast<int32_t>(lines), 2, 1, &id) < 0)
        return -1;
    tinLineElementID = id;
    // The discrete line operations reach the same element.
    lineElementID = id;
    return id;
}

// One time-varying triangle element is enough to make the whole mesh time-varying. A mesh whose
// elements are not both defined answers 0, the same as a fixed one.
int txTIN_c::IsTINTimeVariable() {
    if (baseTriangleElementID < 0 || triangleElementID < 0)
        return 0;
    mElement_c* base = GetElement(baseTriangleElementID);
    mElement_c* all = GetElement(triangleElementID);
    if (base == nullptr || all == nullptr)
        return 0;
    return base->IsTimeVar() == 1 || all->IsTimeVar() == 1 ? 1 : 0;
}

// The answer can differ between frames when the mesh was configured with a time flag, so callers
// pass the frame whose data they are using.
int32_t txTIN_c::GetNumNodesPerLayer(int32_t frame) {
    if (nodesPerLayerDim < 0)
        return -1;
    return GetDimLength(nodesPerLayerDim, frame);
}

int32_t txTIN_c::GetNumTrianglesPerLayer(int32_t frame) {
    mElement_c* base = baseTriangleElementID >= 0 ? GetElement(baseTriangleElementID) : nullptr;
    if (base == nullptr)
        return -1;
    return GetDimLength(base->GetNumElementsDimID(), frame);
}

// The -1 of an unknown count is passed on before the multiplication, which would otherwise turn it
// into -5 for 5 layers. ConfigureTIN, SetNextFrameSize and ConfigureOldTIN hold the total within
// 32 bits, so the cast keeps its value.
int32_t txTIN_c::GetTotalNumTriangles(int32_t frame) {
    const int32_t triangles = GetNumTrianglesPerLayer(frame);
    if (triangles == -1)
        return -1;
    return static_cast<int32_t>(static_cast<int64_t>(triangles) * numLayers);
}

// Has three answers: -1 while the triangles are not known, 0 for a mesh that changes with time and
// 1 for a fixed one. Per-point records need points that stay the same from frame to frame.
int txTIN_c::CanVarMaxMinsExist() {
    if (triangleElementID < 0)
        return -1;
    return IsTINTimeVariable() == 1 ? 0 : 1;
}

int txTIN_c::IsNodeVar(TXVar_c* variable) {
    if (variable == nullptr)
        return 0;
    if (variable->GetElementID() == GetNodeElementID())
        return 1;
    // X and Y are stored per node of a layer and so do not belong to the node element, yet
    // GetScalar answers them for every node. They therefore count as node variables. The sign test
    // keeps an unset id of -1 from matching an unset location id.
    const int id = variable->GetVarID();
    return id >= 0 && (id == xLocID || id == yLocID) ? 1 : 0;
}

int txTIN_c::Open(char* schemeName, int headerId, int number, char* directory, int mode,
                  TXDataSet* set) {
    // The mode must be stored first, because OpenTIN takes no mode and hands this member on to the
    // base class.
    openedForWriting = mode;
    if (OpenTIN(schemeName, headerId, number, directory, set) == -1)
        return InvalidateScheme();
    return 1;
}

int txTIN_c::OpenTIN(char* schemeName, int headerId, int number, char* directory, TXDataSet* set) {
    if (TXDiscrete::Open(schemeName, headerId, number, directory, openedForWriting, set) == -1)
        return -1;
    return ConfigureOldTIN();
}

// Restores the layer description from the file and then checks it against the stored dimensions.
// The other methods compute indices from these numbers without checking them again, so a file that
// disagrees has to be refused here.
int txTIN_c::ConfigureOldTIN() {
    int32_t layers = -1;
    {
        // The netCDF library's own reports are held back inside this block, as a missing attribute
        // is an expected case that gets its own error. Type and length are checked before the
        // read, since layers has room for a single integer.
        SuppressOptions_c quiet(&ncopts, &ncerr);
        nc_type valueType = 0;
        int length = 0;
        if (TXAttributeInq(baseFileID, NC_GLOBAL, "NumberofTINLayers", &valueType, &length) == -1 ||
            valueType != NC_INT || length != 1 ||
            TXGetAttribute(baseFileID, NC_GLOBAL, "NumberofTINLayers", &layers) == -1)
            return ErrorHandler("Unable to read TIN layer info.", unit, __LINE__, TXGeneralError);
    }
    numLayers = layers;
    baseTriangleElementID = GetElementID("TIN-BaseTriangles");
    triangleElementID = GetElementID("TIN-Triangles");
    nodesPerLayerDim = GetDimID("NumNodesPerLayer");
    tinLineElementID = GetElementID("Lines");
    if (baseTriangleElementID < 0)
        return ErrorHandler("Not a Valid TIN", unit, __LINE__, TXGeneralError);

    // The layer description must agree with the file's tables in every
    // frame, so that node, triangle and layer numbers derived from it stay
    // inside them.
    mElement_c* base = GetElement(baseTriangleElementID);
    mElement_c* all = triangleElementID >= 0 ? GetElement(triangleElementID) : nullptr;
    if (numLayers < 1 || nodesPerLayerDim < 0 || base == nullptr || all == nullptr ||
        base->GetNumMembersPerElement() != 3 || all->GetNumMembersPerElement() != 3 ||
        all->GetBaseElementID() != baseTriangleElementID)
        return ErrorHandler("Not a Valid TIN", unit, __LINE__, TXGeneralError);
    // A file without frames still has one set of lengths to check, so at least frame 0 is visited.
    const int32_t frames = totalFrames > 0 ? totalFrames : 1;
    for (int32_t f = 0; f < frames; ++f) {
        const int32_t nodes = GetDimLength(nodesPerLayerDim, f);
        const int32_t points = GetDimLength(xDimension, f);
        const int32_t triangles = GetDimLength(base->GetNumElementsDimID(), f);
        const int32_t allTriangles = GetDimLength(all->GetNumElementsDimID(), f);
        // With 100 nodes per layer and 5 layers the file must hold exactly 500 nodes; 499 or 501
        // is refused. A frame may have 0 triangles but not 0 nodes, because the node count is used
        // as a divisor in GetPointLocations.
        if (nodes < 1 || static_cast<int64_t>(nodes) * numLayers != points || triangles < 0 ||
            static_cast<int64_t>(triangles) * numLayers != allTriangles) {
            std::snprintf(messageText, sizeof messageText,
                          "Not a Valid TIN: frame %d has %d nodes per layer, %d layers, %d nodes",
                          static_cast<int>(f), static_cast<int>(nodes), static_cast<int>(numLayers),
                          static_cast<int>(points));
            return ErrorHandler(messageText, unit, __LINE__, TXGeneralError);
        }
    }

    // Whether per-point max/min records may exist is known only now.
    for (auto& record : variables)
        if (record && record->ConfigureVarMaxMin() == -1)
            return -1;
    return 1;
}

// Gives the sizes of one new frame in a mesh whose layers change. The layer count itself is fixed:
// only nodes and triangles per layer vary, and all totals follow from them.
int txTIN_c::SetNextFrameSize(int32_t nodes, int32_t triangles, int32_t frame) {
    if (frame == -1)
        frame = totalFrames;
    // Sizes are set once per frame. With 3 frames present, -1 means frame 3, and an explicit 0 to
    // 2 is refused, as data may already be laid out by the old size.
    if (frame < totalFrames) {
        std::snprintf(messageText, sizeof messageText, "FrameNumber: %d has already been set.",
                      static_cast<int>(frame));
        return ErrorHandler(messageText, unit, __LINE__, TXGeneralError);
    }
    const int64_t points = static_cast<int64_t>(nodes) * numLayers;
    const int64_t allTriangles = static_cast<int64_t>(triangles) * numLayers;
    if (numLayers < 1 || nodesPerLayerDim < 0 || baseTriangleElementID < 0 || triangleElementID < 0)
        return ErrorHandler("Tin not configured", unit, __LINE__, TXGeneralError);
    if (nodes < 1 || triangles < 1 || points > INT32_MAX || allTriangles > INT32_MAX) {
        std::snprintf(messageText, sizeof messageText,
                      "Invalid TIN specification Nodes:%d Tris:%d Layers:%d.",
                      static_cast<int>(nodes), static_cast<int>(triangles),
                      static_cast<int>(numLayers));
        return ErrorHandler(messageText, unit, __LINE__, TXGeneralError);
    }
    int32_t nx = static_cast<int32_t>(points), ny = 1, nz = 1;
    // All four lengths of the frame, the total nodes, base triangles, all triangles and nodes per
    // layer, have to be set together. ConfigureOldTIN compares them for each frame when the file
    // is opened.
    if (SetGridSize(nx, ny, nz, frame) == -1 ||
        SetNumElements(baseTriangleElementID, triangles, frame) == -1 ||
        SetNumElements(triangleElementID, static_cast<int32_t>(allTriangles), frame) == -1)
        return -1;
    return dimensions.SetFrame(frame, nodesPerLayerDim, nodes) == -1 ? -1 : 1;
}

int txTIN_c::GetScalar(TXVar_c* variable, int32_t first, int32_t last, int32_t fromY, int32_t toY,
                       int32_t fromZ, int32_t toZ, float* values) {
    const int id = variable != nullptr ? variable->GetVarID() : -1;
    // Only X and Y need the expansion over layers. Z and ordinary variables are stored for their
    // full range and go straight to the base class. A null variable also goes there.
    if (id < 0 || (id != xLocID && id != yLocID))
        return TXDiscrete::GetScalar(variable, first, last, fromY, toY, fromZ, toZ, values);
    return id == xLocID ? GetPointLocations(first, last, values, nullptr, nullptr)
                        : GetPointLocations(first, last, nullptr, values, nullptr);
}

// This and the two overloads below find the variable by scalar number, by name or by id and then
// use the record version, so X and Y are expanded whichever way they are named.
int txTIN_c::GetScalar(int n, int32_t first, int32_t last, float* values) {
    const int id = GetScalarID(n);
    if (id < 0)
        return -1;
    return GetScalar(GetVarRec(id), first, last, 0, 0, 0, 0, values);
}

int txTIN_c::GetScalar(const char* varName, int32_t first, int32_t last, float* values) {
    TXVar_c* record = GetVarRec(varName, ~0u);
    if (record == nullptr)
        return -1;
    return GetScalar(record, first, last, 0, 0, 0, 0, values);
}

int txTIN_c::GetVarAsScalar(int varId, int32_t first, int32_t last, float* values) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    return GetScalar(record, first, last, 0, 0, 0, 0, values);
}

// X and Y records exist for one layer only, so they are read for that layer and repeated over the
// requested nodes, as GetPointLocations does with the values. Everything else is left to the base
// class.
int txTIN_c::GetVarMaxMin(int varId, int wantMax, int32_t first, int32_t last, int32_t fromY,
                          int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    if (varId < 0 || (varId != xLocID && varId != yLocID))
        return TXDiscrete::GetVarMaxMin(varId, wantMax, first, last, fromY, toY, fromZ, toZ,
                                        values);
    if (IsTINTimeVariable() == 1)
        return ErrorHandler("Time Variable TIN has no MaxMin records for locations", unit, __LINE__,
                            TXGeneralError);
    // Frame 0 stands for all frames here, because a mesh that changes with time has been turned
    // away above.
    const int32_t points = GetDimLength(xDimension, 0);
    if (last == TXLastIndex)
        last = points - 1;
    const int32_t nodes = GetNumNodesPerLayer(0);
    if (nodes < 1 || first < 0 || last < first || last >= points || values == nullptr) {
        std::snprintf(messageText, sizeof messageText, "Nodes %d to %d out of range (%d)",
                      static_cast<int>(first), static_cast<int>(last), static_cast<int>(points));
        return ErrorHandler(messageText, unit, __LINE__, TXCoordinatesOutOfRange);
    }
    std::vector<float> layer;
    try {
        layer.resize(static_cast<size_t>(nodes));
    } catch (const std::bad_alloc&) {
        return ErrorHandler("A call to allocate memory has failed", unit, __LINE__, TXGeneralError);
    }
    // The base class version is named explicitly. An unqualified call would come back to this
    // method with the same location id and never end.
    if (TXDiscrete::GetVarMaxMin(varId, wantMax, 0, nodes - 1, 0, 0, 0, 0, layer.data()) == -1)
        return -1;
    // The result is indexed from first and the layer by the remainder: with 4 nodes per layer,
    // first 5 puts layer[1] in values[0].
    for (int32_t p = first; p <= last; ++p)
        values[p - first] = layer[static_cast<size_t>(p % nodes)];
    return 1;
}
