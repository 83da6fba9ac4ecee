/* Flat C interface of the TOLIX data library.
 *
 * Every function here has C linkage, so that C programs, Fortran wrappers and
 * scripting languages that load the shared library can call it.  Integers that
 * the interface exchanges are 32-bit.
 */
#ifndef TOLIX_TOLIXC_H
#define TOLIX_TOLIXC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Latest error text of the process: "%s - %s" of an error code's text and the
 * message, at most 80 characters; null until the library first needs it. */
extern char* TXGlobalErrorString;

/* Start-up of the flat interface: empties the handle tables on the first call
 * and makes the error text; 1, or -1 when the error text cannot be had. */
int InitializeTolix(void);

/* The error text; "No Error Reported" when it is empty. */
char* mGetError(void);

/* mode 1: every recorded error is also traced to the debug log and netCDF
 * prints its own messages; any other mode: neither.  Returns netCDF's new
 * option flags. */
int mSetErr(int mode);

/* Lowest free data-set (scheme) identifier, or -1 when 100 are open. */
int GetNewDataSetID(void);
int GetNewSchemeID(void);

/* 0 for an identifier of an open data set (scheme); 1, with "DataSet ID %d is
 * invalid." ("Scheme ID %d is invalid.") in the error text, otherwise. */
int IsDataSetIDBad(int id);
int IsSchemeIDBad(int id);

/* 1 when the identifier holds a valid data set (scheme), else 0. */
int mIsDataSetIDValid(int id);
int mIsSchemeIDValid(int id);

/* Validity of a scheme: 1, or -1 (also, with the identifier's message, for an
 * identifier that holds none). */
int mIsValid(int schemeId);

/* Data sets and data files.
 *
 * A data set is one Tolix data file with its header file.  The functions
 * whose names speak of data files are the same functions under the newer
 * vocabulary; there a data file's schemes are called its datasets.  Every
 * function below but the create and open functions first checks its data-set
 * identifier: a bad one gives -1 (null for a text, -1.0 for a size or date)
 * with "DataSet ID %d is invalid." in the error text.  The create and open
 * functions set their identifier output to -1 first and store the new
 * identifier there on success; a null identifier output gives -1 with a
 * message.  Texts returned belong to the data set and stay valid until its
 * next change.  Paths and schemes are counted from 0. */

/* New header file with the default limits (32 schemes, 16 paths, 100
 * variables, 30 vectors, paths of 128 and names of 64 characters), created
 * now.  mode 0 refuses to replace an existing file. */
int mCreateDataSet(const char* name, const char* organization, int mode, int* dataSetId);
int mCreateDataFile(const char* name, const char* organization, int mode, int* dataSetId);
/* The same with the caller's creation date (null or "now..." for now) and
 * limits. */
int mCreateDataSetCust(const char* name, const char* date, const char* organization, int maxSchemes,
                       int maxPaths, int maxVariables, int maxVectors, int maxPathName,
                       int maxNameLength, int mode, int* dataSetId);
int mCreateDataFileCust(const char* name, const char* date, const char* organization,
                        int maxSchemes, int maxPaths, int maxVariables, int maxVectors,
                        int maxPathName, int maxNameLength, int mode, int* dataSetId);
/* Opens an existing data file: mode 0 reads, 1 reads and writes. */
int mOpenDataSet(const char* name, int mode, int* dataSetId);
int mOpenTolix(const char* name, int mode, int* dataSetId);
int mOpenDataFile(const char* name, int mode, int* dataSetId);
/* Closes the data set; the schemes it opened are closed with it and their
 * identifiers freed.  1. */
int mCloseDataSet(int dataSetId);
int mCloseDataFile(int dataSetId);

/* Header properties. */
int mChangeDSDate(int dataSetId, const char* date);
int mChangeDFDate(int dataSetId, const char* date);
int mChangeDSOrg(int dataSetId, const char* organization);
int mChangeDFCreator(int dataSetId, const char* creator);
int mChangeDFTitle(int dataSetId, const char* title);
/* append 1 adds the text to the description after a blank. */
int mSetDSDescript(int dataSetId, const char* text, int append);
int mSetDFDescript(int dataSetId, const char* text, int append);
const char* mGetDSDescript(int dataSetId);
const char* mGetDFDescript(int dataSetId);
const char* mGetDSName(int dataSetId);
const char* mGetDFTitle(int dataSetId);
const char* mGetDSCreateDate(int dataSetId);
/* The creation date in seconds since 1970 GMT. */
double mGetDFCreateDate(int dataSetId);
const char* mGetDSOrgName(int dataSetId);
const char* mGetDFCreator(int dataSetId);
/* 1 when a model is writing into one of the open schemes, else 0; the three
 * outputs may be null and are not written. */
int mGetModelsRunning(int dataSetId, short* first, short* second, short* third);
/* Switches the data set's files between long (1) and 8.3 (0) names. */
int mChangeFileNameFormat(int dataSetId, int longNames);
/* 1 for long file names, 0 for 8.3 names. */
int mIsLongFileName(int dataSetId);
int mSync(int dataSetId);
/* Moving a data file is not supported: -1. */
int mMoveDataSet(int dataSetId, const char* from, const char* to);

