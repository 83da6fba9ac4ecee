#pragma once

// TXScheme: one scheme of a data file, the abstract base of the scheme kinds.
//
// This declaration holds what the data set, the flat interface and the write
// buffers use of a scheme today.  The scheme's own operations (creating and
// opening its files, the frame protocol, reading values) extend it.

#include <netcdf.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ssclib/coordinate_kinds.h"
#include "ssclib/nanq.h"
#include "tolix/buffers.h"
#include "tolix/error_stack.h"
#include "tolix/file_dimensions.h"
#include "tolix/frame_info.h"
#include "tolix/index_markers.h"
#include "tolix/markers.h"
#include "tolix/record_layout.h"
#include "tolix/text_sizes.h"

class TXDataSet;
class TXMaskCondition_c;
class TXMaskInfo_c;
class TXMaxMinStore;
class TXVar_c;
class TXVector_c;
class TX_GDS_c;
class TXSchemeDefinition_c;
class mElement_c;
class TXScheme;

// Builds an empty, closed scheme object of one kind, sized by the point
// counts of its first frame (a gridded kind chooses its two- or
// three-dimensional form by them).  Each kind registers its maker under its
// type bit so that the data set can build objects by type.
using TXSchemeMaker = TXScheme* (*)(int32_t nx, int32_t ny, int32_t nz);
// Registers the maker of a type bit (1, 2, 4, 8 or 0x10); returns the one it
// replaces.
TXSchemeMaker TXSetSchemeMaker(int typeBit, TXSchemeMaker maker);
// The maker of a type bit, or null.
TXSchemeMaker TXGetSchemeMaker(int typeBit);

class TXScheme {
public:
    TXScheme();
    // A named, closed scheme: null texts give "-Empty-" and "UnNamedScheme".
    TXScheme(const char* name, const char* file);
    virtual ~TXScheme();
    TXScheme(const TXScheme&) = delete;
    TXScheme& operator=(const TXScheme&) = delete;

    // Kind-specific creation of a scheme entered in the data set's table (its
    // header entry, its files), using the object's own name, file name and
    // point counts.  Arguments: header netCDF id, scheme number, data set,
    // and for the first form data class, source and model.  1, or -1.
    virtual int Create(int headerId, int schemeNumber, TXDataSet* dataSet, char* dataClass,
                       char* source, char* model) = 0;
    virtual int Create(int headerId, int schemeNumber, TXDataSet* dataSet) = 0;
    // Opens the scheme `name` (number `schemeNumber`) of the data set whose
    // header is open as `headerId`; mode 1 writes.  1, or -1 with the scheme
    // left invalid.
    virtual int Open(char* name, int headerId, int schemeNumber, char* directory, int mode,
                     TXDataSet* dataSet) = 0;
    // Makes a newly created scheme a derived data set of `parent`: kind 2
    // (off the base grid: the link is recorded, the parent is not looked for)
    // or kind 1 (derived variables on the parent's points).
    virtual int ConfigureDatasetAsDerivedOffBaseGrid(TXScheme* parent);
    virtual int ConfigureDatasetAsDerivedVariables(TXScheme* parent);

    // Re-reads the scheme when its header entry shows that another process
    // changed it; 1 when nothing changed, -1 on failure.
    virtual int SyncUpdate();
    // Looks up again, under the entry prefix, every header variable the
    // scheme keeps the id of (a removal renumbers them).
    virtual void RefreshHeaderIDs();
    // Writes the scheme's format version into every one of its files.
    virtual int SetVL(short version);
    // Renames the scheme's files after a new base name; longNames -1 keeps
    // the present form.
    virtual int Rename(char* newName, int longNames);

    // 1 when attached to a data set and open (entry id 0 or more, or -1 for a
    // floating scheme), else -1.
    int Is_Valid();
    int InvalidateScheme();

    const char* GetName() const { return name; }
    const char* GetType() const { return type; }
    const char* GetFileName() const { return fileName; }
    short GetModelRunning() const { return modelRunning; }
    int GetEntryID() const { return entryID; }
    short GetSchemeNumber() const { return schemeNumber; }
    const char* GetEntryPrefix() const { return entryPrefix; }
    TXDataSet* GetDataSet() const { return dataSet; }

    // Point counts of the current read frame.
    int GetNumPoints(int32_t* nx, int32_t* ny, int32_t* nz);
    // Descriptive texts of the header entry, in a scratch text of the scheme
    // that the next such call overwrites; empty when missing.
    char* GetDataClass();
    char* GetSource();
    char* GetModel();

    // The first of the five write buffers not in use, or null.
    Buffer_c* GetBuffer();

    int ErrorHandler(const char* message, int origin, TXErrorCode code);
    int ErrorHandler(const char* message, const char* file, int32_t line, TXErrorCode code);

    // ---- What the variables use of their scheme ---------------------------
    // Dimension table (a dimension's index is its netCDF id in the base
    // file).  Names and lengths of an index outside the table throw
    // std::out_of_range.
    int NumDims() const { return dimensions.NumDims(); }
    const char* GetDimName(int d) const { return dimensions.Name(d); }
    int32_t GetMaxDimLength(int d) const { return dimensions.GetMaxDimLength(d); }
    int GetDimID(const char* dimName) const { return dimensions.GetDimID(dimName); }
    int IsDimTimeVar(int d) { return dimensions.IsTimeVar(d); }
    void SetDimTimeVarFlag(int d, int flag) { dimensions.SetTimeVarFlag(d, flag); }
    int32_t GetDimLength2(int d, int32_t frame) { return dimensions.GetLength(d, frame); }
    // Length of a dimension in a frame (a negative frame counts as 0); -1
    // with "Invalid DimID: %d or Frame %d: %s" outside the table.
    int32_t GetDimLength(int d, int32_t frame);
    int32_t GetWriteDimLength(int d) { return GetDimLength(d, writeFrame); }
    int32_t GetReadDimLength(int d) { return GetDimLength(d, readFrame); }
    int GetXDimID() const { return xDimension; }
    int GetYDimID() const { return yDimension; }
    int GetZDimID() const { return zDimension; }
    int GetNodeID() const { return dimensions.GetXDimID(); }
    int GetXLocID() const { return xLocID; }
    int GetYLocID() const { return yLocID; }
    int GetZLocID() const { return zLocID; }
    // Index of the frame dimension "FrameNumber".
    int GetFrameDimID() const { return frameDimension; }
    // Number of location dimensions: 1 for point schemes, up to 3 for grids.
    short GetNumDims() const { return numberOfDimensions; }

    // Frames and files.
    // The frames readers are given (GetTimeChartSize).
    virtual int32_t NumFrames() { return GetTimeChartSize(); }
    int IsDefineMode() const { return defineState == 1 ? 1 : 0; }
    // Record index of a frame inside its file; 0 for frame 0, a negative frame
    // or one past the table.
    int32_t GetInternalFrameNo(int32_t frame) const;
    // The frames being read and written; those of the parent for an empty
    // derived data set that has none of its own.
    int32_t GetCurrentReadFrame();
    int32_t GetCurrentWriteFrame();
    int GetReadFileID() const { return readFileID; }
    int32_t GetReadInternalFrame() const { return readInternalFrame; }
    int GetBaseFileID() const { return baseFileID; }
    int GetMaxMinFileID() const { return maxMinFileID; }
    // netCDF id of the data file holding a frame.
    int GetFileIDForFrame(int32_t frame);
    // Makes a frame the current read frame (mode has no effect).  A frame
    // whose data file cannot be opened, or does not hold the whole frame, is
    // refused with the reason; it stays the current frame, whose reads are
    // then refused with the same reason.
    int ReadFrame(int32_t frame, int mode);
    // Point counts of a frame; out-of-range frames are corrected with an entry.
    int GetNumPoints(int32_t frame, int32_t* nx, int32_t* ny, int32_t* nz);

