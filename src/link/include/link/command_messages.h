#pragma once

// The payloads of the commands, front end to graphics server, one struct per
// type, each with its field list (offsets from the payload's start). Texts
// are packed as the front end packs them: cut to the field's size less one and
// terminated. Floating-point values that the front end passes as doubles
// travel as float32 unless a field is declared double here.

#include "link/message_frame.h"
#include "link/message_records.h"
#include "link/operator_options.h"

#include "ssclib/coordinate_kinds.h"

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

// The command types, 1 to 77. Three have no record: the server takes 2 and 16
// and does nothing with them (no payload of theirs is defined); 27 is
// undefined, and the server refuses it as it does a type outside 1-77.
inline constexpr int32_t kFirstCommandType = 1;
inline constexpr int32_t kLastCommandType = 77;
inline constexpr int32_t kCommandWithoutEffect = 2;
inline constexpr int32_t kOtherCommandWithoutEffect = 16;
inline constexpr int32_t kUndefinedCommand = 27;

// Payload bytes of a command type; -1 for the three without a record and types outside 1-77.
int32_t CommandPayloadSize(int32_t type);

// ---- Animation and time -------------------------------------------------------------------

// The animation states of command 1 (and of the view-state setting that back-message 15
// reports).
inline constexpr int16_t kAnimateBackward = 0;
inline constexpr int16_t kAnimateForward = 1;
inline constexpr int16_t kAnimationStopped = 2;

// 1: animation state: backward, forward or stopped.
struct AnimationStateCmd {
    QUOR_MESSAGE(AnimationStateCmd, 1);
    int16_t state = 0;
    QUOR_FIELDS(QUOR_FIELD(state, 0))
};

// 3: animation interval in seconds per frame (0 when the rate is 0).
struct AnimationIntervalCmd {
    QUOR_MESSAGE(AnimationIntervalCmd, 3);
    float interval = 0.0f;
    QUOR_FIELDS(QUOR_FIELD(interval, 0))
};

// The kinds of frame step of command 25; the two that go to a time carry it.
inline constexpr int32_t kStepForward = 0;
inline constexpr int32_t kStepForwardRedrawn = 1; // and the scene redrawn at once
inline constexpr int32_t kStepBackward = 2;
inline constexpr int32_t kStepBackwardRedrawn = 3;
inline constexpr int32_t kStepFirst = 4; // to the first time
inline constexpr int32_t kStepToTime = 5;
inline constexpr int32_t kStepToTimeRedrawn = 6;

// 25: frame step of a kind; kinds kStepToTime and kStepToTimeRedrawn carry the time to go to.
struct FrameStepCmd {
    QUOR_MESSAGE(FrameStepCmd, 25);
    int32_t kind = 0;
    double time = 0.0; // seconds since 1970 GMT, kinds 5 and 6 only
    QUOR_FIELDS(QUOR_FIELD(kind, 0),
                QUOR_FIELD(time, 8).When(&Self::kind, kStepToTime, kStepToTimeRedrawn))
};

// 37: model synchronisation 0 or 1.
struct ModelSyncCmd {
    QUOR_MESSAGE(ModelSyncCmd, 37);
    int32_t on = 0;
    QUOR_FIELDS(QUOR_FIELD(on, 0))
};

// The time-zone modes of command 68 and back-message 40: the zone the times are shown in.
inline constexpr int32_t kTimeZoneNamed = 0;     // the zone text
inline constexpr int32_t kTimeZoneOfMachine = 1; // the machine's zone (any mode but 0)

// 68: time-zone setting: mode and zone text.
struct TimeZoneCmd {
    QUOR_MESSAGE_SIZED(TimeZoneCmd, 68, 264);
    int32_t mode = 0;
    std::string zone{};
    QUOR_FIELDS(QUOR_FIELD(mode, 0), QUOR_FIELD(zone, 4).Text(256))
};

// ---- Window, view and drawing settings ----------------------------------------------------

// How command 5 turns an axis on every step of the automatic rotation.
inline constexpr int32_t kRotateBackward = 0; // -5 degrees
inline constexpr int32_t kRotationStill = 1;
inline constexpr int32_t kRotateForward = 2; // +5 degrees, as any other value does