/* Paths of a data set, with their space budgets in KB. */
int mAddPath(int dataSetId, const char* path);
int mChangePath(int dataSetId, const char* oldPath, const char* newPath);
int mChangePathI(int dataSetId, int pathIndex, const char* newPath);
const char* mGetPath(int dataSetId, int pathIndex);
/* Stores the number of paths in *count; 1. */
int mGetNumPaths(int dataSetId, int* count);
int mSetMaxPathSize(int dataSetId, int pathIndex, float sizeKB);
float mGetMaxPathSize(int dataSetId, int pathIndex);
float mGetPathSizeUsed(int dataSetId, int pathIndex);

/* Scheme catalogue: counts, and the kind text ("Gridded", "Discrete",
 * "Particle", "Mesh", "TIN") or name of a scheme by its index among all
 * schemes or among the schemes of one kind. */
int mGetNumSchemes(int dataSetId);
int mGetNumDatasets(int dataSetId);
int mGetNumGrids(int dataSetId);
int mGetNumDiscs(int dataSetId);
int mGetNumParts(int dataSetId);
const char* mGetSchemeType(int dataSetId, int schemeIndex);
const char* mGetDatasetType(int dataSetId, int schemeIndex);
const char* mGetSchemeName(int dataSetId, int schemeIndex);
const char* mGetDatasetTitle(int dataSetId, int schemeIndex);
const char* mGetGridName(int dataSetId, int gridIndex);
const char* mGetPartName(int dataSetId, int particleIndex);
const char* mGetDiscName(int dataSetId, int discreteIndex);
int mRemoveScheme(int dataSetId, const char* schemeName);
int mRemoveDataset(int dataSetId, const char* schemeName);
int mChangeSchemeName(int dataSetId, const char* oldName, const char* newName);
int mChangeDatasetName(int dataSetId, const char* oldName, const char* newName);

/* New schemes of a data set, in define mode, under a new scheme identifier.
 * path names the scheme's file (a folder is entered as a path of the data
 * set); null picks a name from the data file's.  A bad data-set identifier
 * leaves *schemeId as it was. */
int mCreateGrid2(int dataSetId, const char* name, const char* path, const char* dataClass,
                 int32_t nx, int32_t ny, int32_t nz, const char* source, const char* model,
                 int* schemeId);
/* mCreateGrid2 with one more argument, not used, before the sizes. */
int mCreateGrid(int dataSetId, const char* name, const char* path, const char* dataClass,
                int unused, int32_t nx, int32_t ny, int32_t nz, const char* source,
                const char* model, int* schemeId);
int mCreateDisc(int dataSetId, const char* name, const char* path, const char* dataClass,
                int32_t points, const char* source, const char* model, int* schemeId);
int mCreatePart(int dataSetId, const char* name, const char* path, const char* dataClass,
                int32_t points, const char* source, const char* model, int* schemeId);
int mCreateTIN(int dataSetId, const char* name, const char* path, const char* dataClass,
               const char* source, const char* model, int* schemeId);
/* Opens a scheme of the data set by name or index, for writing when the data
 * set is open for writing. */
int mOpenScheme(int dataSetId, const char* schemeName, int* schemeId);
int mOpenDatasetN(int dataSetId, const char* schemeName, int* schemeId);
int mOpenSchemeI(int dataSetId, int schemeIndex, int* schemeId);
int mOpenDatasetI(int dataSetId, int schemeIndex, int* schemeId);

/* Schemes.
 *
 * A scheme (a dataset in the data-file vocabulary) is reached through the
 * scheme identifier that a create or open function gave.  Every function
 * below checks its identifier first: one that holds no scheme gives -1 (null
 * for a text, -1.0 for a time) with "Scheme ID %d is invalid." in the error
 * text, and nothing else happens.  A function of one scheme kind (md...,
 * mt..., the particle functions) also refuses a scheme of another kind, with
 * "Scheme ID %d is not a discrete scheme." (particle, TIN) in the error text.
 * Otherwise a function hands back the result of the scheme's own operation:
 * 1 or -1 with the reason in the error text, or the count, identifier or
 * flag that the operation gives.
 *
 * Index ranges are inclusive pairs counted from 0, in the order x, y, z and
 * then the variable's inner element dimension.  Times are seconds since
 * 1970-01-01 00:00 GMT; the functions ending in U take or give a calendar
 * time instead (zone hours 999: the machine's zone).  A variable is named by
 * its name or, in the functions ending in I, by its identifier in the scheme.
 * Text outputs receive at most 257 bytes (names, comments, long names; units
 * at most 31) unless said otherwise. */

/* Lifetime, modes and descriptions. */
/* Destroys the scheme and frees its identifier; -1 when none is open there. */
int mCloseScheme(int schemeId);
int mCloseDS(int schemeId);
int mDefineMode(int schemeId);
int mEndDefineMode(int schemeId);
int mChangeDSName(int schemeId, const char* name);
/* Renames the scheme's files after the new name. */
int mRenameScheme(int schemeId, const char* name);
int mRenameDatasetI(int schemeId, const char* name);
/* Adds to data set dataSetId (open for writing) a derived data set shaped like
 * the scheme (name null: the scheme's name and "-derived"; ownFile 1: files
 * named after the scheme's) under a new scheme identifier. */
int mCreateDerivedDataset(int schemeId, int dataSetId, const char* name, int ownFile,
                          int* newSchemeId);