    // Variable table, by id (a slot may be empty) and by name with a kind
    // mask (8 scalar, 16 vector, 24 both, all bits every kind).
    int GetNumVars() const { return static_cast<int>(variables.size()); }
    int GetVarID(const char* varName, uint32_t kindMask);
    TXVar_c* GetVarRec(int id);
    TXVar_c* GetVarRec(const char* varName, uint32_t kindMask);
    int GetNumElementTypes() const { return static_cast<int>(elements.size()); }
    // The element type of an id; null with "Element ID: %d is invalid.".
    mElement_c* GetElement(int id);

    // Raw reads of a variable's values: the current read (file < 0) or a
    // frame of an open file.
    virtual int SCRead(int file, int varId, int32_t frame, int32_t fromX, int32_t toX,
                       int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ, float* values);
    virtual int TXReadVar(int file, int varId, int32_t frame, int32_t fromX, int32_t toX,
                          int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ, int32_t from4,
                          int32_t to4, void* values);

    // Vectors: magnitudes over the ranges in the current read frame, and the
    // binding of a vector to its component scalars.
    int GetVector(TXVector_c* vector, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                  int32_t fromZ, int32_t toZ, float* values);
    TXVar_c* GetVectorComponentRec(const char* componentName);
    int FindVectorComponents(TXVector_c* vector, const char* xName, const char* yName,
                             const char* zName);

    // Attributes of a variable of the base file ("NC_GLOBAL" for the file's
    // own).  In define mode SetAttribute makes the attribute pending on the
    // variable's record; the value block is copied.
    int SetAttribute(const char* variable, const char* attribute, nc_type valueType, int32_t length,
                     const void* value);
    int SetAttribute(const char* variable, const char* attribute, nc_type valueType,
                     const void* value);
    // report 1 pushes the failures.  The destination takes the whole
    // attribute, as netCDF's own read does.
    int GetAttribute(const char* variable, const char* attribute, void* out, int report);
    // The same into a destination of `count` values of `type`: an attribute
    // of another type or length is refused ("Attribute %s does not fit its
    // destination") and the destination left as it was.
    int GetAttribute(const char* variable, const char* attribute, nc_type type, int32_t count,
                     void* out, int report);

    // Max/min records.
    virtual int CanVarMaxMinsExist() { return 1; }
    // The stored extremes were reset elsewhere: every variable that does not
    // vary in time is folded in again at the next update.
    void ForgetFoldedStatics();
    int ReadMaxMinIDs(TXVar_c* variable);

    // Data masks: conditions (condition 0 "No_Mask"), a byte mask variable
    // "%s-Mask" per masked scalar holding each point's condition number, and
    // masking of reads by the conditions that are active.
    int ConfigureMasking();
    // Adds a condition (texts may be null); its number, or -1.
    int DefineMaskCondition(const char* conditionName, const char* longName, const char* message,
                            const char* comment, short badDataFlag, short* number);
    int DefineVisualMaskCondition(short* number);
    // Defines the mask variable of a scalar; the scalar's id, or -1.
    int ConfigureVarMask(int varId, int timeFlag);
    // Condition numbers of points first..last (TXLastIndex: the last point)
    // of the current write or read frame.
    int WriteVarMask(int varId, int32_t first, int32_t last, const short* values);
    int GetVarMask(int varId, int32_t first, int32_t last, short* values);
    int ToggleAutomaticVarMasking(int mode);
    int IsAutomaticVarMaskingOn() const { return automaticMasking != 0 ? 1 : 0; }
    int ExistsMaskforScheme() const { return maskInfo ? 1 : 0; }
    int ExistsMaskData() const { return ExistsMaskforScheme(); }
    // The id of the scalar's mask variable, 0 when it has none.
    int ExistsMaskforVar(int varId);
    int GetNumMaskConditions() const;
    // Texts out need TXNameSize bytes each; every output may be null.
    int MaskConditionInq(int number, char* conditionName, char* longName, char* message,
                         char* comment, short* badDataFlag, short* storedValue);
    int ChangeMaskCondition(const char* conditionName, short active);
    int ChangeMaskCondition(short number, short active);
    int ToggleVisualMask(int active);
    short GetVisualMaskID();
    int MaskVar(int varId, int32_t from, int32_t to, float* values);
    // Rebuilds the mask of an opened scheme from its condition and mask
    // variables.
    int ReadMaskingInfo();
    int ReadInMaskConditionInfo(TXMaskCondition_c* condition);

    // Packing range errors: when on, a value outside a packed range fails.
    short ShouldReportRangeError() const { return rangeErrorReporting; }
    void RangeErrorReportingOn() { rangeErrorReporting = 1; }
    void RangeErrorReportingOff() { rangeErrorReporting = 0; }

    // GRIB grid definition (sampling values, block, level height, flags),
    // read from the base file once and kept.
    int GetGribGDS(int32_t* xStart, int32_t* xStop, int32_t* xStep, int32_t* yStart, int32_t* yStop,
                   int32_t* yStep, int32_t* columns, int32_t* rows, int32_t* gridColumns,
                   int32_t* gridRows, unsigned char** gds, float* levelHeight, int* mirrorRows,
                   int* mirrorRowOrder, int* wrapGrid);
    int HasGribGDS() const { return gribGDSVarID >= 0 ? 1 : 0; }
    int32_t GetGribGDSSize();
    // ---- Creation and definitions -----------------------------------------
    // Kind-specific parts of the definitions, written when they end.
    virtual int WriteDefinitions() = 0;
    // Element types the kinds keep.
    virtual int DoLinesExist() = 0;
    virtual int DoTagsExist() { return 0; }
    virtual int GetLineElementID() { return -1; }
    virtual int GetTagElementID() { return -1; }
    virtual int GetTINElementID() { return -1; }
    virtual int GetNodeElementID() = 0;
    // 1 when the variable lies on the scheme's nodes.
    virtual int IsNodeVar(TXVar_c* variable) = 0;
    virtual int GetVarIDforElementScalar(int elementId, int n);
    virtual int GetNumScalarsOnElement(int elementId);
    virtual int IsGriddedData() { return -1; }
    virtual int GetNumScalarsOnGrid() { return -1; }
    virtual int GetVarIDforGridScalar(int) { return -1; }
    virtual int EndFrame() = 0;
    virtual int FrameAlloc() = 0;

    // For a caller without a kind object: the header entry only; always 1.
    int CreateGenericScheme(int headerId, int schemeNumber, TXDataSet* set);
    // Enters define mode; every defining operation calls it first.
    int Define();
    // Offers the locations as scalars (bit value 1 of "VarListFlags").
    int AddLocationstoScalarList(int on);
    // Writes the definitions, the queued writes and the header tables.
    int EndDefine();
    // 1 when the locations are configured (or the scheme is derived).
    int CheckBasicDefinitions();
    void SyncLongFileNameFlag();
    int IsLongFileName() const { return fileNameFlags & 1; }
    void SwitchLongFileNameFlag() { fileNameFlags ^= 1; }
    // Name of data file n of the scheme; out needs TX_FILE_NAME_SIZE bytes.
    int FormatDataFileName(char* out, int n);
    int IsDerivedDataset() const { return derivedFlag; }