// 5: automatic rotation of the x, y, z axes.
struct AutoRotationCmd {
    QUOR_MESSAGE(AutoRotationCmd, 5);
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
    QUOR_FIELDS(QUOR_FIELD(x, 0), QUOR_FIELD(y, 2), QUOR_FIELD(z, 4))
};

// The window that command 7 opens: the graphics window.
inline constexpr int32_t kGraphicsWindowId = 1;

// 7: open a window at a place and size.
struct OpenWindowCmd {
    QUOR_MESSAGE(OpenWindowCmd, 7);
    int32_t kind = 0; // the window's id
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t parent = 0; // parent window handle
    QUOR_FIELDS(QUOR_FIELD(kind, 0), QUOR_FIELD(x, 4), QUOR_FIELD(y, 8), QUOR_FIELD(width, 12),
                QUOR_FIELD(height, 16), QUOR_FIELD(parent, 20))
};

// 8: a word that the server stores and nothing reads.
struct StoredWordCmd {
    QUOR_MESSAGE(StoredWordCmd, 8);
    int16_t value = 0;
    QUOR_FIELDS(QUOR_FIELD(value, 0))
};

// 18: close a graphics window.
struct CloseWindowCmd {
    QUOR_MESSAGE(CloseWindowCmd, 18);
    int32_t windowId = 0;
    QUOR_FIELDS(QUOR_FIELD(windowId, 0))
};

// The display switches that commands 19 and 33 set and clear: 21 of them, 0 to 20. Those that
// mean something of their own:
inline constexpr int32_t kDisplaySwitchCount = 21;
// A colour bar was made for an operator (command 9); the tools read it.
inline constexpr int32_t kSwitchToolsActive = 3;
// The redraw shows the bounds boxes of the data sets (on at start).
inline constexpr int32_t kSwitchBoundsBoxes = 4;
// While the user turns or drags the view: the redraw leaves the data objects out.
inline constexpr int32_t kSwitchSimpleDrawing = 7;
// Set once a start-up configuration has been applied; nothing reads it.
inline constexpr int32_t kSwitchConfigurationApplied = 9;
// The invert setting: labels facing +Z and -Z (FacingPlusZ, FacingMinusZ) turn round, tags the
// other way.
inline constexpr int32_t kSwitchInvert = 10;

// 19: display switch [index] on.
struct DisplaySwitchOnCmd {
    QUOR_MESSAGE(DisplaySwitchOnCmd, 19);
    int32_t index = 0;
    QUOR_FIELDS(QUOR_FIELD(index, 0))
};

// 33: display switch [index] off.
struct DisplaySwitchOffCmd {
    QUOR_MESSAGE(DisplaySwitchOffCmd, 33);
    int32_t index = 0;
    QUOR_FIELDS(QUOR_FIELD(index, 0))
};

// 34: home view.
struct HomeViewCmd {
    QUOR_MESSAGE(HomeViewCmd, 34);
    QUOR_FIELDS()
};

// 35: interactive-mode flag.
struct ModeFlagCmd {
    QUOR_MESSAGE(ModeFlagCmd, 35);
    int16_t flag = 0;
    QUOR_FIELDS(QUOR_FIELD(flag, 0))
};

// 36: line width.
struct LineWidthCmd {
    QUOR_MESSAGE(LineWidthCmd, 36);
    int32_t width = 0;
    QUOR_FIELDS(QUOR_FIELD(width, 0))
};

// 38 and 59: reserved commands of two words. Nothing sends them; the server
// reads them and ignores them (each merges with its own kind).
template <int32_t Type> struct ReservedPairCmd {
    QUOR_MESSAGE(ReservedPairCmd, Type);
    int32_t first = 0;
    int32_t second = 0;
    QUOR_FIELDS(QUOR_FIELD(first, 0), QUOR_FIELD(second, 4))
};
using ReservedPair38Cmd = ReservedPairCmd<38>;
using ReservedPair59Cmd = ReservedPairCmd<59>;

// 58: redraw.
struct RedrawCmd {
    QUOR_MESSAGE(RedrawCmd, 58);
    QUOR_FIELDS()
};

