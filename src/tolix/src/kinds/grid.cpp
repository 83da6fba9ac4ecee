// The gridded scheme kind.
#include "tolix/grid.h"

#include <cstdio>

#include "tolix/data_set.h"
#include "tolix/file_names.h"
#include "tolix/netcdf_io.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"

namespace {

void setKind(char* type, size_t size) {
    std::snprintf(type, size, "%s", "Gridded");
}

} // namespace

// The default object has just its type text set here. The frame sizes come from the other
// constructor or from CreateGrid.
TXGrid::TXGrid() {
    setKind(type, sizeof type);
}

TXGrid::TXGrid(const char* schemeName, const char* file, int32_t nx, int32_t ny, int32_t nz)
    : TXScheme(schemeName, file) {
    setKind(type, sizeof type);
    frameXPoints.at(0) = nx;
    frameYPoints.at(0) = ny;
    frameZPoints.at(0) = nz;
}

// Cleanup is called here, not left to a base destructor, because virtual calls made now still
// reach TXGrid's methods. Once this body ends, they would resolve to the base class.
TXGrid::~TXGrid() {
    CleanupSchemeforClose();
}

int TXGrid::Create(int headerId, int number, TXDataSet* set, char* dataClass, char* source,
                   char* model) {
    return CreateGrid(name, fileName, headerId, number, frameXPoints.at(0), frameYPoints.at(0),
                      frameZPoints.at(0), dataClass, source, model, set);
}

int TXGrid::Create(int headerId, int number, TXDataSet* set) {
    return Create(headerId, number, set, nullptr, nullptr, nullptr);
}

int TXGrid::Open(char* schemeName, int headerId, int number, char* directory, int mode,
                 TXDataSet* set) {
    // Mode 1 alone means writing; any other value, such as 0 or 2, is stored as 0. The flag is set
    // before OpenScheme runs.
    openedForWriting = mode == 1 ? 1 : 0;
    if (OpenScheme(schemeName, headerId, number, directory, set) == -1)
        return -1;
    return 1;
}

int TXGrid::CreateGrid(const char* schemeName, const char* file, int headerId, int number,
                       int32_t nx, int32_t ny, int32_t nz, const char* dataClass,
                       const char* source, const char* model, TXDataSet* set) {
    if (set == nullptr)
        return ErrorHandler("Internal Error: Address NULL", "mgrid", __LINE__, TXGeneralError);
    dataSet = set;
    int maxVariables = 0, maxVectors = 0, maxNameLength = 0;
    set->GetDataSetParameters(nullptr, nullptr, &maxVariables, &maxVectors, nullptr,
                              &maxNameLength);
    // Room for one name per possible vector and variable, plus a fixed 2048. With a name length of
    // 32, 10 vectors and 50 variables this is 320 + 1600 + 2048 = 3968. The casts come first so
    // that the products are formed in float and cannot overflow int.
    const float estimate = static_cast<float>(maxNameLength) * maxVectors +
                           static_cast<float>(maxNameLength) * maxVariables + 2048.0f;
    short path = -1;
    char folder[ScratchSize] = {};
    if (FindFreeSpace(static_cast<short>(set->GetBasePathID(number)), estimate, &path, folder) == 0)
        return InvalidateScheme();
    // The scheme starts with a single file slot. Its id stays -1 until CreateKindBaseFile has
    // returned a usable id, so a failure in between leaves no false id behind.
    filePaths.assign(1, path);
    fileIDs.assign(1, -1);
    maxMinPath = path;
    frameXPoints.at(0) = nx;
    frameYPoints.at(0) = ny;
    frameZPoints.at(0) = nz;
    // An nz of 0 or 1 gives a flat grid with two dimensions; 2 is the smallest nz that gives
    // three. The same choice makes readZPoints 1 for a flat grid, even when nz is 0.
    const int dims = nz < 2 ? 2 : 3;
    if (CreateScheme(schemeName, file, headerId, static_cast<short>(number), dataClass, source,
                     model, set, dims) == -1)
        return -1;
    const int ncid = CreateKindBaseFile(folder, source, dataClass, "Gridded", "mgrid");
    if (ncid < 0)
        return -1;
    fileIDs[0] = ncid;
    baseFileID = ncid;
    // Until a frame is read, the sizes are those of the first frame.
    readXPoints = frameXPoints.at(0);
    readYPoints = frameYPoints.at(0);
    readZPoints = dims >= 3 ? frameZPoints.at(0) : 1;
    {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        if (TXDimensionID(ncid, "NumberXPoints") < 0 || TXDimensionID(ncid, "NumberYPoints") < 0)
            return ErrorHandler("Dimensions not defined properly", "mgrid", __LINE__,
                                TXGeneralError);
    }
    return Define();
}

int TXGrid::WriteDefinitions() {
    return CheckBasicDefinitions() == 1 ? 1 : -1;
}

// Returns 1 when the variable sits on the node element and is also fully a point variable,
// otherwise 0. A null variable gives 0.
int TXGrid::IsNodeVar(TXVar_c* variable) {
    if (variable == nullptr)
        return 0;
    return variable->GetElementID() == GetNodeElementID() && variable->IsFullyPointVar() != 0 ? 1
                                                                                              : 0;
}