    // ---- Derived data sets -------------------------------------------------
    // Adds a derived data set of this scheme to a data set open for writing
    // (name null: this scheme's name and "-derived"; ownFile 1: a file name
    // after this scheme's); the new scheme, or null.
    TXScheme* CreateDerivedDataset(TXDataSet* set, const char* derivedName, int ownFile);
    // The parent link.  Names are kept whole, whatever their length.
    int SetParentDatasetName(const char* parentName);
    int SetParentDatafileFileName(const char* parentFile);
    void SetParentDataset(TXScheme* parent) { parentScheme = parent; }
    // The parent scheme: the one set or found before, or for a derived data
    // set of kind 1 the live scheme that matches the link; null when none.
    TXScheme* GetParentDatasetPointer();
    TXScheme* FindParentDataset();
    // 1 when the candidate's data file name (without folder), kind and name
    // equal, ignoring case, those the link records; else 0.
    int IsThisMyParentDataset(TXScheme* candidate);
    const char* GetParentDatasetName() const { return parentDataSetName.c_str(); }
    const char* GetParentSchemeName() const { return parentDataSetName.c_str(); }
    // The parent data file's name after its last path separator.
    const char* GetParentDatafileFileName() const;
    // The folder of the parent data file with its last separator ("" when
    // the name has none) into out of `size` bytes; -1 (out empty) when it
    // does not fit.
    int GetParentDatafileDir(char* out, size_t size = FileNameSize) const;
    // 1 for either separator of folders ('\\' or '/'), else 0.
    static int IsPathSep(char c);
    // Full path of this scheme's data file (its header file).
    const char* GetFullDFFileName();
    // 1 for a derived data set without frames of its own whose scalar and
    // vector lists are equally long.
    int IsEmptyDerivedDataset();
    int GetNumFiles() const { return totalFiles; }
    short GetSchemeFormatVersion() const { return schemeFormatVersion; }
    int GetCoordSystem() const { return coordSystem; }
    // The coordinate system's name as the scheme's header entry (a floating
    // scheme's base file) gave it when the scheme opened; a name the library
    // does not know left GetCoordSystem() as it was.
    const std::string& GetCoordSystemName() const { return coordSystemName; }
    int GetCoordUnits() const { return coordUnits; }
    float GetScalarFill() const { return scalarFill; }
    double GetLastUpdateTime() const { return lastUpdateTime; }
    int GetNumScalars() const { return static_cast<int>(scalarList.size()); }
    int GetNumVectors() const { return static_cast<int>(vectorList.size()); }
    int WriteModeError(const char* file, int32_t line);
    int UnableToRead(int origin);

    // Data files: the path of a new file (2 the start path, 1 another, 0
    // none), a file found among the data set's paths.
    int LocateFile(const char* fileToFind, int start, int* found, std::string* path);

    // Coordinate system (a CoordinateKind: kCoordinatesCartesian, kCoordinatesSpherical or
    // kCoordinatesRegistered), units and bases.  GetCoordSystem(text) answers by the stored text,
    // which may also name an anchored system or none.
    int SetCoordSystem(int system, const char* units);
    int GetCoordSystem(char* text);
    int SetCoordUnits(const char* units);
    int GetCoordUnits(char* text);
    int SetCartesianAnchor(double x, double y, double z);
    int SetXYZBase(double x, double y, double z);
    int SetBase(const char* attribute, double value);
    int SetXBase(double value) { return SetBase("XBase", value); }
    int SetYBase(double value) { return SetBase("YBase", value); }
    int SetZBase(double value) { return SetBase("ZBase", value); }
    // Descriptive attributes of a variable and the fill values.
    int SetUnits(const char* variable, const char* units);
    int SetComment(const char* variable, const char* comment);
    int SetDerivedVarDefinition(const char* variable, const char* formula);
    int SetDerivedVarDefinition(int varId, const char* formula);
    int SetFillValue(int varId, const void* value);
    int SetScalarFillValue(float fill);

    // Locations: 0 static, 1 per frame, 3 static X and Y with Z per frame.
    virtual int ConfigureLocations(int config);
    virtual int ConfigureLocations(int config, int system, const char* units);
    int SetXYZLocations(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                        int32_t toZ, float* x, float* y, float* z);
    int SetXYZLocations(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                        int32_t toZ, const float* xyz);
    int SetXYZLocation(int32_t i, int32_t j, int32_t k, float x, float y, float z);
    int SetXYZLocation(int32_t i, int32_t j, int32_t k, const float* xyz);
    int ConfigureLocationsAsDynamic(int dynamicType);
    int ReadDynamicLocationAtt();
    int HasDynamicLocations() const { return dynamicLocations != 0 ? 1 : 0; }
    int ConfigureDynamicLocations();
    int GetLocConfig() const;

    // Whether a variable may take the name, by its characters: letters, digits, '_' and '-', not
    // beginning with '-' (netCDF's rule as this library keeps it). Every definition checks it,
    // with the data set's length limit besides; a program may check a name before it defines.
    static bool AllowableVariableName(const char* varName);
    // Variable definitions; each returns the new variable id, or -1.
    int DefineScalar(const char* varName, const char* longName, const char* units,
                     const char* comment, int timeVarying);
    int DefineScalar(const char* varName, const char* longName, const char* units,
                     const char* comment, int timeVarying, int elementId);
    int DefineVariable(const char* varName, const char* longName, nc_type valueType, int length,
                       int timeVarying, int pointVar);
    int DefineVariable(const char* varName, const char* longName, nc_type valueType, int length,
                       int timeVarying, int pointVar, int32_t kindFlags);
    int DefineVariable(const char* varName, const char* longName, nc_type valueType,
                       const char* units, const char* comment, int timeVarying, int length,
                       int32_t kindFlags, int elementId, const void* fill);
    int DefineVariable(const char* varName, const char* longName, nc_type valueType,
                       const char* units, const char* comment, int timeVarying, int length,
                       int32_t kindFlags, int elementId, short memberForm, const void* fill);
    int DefineVariable(int dimIndex, const char* varName, nc_type valueType, int length,
                       int timeVarying, int32_t kindFlags);
    int IsVarPacked(int varId);
    int GetVarPackingConfig(int varId, float* low, float* high, float* scale, float* offset,
                            nc_type* packedType);
    int ConfigureVarPacking(int varId, float low, float high, nc_type packedType);
    int RenameVariable(int varId, const char* newName);

    // Vectors from component scalars.
    int DefineVector(const char* varName, const char* longName, const char* xName,
                     const char* yName, const char* zName);
    int DefineVector(const char* varName, const char* longName, int xId, int yId, int zId);
    int ChangeVector(int varId, const char* xName, const char* yName, const char* zName);

    // GRIB grid definition block.
    int ConfigureGribGDS(int32_t xStart, int32_t xStop, int32_t xStep, int32_t yStart,
                         int32_t yStop, int32_t yStep, int32_t columns, int32_t rows,
                         int32_t gridColumns, int32_t gridRows, int32_t size,
                         const unsigned char* gds, float levelHeight, int mirrorRows,
                         int mirrorRowOrder, int wrapGrid);
    int WriteGribGDS(int32_t from, int32_t to, const unsigned char* bytes);
    int ReadGribGDS(int32_t from, int32_t to, int32_t* xStart, int32_t* xStop, int32_t* xStep,
                    int32_t* yStart, int32_t* yStop, int32_t* yStep, int32_t* columns,
                    int32_t* rows, int32_t* gridColumns, int32_t* gridRows, unsigned char* bytes,
                    float* levelHeight, int* mirrorRows, int* mirrorRowOrder, int* wrapGrid);

    // Element registry.
    int DefineElement(const char* elementName, int baseId, int32_t count, int32_t members,
                      int timeFlag, int* idOut);
    int DefineElement(const char* elementName, int baseId, int32_t count, int32_t members,
                      int timeFlag, int virtualFlag, int* idOut);
    int AddElement(mElement_c* element);
    int GetElementID(const char* elementName);
    int AddElementToFile(int elementId);
    int DetermineElements();

    // Lookups by list position.
    int GetScalarID(int n);
    int GetVectorID(int n);
    int GetScalarListID(const char* varName);
    int GetScalarIDfromTXVarID(int varId);
    int GetScalarVarID(int n) { return scalarList.at(static_cast<size_t>(n)); }