// 60: a value about an axis and an object kind; only updates the clip planes.
struct AxisValueCmd {
    QUOR_MESSAGE(AxisValueCmd, 60);
    float value = 0.0f;
    char axis = 0;
    int32_t objectKind = 0; // nonzero is reported as an unknown object type
    QUOR_FIELDS(QUOR_FIELD(value, 0), QUOR_FIELD(axis, 4), QUOR_FIELD(objectKind, 8))
};

// 61: rotate about the axis 'x', 'y' or 'z' to an angle in degrees.
struct RotateCmd {
    QUOR_MESSAGE_SIZED(RotateCmd, 61, 12);
    float angle = 0.0f;
    char axis = 0;
    QUOR_FIELDS(QUOR_FIELD(angle, 0), QUOR_FIELD(axis, 4))
};

// 62: object scaling 0 or 1.
struct ObjectScalingCmd {
    QUOR_MESSAGE(ObjectScalingCmd, 62);
    int32_t scaling = 0;
    QUOR_FIELDS(QUOR_FIELD(scaling, 0))
};

// 63 and 64: three values; the server only updates the clip planes.
template <int32_t Type> struct ThreeValuesCmd {
    QUOR_MESSAGE(ThreeValuesCmd, Type);
    std::array<float, 3> values{};
    QUOR_FIELDS(QUOR_FIELD(values, 0))
};
using ThreeValues63Cmd = ThreeValuesCmd<63>;
using ThreeValues64Cmd = ThreeValuesCmd<64>;

// 65: significant digits: set them, or ask for them with the query flag. The flag travels
// first, although the sender passes the digits first.
struct SignificantDigitsCmd {
    QUOR_MESSAGE(SignificantDigitsCmd, 65);
    int32_t digits = 0;
    int32_t query = 0;
    QUOR_FIELDS(QUOR_FIELD(query, 0), QUOR_FIELD(digits, 4))
};

// 66: swap foreground and background colours.
struct SwapColorsCmd {
    QUOR_MESSAGE(SwapColorsCmd, 66);
    QUOR_FIELDS()
};

// 72: three values with flags and an object kind; the server only redraws.
struct FlaggedValuesCmd {
    QUOR_MESSAGE(FlaggedValuesCmd, 72);
    std::array<float, 3> values{};
    std::array<int16_t, 3> flags{};
    int32_t objectKind = 0; // nonzero is reported as an unknown object type
    QUOR_FIELDS(QUOR_FIELD(values, 0), QUOR_FIELD(flags, 12), QUOR_FIELD(objectKind, 20))
};

// 73: view translation; an axis moves only when its flag is nonzero.
struct TranslateCmd {
    QUOR_MESSAGE_SIZED(TranslateCmd, 73, 24);
    std::array<float, 3> translation{}; // x, y, z
    std::array<int16_t, 3> flags{};
    QUOR_FIELDS(QUOR_FIELD(translation, 0), QUOR_FIELD(flags, 12))
};

// 74: two-pass drawing 0 or 1.
struct TwoPassCmd {
    QUOR_MESSAGE(TwoPassCmd, 74);
    int32_t on = 0;
    QUOR_FIELDS(QUOR_FIELD(on, 0))
};

// 76: vertical stretch.
struct VerticalStretchCmd {
    QUOR_MESSAGE(VerticalStretchCmd, 76);
    float stretch = 0.0f;
    QUOR_FIELDS(QUOR_FIELD(stretch, 0))
};

// 77: a dialog closed (its window handle; only a redraw follows).
struct DialogClosedCmd {
    QUOR_MESSAGE(DialogClosedCmd, 77);
    int32_t handle = 0;
    QUOR_FIELDS(QUOR_FIELD(handle, 0))
};

// ---- Annotations, bounds, icons and lines -------------------------------------------------

// What command 4 does with an annotation.
inline constexpr int16_t kAnnotationDelete = 0;
inline constexpr int16_t kAnnotationSet = 1;
inline constexpr int16_t kAnnotationSetAndConfirm = 2; // back-message 1 answers
inline constexpr int16_t kAnnotationDeleteAll = 3;