int mIsDerivedDataset(int schemeId);
int mSetSource(int schemeId, const char* text);
int mSetModel(int schemeId, const char* text);
/* append 1 adds the text after a blank. */
int mSetSchemeDescript(int schemeId, const char* text, int append);
int mSetDatasetDescript(int schemeId, const char* text, int append);
/* Texts of the scheme, valid until the scheme's next such call. */
const char* mGetName(int schemeId);
const char* mGetType(int schemeId);
const char* mGetDataClass(int schemeId);
const char* mGetSchemeSource(int schemeId);
const char* mGetDSSource(int schemeId);
const char* mGetDatasetSource(int schemeId);
const char* mGetSchemeModel(int schemeId);
const char* mGetDatasetModel(int schemeId);
const char* mGetModel(int schemeId);
const char* mGetSchemeDescript(int schemeId);
const char* mGetDatasetDescript(int schemeId);
const char* mGetDescript(int schemeId);
int mSetBufferWrite(int schemeId);
int mEndBufferWrite(int schemeId);
int mSetMaxFileSize(int schemeId, float kilobytes);
/* 1 when values outside a packed range are reported, else 0. */
int mShouldReportRangeError(int schemeId);
/* Switch that report on or off; 1, or -1 for a bad identifier. */
int mRangeErrorReportingOn(int schemeId);
int mRangeErrorReportingOff(int schemeId);

/* Time base, frame times and frames. */
int mSetTimeBase(int schemeId, const char* unit, int year, int month, int day, int hour, int minute,
                 double seconds, int zoneHours, int zoneMinutes);
int mSetTimeBaseS(int schemeId, const char* timeBase);
int mSetTimeBaseU(int schemeId, double time);
/* The time of the frame being written, or of the given frame. */
int mSetTimeStamp(int schemeId, double time);
int mReSetTimeStamp(int schemeId, int32_t frame, double time);
int mSetTimeStampU(int schemeId, int year, int month, int day, int hour, int minute, double seconds,
                   int zoneHours, int zoneMinutes);
int mReSetTimeStampU(int schemeId, int32_t frame, int year, int month, int day, int hour,
                     int minute, double seconds, int zoneHours, int zoneMinutes);
/* unit receives the time unit word (at most 40 bytes); it may be null. */
int mGetTimeBase(int schemeId, char* unit, int* year, int* month, int* day, int* hour, int* minute,
                 double* seconds, int* zoneHours, int* zoneMinutes);
/* The time of the current read frame, or of the given frame; -1 when there is
 * none (the time output then holds -1.0). */
int mGetTimeStamp(int schemeId, double* time);
int mGetTimeStampF(int schemeId, int32_t frame, double* time);
int mGetTimeStampU(int schemeId, int* year, int* month, int* day, int* hour, int* minute,
                   double* seconds, int* zoneHours, int* zoneMinutes);
int mGetTimeStampFU(int schemeId, int32_t frame, int* year, int* month, int* day, int* hour,
                    int* minute, double* seconds, int* zoneHours, int* zoneMinutes);
/* The number of frames. */
int mGetNumFrames(int schemeId);
int mGetTimeChartSize(int schemeId);
/* Copies one time per frame (mGetTimeChartSize of them) into times. */
int mGetTimeChart(int schemeId, double* times);
/* The frame nearest a time: 1 exact, 10 before the first frame, 25 or 75
 * between two frames, 100 after the last; -1 without frames. */
int mGetFrameID(int schemeId, double time, int32_t* frame);
int mGetFrameIDU(int schemeId, int year, int month, int day, int hour, int minute, double seconds,
                 int zoneHours, int zoneMinutes, int32_t* frame);
int mGetLastUpdateTime(int schemeId, int* year, int* month, int* day, int* hour, int* minute,
                       double* seconds, int* zoneHours, int* zoneMinutes);
int mGetModelRunning(int schemeId);
int mBeginModelling(int schemeId);
int mEndModelling(int schemeId);
/* Opens the next frame (or the given one) for writing, ending define mode
 * first; the Cust forms give the frame its own point counts. */
int mStartFrameW(int schemeId);
int mStartFrameWF(int schemeId, int32_t frame);
int mStartFrameWCust(int schemeId, int32_t nx, int32_t ny, int32_t nz);
int mStartFrameWCustF(int schemeId, int32_t frame, int32_t nx, int32_t ny, int32_t nz);
int mEndCurrentFrameW(int schemeId);
int mSetReadFrame(int schemeId, int32_t frame);
int mReadNextFrame(int schemeId);

/* Coordinates, locations and sizes. */

/* Coordinate systems of mSetCoordSystem and mConfigureLocations, as
 * mGetCoordSystem answers them; any other number is refused with "Invalid
 * Parameter - CoordSystem %d". */
/* x, y and z in the units given ("meters", "kilometers", ...). */
#define TX_STANDARD_CARTESIAN 1
/* x and y in degrees of longitude and latitude, z in metres. */
#define TX_GLOBAL_SPHERICAL 2
/* Metres east, north and up of a point whose x and y bases are its longitude
 * and latitude in degrees; mSetCartesianAnchor sets it with the point. */
#define TX_REGISTERED_CARTESIAN 4

/* Kinds of locations of mConfigureLocations. */
/* One x, y and z of each point for every frame. */
#define TX_FIXED_LOCATIONS 0
/* x, y and z written with each frame. */
#define TX_LOCATIONS_PER_FRAME 1
/* x and y fixed, z written with each frame (not for a TIN mesh). */
#define TX_HEIGHTS_PER_FRAME 3