    // Access by id.
    int VarInq(int varId, char* varName, int* numDims, int* dimIds, nc_type* valueType);
    int VarInq(int varId, char* varName, int* timeVar, int* record, int* point, int* depth,
               nc_type* valueType, uint32_t* kindFlags);
    int VarInq(const char* varName, int* timeVar, int* record, int* point, int* depth,
               nc_type* valueType, uint32_t* kindFlags);
    TXVar_c* VarInq(int varId) { return GetVarRec(varId); }
    int GetVar(TXVar_c* variable, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
               int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4, void* values);
    int GetVar(int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
               int32_t toZ, int32_t from4, int32_t to4, void* values);
    int GetVar(const char* varName, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
               int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4, void* values);
    int GetNetCDFInfo(int varId, char* varName, int* netcdfId);
    int32_t GetNumNodes(int32_t frame) { return GetDimLength(GetXDimID(), frame); }
    int MaxMinInq(int* mode, int* path);
    // Why the max/min file that was found could not be opened (a FIFO or a folder in its place,
    // a file netCDF cannot read); empty when it opened or none was found.
    const char* GetMaxMinRefusal() const { return maxMinRefusal.c_str(); }
    // The max/min file that was looked for and not found, and the folders it was looked for in
    // ("/data, /data/run"); both empty when it was found or never looked for.
    const char* GetMaxMinLookedFor() const { return maxMinLookedFor.c_str(); }
    const char* GetMaxMinLookedIn() const { return maxMinLookedIn.c_str(); }
    // The data file whose end the last frame refused lies past (a file cut short), so that a
    // caller can tell the frame in its own numbering; empty when the last frame looked at was
    // not refused so.
    const std::string& GetFrameCutShortIn() const { return frameCutShortIn; }

    // Writes of values (queued while definitions are open).
    int WriteVarArray(int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                      int32_t fromZ, int32_t toZ, int from4, int to4, const void* values);
    int WriteVarArray(const char* varName, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                      int32_t fromZ, int32_t toZ, int from4, int to4, const void* values);
    int GetNumPendingWrites() const;
    // ------------------------------------------------------------------------

    // ---- Opening a scheme ---------------------------------------------------
    // Opens the scheme for a caller without a kind object; always 1.
    int OpenGenericScheme(char* name, int headerId, int schemeNumber, char* directory,
                          TXDataSet* set);
    // Derived-data-set attributes of the base file (and the header entry).
    int ReadInDerivedInfo();
    int WriteDerivedInfo();
    // The id of a variable, adding its record from the base file when the
    // scheme does not hold it yet (kind is not used); -1.
    int AddVar(const char* varName, unsigned kind);

    // ---- Frame write protocol -----------------------------------------------
    // Opens a frame for writing: -1 the next one; point counts of 0 or less
    // keep the previous frame's.
    int StartFrameWrite(int32_t frame, int32_t nx, int32_t ny, int32_t nz);
    int StartFrameWrite(int32_t frame, int32_t nx) { return StartFrameWrite(frame, nx, 0, 0); }
    int StartFrameWrite(int32_t frame) { return StartFrameWrite(frame, 0, 0, 0); }
    // Reopens an existing frame for rewriting.
    int StartOldFrame(int32_t frame);
    // Commits the open frame: its time, max/min records, header rows and the
    // counters readers follow.  A frame in which a write into its data file
    // failed (values, buffered values, its time stamp, the sync of the file)
    // is never committed: it is taken back (DropFailedFrame) and -1 is
    // returned with the reason.
    int EndCurrentFrame();
    int BeginModelling();
    int EndModelling();
    int SetTimeStamp(double time) { return ReSetTimeStamp(writeFrame, time); }
    int SetTimeStamp(int year, int month, int day, int hour, int minute, double second,
                     int zoneHours, int zoneMinutes);
    int ReSetTimeStamp(int32_t frame, double time);
    int ReSetTimeStamp(int32_t frame, int year, int month, int day, int hour, int minute,
                       double second, int zoneHours, int zoneMinutes);
    int UnableToUpdate();
    int32_t GetLastFrameWritten() const { return lastFrameWritten; }
    // Writes one value of a data file's "Time" variable.
    int TXSetTime(int ncid, int32_t index, double time);

    // ---- File size limits and file breaks -----------------------------------
    // The file whose size CalculateDataSize estimates.
    enum SizedFile : int { SizeOfDataFile = 2, SizeOfMaxMinFile = 4 };
    // Bytes of a frame's time-varying data; *fixed gets what a new file of the kind needs
    // besides; -1.0 on failure.
    float CalculateDataSize(int32_t frame, float* fixed, SizedFile kind);
    int SetMaxFileSize(float kilobytes);
    float GetCurrentFileSize() const { return currentFileSize; }
    int CheckFileSize(float kilobytes);
    int UpdateFileSize(int file, float kilobytes);
    int SetMaxPathSize(float kilobytes);
    int CheckPathSize(int path, float kilobytes);
    int UpdatePathSize(int path, float kilobytes);
    int CheckFileBreaks(float appendBytes, float newFileBytes, int file, int32_t frame,
                        int* newFile, int* path);
    int NewFile(int32_t frame, int path);

    // ---- Writing values -----------------------------------------------------
    int WriteScalarArray(int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                         int32_t fromZ, int32_t toZ, const float* values);
    int WriteScalarArray(const char* varName, int32_t fromX, int32_t toX, int32_t fromY,
                         int32_t toY, int32_t fromZ, int32_t toZ, const float* values);
    int WriteScalarPoint(int varId, int32_t i, int32_t j, int32_t k, float value);
    int WriteScalarPoint(const char* varName, int32_t i, int32_t j, int32_t k, float value);
    int WriteVarPoint(int varId, int32_t i, int32_t j, int32_t k, int depth, const void* values);
    int WriteVarPoint(const char* varName, int32_t i, int32_t j, int32_t k, int depth,
                      const void* values);
    int SetBufferedWrite();
    int UnsetBufferedWrite();
    int WriteBuffers();
    int IsBufferedWrite() const { return bufferedWrite; }

    // ---- Record lock and substances -----------------------------------------
    int SetRecLock(short n);
    int DecrementRecLock();
    // 0 not locked, 5 locked by a writer that updated within 300 seconds.
    int CheckRecLock();
    int ConfigureSubstances(int timeFlag);
    int DefineSubstance(const char* substanceName, const char* longName, const char* comment,
                        short* index);
    int GetNumSubstances();
    int GetSubstanceConfig(int* flags);
    short SubstanceInq(short index, char* substanceName, char* units, char* comment);
    short SubstanceInq(const char* substanceName, char* units, char* comment);
    int GetSubstance(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                     int32_t toZ, short* ids);
    int WriteSubstance(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                       int32_t toZ, const short* ids);

    // ---- Renaming, moving and linking ---------------------------------------
    int ChangeName(const char* newName);
    int GetPathIDs(short* pathIds);
    // Records that data file `file` (-2 the max/min file) now lies in a path.
    int MoveFileA(int file, short path);
    int MoveFileA(int file, const char* path);
    // Enters this open scheme into another data file's header.
    int LinkScheme(TXDataSet* target);

    // ---- Descriptive attributes, time base and frame lookup -----------------
    int SetSource(const char* text);
    int SetModel(const char* text);
    int Describe(const char* text, int append);
    int SetTimeBase(const char* text);
    int SetTimeBase(const char* unit, int year, int month, int day, int hour, int minute,
                    double second, int zoneHours, int zoneMinutes);
    int SetTimeBase(double time);
    // The frame of a time; 1 exact, 10 before the first, 25 / 75 nearer to
    // the frame found, 100 after the last; -1 without frames.
    int GetFrameID(double time, int32_t* frame);
    int GetFrameID(int year, int month, int day, int hour, int minute, double second, int zoneHours,
                   int zoneMinutes, int32_t* frame);