// 4: annotation item: delete, set, set and confirm, delete all.
struct AnnotationCmd {
    QUOR_MESSAGE(AnnotationCmd, 4);
    int16_t subKind = 0;
    int32_t id = 0;
    int32_t x = 0; // window pixels
    int32_t y = 0;
    int32_t size = 0; // text size
    std::string text{};
    QUOR_FIELDS(QUOR_FIELD(subKind, 0), QUOR_FIELD(id, 4), QUOR_FIELD(x, 8), QUOR_FIELD(y, 12),
                QUOR_FIELD(size, 16), QUOR_FIELD(text, 20).Text(256))
};

// 6: options of the bounds box of a data set.
struct BoundsOptionsCmd {
    QUOR_MESSAGE(BoundsOptionsCmd, 6);
    BoundsOptionRecord options{};
    int32_t dataSetId = 0;
    QUOR_FIELDS(QUOR_FIELD(options, 0), QUOR_FIELD(dataSetId, 72))
};

// 28 and 30: take an icon off a point, or put it there.
template <int32_t Type> struct IconPointCmd {
    QUOR_MESSAGE(IconPointCmd, Type);
    std::array<float, 3> point{}; // data coordinates
    int32_t iconId = 0;
    QUOR_FIELDS(QUOR_FIELD(point, 0), QUOR_FIELD(iconId, 12))
};
using UnplaceIconCmd = IconPointCmd<28>;
using PlaceIconCmd = IconPointCmd<30>;

// 29: make an icon from a name, an image source text and four words.
struct AddIconCmd {
    QUOR_MESSAGE(AddIconCmd, 29);
    std::string name{};
    std::string image{};
    std::array<int32_t, 4> words{};
    QUOR_FIELDS(QUOR_FIELD(name, 0).Text(65), QUOR_FIELD(image, 65).Text(128),
                QUOR_FIELD(words, 196))
};

// 31 and 32: add or remove a straight line between two points.
template <int32_t Type> struct LineCmd {
    QUOR_MESSAGE(LineCmd, Type);
    std::array<float, 3> start{};
    std::array<float, 3> end{};
    QUOR_FIELDS(QUOR_FIELD(start, 0), QUOR_FIELD(end, 12))
};
using AddLineCmd = LineCmd<31>;
using RemoveLineCmd = LineCmd<32>;

// ---- Colours and scales -------------------------------------------------------------------

// 9: make a colour bar of an operator in a window rectangle (word 0 is not set).
struct ColorBarCmd {
    QUOR_MESSAGE(ColorBarCmd, 9);
    int32_t operatorId = 0;
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    QUOR_FIELDS(QUOR_FIELD(operatorId, 4), QUOR_FIELD(x0, 8), QUOR_FIELD(y0, 12),
                QUOR_FIELD(x1, 16), QUOR_FIELD(y1, 20))
};

// What command 10 asks of a colour block.
inline constexpr int32_t kColorBlockRebuild = 0;     // the block takes its default colours
inline constexpr int32_t kColorBlockForOperator = 7; // the operator takes the block

// 10: colour-block request: rebuild the block, or give the operator the block.
struct ColorBlockCmd {
    QUOR_MESSAGE_SIZED(ColorBlockCmd, 10, 28);
    int32_t subKind = 0;
    int32_t blockId = 0;
    int32_t operatorId = 0;
    QUOR_FIELDS(QUOR_FIELD(subKind, 0), QUOR_FIELD(blockId, 4), QUOR_FIELD(operatorId, 20))
};

// 11: ask for the value scale of a parameter.
struct ScaleRequestCmd {
    QUOR_MESSAGE(ScaleRequestCmd, 11);
    std::string name{};
    QUOR_FIELDS(QUOR_FIELD(name, 0).Text(64))
};

// 12: set the value scale of a parameter.
struct SetScaleCmd {
    QUOR_MESSAGE(SetScaleCmd, 12);
    std::string name{};
    ScaleTable table{};
    QUOR_FIELDS(QUOR_FIELD(name, 0).Text(64), QUOR_FIELD(table, 64))
};

// 26: new colour-table records first..last for a colour block.
using ColorTableCmd = ColorTableMessage<26>;

// ---- Data files, data classes and variables -----------------------------------------------

