#pragma once

// The payloads of the commands, front end to graphics server, one struct per
// type. Offsets in the comments count from the payload's start. Texts are
// packed as the front end packs them: cut to the field's size less one and
// terminated. Floating-point values that the front end passes as doubles
// travel as float32 unless a field is declared double here.
//
// Types without a payload of their own: 2 and 16 (no fixed size, none
// defined) and 27 (undefined); CommandPayloadSize gives -1 for them.

#include "link/message_frame.h"
#include "link/message_records.h"

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

// Payload bytes of a command type; -1 for 2, 16, 27 and types outside 1-77.
int32_t CommandPayloadSize(int32_t type);

// ---- Animation and time -------------------------------------------------------------------

// 1: animation state: 0 backward, 1 forward, 2 stopped.
struct AnimationStateCmd {
    QUOR_MESSAGE(AnimationStateCmd, 1, 2);
    int16_t state = 0; // 0
};

// 3: animation interval in seconds per frame (0 when the rate is 0).
struct AnimationIntervalCmd {
    QUOR_MESSAGE(AnimationIntervalCmd, 3, 4);
    float interval = 0.0f; // 0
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
    QUOR_MESSAGE(FrameStepCmd, 25, 16);
    int32_t kind = 0;  // 0
    double time = 0.0; // 8: seconds since 1970 GMT, kinds 5 and 6 only
};

// 37: model synchronisation 0 or 1.
struct ModelSyncCmd {
    QUOR_MESSAGE(ModelSyncCmd, 37, 4);
    int32_t on = 0; // 0
};

// 68: time-zone setting: mode (nonzero: the machine's zone) and zone text.
struct TimeZoneCmd {
    QUOR_MESSAGE(TimeZoneCmd, 68, 264);
    int32_t mode = 0;
    std::string zone{}; // 4: char[256]
};

// ---- Window, view and drawing settings ----------------------------------------------------

// 5: automatic rotation of the x, y, z axes: 0 turns -5 degrees, 1 still, 2 +5.
struct AutoRotationCmd {
    QUOR_MESSAGE(AutoRotationCmd, 5, 6);
    int16_t x = 0; // 0
    int16_t y = 0; // 2
    int16_t z = 0; // 4
};

// 7: open the graphics window at a place and size.
struct OpenWindowCmd {
    QUOR_MESSAGE(OpenWindowCmd, 7, 24);
    int32_t kind = 0;   // 0
    int32_t x = 0;      // 4
    int32_t y = 0;      // 8
    int32_t width = 0;  // 12
    int32_t height = 0; // 16
    int32_t parent = 0; // 20: parent window handle
};

// 8: a word that the server stores and nothing reads.
struct StoredWordCmd {
    QUOR_MESSAGE(StoredWordCmd, 8, 2);
    int16_t value = 0; // 0
};