    // ---- Reading frames -----------------------------------------------------
    int SetReadFrame(int32_t frame) { return ReadFrame(frame, 2); }
    int ReadNextFrame(int mode) { return ReadFrame(readFrame + 1, mode); }
    int IsReadFrameValid(int32_t frame) const { return frame >= 0 && frame < totalFrames ? 1 : 0; }
    int IsWriteFrameValid(int32_t frame) const {
        return frame >= 0 && (frame < totalFrames || frame == writeFrame) ? 1 : 0;
    }
    // The frame's record, or null with "Frame: %d : %s".
    TXFrameInfo_c* GetFrameRec(int32_t frame);
    int IsVarRecordOld(TXVar_c* variable, TXFrameInfo_c* record, double time);
    int IsVarRecordOld(TXVar_c* variable, double time);
    int IsVarRecordOld(int varId, double time);
    int IsVarRecordOld(int varId, int32_t frame, double time);
    double GetVarUpdateTime(TXVar_c* variable, TXFrameInfo_c* record);
    double GetVarUpdateTime(int varId, int32_t frame);
    double GetVarUpdateTime(const char* varName, int32_t frame);
    int ReadInVarUpdateTimes(TXFrameInfo_c* record);
    int ReadInVarUpdateTimes(int32_t frame);
    // Closes every data file; a later ReadFrame opens what it needs.
    int EndReadSession();

    // ---- Following a running model ------------------------------------------
    // type 1 looks for appended frames, 2 follows the header's update stamp,
    // other values refresh; 10 when the tables were read again, 1 when there
    // was nothing to do, -1 on failure.
    // A data set written anew under the same names while it is followed (a
    // model run started again: its base file replaced, the base file's
    // record of its run's start changed, or fewer frames than held) is taken
    // from the new run's first frame: nothing held of the old run's frames
    // stays.  A new run whose scheme is defined otherwise (variables,
    // dimensions) once it has published a frame is refused with the reason
    // (GetNewRunRefusal), and the scheme holds no frame.
    int Update(int type);
    int UpdateFiles();
    // How often the scheme found its data set started anew: each time it
    // took in the new run from its start, or refused it.
    int GetRunRestarts() const { return runRestarts; }
    // Why the latest new run was refused (another definition of the scheme);
    // empty when it was taken in.  Updates fail with it until a run the
    // scheme can read starts.
    const char* GetNewRunRefusal() const { return newRunRefusal.c_str(); }

    // ---- Frame, file and point tables ---------------------------------------
    int ReadInFrameInfo() { return ReadInFrameInfo(0); }
    int ReadInNumPointsInfo() { return ReadInNumPointsInfo(0); }
    int ReadInFileInfo() { return ReadInFileInfo(0); }
    int UpdateFrameDimensions() { return UpdateFrameDimensions(0); }
    // The same for the frames (files) from `from` on only: the rows before it
    // are held already.
    int ReadInFrameInfo(int32_t from);
    int ReadInNumPointsInfo(int32_t from);
    int ReadInFileInfo(int from);
    int UpdateFrameDimensions(int32_t from);
    // At open: checks each frame's point counts of the header (from frame
    // `from` on) against the dimensions of its files and makes them the
    // frame's lengths.
    int AdoptFramePointCounts(int32_t from = 0);

    // ---- Getters and inquiries ----------------------------------------------
    char* GetDescription();
    int GetWriteFlag() const { return openedForWriting; }
    int GetLocConfig(int* numDims, int* flags) const;
    int GetXYZBase(double* x, double* y, double* z);
    // where 1: the base file's global attribute, else the header entry's.
    double GetBase(int where, const char* attribute);
    double GetXBase(int where) { return GetBase(where, "XBase"); }
    double GetYBase(int where) { return GetBase(where, "YBase"); }
    double GetZBase(int where) { return GetBase(where, "ZBase"); }
    int GetCoordUnits(int axisChoice, char* x, char* y, char* z);
    int GetTimeBase(char* unit, int* year, int* month, int* day, int* hour, int* minute,
                    double* second, int* zoneHours, int* zoneMinutes);
    double GetTime() { return GetTime(readFrame, nullptr); }
    double GetTime(int32_t frame, double* time);
    int GetTimeStamp(int32_t frame, int* year, int* month, int* day, int* hour, int* minute,
                     double* second, int* zoneHours, int* zoneMinutes);
    double* GetTimeChart();
    // The frames published: a new frame being written counts once it is committed.
    int32_t GetTimeChartSize() const {
        return unpublishedFrame >= 0 && unpublishedFrame < totalFrames ? unpublishedFrame
                                                                       : totalFrames;
    }
    virtual int GetXYZLocations(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                                int32_t fromZ, int32_t toZ, float* xyz);
    virtual int GetXYZLocations(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                                int32_t fromZ, int32_t toZ, float* x, float* y, float* z);
    virtual int GetXYZLocation(int32_t i, int32_t j, int32_t k, float* x, float* y, float* z) {
        return GetXYZLocations(i, i, j, j, k, k, x, y, z);
    }
    virtual int GetXYZLocation(int32_t i, int32_t j, int32_t k, float* xyz) {
        return GetXYZLocation(i, j, k, xyz, xyz + 1, xyz + 2);
    }
    int GetMaxXYZLocations(float* x, float* y, float* z);
    int GetMinXYZLocations(float* x, float* y, float* z);
    int ScalarInq(TXVar_c* variable, char* varName, char* units, char* comment, char* longName,
                  int* globalMaxMin, int* timeVarying);
    int ScalarInq(int n, char* varName, char* units, char* comment, char* longName,
                  int* globalMaxMin, int* timeVarying);
    int ScalarInq(const char* varName, char* units, char* comment, char* longName,
                  int* globalMaxMin, int* timeVarying);
    int VarInq(int varId, char* varName, char* units, char* comment, char* longName,
               int* globalMaxMin, int* timeVarying);
    int VarInq(TXVar_c* variable, char* varName, char* units, char* comment, char* longName,
               int* globalMaxMin, int* timeVarying) {
        return ScalarInq(variable, varName, units, comment, longName, globalMaxMin, timeVarying);
    }
    int VectorInq(TXVector_c* vector, char* x, char* y, char* z);
    int VectorInq(int n, char* vectorName, char* x, char* y, char* z);
    int VectorInq(const char* vectorName, char* x, char* y, char* z);
    int GetGlobalMaxMin(int varId, float* max, float* min);
    int GetGlobalMaxMin(const char* varName, float* max, float* min);
    int GetScGlobalMaxMin(int n, float* max, float* min);
    int GetScGlobalMaxMin(const char* varName, float* max, float* min);
    int GetVeGlobalMaxMin(int n, float* max, float* min);
    int GetVeGlobalMaxMin(const char* vectorName, float* max, float* min);
    // Per-point maxima (wantMax 1) or minima over the index block.
    virtual int GetVarMaxMin(int varId, int wantMax, int32_t fromX, int32_t toX, int32_t fromY,
                             int32_t toY, int32_t fromZ, int32_t toZ, float* values);
    int GetScalarMax(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                     int32_t toZ, float* values);
    int GetScalarMax(const char* varName, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                     int32_t fromZ, int32_t toZ, float* values);
    int GetScalarMin(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                     int32_t toZ, float* values);
    int GetScalarMin(const char* varName, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                     int32_t fromZ, int32_t toZ, float* values);
    int GetVectorMax(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                     int32_t toZ, float* values);
    int GetVectorMax(const char* vectorName, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                     int32_t fromZ, int32_t toZ, float* values);
    int GetVectorMin(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                     int32_t toZ, float* values);
    int GetVectorMin(const char* vectorName, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                     int32_t fromZ, int32_t toZ, float* values);
    int GetFillValue(const char* varName, void* out);
    int GetFillValue(int varId, void* out);
    int ReadFillValue(int varId, void* out);
    int GetMissingValue(const char* varName, void* out);
    int GetLongName(const char* varName, char* out);
    int GetUnits(const char* varName, char* out);
    int GetComment(const char* varName, char* out);
    int GetDerivedVarDefinition(TXVar_c* variable, char* out);
    int GetDerivedVarDefinition(int varId, char* out);
    int GetDerivedVarDefinition(const char* varName, char* out);
    int GetValidRange(int varId, float* validMin, float* validMax);
    int GetValidRange(const char* varName, float* validMin, float* validMax);
    int GetScaleOffset(const char* varName, void* scale, void* offset);
    int GetHistory(int* length, char* text);