// 13: make a data class current.
struct CurrentDataClassCmd {
    QUOR_MESSAGE(CurrentDataClassCmd, 13);
    int32_t classId = 0;
    QUOR_FIELDS(QUOR_FIELD(classId, 0))
};

// 14: the scalar chosen in the data browser.
struct SelectScalarCmd {
    QUOR_MESSAGE(SelectScalarCmd, 14);
    std::string name{};
    QUOR_FIELDS(QUOR_FIELD(name, 0).Text(64))
};

// 15: the data set chosen in the data browser.
struct SelectDataSetCmd {
    QUOR_MESSAGE(SelectDataSetCmd, 15);
    int32_t dataSetId = 0;
    QUOR_FIELDS(QUOR_FIELD(dataSetId, 0))
};

// 17: run the derived-variable calculator.
struct DerivedRequestCmd {
    QUOR_MESSAGE(DerivedRequestCmd, 17);
    std::string programPath{};
    std::string programName{};
    std::string outputPath{}; // at most 256 characters
    int32_t fileId = 0;
    int32_t classId = 0;
    int32_t dataSetId = 0;
    QUOR_FIELDS(QUOR_FIELD(programPath, 0).Text(257), QUOR_FIELD(programName, 257).Text(257),
                QUOR_FIELD(outputPath, 514).Text(258).Packing(256), QUOR_FIELD(fileId, 772),
                QUOR_FIELD(classId, 776), QUOR_FIELD(dataSetId, 780))
};

// 20: ask for the time range (answer: back-message 6).
struct TimeRangeRequestCmd {
    QUOR_MESSAGE(TimeRangeRequestCmd, 20);
    QUOR_FIELDS()
};

// 21: acknowledgement request (answer: back-message 32).
struct AcknowledgeRequestCmd {
    QUOR_MESSAGE(AcknowledgeRequestCmd, 21);
    QUOR_FIELDS()
};

// The kinds of file that commands 22, 23 and 24 load, unload and save.
inline constexpr int32_t kFileConfiguration = 0;
inline constexpr int32_t kFileSavedAsNothing = 1; // a save of it is taken and does nothing
inline constexpr int32_t kFileMap = 3;
inline constexpr int32_t kFileTolix = 4; // a data file
inline constexpr int32_t kFileTransform = 7;
// The kinds from kFileMap to this one are data files, which command 23 unloads.
inline constexpr int32_t kLastDataFileKind = 6;

// 22 and 24: load or save a file of a kind (above) under an id of the front end's choosing.
template <int32_t Type> struct FileRequestCmd {
    QUOR_MESSAGE(FileRequestCmd, Type);
    int32_t kind = 0;
    std::string path{};
    int32_t fileId = 0;
    QUOR_FIELDS(QUOR_FIELD(kind, 0), QUOR_FIELD(path, 4).Text(257), QUOR_FIELD(fileId, 264))
};
using LoadFileCmd = FileRequestCmd<22>;
using SaveFileCmd = FileRequestCmd<24>;

// 23: unload a file.
struct UnloadFileCmd {
    QUOR_MESSAGE(UnloadFileCmd, 23);
    int32_t kind = 0;
    int32_t fileId = 0;
    QUOR_FIELDS(QUOR_FIELD(kind, 0), QUOR_FIELD(fileId, 4))
};

// 39: reset before a new configuration.
struct ResetSceneCmd {
    QUOR_MESSAGE(ResetSceneCmd, 39);
    QUOR_FIELDS()
};

// Command 52 asks for a coordinate system of kCoordinatesUnstated, kCoordinatesCartesian or
// kCoordinatesSpherical (ssclib/coordinate_kinds.h). Without one stated, bounds of x and y make a
// geographic system as a spherical one does.

// The debug word of command 52 (and of the server's command line) that has the server's errors
// name the source file and line they arise at, and its pick tool list what it hits.
inline constexpr int32_t kDebugFileAndLine = 16;

