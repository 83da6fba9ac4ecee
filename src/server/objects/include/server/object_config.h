#pragma once

#include "server/config_fields.h"
#include "server/data_set_kind.h"

#include "ssclib/inf_array.h"
#include "ssclib/ss_string.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class AnalObject_c;
class DataFile;
class DataObject_c;
class DataSet;
class Operator_c;
class RecordFile_c;
class quorErr;
struct CreateObjectCmd;

// The description of the data set an object was built on, saved inside the
// object's block so that a loader can find a matching data set again.
class SchemeInfo_c {
public:
    SchemeInfo_c() = default;
    // The description of the object's data set, with the variables of the
    // object's switched-on plot operators.
    static SchemeInfo_c Of(DataObject_c* object);

    // Writes the block {5, 0}: tags 13 data set name, 12 data class name,
    // 14 kind, 15 characteristic, then one tag 16 per variable name.
    void SaveConfig(RecordFile_c& file) const;
    // Reads records up to the next block end or the end of the data and
    // returns that tag. Known tags of the right type and length set their
    // field (variable names are appended); anything else is passed over. A kind
    // or characteristic outside its range refuses the file, naming the object
    // the description belongs to.
    int LoadConfig(RecordFile_c& file, const char* objectName = "");
    // Replaces `matches` with the data sets the description fits: among those
    // of `dataFile` when the object is loaded with that file, else among those
    // of every loaded file. None fitting, `unmatched` says why (a data set of
    // its name left out of its file, or none that fits). Found by its variables
    // under another name, found in several data sets, or found elsewhere than
    // where a data set of its name is left out, the object named is told with
    // what it is drawn from (the log, a stand-alone run's error stream and a
    // pop-up the run goes on from).
    void FindDataSets(DataFile* dataFile, ssInfArray<DataSet*>& matches,
                      const char* objectName) const;
    // The description in words: "'Plume' of class 'Atmosphere' (a grid of
    // characteristic 3, with Tracer)".
    std::string Described() const;

    ssString dataSetName{""};
    ssString dataClassName{""};
    DataSetKind kind = kNoDataSetKind;
    int32_t characteristic = -1;
    ssInfArray<ssString> variableNames{10};
    // Why the last FindDataSets found nothing, to go after "is left out: ".
    mutable std::string unmatched;
};

// Tells an object of a scene file that a loader could not make, with the error that ended it
// ("Object 'Plume surface' is left out: no loaded data set matches ..."): in the log and a
// pop-up, and noted on the scene file, whose reader ends a stand-alone run with it.
void TellObjectLeftOut(RecordFile_c& file, const std::string& objectName, const quorErr& error);

// Reads up to and including the end of a nested block whose start
// {kind, id, counter} was just read, or to the end of the data. An operator
// block (kOperatorBlock) ends with {type, type, counter}; files written before that
// form end it with {6, type, counter}, which ends it as well.
void SkipBlock(RecordFile_c& file, int kind, int id, int counter);

// When the next record opens an operator block, reads it and gives the
// block's operator type and counter; otherwise the reader is left where it
// was.
bool NextOperatorBlock(RecordFile_c& file, int& type, int& counter);

// Whether an operator block's type is a kind of operator (0 to kLastOperatorType) that an object
// of the class may have (labels go on sets of points only, say); when it is not, the file is
// refused, naming the object whose block holds it and the kind.
bool KnownOperatorBlock(RecordFile_c& file, const char* objectName, int type, int32_t objectClass);
// Refuses the file for a block of a kind that an object's block may not hold (anything but the
// data-set description, an arbitrary slice's plane and operator blocks), nested in the block of
// the named object.
void RefuseNestedBlock(RecordFile_c& file, const char* objectName, int kind);
// After an object's operator blocks only the end of its block may come: a block that starts there
// refuses the file (RefuseNestedBlock). The reader is left where it was.
void RefuseBlockAfterOperators(RecordFile_c& file, const char* objectName);
// Refuses the file for a block of a kind that an operator's block may not hold (anything but a
// colour block), nested in the block of the operator.
void RefuseNestedOperatorBlock(RecordFile_c& file, Operator_c& op, int kind);