    // ---- Reading values -----------------------------------------------------
    int GetNumPointsMaxMin(int32_t* maxX, int32_t* minX, int32_t* maxY, int32_t* minY,
                           int32_t* maxZ, int32_t* minZ);
    virtual int GetScalar(const char* varName, int32_t frame, int32_t fromX, int32_t toX,
                          int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ, float* values);
    virtual int GetScalar(TXVar_c* variable, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                          int32_t fromZ, int32_t toZ, float* values);
    virtual int GetScalar(const char* varName, int32_t fromX, int32_t toX, int32_t fromY,
                          int32_t toY, int32_t fromZ, int32_t toZ, float* values);
    virtual int GetScalar(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                          int32_t fromZ, int32_t toZ, float* values);
    virtual int GetScalar(TXVar_c* variable, int32_t fromX, int32_t toX, float* values) {
        return GetScalar(variable, fromX, toX, 0, 0, 0, 0, values);
    }
    virtual int GetScalar(int n, int32_t fromX, int32_t toX, float* values) {
        return GetScalar(n, fromX, toX, 0, 0, 0, 0, values);
    }
    virtual int GetVarAsScalar(int varId, int32_t fromX, int32_t toX, float* values) {
        return GetVarAsScalar(varId, fromX, toX, 0, 0, 0, 0, values);
    }
    virtual int GetVarAsScalar(int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                               int32_t fromZ, int32_t toZ, float* values);
    int GetVector(int n, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                  int32_t toZ, float* values);
    int GetVector(const char* vectorName, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                  int32_t fromZ, int32_t toZ, float* values);

    // ---- Max/min records ----------------------------------------------------
    // 1 none, 2 filled from all frames at close, 4 kept at every frame end.
    int ConfigureMaxMins(int mode);
    int CreateMaxMinFile();
    // Globals and per-point records of a variable, or of all (TXAllVariables).
    int CreateMaxMinRecord(int varId, int force);
    int CreateMaxMinRecord(const char* varName);
    int DoMaxMins(int32_t first, int32_t last);
    int Create_N_DoMaxMins();
    int CreateMaxMinFileUsingOldOne();
    // The same three steps for the older layout of the max/min file, in which
    // every dimension but the frames' is kept and the records of a point
    // scheme grow along their points.
    int CreateOldStyleMaxMinFile();
    int CreateOldStyleMaxMinRecord(int varId, int force);
    int DoOldMaxMins(int32_t first, int32_t last);
    int SetMaxMinPath(short path) { return MoveFileA(-2, path); }
    int SetMaxMinPath(const char* path) { return MoveFileA(-2, path); }
    // Extremes of the virtual variables, kept in memory.
    int DoRuntimeMaxMins() { return DoRuntimeMaxMins(0, TXLastIndex); }
    int DoRuntimeMaxMins(int32_t first, int32_t last);
    // The store of these extremes, which the calls above hand on to.
    TXMaxMinStore& MaxMins() { return *maxMins; }
    // ------------------------------------------------------------------------

    TXErr err;

protected:
    // The data set renumbers and detaches its open schemes.
    friend class TXDataSet;
    friend class TXFileLock;

    // Fixed text fields of the scheme, with their terminators (its name: TXNameSize).
    static constexpr int TypeSize = 17;
    static constexpr int FileNameSize = 267;
    static constexpr int EntryPrefixSize = 22;
    static constexpr int ScratchSize = 276;
    static constexpr int MessageSize = 317;

    int InitializeObject();
    // Reads a text attribute of the header entry into the scratch text.
    char* ReadEntryText(const char* attribute);

    int headerFileID = -1;
    int entryID = -1;
    short schemeNumber = -1;
    char name[TXNameSize] = {};
    char type[TypeSize] = {};
    char fileName[FileNameSize] = {};
    char entryPrefix[EntryPrefixSize] = {};
    char scratchText[ScratchSize] = {};
    char messageText[MessageSize] = {};
    int fileNameFlags = 1;
    short schemeFormatVersion = -1;
    // Point counts of frame 0 of a scheme being created, and of the current
    // read frame.
    int32_t firstXPoints = 1;
    int32_t firstYPoints = 1;
    int32_t firstZPoints = 1;
    int32_t readXPoints = 1;
    int32_t readYPoints = 1;
    int32_t readZPoints = 1;
    short modelRunning = 0;
    short numberOfDimensions = 0;
    int openedForWriting = 0;
    int derivedFlag = 0;
    // The open parent of a derived data set once known (its names are kept
    // with the frame tables below).
    TXScheme* parentScheme = nullptr;
    std::string fullDataFileName;
    // Gives up the three entries held for the locations at the front of the
    // variable list, renumbering every id that names a variable.
    void ReleaseLocationEntries();
    int ConfigureAsDerived(TXScheme* parent, int kind);
    Buffer_c writeBuffers[5];
    TXDataSet* dataSet = nullptr;

    // ---- Scheme state the variables use ------------------------------------
    friend class TXVar_c;

    // Opens data file n (-2: the max/min file) or returns it when open.
    int OpenFile(int n);
    int TXReadVar(int file, TXVar_c* variable, int32_t frame, int32_t fromX, int32_t toX,
                  int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ, int32_t from4,
                  int32_t to4, void* values);

    TXFileDimensions_c dimensions;
    int frameDimension = -1;
    int xDimension = -1;
    int yDimension = -1;
    int zDimension = -1;
    short defineState = 0;
    int errorReportFlags = 1;
    int32_t totalFrames = 0;
    short totalFiles = 1;
    int32_t writeFrame = -1;
    int32_t readFrame = -1;
    int writeFileID = -1;
    int readFileID = -1;
    int32_t writeInternalFrame = 0;
    int32_t readInternalFrame = 0;
    int baseFileID = -1;
    int maxMinFileID = -1;
    // Per file: netCDF id (-1 closed).  Per frame: file number, record index
    // in that file and X, Y, Z point counts.
    std::vector<int> fileIDs;
    std::vector<int32_t> frameFileNumbers;
    std::vector<short> frameInternalNumbers;
    std::vector<int32_t> frameXPoints{1};
    std::vector<int32_t> frameYPoints{1};
    std::vector<int32_t> frameZPoints{1};
    // Variables by id (owned; ids 0-2 held for the locations), scalar and
    // vector lists of variable ids, element types (owned).
    std::vector<std::unique_ptr<TXVar_c>> variables;
    std::vector<int> scalarList;
    std::vector<int> vectorList;
    std::vector<std::unique_ptr<mElement_c>> elements;
    int xLocID = -1;
    int yLocID = -1;
    int zLocID = -1;
    std::unique_ptr<TXMaskInfo_c> maskInfo;
    short automaticMasking = 0;
    short rangeErrorReporting = 0;
    int gribGDSVarID = -1;
    std::unique_ptr<TX_GDS_c> gribDefinition;
    // ------------------------------------------------------------------------

    // ---- Creation and definitions -----------------------------------------
    friend class TXWrite_c;
    friend class mElement_c;