// 52: initial settings of a configuration.
struct InitialSettingsCmd {
    QUOR_MESSAGE(InitialSettingsCmd, 52);
    int32_t memoryMaximum = 0;
    int32_t coordinateKind = 0;
    std::array<float, 6> ranges{}; // x max, x min, y max, y min, z max, z min
    float clipTop = 0.0f;          // particle clip limits
    float clipBottom = 0.0f;
    int32_t reserved = 0;
    int32_t debugFlags = 0;
    QUOR_FIELDS(QUOR_FIELD(memoryMaximum, 0), QUOR_FIELD(coordinateKind, 4), QUOR_FIELD(ranges, 8),
                QUOR_FIELD(clipTop, 32), QUOR_FIELD(clipBottom, 36), QUOR_FIELD(reserved, 40),
                QUOR_FIELD(debugFlags, 44))
};

// 75: the vector chosen in the data browser.
struct SelectVectorCmd {
    QUOR_MESSAGE(SelectVectorCmd, 75);
    std::string name{};
    QUOR_FIELDS(QUOR_FIELD(name, 0).Text(256))
};

// ---- Objects, operators and tools ---------------------------------------------------------

// 40: create a data object; a slice (class 4) carries the slicer's request.
struct CreateObjectCmd {
    QUOR_MESSAGE(CreateObjectCmd, 40);
    std::string name{};
    int32_t objectClass = 0; // 0 isosurface, 4 slice
    int32_t dataClassId = 0;
    int32_t dataSetId = 0;
    SliceRequest request{};
    QUOR_FIELDS(QUOR_FIELD(name, 0).Text(256), QUOR_FIELD(objectClass, 256),
                QUOR_FIELD(dataClassId, 260), QUOR_FIELD(dataSetId, 264), QUOR_FIELD(request, 272))
};

// 41: three words from the object list; only a redraw follows.
struct ObjectListRedrawCmd {
    QUOR_MESSAGE(ObjectListRedrawCmd, 41);
    std::array<int32_t, 3> words{};
    QUOR_FIELDS(QUOR_FIELD(words, 0))
};

// 42: ask an operator for its options (answer: back-message 21).
struct QueryOptionsCmd {
    QUOR_MESSAGE(QueryOptionsCmd, 42);
    int32_t objectClass = 0;
    int32_t objectId = 0;
    int32_t operatorId = 0;
    int32_t requestNumber = 0;
    QUOR_FIELDS(QUOR_FIELD(objectClass, 0), QUOR_FIELD(objectId, 4), QUOR_FIELD(operatorId, 8),
                QUOR_FIELD(requestNumber, 12))
};

// 43: the option record of an operator, laid out by its kind (operator_options.h), in its option
// words; the words after the record are zero. WriteOptions fills them and ReadOptions reads them.
struct SetOptionsCmd {
    QUOR_MESSAGE(SetOptionsCmd, 43);
    int32_t objectClass = 0;
    int32_t objectId = 0;
    int32_t operatorId = 0;
    OptionWords words{};
    QUOR_FIELDS(QUOR_FIELD(objectClass, 0), QUOR_FIELD(objectId, 4), QUOR_FIELD(operatorId, 8),
                QUOR_FIELD(words, 12))
};

// The macro requests of command 44.
inline constexpr int32_t kMacroAddItem = 0;         // an object to the definition being made
inline constexpr int32_t kMacroWriteDefinition = 1; // the definition made so far
inline constexpr int32_t kMacroLoad = 2;
inline constexpr int32_t kMacroListItems = 4; // the objects a definition may take
inline constexpr int32_t kMacroBeginDefinition = 5;
inline constexpr int32_t kMacroUnload = 7;

// 44: macro request of a sub-kind with a name.
struct MacroCmd {
    QUOR_MESSAGE(MacroCmd, 44);
    int32_t subKind = 0;
    std::string name{};
    QUOR_FIELDS(QUOR_FIELD(subKind, 0), QUOR_FIELD(name, 4).Text(256))
};

// 45: is this object name unique? (answer: back-message 23)
struct NameCheckCmd {
    QUOR_MESSAGE(NameCheckCmd, 45);
    std::string name{};
    int32_t requestWord = 0;
    QUOR_FIELDS(QUOR_FIELD(name, 0).Text(256), QUOR_FIELD(requestWord, 256))
};