int mSetCoordSystem(int schemeId, int system, const char* units);
int mSetCoordUnits(int schemeId, const char* units);
int mSetCartesianAnchor(int schemeId, double x, double y, double z);
int mConfigureLocations(int schemeId, int locationType, int system, const char* units);
int mSetXYZBase(int schemeId, double x, double y, double z);
int mSetXBase(int schemeId, double value);
int mSetYBase(int schemeId, double value);
int mSetZBase(int schemeId, double value);
int mGetCoordSystem(int schemeId);
int mGetCoordUnits(int schemeId);
/* Unit texts of the three axes (at most 32 bytes each; each may be null). */
int mGetCoordUnitsC(int schemeId, int axisChoice, char* x, char* y, char* z);
int mGetLocConfig(int schemeId, int* numDims, int* flags);
int mGetXYZBase(int schemeId, double* x, double* y, double* z);
int mGetMaxXYZLocations(int schemeId, float* x, float* y, float* z);
int mGetMinXYZLocations(int schemeId, float* x, float* y, float* z);
int mGetNumPoints(int schemeId, int32_t* nx, int32_t* ny, int32_t* nz);
int mGetNumPointsF(int schemeId, int32_t frame, int32_t* nx, int32_t* ny, int32_t* nz);
int mGetNumPointsMaxMin(int schemeId, int32_t* maxX, int32_t* minX, int32_t* maxY, int32_t* minY,
                        int32_t* maxZ, int32_t* minZ);
int mSetXYZLocation(int schemeId, int32_t i, int32_t j, int32_t k, float x, float y, float z);
/* Any of the three arrays may be null. */
int mSetXYZLocations(int schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                     int32_t fromZ, int32_t toZ, float* x, float* y, float* z);
/* x, y, z triples. */
int mSetXYZLocations3(int schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                      int32_t fromZ, int32_t toZ, const float* xyz);
int mGetXYZLocation(int schemeId, int32_t i, int32_t j, int32_t k, float* x, float* y, float* z);
int mGetXYZLocation3(int schemeId, int32_t i, int32_t j, int32_t k, float* xyz);
int mGetXYZLocations(int schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                     int32_t fromZ, int32_t toZ, float* x, float* y, float* z);
int mGetXYZLocations3(int schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                      int32_t fromZ, int32_t toZ, float* xyz);

/* Variables: definition and inquiry.  The definitions give the new
 * variable's identifier.  Types are netCDF's (NC_FLOAT is 5). */
int mDefineScalar(int schemeId, const char* name, const char* longName, const char* units,
                  const char* comment, int timeVarying);
int mDefineScalarE(int schemeId, const char* name, const char* longName, const char* units,
                   const char* comment, int timeVarying, int elementId);
int mDefineVector(int schemeId, const char* name, const char* longName, const char* xName,
                  const char* yName, const char* zName);
int mDefineVectorI(int schemeId, const char* name, const char* longName, int xId, int yId, int zId);
int mDefineVariable(int schemeId, const char* name, const char* longName, int type, int length,
                    int timeVarying, int pointVar);
int mSetUnits(int schemeId, const char* name, const char* units);
int mSetComment(int schemeId, const char* name, const char* comment);
int mSetScalarFillVal(int schemeId, float fill);
int mSetFillValue(int schemeId, int varId, const void* value);
/* -1 when the fill is -1.0 (it is stored all the same). */
int mGetScalarFill(int schemeId, float* fill);
int mConfigureVarPacking(int schemeId, int varId, float low, float high, int packedType);
int mGetVarPackingConfig(int schemeId, int varId, float* low, float* high, float* scale,
                         float* offset, int* packedType);
int mIsVarPacked(int schemeId, int varId);
int mGetNumScalars(int schemeId);
int mGetNumVectors(int schemeId);
int mGetNumVars(int schemeId);
int mScalarInq(int schemeId, const char* name, char* units, char* comment, char* longName,
               int* globalMaxMin, int* timeVarying);
int mScalarInqI(int schemeId, int index, char* name, char* units, char* comment, char* longName,
                int* globalMaxMin, int* timeVarying);
/* Component names; a vector without z gives "NULL". */
int mVectorInq(int schemeId, const char* name, char* xName, char* yName, char* zName);
int mVectorInqI(int schemeId, int index, char* name, char* xName, char* yName, char* zName);
int mVarInq(int schemeId, const char* name, int* timeVarying, int* record, int* point, int* depth,
            int* type, uint32_t* kindFlags);
int mVarInqI(int schemeId, int varId, char* name, int* timeVarying, int* record, int* point,
             int* depth, int* type, uint32_t* kindFlags);
/* dimIds needs room for 8 identifiers. */
int mVarInqD(int schemeId, int varId, char* name, int* numDims, int* dimIds, int* type);
int mGetVarID(int schemeId, const char* name);
int mGetScalarListID(int schemeId, const char* name);
int32_t mGetWriteDimLength(int schemeId, int dimId);
int32_t mGetReadDimLength(int schemeId, int dimId);
int32_t mGetDimLengthF(int schemeId, int dimId, int32_t frame);
int mGetUnits(int schemeId, const char* name, char* units);
int mGetLongName(int schemeId, const char* name, char* longName);
/* *length: on entry the bytes text can take (when text is not null), on
 * return the history's length; a history that does not fit with its NUL is
 * refused. */