// The operator of an object that takes a stored operator block of a type:
// the first of that type that has taken none yet (and, with skipEnabled, is
// switched off), else a new one of that type; null when the object cannot
// have one.
Operator_c* OperatorForBlock(AnalObject_c* object, int type, const std::vector<Operator_c*>& loaded,
                             bool skipEnabled);

// The words that name an operator's block in the messages about a configuration: "the block of
// operator 'Arrows' of object 'Winds'".
std::string OperatorBlockName(Operator_c& op);

// Whether every field of the options an operator read from its block is in its range; when one is
// not, the file is refused, naming the operator's block and the field, and the operator is to
// take none of them.
template <class Options>
bool OperatorOptionsInRange(RecordFile_c& file, Operator_c& op, const Options& options) {
    return ConfigRecordInRange(file, OperatorBlockName(op), options);
}

// Whether the corners of an operator's colour bar read from its block (pixels of the window) are
// in range; when one is not, the file is refused.
bool ColorBarInRange(RecordFile_c& file, Operator_c& op, const int32_t (&corners)[4]);

// How LoadOperatorBlocks hands blocks to operators.
struct OperatorBlockRules {
    // A switched-on operator takes no block.
    bool skipEnabled = true;
    // A block no operator takes marks the file as having had a block it
    // could not use.
    bool markUnknown = true;
};

// Reads the operator block whose start {6, type, counter} was just read, and
// every operator block that directly follows it, into the operators of one
// object (each block to the operator OperatorForBlock gives, noted as loaded);
// a block no operator takes is skipped. A block of no kind of operator, and a
// block of another kind after them, refuse the file.
void LoadOperatorBlocks(RecordFile_c& file, AnalObject_c* object, int type, int counter,
                        const OperatorBlockRules& rules);

// The loader of one stored object of a class: reads the rest of the object
// block (after its start record), makes the object and its operators, reports
// its own failures and leaves the file after the block.
using ObjectLoaderFn = void (*)(RecordFile_c& file, int32_t objectClass, int counter,
                                DataFile* dataFile);

// A maker of an object that command 40 asks for; null when it made none.
using ObjectMakerFn = AnalObject_c* (*)(const CreateObjectCmd& request);

// A kind of data object: its class number (0-4, in files and messages), the
// loader of its stored blocks and what makes it on command 40. A slice
// request goes whole to `maker` (the slicer); an isosurface is made by the
// maker for the kind of the data set it names (`gridMaker` DataSetKind::Gridded,
// `meshMaker` DataSetKind::TIN); command 40 makes no other class. Start-up
// hands over the server's table (object_kind_table.h), tests their own; the
// rows must outlive their use.
struct ObjectKind {
    int32_t objectClass = -1;
    ObjectLoaderFn loader = nullptr;
    ObjectMakerFn maker = nullptr;
    ObjectMakerFn gridMaker = nullptr;
    ObjectMakerFn meshMaker = nullptr;
};
void SetObjectKinds(std::span<const ObjectKind> kinds);
// The first row of the class in the table in place; null when none.
const ObjectKind* FindObjectKind(int32_t objectClass);

// Block kind 4 of a configuration or macro file: hands the block to the
// loader of its object class. A class outside 0-4, or one whose objects the
// server cannot make, is reported and its block skipped; the file is marked
// as having had a block it could not use.
void LoadObjectConfig(RecordFile_c& file, int32_t objectClass, int counter, DataFile* dataFile);

// The objects' blocks (kDataObjectBlock) of configuration and macro files: a block
// standing at the top level is read through LoadObjectConfig; every object
// writes its own through SaveConfig, in the order of the object list, all of
// it in a configuration file and what the file's Includes accepts in a macro.
void LoadObjectBlock(RecordFile_c& file, int objectClass, int counter);
void SaveObjectBlocks(RecordFile_c& file);
void SaveObjectMacroBlocks(RecordFile_c& file);

// Lets the view state read and set the scaling switch of objects.
void InstallObjectConfigBlocks();
