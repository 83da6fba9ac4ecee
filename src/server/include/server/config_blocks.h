#pragma once

// The blocks of configuration and macro files, and who reads and writes them.
//
// A configuration or macro file is a header followed by top-level blocks of
// the record-file format (link/record_file.h). Each kind of block belongs to
// one part of the server, which registers a loader and a saver for it here;
// the file readers hand every block start to its kind's loader, and the
// configuration writer calls the savers in the scene's fixed order, so that a
// file read from its start finds every data set before the objects built on
// it.
//
// The owners are one table of rows (ConfigBlockOwner), which start-up hands
// over before any file is read. A kind that may stand in a file but has no
// owner registered is passed over like an unknown code: its block is skipped
// and the rest of the file is read. Main thread only.

#include "server/scene_part.h"

#include "link/scene_format.h"

#include <functional>
#include <span>

class RecordFile_c;

// How a saver is asked to write.
enum ConfigSaveMode : int {
    kSaveConfiguration = 0, // every item of the scene
    kSaveMacro = 1          // only the items the file's Includes accepts
};

// Reads one block whose start the reader has just taken, with the block id
// and counter of that start; reads up to and including its own block end (or
// to the end of the data). Record data are taken only when the record's type
// is the expected one and its length covers what is taken.
using ConfigBlockLoader = std::function<void(RecordFile_c& file, int id, int counter)>;
// Writes every block of its kind that the scene holds, each between a block
// start and its end (RecordFile_c::WriteBlockStart / WriteBlockEnd).
using ConfigBlockSaver = std::function<void(RecordFile_c& file, int mode)>;

// Registers the owner of a top-level kind (a ConfigBlockKind),
// replacing an earlier one; either function may be empty. Returns false, and
// registers nothing, for a kind that never stands at the top level.
bool RegisterConfigBlock(int kind, ConfigBlockLoader loader, ConfigBlockSaver saver);
// One row of the table of block kinds: the kind, the loader of one block,
// and what writes every block of the kind the scene holds, in a configuration
// file and in a macro file (only the items the file's Includes accepts); a
// kind without a macro saver writes nothing in a macro file.
using ConfigBlockLoadFn = void (*)(RecordFile_c& file, int id, int counter);
using ConfigBlockSaveFn = void (*)(RecordFile_c& file);
struct ConfigBlockOwner {
    int kind = 0;
    ConfigBlockLoadFn load = nullptr;
    ConfigBlockSaveFn saveConfiguration = nullptr;
    ConfigBlockSaveFn saveMacro = nullptr;
};
// Registers the owner of every row, as RegisterConfigBlock does; returns
// false when a row's kind never stands at the top level (the other rows are
// registered). The rows need not outlive the call.
bool RegisterConfigBlocks(std::span<const ConfigBlockOwner> owners);
// Forgets the owner of a kind.
void UnregisterConfigBlock(int kind);
// Forgets every owner; for tests.
void ResetConfigBlocks();
// The registered loader and saver of a kind (empty when none).
const ConfigBlockLoader& ConfigBlockLoaderOf(int kind);
const ConfigBlockSaver& ConfigBlockSaverOf(int kind);

// The order in which the configuration writer saves the kinds, each top-level
// kind once: scaled colour blocks, data files, bounds boxes, data objects
// (with their operators), the view, annotations, parameter scalings, reserved
// colours.
inline constexpr int kConfigWriteOrder[] = {
    kScaleColorBlock, kDataFileBlock,   kBoundsBlock,           kDataObjectBlock,
    kViewStateBlock,  kAnnotationBlock, kParameterScalingBlock, kReservedColorsBlock};

// The kinds a configuration file may hold at its top level, and those of a
// macro file (no data files, no bounds boxes).
bool ConfigFileKind(int kind);
bool MacroFileKind(int kind);

// How a reader's walk over the top-level blocks ended.
enum class SceneReadEnd {
    Normal,          // end of the data, or a block end at the top level
    UnrecognizedKind // a block start of a kind the file may not hold
};

// Reads top-level records: a block start (type 1, length 6) of a kind that
// `allowed` accepts goes to its loader (or is passed over when none is
// registered); a block start of another type or length, and any other record,
// is passed over; a block end at this level or the end of the data ends the
// walk normally. A kind that `allowed` refuses ends it at once.
SceneReadEnd ReadSceneBlocks(RecordFile_c& file, bool (*allowed)(int kind));

// Writes the blocks of one kind through its registered saver, if any.
void SaveConfigBlocks(RecordFile_c& file, int kind, int mode);

// Services of other parts that the scene files call besides the blocks. Each
// part installs its own; an empty one does nothing (or answers the value the
// setting has at start).
struct SceneServices {
    // Palette redistribution of the colour manager: off while a
    // configuration is read, on again afterwards (which redistributes).
    std::function<void(int on)> setColorAllocation;
    // The time line's current time (0.0 without one) and a move to a time.
    std::function<double()> timeLineTime;
    std::function<void(double time)> timeLineSetTime;
    // The scaling flag of objects (1 at start) and its change.
    std::function<int()> objectScaling;
    std::function<void(int on)> setObjectScaling;
};
// The services a scene's files call, held by the scene (server/scene.h): the
// parts install theirs into the scene in use, as start-up does once it has
// made the run's scene. A scene starts with the services in use when it is
// made: those of the scene before it or, with none, those installed outside
// any scene (none in the tests, whose scenes so start without any).
struct SceneServicePart : ScenePart<SceneServicePart> {
    SceneServices services;
};
// Installs the members that are set into the scene in use; the others keep
// what they had.
void InstallSceneServices(const SceneServices& services);
const SceneServices& InstalledSceneServices();

// Reports a record of a known code that a loader cannot use (a type other
// than expected, or data shorter than what it is read as) in the messages
// window and the debug log; the loader then goes on with the next record.
void ReportBadRecord(const RecordFile_c& file, const char* block, int tag, int type, int length);