int mGetHistory(int schemeId, int* length, char* text);
/* The value is of the variable's own type. */
int mGetFillValue(int schemeId, const char* name, void* value);
int mGetMissingValue(int schemeId, const char* name, void* value);
int mGetScaleOffset(int schemeId, const char* name, void* scale, void* offset);
int mGetValidRange(int schemeId, const char* name, float* validMin, float* validMax);
int mGetValidRangeI(int schemeId, int varId, float* validMin, float* validMax);
int mDoLinesExist(int schemeId);
int mDoTagsExist(int schemeId);
int mGetLineElementID(int schemeId);
int mGetNodeElementID(int schemeId);
int mGetTagElementID(int schemeId);
int mIsGriddedData(int schemeId);
int mGetNumScalarsOnGrid(int schemeId);
int mGetVarIDforElementScalar(int schemeId, int elementId, int index);
int mGetNumScalarsOnElement(int schemeId, int elementId);
int mGetVarIDforGridScalar(int schemeId, int index);

/* Values: writes into the frame being written, reads of the read frame. */
int mWriteScalarPoint(int schemeId, const char* name, int32_t i, int32_t j, int32_t k, float value);
int mWriteScalarPointI(int schemeId, int varId, int32_t i, int32_t j, int32_t k, float value);
int mWriteScalarArray(int schemeId, const char* name, int32_t fromX, int32_t toX, int32_t fromY,
                      int32_t toY, int32_t fromZ, int32_t toZ, const float* values);
int mWriteScalarArrayI(int schemeId, int varId, int32_t fromX, int32_t toX, int32_t fromY,
                       int32_t toY, int32_t fromZ, int32_t toZ, const float* values);
/* Elements 0 to count - 1 of one point. */
int mWriteVarPoint(int schemeId, const char* name, int32_t i, int32_t j, int32_t k, int count,
                   const void* values);
int mWriteVarPointI(int schemeId, int varId, int32_t i, int32_t j, int32_t k, int count,
                    const void* values);
int mWriteVarArray(int schemeId, const char* name, int32_t fromX, int32_t toX, int32_t fromY,
                   int32_t toY, int32_t fromZ, int32_t toZ, int32_t fromElement, int32_t toElement,
                   const void* values);
int mWriteVarArrayI(int schemeId, int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                    int32_t fromZ, int32_t toZ, int32_t fromElement, int32_t toElement,
                    const void* values);
int mGetScalar(int schemeId, const char* name, int32_t fromX, int32_t toX, int32_t fromY,
               int32_t toY, int32_t fromZ, int32_t toZ, float* values);
int mGetScalarI(int schemeId, int index, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                int32_t fromZ, int32_t toZ, float* values);
int mGetVarAsScalar(int schemeId, int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                    int32_t fromZ, int32_t toZ, float* values);
int mGetVar(int schemeId, const char* name, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
            int32_t fromZ, int32_t toZ, int32_t fromElement, int32_t toElement, void* values);
int mGetVarI(int schemeId, int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
             int32_t fromZ, int32_t toZ, int32_t fromElement, int32_t toElement, void* values);
/* which 1: maxima, else minima. */
int mGetVarMaxMinI(int schemeId, int varId, int which, int32_t fromX, int32_t toX, int32_t fromY,
                   int32_t toY, int32_t fromZ, int32_t toZ, float* values);
int mGetScGlobalMaxMin(int schemeId, const char* name, float* max, float* min);
int mGetScGlobalMaxMinI(int schemeId, int index, float* max, float* min);
int mGetVeGlobalMaxMin(int schemeId, const char* name, float* max, float* min);
int mGetVeGlobalMaxMinI(int schemeId, int index, float* max, float* min);
int mGetScalarMax(int schemeId, const char* name, int32_t fromX, int32_t toX, int32_t fromY,
                  int32_t toY, int32_t fromZ, int32_t toZ, float* values);
int mGetScalarMaxI(int schemeId, int index, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                   int32_t fromZ, int32_t toZ, float* values);
int mGetScalarMin(int schemeId, const char* name, int32_t fromX, int32_t toX, int32_t fromY,
                  int32_t toY, int32_t fromZ, int32_t toZ, float* values);
int mGetScalarMinI(int schemeId, int index, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                   int32_t fromZ, int32_t toZ, float* values);
int mGetVectorMax(int schemeId, const char* name, int32_t fromX, int32_t toX, int32_t fromY,
                  int32_t toY, int32_t fromZ, int32_t toZ, float* values);
int mGetVectorMaxI(int schemeId, int index, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                   int32_t fromZ, int32_t toZ, float* values);
int mGetVectorMin(int schemeId, const char* name, int32_t fromX, int32_t toX, int32_t fromY,
                  int32_t toY, int32_t fromZ, int32_t toZ, float* values);
int mGetVectorMinI(int schemeId, int index, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                   int32_t fromZ, int32_t toZ, float* values);

/* Max/min records and substances. */
int mSetMaxMinPath(int schemeId, const char* path);
int mMaxMinInq(int schemeId, int* mode, int* path);
/* 1 none, 2 filled from all frames at close, 4 kept at every frame end. */
int mConfigureMaxMins(int schemeId, int mode);
int mConfigureSubstances(int schemeId, int timeVarying);
int mDefineSubstance(int schemeId, const char* name, const char* longName, const char* comment,
                     short* index);