// 18: close a graphics window.
struct CloseWindowCmd {
    QUOR_MESSAGE(CloseWindowCmd, 18, 4);
    int32_t windowId = 0; // 0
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
// The invert setting: labels turn their standard orientations 2 and 5, tags the other way.
inline constexpr int32_t kSwitchInvert = 10;

// 19: display switch [index] on.
struct DisplaySwitchOnCmd {
    QUOR_MESSAGE(DisplaySwitchOnCmd, 19, 4);
    int32_t index = 0; // 0
};

// 33: display switch [index] off.
struct DisplaySwitchOffCmd {
    QUOR_MESSAGE(DisplaySwitchOffCmd, 33, 4);
    int32_t index = 0; // 0
};

// 34: home view.
struct HomeViewCmd {
    QUOR_MESSAGE(HomeViewCmd, 34, 0);
};

// 35: interactive-mode flag.
struct ModeFlagCmd {
    QUOR_MESSAGE(ModeFlagCmd, 35, 2);
    int16_t flag = 0; // 0
};

// 36: line width.
struct LineWidthCmd {
    QUOR_MESSAGE(LineWidthCmd, 36, 4);
    int32_t width = 0; // 0
};

// 38 and 59: reserved commands of two words. Nothing sends them; the server
// reads them and ignores them (each merges with its own kind).
template <int32_t Type> struct ReservedPairCmd {
    QUOR_MESSAGE(ReservedPairCmd, Type, 8);
    int32_t first = 0;  // 0
    int32_t second = 0; // 4
};

// 58: redraw.
struct RedrawCmd {
    QUOR_MESSAGE(RedrawCmd, 58, 0);
};

// 60: a value about an axis and an object kind; only updates the clip planes.
struct AxisValueCmd {
    QUOR_MESSAGE(AxisValueCmd, 60, 12);
    float value = 0.0f;     // 0
    char axis = 0;          // 4
    int32_t objectKind = 0; // 8: nonzero is reported as an unknown object type
};

// 61: rotate about the axis 'x', 'y' or 'z' to an angle in degrees.
struct RotateCmd {
    QUOR_MESSAGE(RotateCmd, 61, 12);
    float angle = 0.0f; // 0
    char axis = 0;      // 4
};

// 62: object scaling 0 or 1.
struct ObjectScalingCmd {
    QUOR_MESSAGE(ObjectScalingCmd, 62, 4);
    int32_t scaling = 0; // 0
};

// 63 and 64: three values; the server only updates the clip planes.
template <int32_t Type> struct ThreeValuesCmd {
    QUOR_MESSAGE(ThreeValuesCmd, Type, 12);
    std::array<float, 3> values{}; // 0, 4, 8
};
using ThreeValues63Cmd = ThreeValuesCmd<63>;
using ThreeValues64Cmd = ThreeValuesCmd<64>;

// 65: significant digits: set them, or ask for them with the query flag.
struct SignificantDigitsCmd {
    QUOR_MESSAGE(SignificantDigitsCmd, 65, 8);
    int32_t digits = 0; // 4 (passed first)
    int32_t query = 0;  // 0 (passed second)
};

// 66: swap foreground and background colours.
struct SwapColorsCmd {
    QUOR_MESSAGE(SwapColorsCmd, 66, 0);
};

// 72: three values with flags and an object kind; the server only redraws.
struct FlaggedValuesCmd {
    QUOR_MESSAGE(FlaggedValuesCmd, 72, 24);
    std::array<float, 3> values{};  // 0, 4, 8
    std::array<int16_t, 3> flags{}; // 12, 14, 16
    int32_t objectKind = 0;         // 20: nonzero is reported as an unknown object type
};

// 73: view translation; an axis moves only when its flag is nonzero.
struct TranslateCmd {
    QUOR_MESSAGE(TranslateCmd, 73, 24);
    std::array<float, 3> translation{}; // 0, 4, 8: x, y, z
    std::array<int16_t, 3> flags{};     // 12, 14, 16
};

// 74: two-pass drawing 0 or 1.
struct TwoPassCmd {
    QUOR_MESSAGE(TwoPassCmd, 74, 4);
    int32_t on = 0; // 0
};

// 76: vertical stretch.
struct VerticalStretchCmd {
    QUOR_MESSAGE(VerticalStretchCmd, 76, 4);
    float stretch = 0.0f; // 0
};

// 77: a dialog closed (its window handle; only a redraw follows).
struct DialogClosedCmd {
    QUOR_MESSAGE(DialogClosedCmd, 77, 4);
    int32_t handle = 0; // 0
};

// ---- Annotations, bounds, icons and lines -------------------------------------------------

// What command 4 does with an annotation.
inline constexpr int16_t kAnnotationDelete = 0;
inline constexpr int16_t kAnnotationSet = 1;
inline constexpr int16_t kAnnotationSetAndConfirm = 2; // back-message 1 answers
inline constexpr int16_t kAnnotationDeleteAll = 3;

// 4: annotation item: delete, set, set and confirm, delete all.
struct AnnotationCmd {
    QUOR_MESSAGE(AnnotationCmd, 4, 276);
    int16_t subKind = 0; // 0
    int32_t id = 0;      // 4
    int32_t x = 0;       // 8: window pixels
    int32_t y = 0;       // 12
    int32_t size = 0;    // 16: text size
    std::string text{};  // 20: char[256]
};

// 6: options of the bounds box of a data set.
struct BoundsOptionsCmd {
    QUOR_MESSAGE(BoundsOptionsCmd, 6, 76);
    BoundsOptionRecord options{}; // 0
    int32_t dataSetId = 0;        // 72
};

// 28 and 30: take an icon off a point, or put it there.
template <int32_t Type> struct IconPointCmd {
    QUOR_MESSAGE(IconPointCmd, Type, 16);
    std::array<float, 3> point{}; // 0, 4, 8: data coordinates
    int32_t iconId = 0;           // 12
};
using UnplaceIconCmd = IconPointCmd<28>;
using PlaceIconCmd = IconPointCmd<30>;

// 29: make an icon from a name, an image source text and four words.
struct AddIconCmd {
    QUOR_MESSAGE(AddIconCmd, 29, 212);
    std::string name{};             // 0: char[65]
    std::string image{};            // 65: char[128]
    std::array<int32_t, 4> words{}; // 196, 200, 204, 208
};

// 31 and 32: add or remove a straight line between two points.
template <int32_t Type> struct LineCmd {
    QUOR_MESSAGE(LineCmd, Type, 24);
    std::array<float, 3> start{}; // 0, 4, 8
    std::array<float, 3> end{};   // 12, 16, 20
};
using AddLineCmd = LineCmd<31>;
using RemoveLineCmd = LineCmd<32>;

// ---- Colours and scales -------------------------------------------------------------------

// 9: make a colour bar of an operator in a window rectangle.
struct ColorBarCmd {
    QUOR_MESSAGE(ColorBarCmd, 9, 24);
    int32_t operatorId = 0; // 4
    int32_t x0 = 0;         // 8
    int32_t y0 = 0;         // 12
    int32_t x1 = 0;         // 16
    int32_t y1 = 0;         // 20
};

// What command 10 asks of a colour block.
inline constexpr int32_t kColorBlockRebuild = 0;     // the block takes its default colours
inline constexpr int32_t kColorBlockForOperator = 7; // the operator takes the block

// 10: colour-block request: rebuild the block, or give the operator the block.
struct ColorBlockCmd {
    QUOR_MESSAGE(ColorBlockCmd, 10, 28);
    int32_t subKind = 0;    // 0
    int32_t blockId = 0;    // 4
    int32_t operatorId = 0; // 20
};

// 11: ask for the value scale of a parameter.
struct ScaleRequestCmd {
    QUOR_MESSAGE(ScaleRequestCmd, 11, 64);
    std::string name{}; // 0: char[64]
};

// 12: set the value scale of a parameter.
struct SetScaleCmd {
    QUOR_MESSAGE(SetScaleCmd, 12, 464);
    std::string name{}; // 0: char[64]
    ScaleTable table{}; // 64
};

// 26: new colour-table records first..last for a colour block.
using ColorTableCmd = ColorTableMessage<26>;

// ---- Data files, data classes and variables -----------------------------------------------

// 13: make a data class current.
struct CurrentDataClassCmd {
    QUOR_MESSAGE(CurrentDataClassCmd, 13, 4);
    int32_t classId = 0; // 0
};

// 14: the scalar chosen in the data browser.
struct SelectScalarCmd {
    QUOR_MESSAGE(SelectScalarCmd, 14, 64);
    std::string name{}; // 0: char[64]
};

// 15: the data set chosen in the data browser.
struct SelectDataSetCmd {
    QUOR_MESSAGE(SelectDataSetCmd, 15, 4);
    int32_t dataSetId = 0; // 0
};

// 17: run the derived-variable calculator.
struct DerivedRequestCmd {
    QUOR_MESSAGE(DerivedRequestCmd, 17, 784);
    std::string programPath{}; // 0: char[257]
    std::string programName{}; // 257: char[257]
    std::string outputPath{};  // 514: char[258], packed as a char[257]: at most 256 characters
    int32_t fileId = 0;        // 772
    int32_t classId = 0;       // 776
    int32_t dataSetId = 0;     // 780
};

// 20: ask for the time range (answer: back-message 6).
struct TimeRangeRequestCmd {
    QUOR_MESSAGE(TimeRangeRequestCmd, 20, 0);
};

// 21: acknowledgement request (answer: back-message 32).
struct AcknowledgeRequestCmd {
    QUOR_MESSAGE(AcknowledgeRequestCmd, 21, 0);
};

// The kinds of file that commands 22, 23 and 24 load, unload and save.
inline constexpr int32_t kFileConfiguration = 0;
inline constexpr int32_t kFileMap = 3;
inline constexpr int32_t kFileTolix = 4; // a data file
inline constexpr int32_t kFileTransform = 7;

// 22 and 24: load or save a file of a kind (above) under an id of the front end's choosing.
template <int32_t Type> struct FileRequestCmd {
    QUOR_MESSAGE(FileRequestCmd, Type, 268);
    int32_t kind = 0;   // 0
    std::string path{}; // 4: char[257]
    int32_t fileId = 0; // 264
};
using LoadFileCmd = FileRequestCmd<22>;
using SaveFileCmd = FileRequestCmd<24>;

// 23: unload a file.
struct UnloadFileCmd {
    QUOR_MESSAGE(UnloadFileCmd, 23, 8);
    int32_t kind = 0;   // 0
    int32_t fileId = 0; // 4
};

// 39: reset before a new configuration.
struct ResetSceneCmd {
    QUOR_MESSAGE(ResetSceneCmd, 39, 0);
};

// 52: initial settings of a configuration.
struct InitialSettingsCmd {
    QUOR_MESSAGE(InitialSettingsCmd, 52, 48);
    int32_t memoryMaximum = 0;     // 0
    int32_t coordinateKind = 0;    // 4
    std::array<float, 6> ranges{}; // 8-28: x max, x min, y max, y min, z max, z min
    float clipTop = 0.0f;          // 32: particle clip limits
    float clipBottom = 0.0f;       // 36
    int32_t reserved = 0;          // 40
    int32_t debugFlags = 0;        // 44
};

// 75: the vector chosen in the data browser.
struct SelectVectorCmd {
    QUOR_MESSAGE(SelectVectorCmd, 75, 256);
    std::string name{}; // 0: char[256]
};

// ---- Objects, operators and tools ---------------------------------------------------------

// 40: create a data object; a slice (class 4) carries the slicer's request.
struct CreateObjectCmd {
    QUOR_MESSAGE(CreateObjectCmd, 40, 328);
    std::string name{};      // 0: char[256]
    int32_t objectClass = 0; // 256: 0 isosurface, 4 slice
    int32_t dataClassId = 0; // 260
    int32_t dataSetId = 0;   // 264
    SliceRequest request{};  // 272-327
};

// 41: three words from the object list; only a redraw follows.
struct ObjectListRedrawCmd {
    QUOR_MESSAGE(ObjectListRedrawCmd, 41, 12);
    std::array<int32_t, 3> words{}; // 0, 4, 8
};

// 42: ask an operator for its options (answer: back-message 21).
struct QueryOptionsCmd {
    QUOR_MESSAGE(QueryOptionsCmd, 42, 16);
    int32_t objectClass = 0;   // 0
    int32_t objectId = 0;      // 4
    int32_t operatorId = 0;    // 8
    int32_t requestNumber = 0; // 12
};

// 43: the option record of an operator (183 words laid out by its kind).
struct SetOptionsCmd {
    QUOR_MESSAGE(SetOptionsCmd, 43, 744);
    int32_t objectClass = 0;          // 0
    int32_t objectId = 0;             // 4
    int32_t operatorId = 0;           // 8
    std::array<int32_t, 183> words{}; // 12: int32 or float32 bits per the kind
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
    QUOR_MESSAGE(MacroCmd, 44, 260);
    int32_t subKind = 0; // 0
    std::string name{};  // 4: char[256]
};

// 45: is this object name unique? (answer: back-message 23)
struct NameCheckCmd {
    QUOR_MESSAGE(NameCheckCmd, 45, 260);
    std::string name{};      // 0: char[256]
    int32_t requestWord = 0; // 256
};

// 46 and 50: an operator shows the scalar (46) or vector (50) chosen last.
template <int32_t Type> struct OperatorVariableCmd {
    QUOR_MESSAGE(OperatorVariableCmd, Type, 12);
    int32_t objectClass = 0; // 0
    int32_t objectId = 0;    // 4
    int32_t operatorId = 0;  // 8
};
using OperatorScalarCmd = OperatorVariableCmd<46>;
using OperatorVectorCmd = OperatorVariableCmd<50>;

// 47: add an object to the selection, or clear the selection.
struct SelectionCmd {
    QUOR_MESSAGE(SelectionCmd, 47, 12);
    int32_t key = 0;      // 0
    int32_t objectId = 0; // 4
    int32_t clear = 0;    // 8
};

// 48: switch an operator off (0) or on (1).
struct OperatorStateCmd {
    QUOR_MESSAGE(OperatorStateCmd, 48, 16);
    int32_t objectClass = 0; // 0
    int32_t objectId = 0;    // 4
    int32_t operatorId = 0;  // 8
    int32_t state = 0;       // 12
};

// 49: remove an object.
struct RemoveObjectCmd {
    QUOR_MESSAGE(RemoveObjectCmd, 49, 12);
    int32_t objectClass = 0; // 0
    int32_t objectId = 0;    // 4
};

// What command 51 does with an object's operator.
inline constexpr int32_t kOperatorAdd = 0;
inline constexpr int32_t kOperatorRemove = 1;

// 51: add an operator of a kind to an object, or remove one by id.
struct ObjectOperatorCmd {
    QUOR_MESSAGE(ObjectOperatorCmd, 51, 20);
    int32_t subKind = 0;      // 0
    int32_t objectClass = 0;  // 4
    int32_t objectId = 0;     // 8
    int32_t operatorKind = 0; // 12
    int32_t operatorId = 0;   // 16
};

// 67: sounding request: the picked slice point and the variables to read.
struct SoundingRequestCmd {
    QUOR_MESSAGE(SoundingRequestCmd, 67, 32);
    int32_t frameIndex = 0;    // 0
    int32_t objectId = 0;      // 4
    int32_t element = 0;       // 8
    int32_t pressureId = 0;    // 12
    int32_t temperatureId = 0; // 16
    int32_t moistureId = 0;    // 20
    int32_t heightId = 0;      // 24
    int32_t windId = 0;        // 28: a vector
};

// 69: create a tool of a kind with a name and a cursor name.
struct CreateToolCmd {
    QUOR_MESSAGE(CreateToolCmd, 69, 396);
    std::string name{};       // 0: char[128]
    int32_t kind = 0;         // 132
    std::string cursorName{}; // 136: char[256]
};

// 70: delete a tool.
struct DeleteToolCmd {
    QUOR_MESSAGE(DeleteToolCmd, 70, 4);
    int32_t toolId = 0; // 0
};

// 71: make a tool current.
struct SelectToolCmd {
    QUOR_MESSAGE(SelectToolCmd, 71, 4);
    int32_t toolId = 0; // 0
};

// ---- Printing, images and the end of the run ----------------------------------------------

// 53: a print or dump has ended (answer: back-message 32).
struct PrintDoneCmd {
    QUOR_MESSAGE(PrintDoneCmd, 53, 0);
};

// 54: choose a printer (answer: back-message 28).
struct SelectPrinterCmd {
    QUOR_MESSAGE(SelectPrinterCmd, 54, 0);
};

// What commands 55 and 56 take the picture of.
inline constexpr int32_t kDumpWindow = 1; // the graphics window
inline constexpr int32_t kDumpScreen = 2; // the whole screen

// 55: write the picture of a dump kind to a file (answer: back-message 29).
struct DumpImageCmd {
    QUOR_MESSAGE(DumpImageCmd, 55, 260);
    int32_t kind = 0;       // 0
    std::string fileName{}; // 4: char[256]
};

// 56: print with two values (answer: back-message 29).
struct PrintCmd {
    QUOR_MESSAGE(PrintCmd, 56, 8);
    int32_t first = 0;  // 4 (passed first)
    int32_t second = 0; // 0 (passed second)
};

// 57: quit.
struct QuitCmd {
    QUOR_MESSAGE(QuitCmd, 57, 0);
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
    ReservedPairCmd<38>, ResetSceneCmd, CreateObjectCmd, ObjectListRedrawCmd, QueryOptionsCmd,
    SetOptionsCmd, MacroCmd, NameCheckCmd, OperatorScalarCmd, SelectionCmd, OperatorStateCmd,
    RemoveObjectCmd, OperatorVectorCmd, ObjectOperatorCmd, InitialSettingsCmd, PrintDoneCmd,
    SelectPrinterCmd, DumpImageCmd, PrintCmd, QuitCmd, RedrawCmd, ReservedPairCmd<59>, AxisValueCmd,
    RotateCmd, ObjectScalingCmd, ThreeValues63Cmd, ThreeValues64Cmd, SignificantDigitsCmd,
    SwapColorsCmd, SoundingRequestCmd, TimeZoneCmd, CreateToolCmd, DeleteToolCmd, SelectToolCmd,
    FlaggedValuesCmd, TranslateCmd, TwoPassCmd, SelectVectorCmd, VerticalStretchCmd,
    DialogClosedCmd>;

// Whether a type is one of the command records.
template <class Record>
inline constexpr bool kIsCommandRecord = RecordListHolds<Record, CommandRecords>::value;
