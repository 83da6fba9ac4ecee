#pragma once

#include "ssclib/inf_array.h"
#include "ssclib/ss_string.h"

#include <cstdint>

class DataFile;
class RecordFile_c;

// Record tags of the data-set description block.
enum SchemeInfoTag : int {
    SchemeInfoDataClassName = 12,
    SchemeInfoDataSetName = 13,
    SchemeInfoKind = 14,
    SchemeInfoCharacteristic = 15,
    SchemeInfoVariableName = 16,
};

// The description of the data set an object was built on, saved inside the
// object's block so that a loader can find a matching data set again.
class SchemeInfo_c {
public:
    SchemeInfo_c() = default;

    // Writes the block {5, 0}: tags 13 data set name, 12 data class name,
    // 14 kind, 15 characteristic, then one tag 16 per variable name.
    void SaveConfig(RecordFile_c& file) const;
    // Reads records up to the next block end or the end of the data and
    // returns that tag. Known tags of the right type and length set their
    // field (variable names are appended); anything else is passed over.
    int LoadConfig(RecordFile_c& file);

    ssString dataSetName{""};
    ssString dataClassName{""};
    int32_t kind = -1;
    int32_t characteristic = -1;
    ssInfArray<ssString> variableNames{10};
};

// Reads up to and including the end of a nested block whose start
// {kind, id, counter} was just read, or to the end of the data. An operator
// block (kind 6) ends with {type, type, counter}; files written before that
// form end it with {6, type, counter}, which ends it as well.
void SkipBlock(RecordFile_c& file, int kind, int id, int counter);

// The loader of one stored object of a class: reads the rest of the object
// block (after its start record), makes the object and its operators, reports
// its own failures and leaves the file after the block.
using ObjectLoaderFn = void (*)(RecordFile_c& file, int32_t objectClass, int counter,
                                DataFile* dataFile);
// Puts the loader of an object class (0-4) in place; null takes it away.
void SetObjectLoader(int32_t objectClass, ObjectLoaderFn loader);

// Block kind 4 of a configuration or macro file: hands the block to the
// loader of its object class. A class outside 0-4, or one whose objects the
// server cannot make, is reported and its block skipped; the file is marked
// as having had a block it could not use.
void LoadObjectConfig(RecordFile_c& file, int32_t objectClass, int counter, DataFile* dataFile);

// Forgets the loaders; for tests.
void ResetObjectLoaders();

// Makes the objects' part of configuration and macro files: object blocks
// (kind 4) are read through LoadObjectConfig and written by every object's
// SaveConfig, in the order of the object list; the view state reads and sets
// the scaling switch of objects.
void InstallObjectConfigBlocks();