int mGetNumSubstances(int schemeId);
int mGetSubstanceConfig(int schemeId, int* timeVarying);
/* The substance's index, or -1. */
short mSubstanceInqI(int schemeId, short index, char* name, char* units, char* comment);
short mSubstanceInq(int schemeId, const char* name, char* units, char* comment);
int mGetSubstance(int schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                  int32_t fromZ, int32_t toZ, short* ids);
int mWriteSubstance(int schemeId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                    int32_t fromZ, int32_t toZ, const short* ids);

/* Discrete schemes (also particle and TIN schemes): the point index is the
 * only location index. */
int mdStartFrameWCust(int schemeId, int32_t points);
int mdSetXYZLocation(int schemeId, int32_t point, float x, float y, float z);
int mdSetXYZLocation3(int schemeId, int32_t point, const float* xyz);
int mdSetXYZLocations(int schemeId, int32_t first, int32_t last, float* x, float* y, float* z);
int mdSetXYZLocations3(int schemeId, int32_t first, int32_t last, const float* xyz);
int mGetPointLocation(int schemeId, int32_t point, float* x, float* y, float* z);
int mGetPointLocation3(int schemeId, int32_t point, float* xyz);
int mGetPointLocations(int schemeId, int32_t first, int32_t last, float* x, float* y, float* z);
int mGetPointLocations3(int schemeId, int32_t first, int32_t last, float* xyz);
/* The number of points of the read frame, or of a frame; -1 on failure. */
int32_t mdGetNumPoints(int schemeId);
int32_t mdGetNumPointsF(int schemeId, int32_t frame);
int mdGetNumPointsMaxMin(int schemeId, int32_t* most, int32_t* fewest);
int mdWriteScalarPoint(int schemeId, const char* name, int32_t point, float value);
int mdWriteScalarPointI(int schemeId, int varId, int32_t point, float value);
int mdWriteScalarArray(int schemeId, const char* name, int32_t first, int32_t last,
                       const float* values);
int mdWriteScalarArrayI(int schemeId, int varId, int32_t first, int32_t last, const float* values);
int mdWriteVarCell(int schemeId, const char* name, int32_t point, int32_t element,
                   const void* value);
int mdWriteVarCellI(int schemeId, int varId, int32_t point, int32_t element, const void* value);
int mdWriteVarArray(int schemeId, const char* name, int32_t first, int32_t last,
                    int32_t fromElement, int32_t toElement, const void* values);
int mdWriteVarArrayI(int schemeId, int varId, int32_t first, int32_t last, int32_t fromElement,
                     int32_t toElement, const void* values);
/* Elements 0 to count - 1 of one point. */
int mdWriteVarPoint(int schemeId, const char* name, int32_t point, int count, const void* values);
int mdWriteVarPointI(int schemeId, int varId, int32_t point, int count, const void* values);
int mdGetScalar(int schemeId, const char* name, int32_t first, int32_t last, float* values);
int mdGetScalarI(int schemeId, int index, int32_t first, int32_t last, float* values);
int mdGetVarAsScalar(int schemeId, int varId, int32_t first, int32_t last, float* values);
int mdGetVar(int schemeId, const char* name, int32_t first, int32_t last, int32_t fromElement,
             int32_t toElement, void* values);
int mdGetVarI(int schemeId, int varId, int32_t first, int32_t last, int32_t fromElement,
              int32_t toElement, void* values);
int mdGetScalarMax(int schemeId, const char* name, int32_t first, int32_t last, float* values);
int mdGetScalarMaxI(int schemeId, int index, int32_t first, int32_t last, float* values);
int mdGetScalarMin(int schemeId, const char* name, int32_t first, int32_t last, float* values);
int mdGetScalarMinI(int schemeId, int index, int32_t first, int32_t last, float* values);
int mdGetVectorMax(int schemeId, const char* name, int32_t first, int32_t last, float* values);
int mdGetVectorMaxI(int schemeId, int index, int32_t first, int32_t last, float* values);
int mdGetVectorMin(int schemeId, const char* name, int32_t first, int32_t last, float* values);
int mdGetVectorMinI(int schemeId, int index, int32_t first, int32_t last, float* values);
int mdGetSubstance(int schemeId, int32_t first, int32_t last, short* ids);
int mdWriteSubstance(int schemeId, int32_t first, int32_t last, const short* ids);

/* Groups of a discrete scheme; a group's values are the variable "Group-"
 * and the group's name.  Group names out take 257 bytes. */
int mdDefineGroup(int schemeId, const char* name, int entries, int depth, const char* comment);
int mdGetNumGroups(int schemeId);
int mdGroupInq(int schemeId, const char* name, int* entries, int* depth, int32_t* fill);
int mdGroupInqI(int schemeId, int index, char* name, int* entries, int* depth, int32_t* fill);
int mdGetGroupEntry(int schemeId, const char* name, int entry, int first, int last,
                    int32_t* values);
int mDefineGroupVar(int schemeId, const char* group, const char* name, const char* text, int type,
                    int depth, int timeVarying, const char* comment);
int mDefineGroupVarI(int schemeId, int group, const char* name, const char* text, int type,
                     int depth, int timeVarying, const char* comment);
/* Elements first..last of one point (or points first..last) of the group's
 * variable; the name may already begin with "Group-". */