// 46 and 50: an operator shows the scalar (46) or vector (50) chosen last.
template <int32_t Type> struct OperatorVariableCmd {
    QUOR_MESSAGE(OperatorVariableCmd, Type);
    int32_t objectClass = 0;
    int32_t objectId = 0;
    int32_t operatorId = 0;
    QUOR_FIELDS(QUOR_FIELD(objectClass, 0), QUOR_FIELD(objectId, 4), QUOR_FIELD(operatorId, 8))
};
using OperatorScalarCmd = OperatorVariableCmd<46>;
using OperatorVectorCmd = OperatorVariableCmd<50>;

// 47: add an object to the selection, or clear the selection.
struct SelectionCmd {
    QUOR_MESSAGE(SelectionCmd, 47);
    int32_t key = 0;
    int32_t objectId = 0;
    int32_t clear = 0;
    QUOR_FIELDS(QUOR_FIELD(key, 0), QUOR_FIELD(objectId, 4), QUOR_FIELD(clear, 8))
};

// 48: switch an operator off (0) or on (1).
struct OperatorStateCmd {
    QUOR_MESSAGE(OperatorStateCmd, 48);
    int32_t objectClass = 0;
    int32_t objectId = 0;
    int32_t operatorId = 0;
    int32_t state = 0;
    QUOR_FIELDS(QUOR_FIELD(objectClass, 0), QUOR_FIELD(objectId, 4), QUOR_FIELD(operatorId, 8),
                QUOR_FIELD(state, 12))
};

// 49: remove an object (word 2 is not set).
struct RemoveObjectCmd {
    QUOR_MESSAGE_SIZED(RemoveObjectCmd, 49, 12);
    int32_t objectClass = 0;
    int32_t objectId = 0;
    QUOR_FIELDS(QUOR_FIELD(objectClass, 0), QUOR_FIELD(objectId, 4))
};

// What command 51 does with an object's operator.
inline constexpr int32_t kOperatorAdd = 0;
inline constexpr int32_t kOperatorRemove = 1;

// 51: add an operator of a kind to an object, or remove one by id.
struct ObjectOperatorCmd {
    QUOR_MESSAGE(ObjectOperatorCmd, 51);
    int32_t subKind = 0;
    int32_t objectClass = 0;
    int32_t objectId = 0;
    int32_t operatorKind = 0;
    int32_t operatorId = 0;
    QUOR_FIELDS(QUOR_FIELD(subKind, 0), QUOR_FIELD(objectClass, 4), QUOR_FIELD(objectId, 8),
                QUOR_FIELD(operatorKind, 12), QUOR_FIELD(operatorId, 16))
};

// 67: sounding request: the picked slice point and the variables to read.
struct SoundingRequestCmd {
    QUOR_MESSAGE(SoundingRequestCmd, 67);
    int32_t frameIndex = 0;
    int32_t objectId = 0;
    int32_t element = 0;
    int32_t pressureId = 0;
    int32_t temperatureId = 0;
    int32_t moistureId = 0;
    int32_t heightId = 0;
    int32_t windId = 0; // a vector
    QUOR_FIELDS(QUOR_FIELD(frameIndex, 0), QUOR_FIELD(objectId, 4), QUOR_FIELD(element, 8),
                QUOR_FIELD(pressureId, 12), QUOR_FIELD(temperatureId, 16),
                QUOR_FIELD(moistureId, 20), QUOR_FIELD(heightId, 24), QUOR_FIELD(windId, 28))
};

// The kinds of tool that command 69 makes.
enum ToolKind : int32_t {
    ToolAnnotate = 0,
    ToolCenter = 1,
    ToolColorBar = 2,
    ToolLocation = 4,
    ToolSkew = 5,
    ToolPick = 6,
    ToolBitmap = 7,
    ToolInspect = 8,
};

// 69: create a tool of a kind with a name and a cursor name.
struct CreateToolCmd {
    QUOR_MESSAGE_SIZED(CreateToolCmd, 69, 396);
    std::string name{};
    int32_t kind = 0;
    std::string cursorName{};
    QUOR_FIELDS(QUOR_FIELD(name, 0).Text(128), QUOR_FIELD(kind, 132),
                QUOR_FIELD(cursorName, 136).Text(256))
};