    // Prepares the object and writes its header entry.
    int CreateScheme(const char* schemeName, const char* file, int headerId, short number,
                     const char* dataClass, const char* source, const char* model, TXDataSet* set,
                     int dimensions);
    int CreateTolixScheme(const char* dataClass, const char* source, const char* model);
    int NewCreateTolix(const char* dataClass, const char* source, const char* model);
    // The ids of the entry's tables in the header, -1 for each one missing.
    void LookUpHeaderTables();
    int InitializeVarList();
    // Finishes definitions and frames and completes the max/min file.
    void CleanupSchemeforClose();
    // Chooses a path with room for `size` KB; text (when given) gets its text.
    int FindFreeSpace(short start, float size, short* path, char* text);
    int ReOpenFile(int n);
    // Data file `n` opened anew after a write into it failed, what netCDF held of it discarded
    // unwritten (netcdf/discarded_file.h): an open frame of the file is then not published. With
    // `record` (from 0), a record begun for a frame that was not published, the file's count of
    // records goes back to it, so that netCDF fills the record afresh when a frame is written into
    // it. false when the count could not be taken back (uncountedRecord says why; a count taken
    // back clears it).
    bool ReOpenAfterFailedWrite(int n, int32_t record);
    // The same for the data file open as `ncid`, after a write or a sync of it failed; nothing for
    // a file that is not one of the scheme's data files.
    void ReOpenFailedFile(int ncid);
    int TXOPEN(const char* path, int mode);
    // The folders a file of the scheme is looked for in (the data set's paths and its own
    // folder), as the file system names them, joined by ", ".
    std::string LookedInText();
    int TXCLOSE(int n);
    // The base data file and its dimensions.
    int TXCreate(const char* path, const char* source, const char* title, const char* dataClass,
                 const char* schemeType);
    // Creates the base data file (data file 0) in `folder` for a kind; its
    // netCDF id, or -1 with "Unable to Create %s" reported from `unit` and
    // the scheme invalidated.
    int CreateKindBaseFile(const char* folder, const char* source, const char* dataClass,
                           const char* schemeType, const char* unit);
    int SetupFrameDim();
    int ConfigureNodes(int32_t count, int flag);
    int ConfigureGrid(int32_t nx, int32_t ny, int32_t nz);
    void SetupWriteDimStuff();
    int CreateNewDim(const char* dimName, int flag, int32_t length, int reuse);
    // The builders behind the variable definitions.
    int TXVarDefn(int ncid, const char* varName, const char* longName, nc_type valueType,
                  int length, int timeVarying, int pointVar, int32_t kindFlags);
    int TXVarDefn(int ncid, const char* varName, const char* longName, nc_type valueType,
                  int length, int timeVarying, int x, int y, int z, const char* units,
                  const char* comment, int32_t kindFlags, int furtherDim, const void* fill);
    int TXVarDefn(int ncid, const char* varName, const char* longName, const char* units,
                  const char* comment, nc_type valueType, int timeVarying, int elementId,
                  short memberForm, int length, const void* fill);
    int TXVarDefn(int ncid, const char* varName, const char* longName, const char* units,
                  const char* comment, nc_type valueType, int numDims, const int* dimIndexes,
                  const void* fill, int32_t kindFlags);
    int WriteVarDefinitions();
    int WriteVarDefinition(TXVar_c* variable);
    int VEDEFN(int ncid, const char* varName, const char* longName, const char* xName,
               const char* yName, const char* zName);
    void ReConfigureVectors();
    int WriteOutVariableLists(TXDataSet* set);
    // Raw writes of a variable's values, and the scalar write.
    int TXWriteVar(int file, int varId, int32_t frame, int32_t fromX, int32_t toX, int32_t fromY,
                   int32_t toY, int32_t fromZ, int32_t toZ, int from4, int to4, const void* values);
    int SCWrite(int file, int varId, int32_t frame, int32_t fromX, int32_t toX, int32_t fromY,
                int32_t toY, int32_t fromZ, int32_t toZ, const float* values);
    // Checks a name the way netCDF would, with this library's limits; 1 or -1
    // with the definition's message, which gives the longest name that works.
    // A name from which the library derives others (`affixes`, adding
    // `affixLength` characters at most) leaves room for them in netCDF's names.
    int CheckVariableName(const char* varName, int affixLength = 0, const char* affixes = nullptr);
    // Writes one text attribute of the header entry and the base file, with
    // netCDF define mode entered where needed.
    int WriteEntryAndBaseAttribute(const char* attribute, nc_type valueType, int length,
                                   const void* value, bool header, bool base);

    std::vector<short> filePaths;
    // Per data file opened for reading: its name, its path on disk, where its
    // header lays its records (none known for a format without that layout)
    // and the length it was last seen to have.
    struct ReadFileExtent {
        std::string name;
        std::string nativePath;
        std::optional<TXRecordLayout> records;
        // Where the values of the variables without frames (the locations) end.
        std::optional<int64_t> fixedEnd;
        int64_t length = 0;
    };
    std::vector<ReadFileExtent> readFileExtents;
    std::string maxMinRefusal;
    std::string maxMinLookedFor;
    std::string maxMinLookedIn;
    std::string frameCutShortIn;
    // 1 when the frame lies wholly inside its data file as the file is now;
    // else -1 with "<file> is cut short: frame <frame> lies past its end", or,
    // where the file ends before the values that serve every frame, "<file> is
    // cut short: the scheme's locations lie past its end".
    // Files opened for writing are not looked at: their writer's netCDF holds
    // what it has not yet put on the disk.
    int CheckFrameInFile(int32_t frame);
    // 1 when data file `n` (opened for reading) holds the values that serve every frame (those
    // without the record dimension) whole, else -1 with "<file> is cut short: the scheme's
    // locations lie past its end".
    int CheckFixedValuesInFile(int n);
    // The netCDF id of a data file that holds the values serving every frame whole, for a read of
    // them while the current read frame cannot be read (its file cut short, gone or unreadable):
    // they belong to no frame.  -1 with the reason when none can be had.
    int StaticValuesFileID();
    // Tells why a frame has no open file to read it from: its file cannot be
    // opened, or the frame lies past the file's end (-1 with the reason);
    // 1 when neither is so.
    int TellUnreadableFrame(int32_t frame);
    // The name of the data file open as netCDF id `ncid` for reading; empty when none is.
    std::string FileNameOfId(int ncid) const;
    std::vector<double> timeStamps;
    // How many leading time stamps are known to be in order (none a NaN), so
    // that a frame is looked up by halving; every change of a stamp lowers it
    // to the stamp's frame.
    int32_t orderedStamps = 0;
    void StampsChangedFrom(size_t frame) {
        if (static_cast<size_t>(orderedStamps) > frame)
            orderedStamps = static_cast<int32_t>(frame);
    }
    int ownNodeDimension = 0;
    std::unique_ptr<TXSchemeDefinition_c> pendingDefinitions;
    // 1 from the creation of the scheme until its first Define has given it
    // the time base of time 0.
    short timeBaseToSet = 0;
    int32_t writeXPoints = 1;
    int32_t writeYPoints = 1;
    int32_t writeZPoints = 1;
    double lastUpdateTime = 0.0;
    // The run whose frames the scheme holds, as its base file shows it: the
    // record of the run's start (0 when the file has none), the file's
    // device and inode (0 when not known) and its dimensions and variables
    // as text; and the identity of the base file as last opened.
    struct BaseFileIdentity {
        uint64_t device = 0;
        uint64_t inode = 0;
        // Written out, not defaulted: the installed header compiles as C++17 too.
        bool operator==(const BaseFileIdentity& other) const {
            return device == other.device && inode == other.inode;
        }
    };
    double followedRunStart = 0.0;
    BaseFileIdentity followedBaseFile;
    std::string followedDefinition;
    BaseFileIdentity openedBaseFile;
    int runRestarts = 0;
    std::string newRunRefusal;
    double timeBaseOffset = 0.0;
    int32_t lastFrameWritten = -1;
    // The new frame started and not committed yet (-1: none), and what its
    // start changed, to be taken back when a write into it fails.
    int32_t unpublishedFrame = -1;
    struct FrameStart {
        int32_t lastWritten = -1;
        float fileSize = 0.0f;
        int path = 0;
        float kilobytes = 0.0f;
        bool newFile = false;
        int file = -1;
    };
    FrameStart unpublishedStart;
    // A record of data file `file` (at `path`) that a failed write began and whose count could not
    // be taken back, and why (file -1: none): no frame is started in the file until it is.
    struct UncountedRecord {
        int file = -1;
        int32_t record = -1;
        std::string path;
        std::string reason;
    };
    UncountedRecord uncountedRecord;
    // Whether a write into the open frame failed, and the reason; the time
    // stamp an old frame being written again was published with.
    bool writeFrameFailed = false;
    std::string writeFrameFailure;
    double rewrittenFrameTime = -1.0;
    short maxMinMode = 0;
    int timeVarID = -1;
    int updateRecordID = -1;
    int coordSystem = kCoordinatesSpherical;
    std::string coordSystemName;
    int coordUnits = 1;
    short maxMinPath = -1;
    short recordLock = 0;
    short locationFlags = 0;
    // The fill given to new scalars: the no-value marker, as the base file's
    // and the header entry's "ScalarFill" hold it.
    float scalarFill = NANQ_c::Fill.f;
    int substanceVarID = -1;
    // Header entry tables: "--PathidList", "--TimeStamp", "--FileNo",
    // "--InternalFrameNo", "--VectorList", "--ScalarList"; and the point counts.
    int headerTableIDs[6] = {-1, -1, -1, -1, -1, -1};
    int headerPointIDs[3] = {-1, -1, -1};
    int bufferedWrite = 0;
    float currentFileSize = 0.0f;
    float maximumFileSize = TXNoLimit;
    float maximumPathSize = TXNoLimit;
    int dynamicLocations = 0;
    // An element being defined, until the element table takes it.
    std::unique_ptr<mElement_c> pendingElement;
    // Scratch for the members of virtually indexed elements.
    std::vector<int32_t> elementMemberScratch;
    // ------------------------------------------------------------------------