int mdWriteGroupEntry(int schemeId, const char* group, int32_t point, int32_t fromElement,
                      int32_t toElement, const void* values);
int mdWriteGroup(int schemeId, const char* group, int32_t first, int32_t last, int32_t fromElement,
                 int32_t toElement, const void* values);

/* Data masks of every scheme kind.  Condition texts out take 257 bytes. */
int mConfigureMasking(int schemeId);
int mExistsMaskforScheme(int schemeId);
int mExistsMaskData(int schemeId);
int mExistsMaskforVar(int schemeId, int varId);
int mToggleAutomaticVarMasking(int schemeId, int on);
int mGetNumMaskConditions(int schemeId);
int mMaskConditionInq(int schemeId, int index, char* name, char* longName, char* message,
                      char* comment, short* badDataFlag, short* storedValue);
int mDefineMaskCondition(int schemeId, const char* name, const char* longName, const char* message,
                         const char* comment, int badDataFlag, short* index);
int mDefineVisualMask(int schemeId, short* index);
int mConfigureVarMask(int schemeId, int varId, int timeVarying);
int mWriteVarMask(int schemeId, int varId, int32_t first, int32_t last, const short* values);
int mGetVarMask(int schemeId, int varId, int32_t first, int32_t last, short* values);

/* Lines and tags of discrete schemes.  The frame of the line and tag counts
 * comes last; -1 is the next frame to be written. */
int mConfigureLines(int schemeId, int32_t lines, int timeVarying);
int mSetNumLinesforFrame(int schemeId, int32_t lines, int32_t frame);
int mWriteLineNodeIDs(int schemeId, int32_t first, int32_t last, const int32_t* nodeIds);
int mGetLineNodeIDs(int schemeId, int32_t first, int32_t last, int32_t* nodeIds);
int32_t mGetNumLines(int schemeId, int32_t frame);
int mGetNumLineVars(int schemeId);
int mGetLineVarIDs(int schemeId, int* ids);
int mAreLinesTimeVariable(int schemeId);
int mConfigureTags(int schemeId, const char* longName, int32_t tags, int idsTimeVarying,
                   int textsTimeVarying, int maxLength);
int mSetNumTagsforFrame(int schemeId, int32_t tags, int32_t frame);
int mWriteTagNodeIDs(int schemeId, int32_t first, int32_t last, const int32_t* nodeIds);
int mGetTagNodeIDs(int schemeId, int32_t first, int32_t last, int32_t* nodeIds);
int32_t mGetNumTags(int schemeId, int32_t frame);
int mAreTagValuesTimeVariable(int schemeId);
int mAreTagNodeIDsTimeVariable(int schemeId);
int32_t mGetMaxTagLength(int schemeId);
int mGetTagVarID(int schemeId);
/* Turns count fields of width bytes (blank-padded, as a language without
 * terminated texts passes them) into NUL-terminated texts in place: each
 * field's last byte and everything from its first NUL or its trailing blanks
 * on become NUL.  Always 1; a null field or a width below 1 changes nothing. */
int mFormatTagString(char* tags, int count, int width);

/* Layered triangulated meshes (TIN schemes). */
int mtConfigureTIN(int schemeId, int timeVarying, int32_t nodesPerLayer, int32_t trianglesPerLayer,
                   int32_t layers);
int mtConfigureTINLines(int schemeId, int32_t lines);
int mtSetNextFrameSize(int schemeId, int32_t nodesPerLayer, int32_t trianglesPerLayer);
int mtSetXYLocations(int schemeId, int32_t first, int32_t last, float* x, float* y);
int mtSetZLocations(int schemeId, int32_t first, int32_t last, float* z);
int mtWriteTINNodeIDs(int schemeId, int32_t first, int32_t last, const int32_t* nodeIds);
int mtGetTINNodeIDs(int schemeId, int32_t first, int32_t last, int32_t* nodeIds);
/* TIN schemes keep no line node identifiers: always -1. */
int mtLineNodeIDs(int schemeId, int32_t first, int32_t last, int32_t* nodeIds);
int mtIsTINTimeVariable(int schemeId);
int32_t mtGetNumLayers(int schemeId, int32_t frame);
int32_t mtGetNumNodesPerLayer(int schemeId, int32_t frame);
int32_t mtGetNumTrianglesPerLayer(int schemeId, int32_t frame);
int32_t mtGetTotalNumTriangles(int schemeId, int32_t frame);
int mtGetLineElementID(int schemeId);
int mtGetTINElementID(int schemeId);
int mtGetBaseTINElementID(int schemeId);

/* Particle schemes.  Source texts out take 257 bytes. */
int mConfigureParticles(int schemeId, int particleIds, int sources);
int mDefineSource(int schemeId, const char* name, const char* longName, const char* comment,
                  int moving, float x, float y, float z, const char* locationComment, short* index);
int mWriteSourceLocI(int schemeId, short index, float x, float y, float z);
int mWriteSourceLoc(int schemeId, const char* name, float x, float y, float z);
int mWriteParticle(int schemeId, int32_t point, short substance, short source, int32_t particleId);
/* Any of the three arrays may be null. */
int mWriteParticles(int schemeId, int32_t first, int32_t last, const short* substances,
                    const short* sources, const int32_t* particleIds);
/* Particle identifiers (32-bit) or source numbers (16-bit) of points
 * first..last of the frame being written. */