// 70: delete a tool.
struct DeleteToolCmd {
    QUOR_MESSAGE(DeleteToolCmd, 70);
    int32_t toolId = 0;
    QUOR_FIELDS(QUOR_FIELD(toolId, 0))
};

// 71: make a tool current.
struct SelectToolCmd {
    QUOR_MESSAGE(SelectToolCmd, 71);
    int32_t toolId = 0;
    QUOR_FIELDS(QUOR_FIELD(toolId, 0))
};

// ---- Printing, images and the end of the run ----------------------------------------------

// 53: a print or dump has ended (answer: back-message 32).
struct PrintDoneCmd {
    QUOR_MESSAGE(PrintDoneCmd, 53);
    QUOR_FIELDS()
};

// 54: choose a printer (answer: back-message 28).
struct SelectPrinterCmd {
    QUOR_MESSAGE(SelectPrinterCmd, 54);
    QUOR_FIELDS()
};

// What commands 55 and 56 take the picture of.
inline constexpr int32_t kDumpWindow = 1; // the graphics window
inline constexpr int32_t kDumpScreen = 2; // the whole screen

// 55: write the picture of a dump kind to a file (answer: back-message 29).
struct DumpImageCmd {
    QUOR_MESSAGE(DumpImageCmd, 55);
    int32_t kind = 0;
    std::string fileName{};
    QUOR_FIELDS(QUOR_FIELD(kind, 0), QUOR_FIELD(fileName, 4).Text(256))
};

// 56: print with two values (answer: back-message 29); the second travels first.
struct PrintCmd {
    QUOR_MESSAGE(PrintCmd, 56);
    int32_t first = 0;
    int32_t second = 0;
    QUOR_FIELDS(QUOR_FIELD(second, 0), QUOR_FIELD(first, 4))
};

// 57: quit.
struct QuitCmd {
    QUOR_MESSAGE(QuitCmd, 57);
    QUOR_FIELDS()
};

// Every command record, in the order of their types: what the front end sends (only these go
// through its typed send) and what the tests cover.
using CommandRecords = std::tuple<
    AnimationStateCmd, AnimationIntervalCmd, AnnotationCmd, AutoRotationCmd, BoundsOptionsCmd,
    OpenWindowCmd, StoredWordCmd, ColorBarCmd, ColorBlockCmd, ScaleRequestCmd, SetScaleCmd,
    CurrentDataClassCmd, SelectScalarCmd, SelectDataSetCmd, DerivedRequestCmd, CloseWindowCmd,
    DisplaySwitchOnCmd, TimeRangeRequestCmd, AcknowledgeRequestCmd, LoadFileCmd, UnloadFileCmd,
    SaveFileCmd, FrameStepCmd, ColorTableCmd, UnplaceIconCmd, AddIconCmd, PlaceIconCmd, AddLineCmd,
    RemoveLineCmd, DisplaySwitchOffCmd, HomeViewCmd, ModeFlagCmd, LineWidthCmd, ModelSyncCmd,
    ReservedPair38Cmd, ResetSceneCmd, CreateObjectCmd, ObjectListRedrawCmd, QueryOptionsCmd,
    SetOptionsCmd, MacroCmd, NameCheckCmd, OperatorScalarCmd, SelectionCmd, OperatorStateCmd,
    RemoveObjectCmd, OperatorVectorCmd, ObjectOperatorCmd, InitialSettingsCmd, PrintDoneCmd,
    SelectPrinterCmd, DumpImageCmd, PrintCmd, QuitCmd, RedrawCmd, ReservedPair59Cmd, AxisValueCmd,
    RotateCmd, ObjectScalingCmd, ThreeValues63Cmd, ThreeValues64Cmd, SignificantDigitsCmd,
    SwapColorsCmd, SoundingRequestCmd, TimeZoneCmd, CreateToolCmd, DeleteToolCmd, SelectToolCmd,
    FlaggedValuesCmd, TranslateCmd, TwoPassCmd, SelectVectorCmd, VerticalStretchCmd,
    DialogClosedCmd>;

// Whether a type is one of the command records.
template <class Record>
inline constexpr bool kIsCommandRecord = RecordListHolds<Record, CommandRecords>::value;