    // ---- Opening, frames and files -----------------------------------------
    friend class TXFrameWriteGuard;
    int OpenScheme(const char* name, int headerId, int schemeNumber, const char* directory,
                   TXDataSet* set);
    int OpenTolixScheme();
    int OpenFloatingScheme();
    // The checks of the numbers that place the scheme's data, as it opens: the
    // counts, bases and table rows of its header entry (CheckEntryNumbers,
    // once the tables are looked up; CheckTablesInFile: the rows lie within
    // the header file), the bases of a floating scheme's base file, and the
    // rows read from its frame tables (CheckFrameTables).  1, or -1 with an
    // entry that names the scheme, the file and the attribute.
    int CheckEntryNumbers();
    int CheckTablesInFile(const std::string& file);
    int CheckBases(int ncid, int varid, const std::string& file);
    int CheckFrameTables();
    int RefuseEntryNumber(const std::string& file, const std::string& item, double value,
                          const char* wanted);
    // Pushes "Scheme '<name>' of <file>: <reason>"; -1.
    int Refuse(const std::string& file, const std::string& reason);
    // An item of the header entry as ncdump shows it: "Scheme-0:XBase" for an
    // attribute, "Scheme-0--FileNo" for a table (an item that starts "--").
    std::string EntryItemName(const char* item) const;
    // A stored path as the file system names it, for messages.
    static std::string ShownPathOf(const std::string& storedPath);
    // The data set's header file so named; empty without a data set.
    std::string ShownHeaderPath() const;
    // Notes the run of the base file as now open as the one followed.
    void NoteFollowedRun();
    // True when the base file, as just opened again, belongs to another run
    // than the one followed; `available` is its count of complete frames.
    bool IsNewRun(int32_t available);
    // Forgets every frame and data file of the run followed and checks that
    // the new run, of `available` complete frames, defines the scheme alike;
    // 1, or -1 with the reason.
    int TakeNewRun(int32_t available);
    int InitDimensionList();
    int ReadInVarDataV1();
    int ReadInVarDataV2();
    int ReadInCoordinateSystem();
    // A new record for a variable of the base file, owned by the caller; null
    // with an entry on the stack.
    TXVar_c* ReadInVarTOC(const char* varName);
    int TXGetVarToc(const char* varName, nc_type* valueType, int* zero, int* depth,
                    int* timeVarying, int* pointVar, int* globalMaxMin, char* units, char* comment,
                    char* longName, int* netcdfId);
    virtual int UpdateData(int32_t, short, int) { return 1; }
    int StartNextFrame(int32_t nx, int32_t ny, int32_t nz);
    int StartNextFrame(int32_t nx) { return StartNextFrame(nx, 0, 0); }
    int StartNextFrameWrite();
    int PointUpdate(int32_t frame, int32_t nx, int32_t ny, int32_t nz);
    // How far a failed frame start is rolled back: the frame counts and file size; also the write
    // frame; also the frame's entries in the frame tables.
    enum FrameRollback : int {
        RollBackCounts = 1,
        RollBackWriteFrame = 2,
        RollBackFrameTables = 3
    };
    int CleanupBadFrameInfo(FrameRollback kind, int32_t frame, int32_t savedFrames,
                            int32_t savedLast, float savedFileSize);
    // Notes that a write of values into data file `fileId` failed in the
    // file: when it is the open frame's file, the frame is not to be
    // published.  The reason is the error just pushed.
    void NoteFailedFrameWrite(int fileId);
    // Notes that the open frame is not to be published, for the reason just pushed.
    void NoteFrameFailure();
    // Takes back the open frame in which a write failed: a new frame as if it
    // had never been started (its counts, tables, the space it booked and a
    // data file begun for it), so that the next start of frame -1 writes it
    // again; an old frame keeps the state it was published with.  -1 with
    // the reason.
    int DropFailedFrame();
    int PrepNewFile(const char* path, int fileNumber, int32_t frame);
    // Takes back the data file just made for a frame whose start failed.
    void DropNewFile(int fileNumber);
    int SetGridSize(int32_t& nx, int32_t& ny, int32_t& nz, int32_t frame);
    int SetNumElements(int elementId, int32_t count, int32_t frame);
    // Closes data files needed neither for reading nor writing.
    int CleanupFiles(int keep);
    // Where each variable id keeps its time in a frame's row of the header's
    // "--VarUpdateRecord" table (-1: nowhere), and the length of a row (0
    // when the header has no such table).  A variable's place follows the
    // base file, not the ids, so that a writer and a reader that number the
    // variables differently find the same entry.
    void UpdateRecordLayout(std::vector<int>& places, int& width);
    int AddSubstancesToScalarList();
    // Reads a variable that is not stored as floats over the ranges of the
    // current read frame and converts its values to floats.
    int GetValuesAsFloats(TXVar_c* variable, nc_type type, int32_t fromX, int32_t toX,
                          int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ, float* values);
    // Writes the header's counts of a frame end, `last` the last frame written; 1 or -1.
    int WriteFrameCounters(int32_t last);
    // Writes the open frame's rows of the header's frame tables; 1, or -1 with the failure
    // pushed.
    int WriteFrameRows();
    // Writes the open frame's row of variable update times into the header: 1; 0 when the
    // write failed; -1 (pushed) when memory ran out.
    int WriteUpdateTimes();
    // The header could not take the open frame (the reason just pushed): the frame is taken back
    // with it, and the header's handle is opened anew where the failed write left netCDF's copy
    // unsure.
    int HeaderUpdateFailed();
    // The max/min store, made with the scheme.
    friend class TXMaxMinStore;
    std::unique_ptr<TXMaxMinStore> maxMins;

    // Per frame: records with the update times; the time chart handed out.
    std::vector<std::unique_ptr<TXFrameInfo_c>> frameRecords;
    std::vector<double> timeChart;
    std::string descriptionText;
    // Parent of a derived data set: its data file and scheme names.
    std::string parentDataFileName{"NONE"};
    std::string parentDataSetName{"NONE"};
    // 1 when file 0 is the file the (floating) data set holds open itself.
    int sharedBaseFile = 0;
    // ------------------------------------------------------------------------
};