int mWriteParticleIDs(int schemeId, int32_t first, int32_t last, const void* values);
int mWriteSources(int schemeId, int32_t first, int32_t last, const void* values);
/* 1, or -1 for a bad identifier. */
int mGetParticleConfig(int schemeId, int* hasParticleIds, int* hasSources);
int mGetNumSources(int schemeId);
/* The source's number, or -1. */
short mSourceInqI(int schemeId, short index, char* name, char* comment, int* moving,
                  char* locationComment);
short mSourceInq(int schemeId, const char* name, char* comment, int* moving, char* locationComment);
int mGetSourceLocI(int schemeId, short index, float* x, float* y, float* z);
int mGetSourceLoc(int schemeId, const char* name, float* x, float* y, float* z);
int mGetSource(int schemeId, int32_t first, int32_t last, short* sources);
int mGetPartID(int schemeId, int32_t first, int32_t last, int32_t* ids);

/* Format version of a Tolix netCDF file given by its path, without opening it
 * as a data set: -2 when the file cannot be opened, -3 when it carries no
 * version attribute. */
int TXCheckVersion(const char* path);

/* Format version of an open netCDF file.  *isHeader (may be NULL) becomes 1 for
 * a data set's header file, 0 for a scheme file; *rawVersion (may be NULL)
 * receives the stored value.  Versions above 100 come back reduced modulo 100. */
int TXVerCheck(int ncid, int* isHeader, int* rawVersion);

/* Records a compression setting; always 1. */
int SetCompression(int setting);

/* Text data-file readers through file identifiers.
 *
 * A file identifier is a slot of a process-wide table of readers, separate
 * from the data-set and scheme identifiers; the lowest free slot is reused and
 * at most 1000 readers are open at once.  Every function below checks its
 * identifier: an identifier that holds no reader writes "File ID %d is
 * invalid." into the error text and gives -1 (null for the texts, 0 for
 * IsFileIDValid, 1 for fCleanupFile).  The readers report their own failures
 * by -1 and messages on the standard output, without touching the error text.
 * Positions are byte offsets from the start of the file; lines and values
 * count from 0.  The value types are netCDF's: 1 byte, 2 text, 3 short,
 * 4 32-bit integer, 5 float, 6 double. */

/* Longest tag and file name that a reader takes, in characters. */
#define TX_FILE_TAG_MAX 9
#define TX_FILE_NAME_MAX 255
/* Longest value a reader reads, in characters: a text value needs a
 * destination of TX_FILE_VALUE_MAX + 1 bytes. */
#define TX_FILE_VALUE_MAX 255

/* Makes the error text when there is none; 1, or -1 when it cannot be had. */
int InitializeFiles(void);

/* Lowest free file identifier, or -1 when 1000 readers are open. */
int GetNewFileID(void);

/* 1 when the identifier holds a reader; 0, with its message, otherwise. */
int IsFileIDValid(int id);

/* Opens a text file for reading under a new identifier.  A file that cannot
 * be opened still gets its identifier (fIs_Valid then answers 0).  -1 when
 * 1000 readers are open, or, with a message in the error text, when the tag
 * is longer than TX_FILE_TAG_MAX or the name longer than TX_FILE_NAME_MAX
 * characters. */
int fOpenAsciiFile(const char* tag, const char* name);

/* Re-checks the reader's file without reopening it: 0, or -1 when it is not
 * open and readable. */
int fOpenFile(int id);
/* Closes the reader's file but keeps the identifier; 0. */
int fCloseFile(int id);
/* Closes and releases the reader and frees its identifier; always 1. */
int fCleanupFile(int id);
/* 1 when the reader's file is open and usable, else 0. */
int fIs_Valid(int id);

/* The reader's file name and tag, owned by the reader. */
const char* fGetFileName(int id);
const char* fGetTag(int id);

/* Adds a byte to the bytes that separate values (blank and comma at first);
 * 1. */
int fAddSeperator(int id, int byte);

/* Navigation; each gives the position reached, or -1. */
int32_t fGoToLine(int id, int32_t line);
/* With stopAtLineEnd non-zero the value must lie on the current line. */
int32_t fGoToVal(int id, int32_t value, int stopAtLineEnd);
int32_t fGoToByte(int id, int32_t position);

/* Reads the next value and stores it as a value of the type at destination;
 * 1, or -1 at the end of the file. */
int fReadValue(int id, int type, void* destination);

/* The position just after the next value equal to text, or -1 when there is
 * none (no message); a text longer than TX_FILE_VALUE_MAX characters is
 * refused with a message in the error text. */
int32_t fScanToString(int id, const char* text);
/* The position just after the next such byte, or -1. */
int32_t fScanToChar(int id, int byte, int stopAtLineEnd);
/* The size of the file, the reader then standing at its end. */
int32_t fSkipToEnd(int id);
int32_t fGetPosition(int id);
/* The start of the nearest earlier word equal to text, the reader then
 * standing just after it; -1 when there is none.  A text longer than
 * TX_FILE_VALUE_MAX + 1 characters is refused with a message in the error
 * text. */
int32_t fBackUpToWord(int id, const char* text);
/* Backs over count words; 1, or -1 when the start of the file comes first. */
int fBackupWord(int id, int count);

#ifdef __cplusplus
}
#endif

#endif /* TOLIX_TOLIXC_H */
