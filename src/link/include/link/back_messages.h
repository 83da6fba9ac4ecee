#pragma once

// The payloads of the back-messages, graphics server to front end, one struct
// per type, each with its field list (offsets from the payload's start). Texts
// are packed as the server packs them: a text field takes at most its size in
// characters (a FilledText has no terminator in the field when the text fills
// it); a Text field keeps its last byte zero. Readers take a text up to its
// first zero byte or the end of its field.

#include "link/message_frame.h"
#include "link/message_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

// The back-message types.
inline constexpr int32_t kFirstBackMessageType = 1;
inline constexpr int32_t kLastBackMessageType = 47;

// Payload bytes of a back-message type; -1 for types outside 1-47.
int32_t BackMessagePayloadSize(int32_t type);

// ---- Link, status and texts ---------------------------------------------------------------

// The buffers a message-window line and a pop-up are formatted into, on either side: a line
// travels as its first 256 characters (back-message 17), a pop-up as its first 1024 (30).
inline constexpr size_t kMessageLineBuffer = 260;
inline constexpr size_t kPopupTextBuffer = 1028;

// 17: a text for the messages window (byte 256 stays zero; read up to it).
struct MessageTextMsg {
    QUOR_MESSAGE(MessageTextMsg, 17);
    std::string text;
    QUOR_FIELDS(QUOR_FIELD(text, 0).Text(257))
};

// The kinds of pop-up of back-message 30: the front end shows a failure as an error and the
// others as warnings.
inline constexpr int32_t kServerPopupFailure = 0; // a failure, or a request refused
inline constexpr int32_t kServerPopupToolRefused =
    1;                                            // a tool that cannot act on what it was aimed at
inline constexpr int32_t kServerPopupProblem = 3; // a problem the server went on from

// 30: a pop-up of a kind (byte 1028 stays zero; read up to it and the payload's last bytes).
struct PopupMsg {
    QUOR_MESSAGE(PopupMsg, 30);
    int32_t kind = 0;
    std::string text;
    QUOR_FIELDS(QUOR_FIELD(kind, 0), QUOR_FIELD(text, 4).FilledText(1028).Packing(1024))
};

// 32: acknowledgement (commands 21 and 53).
struct AcknowledgeMsg {
    QUOR_MESSAGE(AcknowledgeMsg, 32);
    QUOR_FIELDS()
};

// 35: the server is ready for commands.
struct ServerReadyMsg {
    QUOR_MESSAGE(ServerReadyMsg, 35);
    QUOR_FIELDS()
};

// 46: status text (byte 20 stays zero).
struct StatusTextMsg {
    QUOR_MESSAGE_SIZED(StatusTextMsg, 46, 21);
    std::string text;
    QUOR_FIELDS(QUOR_FIELD(text, 0).FilledText(20))
};

// 10: a configuration file has been read.
struct ConfigurationReadMsg {
    QUOR_MESSAGE(ConfigurationReadMsg, 10);
    QUOR_FIELDS()
};

// ---- Time and view ------------------------------------------------------------------------

// 6: current, first and last time of the time line.
struct TimeRangeMsg {
    QUOR_MESSAGE(TimeRangeMsg, 6);
    double current = 0.0;
    double first = 0.0;
    double last = 0.0;
    QUOR_FIELDS(QUOR_FIELD(current, 0), QUOR_FIELD(first, 8), QUOR_FIELD(last, 16))
};

// The settings back-message 15 carries, by id: the view-state block's records that the server
// reports to the front end as it reads them (the id is the record's tag).
inline constexpr int32_t kSettingAnimationSpeed = 0; // frames per second, a float
inline constexpr int32_t kSettingBoundsSwitch = 1;   // display switch 4 (kSwitchBoundsBoxes)
inline constexpr int32_t kSettingObjectScaling = 3;
inline constexpr int32_t kSettingLineWidth = 4;
inline constexpr int32_t kSettingModelSync = 5;
inline constexpr int32_t kSettingSignificantDigits = 6;
inline constexpr int32_t kSettingReversedColors = 11;  // foreground and background swapped
inline constexpr int32_t kSettingVerticalStretch = 12; // a float
inline constexpr int32_t kSettingAnimationState = 13;
inline constexpr int32_t kSettingInvertSwitch = 17; // display switch 10 (kSwitchInvert)

// 15: one setting of the view state; the animation speed and the vertical stretch carry a float,
// the others an int.
struct SettingMsg {
    QUOR_MESSAGE(SettingMsg, 15);
    int32_t settingId = 0;
    int32_t intValue = 0; // unless the id carries a float
    float floatValue = 0; // for the animation speed and the vertical stretch
    QUOR_FIELDS(QUOR_FIELD(settingId, 0),
                QUOR_FIELD(floatValue, 4)
                    .When(&Self::settingId, kSettingAnimationSpeed, kSettingVerticalStretch),
                QUOR_FIELD(intValue, 4)
                    .Unless(&Self::settingId, kSettingAnimationSpeed, kSettingVerticalStretch))
};

// 34: view translation x, y, z and rotation about x, y, z in degrees.
struct ViewStateMsg {
    QUOR_MESSAGE(ViewStateMsg, 34);
    std::array<float, 3> translation{};
    std::array<float, 3> rotation{};
    QUOR_FIELDS(QUOR_FIELD(translation, 0), QUOR_FIELD(rotation, 12))
};

// 36: the significant digits (offset 0 is not set).
struct SignificantDigitsMsg {
    QUOR_MESSAGE(SignificantDigitsMsg, 36);
    int32_t digits = 0;
    QUOR_FIELDS(QUOR_FIELD(digits, 4))
};

// 40: time-zone mode and zone text (byte 260 stays zero).
struct TimeZoneMsg {
    QUOR_MESSAGE_SIZED(TimeZoneMsg, 40, 264);
    int32_t mode = 0;
    std::string zone;
    QUOR_FIELDS(QUOR_FIELD(mode, 0), QUOR_FIELD(zone, 4).FilledText(256))
};

// The transparency methods of back-message 43; the front end offers neither for any other.
inline constexpr int32_t kTransparencyAlpha = 0;
inline constexpr int32_t kTransparencyScreenDoor = 1;

// 43: the transparency method.
struct TransparencyMsg {
    QUOR_MESSAGE(TransparencyMsg, 43);
    int32_t mode = 0;
    QUOR_FIELDS(QUOR_FIELD(mode, 0))
};

// 47: the current frame time.
struct FrameTimeMsg {
    QUOR_MESSAGE(FrameTimeMsg, 47);
    double time = 0.0; // seconds since 1970 GMT
    QUOR_FIELDS(QUOR_FIELD(time, 0))
};

// ---- Data files, data classes and variables -----------------------------------------------

// 7: a new data class of a data file.
struct NewDataClassMsg {
    QUOR_MESSAGE(NewDataClassMsg, 7);
    std::string name;
    int32_t fileId = 0;
    int32_t classId = 0;
    QUOR_FIELDS(QUOR_FIELD(name, 0).FilledText(256), QUOR_FIELD(fileId, 256),
                QUOR_FIELD(classId, 260))
};

// The kinds of data set back-message 9 announces; the front end offers the object classes of a
// data set by its kind. The server numbers the kinds of data set it holds otherwise, and maps its
// own kind to the one announced in one place (AnnouncedKind).
enum DataSetMessageKind : int32_t {
    DataSetOfPoints = 0,    // discrete points, particles among them
    DataSetFlatGrid = 1,    // a grid with one or two long axes
    DataSetSolidGrid = 2,   // a grid with three
    DataSetOfParticles = 3, // no adapter announces it; the front end offers particles on it
    DataSetOfMap = 4,
    DataSetLayerMesh = 5,  // a mesh of one layer
    DataSetLayersMesh = 6, // a mesh of several
    DataSetOtherSolid = 7, // no adapter announces it; the front end offers slices and isosurfaces
};

// 9: a new data set of a kind.
struct NewDataSetMsg {
    QUOR_MESSAGE(NewDataSetMsg, 9);
    std::string name;
    int32_t classId = 0;
    int32_t dataSetId = 0;
    int32_t kind = 0;
    QUOR_FIELDS(QUOR_FIELD(name, 0).FilledText(256), QUOR_FIELD(classId, 256),
                QUOR_FIELD(dataSetId, 260), QUOR_FIELD(kind, 264))
};

// 11: a data file was loaded (1) or not (0); a file not loaded comes with the server's reason,
// and whether the server has shown the failure in a pop-up of its own.
struct FileLoadedMsg {
    QUOR_MESSAGE(FileLoadedMsg, 11);
    int32_t fileId = 0;
    int32_t loaded = 0;
    int32_t popupShown = 0; // 1 when the server's own pop-up told the failure
    std::string reason;
    QUOR_FIELDS(QUOR_FIELD(fileId, 0), QUOR_FIELD(loaded, 4), QUOR_FIELD(popupShown, 8),
                QUOR_FIELD(reason, 12).Text(1024))
};

// 12: a data file read from a configuration (byte 260 stays zero).
struct FileListedMsg {
    QUOR_MESSAGE_SIZED(FileListedMsg, 12, 264);
    int32_t fileId = 0;
    std::string path;
    QUOR_FIELDS(QUOR_FIELD(fileId, 0), QUOR_FIELD(path, 4).FilledText(256))
};

// 33: a scalar variable of a data set.
struct NewScalarMsg {
    QUOR_MESSAGE_SIZED(NewScalarMsg, 33, 400);
    std::string comment;
    std::string name;
    std::string units;
    int32_t dataSetId = 0;
    int32_t elementCode = 0;
    int32_t recordId = 0;
    QUOR_FIELDS(QUOR_FIELD(comment, 0).FilledText(256), QUOR_FIELD(name, 256).FilledText(64),
                QUOR_FIELD(units, 320).FilledText(64), QUOR_FIELD(dataSetId, 384),
                QUOR_FIELD(elementCode, 388), QUOR_FIELD(recordId, 392))
};

// 44: a vector variable of a data set.
struct NewVectorMsg {
    QUOR_MESSAGE(NewVectorMsg, 44);
    std::string name;
    int32_t dataSetId = 0;
    int32_t recordId = 0;
    QUOR_FIELDS(QUOR_FIELD(name, 0).FilledText(256), QUOR_FIELD(dataSetId, 256),
                QUOR_FIELD(recordId, 260))
};

// ---- Objects, operators and macros --------------------------------------------------------

// 19: a new data object.
struct NewObjectMsg {
    QUOR_MESSAGE(NewObjectMsg, 19);
    std::string name;
    int32_t objectClass = 0;
    int32_t objectId = 0;
    int32_t dataSetId = 0;
    // A set of points' own id (as objectId); -1 for every other object. The front end does not
    // read it.
    int32_t pointSetId = 0;
    QUOR_FIELDS(QUOR_FIELD(name, 0).FilledText(256), QUOR_FIELD(objectClass, 256),
                QUOR_FIELD(objectId, 260), QUOR_FIELD(dataSetId, 264), QUOR_FIELD(pointSetId, 268))
};

// The option words of back-messages 20 and 21, after their four request words.
inline constexpr size_t kOptionReplyWords = 385;

// 20 and 21: an operator's options: the four words of command 42, then the option words laid out
// by the operator's kind. 21 answers command 42; 20 is never sent.
template <int32_t Type> struct OptionsReplyMessage {
    QUOR_MESSAGE(OptionsReplyMessage, Type);
    int32_t objectClass = 0;
    int32_t objectId = 0;
    int32_t operatorId = 0;
    int32_t requestNumber = 0;
    std::array<int32_t, kOptionReplyWords> words{}; // int32 or float32 bits per the kind
    QUOR_FIELDS(QUOR_FIELD(objectClass, 0), QUOR_FIELD(objectId, 4), QUOR_FIELD(operatorId, 8),
                QUOR_FIELD(requestNumber, 12), QUOR_FIELD(words, 16))
};
using OptionsCopyMsg = OptionsReplyMessage<20>;
using OptionsReplyMsg = OptionsReplyMessage<21>;

// The macro events of back-message 22.
inline constexpr int32_t kMacroItemName = 0;
inline constexpr int32_t kMacroEndOfList = 1;
inline constexpr int32_t kMacroDefinitionWritten = 6;

// 22: macro event: an item name, the end of the list, a definition written.
struct MacroItemMsg {
    QUOR_MESSAGE(MacroItemMsg, 22);
    int32_t code = 0;
    std::string name;
    QUOR_FIELDS(QUOR_FIELD(code, 0), QUOR_FIELD(name, 4).FilledText(256))
};

// 23: whether a proposed object name is unique (answer to command 45).
struct NameCheckReplyMsg {
    QUOR_MESSAGE(NameCheckReplyMsg, 23);
    std::string name;
    int32_t unique = 0;
    int32_t requestWord = 0;
    QUOR_FIELDS(QUOR_FIELD(name, 0).FilledText(256), QUOR_FIELD(unique, 256),
                QUOR_FIELD(requestWord, 260))
};

// 24: the front end is to remove an object.
struct RemoveObjectMsg {
    QUOR_MESSAGE(RemoveObjectMsg, 24);
    int32_t objectClass = 0;
    int32_t objectId = 0;
    int32_t third = 0;
    QUOR_FIELDS(QUOR_FIELD(objectClass, 0), QUOR_FIELD(objectId, 4), QUOR_FIELD(third, 8))
};

// 25: a new data object's data: 1, class, id, then the data set id and nine -1.
struct ObjectDataMsg {
    QUOR_MESSAGE(ObjectDataMsg, 25);
    int32_t first = 0;
    int32_t objectClass = 0;
    int32_t objectId = 0;
    std::array<int32_t, 10> words{};
    QUOR_FIELDS(QUOR_FIELD(first, 0), QUOR_FIELD(objectClass, 4), QUOR_FIELD(objectId, 8),
                QUOR_FIELD(words, 12))
};

// 26: an operator's state and the variable it shows.
struct OperatorStateMsg {
    QUOR_MESSAGE(OperatorStateMsg, 26);
    int32_t objectClass = 0;
    int32_t objectId = 0;
    int32_t operatorKind = 0;
    int32_t operatorId = 0;
    int32_t shown = 0;
    int32_t dataSetId = 0;  // -1 when none
    int32_t variableId = 0; // -1 when none
    QUOR_FIELDS(QUOR_FIELD(objectClass, 0), QUOR_FIELD(objectId, 4), QUOR_FIELD(operatorKind, 8),
                QUOR_FIELD(operatorId, 12), QUOR_FIELD(shown, 16), QUOR_FIELD(dataSetId, 20),
                QUOR_FIELD(variableId, 24))
};

// What back-message 27 tells of an operator.
inline constexpr int32_t kOperatorAdded = 0;
inline constexpr int32_t kOperatorRemoved = 1;

// 27: an operator was added or removed.
struct OperatorListMsg {
    QUOR_MESSAGE(OperatorListMsg, 27);
    int32_t subKind = 0;
    int32_t objectClass = 0;
    int32_t objectId = 0;
    int32_t operatorKind = 0;
    int32_t operatorId = 0;
    std::string name;
    QUOR_FIELDS(QUOR_FIELD(subKind, 0), QUOR_FIELD(objectClass, 4), QUOR_FIELD(objectId, 8),
                QUOR_FIELD(operatorKind, 12), QUOR_FIELD(operatorId, 16),
                QUOR_FIELD(name, 20).FilledText(64))
};

// ---- Colours and scales -------------------------------------------------------------------

// The colour-block events of back-message 4.
inline constexpr int32_t kColorBlockMade = 1; // a new block of a kind
inline constexpr int32_t kColorBlockDeleted = 2;
inline constexpr int32_t kColorBlockNewRange = 3; // its colours are first..last
inline constexpr int32_t kColorBlockInUse = 4;
inline constexpr int32_t kColorBlockReleased = 5;
inline constexpr int32_t kColorBlockBound = 6;      // bound to an operator of an object
inline constexpr int32_t kColorBlockOfOperator = 7; // a new block an operator asked for

// The kinds of block that event kColorBlockMade announces (kind 4 is never announced).
enum ColorBlockKind : int {
    kScaledBlockKind = 1,
    kDefaultScaledBlockKind = 2,
    kLightedBlockKind = 3,
    kUnannouncedBlockKind = 4,
};

// 4: colour-block event. Only the fields of the event travel.
struct ColorBlockMsg {
    QUOR_MESSAGE(ColorBlockMsg, 4);
    int32_t subKind = 0;
    int32_t blockId = 0;
    int32_t kind = 0;
    int32_t first = 0;
    int32_t last = 0;
    int32_t operatorId = 0;
    int32_t objectId = 0;
    QUOR_FIELDS(
        QUOR_FIELD(subKind, 0), QUOR_FIELD(blockId, 4),
        QUOR_FIELD(kind, 8).When(&Self::subKind, kColorBlockMade),
        QUOR_FIELD(first, 12).When(&Self::subKind, kColorBlockNewRange),
        QUOR_FIELD(last, 16).When(&Self::subKind, kColorBlockNewRange),
        QUOR_FIELD(operatorId, 20).When(&Self::subKind, kColorBlockBound, kColorBlockOfOperator),
        QUOR_FIELD(objectId, 24).When(&Self::subKind, kColorBlockBound))
};

// 5: the value scale of a parameter (name cut to 255 characters).
struct ParameterScalingMsg {
    QUOR_MESSAGE(ParameterScalingMsg, 5);
    std::string name;
    float secondValue = 0.0f; // 12.0 from the server
    float firstValue = 0.0f;  // 120.0 from the server
    ScaleTable table{};
    QUOR_FIELDS(QUOR_FIELD(name, 0).Text(256), QUOR_FIELD(secondValue, 256),
                QUOR_FIELD(firstValue, 260), QUOR_FIELD(table, 264))
};

// 14: colour-table records first..last of a colour block.
using ColorTableMsg = ColorTableMessage<14>;

// ---- Bounds, icons, annotations and slices ------------------------------------------------

// What back-message 1 tells of an annotation.
inline constexpr int32_t kAnnotationReported = 1; // the one under the pointer, or none
inline constexpr int32_t kAnnotationMoved = 2;

// 1: annotation item reported or moved.
struct AnnotationItemMsg {
    QUOR_MESSAGE(AnnotationItemMsg, 1);
    int32_t subKind = 0;
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t size = 0;
    std::string text;
    QUOR_FIELDS(QUOR_FIELD(subKind, 0), QUOR_FIELD(id, 4), QUOR_FIELD(x, 8), QUOR_FIELD(y, 12),
                QUOR_FIELD(size, 16), QUOR_FIELD(text, 20).FilledText(256))
};

// What back-message 2 tells of a bounds box.
inline constexpr int32_t kBoundsBoxMade = 1;
inline constexpr int32_t kBoundsBoxRemoved = 2;
inline constexpr int32_t kBoundsBoxLaidOut = 3;

// 2: a bounds box was made, removed or laid out.
struct BoundsBoxMsg {
    QUOR_MESSAGE(BoundsBoxMsg, 2);
    int32_t subKind = 0;
    int32_t dataSetId = 0;
    std::string name;
    BoundsOptionRecord options;
    std::array<float, 6> range{}; // x, y, z maxima, then x, y, z minima
    QUOR_FIELDS(QUOR_FIELD(subKind, 0), QUOR_FIELD(dataSetId, 4),
                QUOR_FIELD(name, 8).FilledText(256), QUOR_FIELD(options, 268),
                QUOR_FIELD(range, 340))
};

// 3: choose the operator for a colour bar dragged over an object.
struct ColorBarRequestMsg {
    QUOR_MESSAGE(ColorBarRequestMsg, 3);
    int32_t objectId = 0;
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    QUOR_FIELDS(QUOR_FIELD(objectId, 0), QUOR_FIELD(x0, 8), QUOR_FIELD(y0, 12), QUOR_FIELD(x1, 16),
                QUOR_FIELD(y1, 20))
};

// 13: an icon was made (name cut to 255 characters).
struct IconMadeMsg {
    QUOR_MESSAGE(IconMadeMsg, 13);
    std::string name;
    int32_t iconId = 0;
    QUOR_FIELDS(QUOR_FIELD(name, 0).Text(256), QUOR_FIELD(iconId, 256))
};

// What back-message 38 reads out.
inline constexpr int32_t kSlicerSliderPosition = 1;
inline constexpr int32_t kSlicerValue = 2;

// 38: slicer position read-out: a slider position or a value.
struct SlicerPositionMsg {
    QUOR_MESSAGE(SlicerPositionMsg, 38);
    int32_t subKind = 0;
    int32_t axis = 0;
    int32_t sliderPosition = 0;
    float value = 0.0f;
    QUOR_FIELDS(QUOR_FIELD(subKind, 0), QUOR_FIELD(axis, 4),
                QUOR_FIELD(sliderPosition, 8).When(&Self::subKind, kSlicerSliderPosition),
                QUOR_FIELD(value, 8).When(&Self::subKind, kSlicerValue))
};

// 39: slice kinds a data set allows: coordinate, index, rotated planes.
struct SliceKindsMsg {
    QUOR_MESSAGE(SliceKindsMsg, 39);
    int32_t coordinate = 0;
    int32_t index = 0;
    int32_t rotated = 0;
    QUOR_FIELDS(QUOR_FIELD(coordinate, 0), QUOR_FIELD(index, 4), QUOR_FIELD(rotated, 8))
};

// ---- Tools, inspection and soundings ------------------------------------------------------

// What back-message 8 does with the inspection window.
inline constexpr int32_t kInspectionClear = 0;
inline constexpr int32_t kInspectionAddRow = 1;
inline constexpr int32_t kInspectionShow = 2;

// 8: inspection: clear, add a row, show (texts cut to 255 characters).
struct InspectionMsg {
    QUOR_MESSAGE(InspectionMsg, 8);
    int32_t subKind = 0;
    std::string name;
    std::string description;
    std::string value;
    std::string units;
    QUOR_FIELDS(QUOR_FIELD(subKind, 0), QUOR_FIELD(name, 4).Text(256),
                QUOR_FIELD(description, 260).Text(256), QUOR_FIELD(value, 516).Text(256),
                QUOR_FIELD(units, 772).Text(256))
};

// The phases of back-message 37.
inline constexpr int32_t kSoundingFirstColumn = 0;
inline constexpr int32_t kSoundingNextColumn = 1;
inline constexpr int32_t kSoundingEnd = 2;
// The quantities of its columns; the end carries none.
inline constexpr int32_t kSoundingNoQuantity = 0;
inline constexpr int32_t kSoundingPressure = 1;
inline constexpr int32_t kSoundingTemperature = 2;
inline constexpr int32_t kSoundingMoisture = 3;
inline constexpr int32_t kSoundingHeight = 4;
inline constexpr int32_t kSoundingWindX = 5;
inline constexpr int32_t kSoundingWindY = 6;

// 37: one column of a sounding: phase, quantity, level count and values.
struct SoundingColumnMsg {
    QUOR_MESSAGE(SoundingColumnMsg, 37);
    int32_t phase = 0; // kSoundingFirstColumn, kSoundingNextColumn or kSoundingEnd
    int32_t quantity = 0;
    int32_t count = 0; // at most 200
    std::array<float, 200> values{};
    QUOR_FIELDS(QUOR_FIELD(phase, 0), QUOR_FIELD(quantity, 4), QUOR_FIELD(count, 8),
                QUOR_FIELD(values, 12))
};

// 41: a tool was made.
struct ToolCreatedMsg {
    QUOR_MESSAGE(ToolCreatedMsg, 41);
    std::string name;
    int32_t toolId = 0;
    QUOR_FIELDS(QUOR_FIELD(name, 0).FilledText(128), QUOR_FIELD(toolId, 128))
};

// 42: a tool's result record; its body is laid out by the tool kind (see the result structs
// below). Bytes 4-7 are not set.
struct ToolExecutedMsg {
    QUOR_MESSAGE(ToolExecutedMsg, 42);
    static constexpr int32_t kBodyOffset = 8;
    int32_t toolId = 0;
    std::array<unsigned char, 784> body{};
    QUOR_FIELDS(QUOR_FIELD(toolId, 0), QUOR_FIELD(body, 8))
};

// The results of the tools in a tool result's body, their offsets counted from the payload's
// start. A result is written over whatever the body held: the bytes it has no field of are
// left as they were.

// The result of the sounding tool (kind 5).
struct ToolSoundingResult {
    QUOR_RECORD(ToolSoundingResult, ToolExecutedMsg::kPayloadSize);
    double time = 0.0;
    int32_t frameIndex = 0; // -1 without a frame list
    int32_t dataSetId = 0;
    int32_t objectId = 0;
    int32_t element = 0;
    std::array<float, 3> point{}; // data coordinates
    QUOR_FIELDS(QUOR_FIELD(time, 8), QUOR_FIELD(frameIndex, 16), QUOR_FIELD(dataSetId, 20),
                QUOR_FIELD(objectId, 24), QUOR_FIELD(element, 28), QUOR_FIELD(point, 32))

    static ToolSoundingResult Read(const ToolExecutedMsg& message);
    void Write(ToolExecutedMsg& message) const;
};

// The result of the location tool (kind 4).
struct ToolLocationResult {
    QUOR_RECORD(ToolLocationResult, ToolExecutedMsg::kPayloadSize);
    float x = 0.0f;
    float y = 0.0f;
    std::string xUnits;
    std::string yUnits;
    int32_t cleared = 0;  // travels as zero
    char unitsEnd = '\0'; // travels as zero
    QUOR_FIELDS(QUOR_FIELD(x, 8), QUOR_FIELD(y, 12), QUOR_FIELD(cleared, 16),
                QUOR_FIELD(xUnits, 20).FilledText(256), QUOR_FIELD(yUnits, 276).FilledText(256),
                QUOR_FIELD(unitsEnd, 532))

    static ToolLocationResult Read(const ToolExecutedMsg& message);
    void Write(ToolExecutedMsg& message) const;
};

// The result of the pick tool (kind 6).
struct ToolPickResult {
    QUOR_RECORD(ToolPickResult, ToolExecutedMsg::kPayloadSize);
    std::string fileName;
    std::string dataSetName;
    int32_t element = 0;
    int32_t frameIndex = 0;
    QUOR_FIELDS(QUOR_FIELD(fileName, 8).Text(256), QUOR_FIELD(dataSetName, 264).Text(256),
                QUOR_FIELD(element, 520), QUOR_FIELD(frameIndex, 524))

    static ToolPickResult Read(const ToolExecutedMsg& message);
    void Write(ToolExecutedMsg& message) const;
};

// ---- Windows and printing -----------------------------------------------------------------

// 28: the printer chosen: device name and port name, each terminated.
struct PrinterMsg {
    QUOR_MESSAGE_SIZED(PrinterMsg, 28, 256);
    std::string deviceName;
    std::string portName;
    QUOR_FIELDS(QUOR_FIELD(deviceName, 0).Text(52), QUOR_FIELD(portName, 52).Text(44))
};

// 29: a print or dump has finished; the graphics window's handle.
struct PrintFinishedMsg {
    QUOR_MESSAGE(PrintFinishedMsg, 29);
    int32_t windowHandle = 0;
    QUOR_FIELDS(QUOR_FIELD(windowHandle, 0))
};

// 45: the graphics window's handle.
struct WindowHandleMsg {
    QUOR_MESSAGE(WindowHandleMsg, 45);
    int32_t windowHandle = 0;
    QUOR_FIELDS(QUOR_FIELD(windowHandle, 0))
};

// ---- Layouts that no sender uses ----------------------------------------------------------

// 16: three values and two texts.
struct Unused16Msg {
    QUOR_MESSAGE(Unused16Msg, 16);
    std::array<float, 3> values{};
    std::string first;
    std::string second;
    QUOR_FIELDS(QUOR_FIELD(values, 0), QUOR_FIELD(first, 12).FilledText(256),
                QUOR_FIELD(second, 268).FilledText(256))
};

// 18: one word.
struct Unused18Msg {
    QUOR_MESSAGE(Unused18Msg, 18);
    int32_t value = 0;
    QUOR_FIELDS(QUOR_FIELD(value, 0))
};

// 31: a word, then six words from offset 8.
struct Unused31Msg {
    QUOR_MESSAGE(Unused31Msg, 31);
    int32_t first = 0;
    std::array<int32_t, 6> words{};
    QUOR_FIELDS(QUOR_FIELD(first, 0), QUOR_FIELD(words, 8))
};

// Every back-message record the server sends, in the order of their types (the layouts that no
// sender uses are not among them): the server's typed send takes only these, and the front end
// receives each or names it among those it ignores.
using BackMessageRecords =
    std::tuple<AnnotationItemMsg, BoundsBoxMsg, ColorBarRequestMsg, ColorBlockMsg,
               ParameterScalingMsg, TimeRangeMsg, NewDataClassMsg, InspectionMsg, NewDataSetMsg,
               ConfigurationReadMsg, FileLoadedMsg, FileListedMsg, IconMadeMsg, ColorTableMsg,
               SettingMsg, MessageTextMsg, NewObjectMsg, OptionsReplyMsg, MacroItemMsg,
               NameCheckReplyMsg, RemoveObjectMsg, ObjectDataMsg, OperatorStateMsg, OperatorListMsg,
               PrinterMsg, PrintFinishedMsg, PopupMsg, AcknowledgeMsg, NewScalarMsg, ViewStateMsg,
               ServerReadyMsg, SignificantDigitsMsg, SoundingColumnMsg, SlicerPositionMsg,
               SliceKindsMsg, TimeZoneMsg, ToolCreatedMsg, ToolExecutedMsg, TransparencyMsg,
               NewVectorMsg, WindowHandleMsg, StatusTextMsg, FrameTimeMsg>;

// Every back-message layout: those the server sends and those that no sender uses.
using BackMessageLayouts = decltype(std::tuple_cat(
    BackMessageRecords{}, std::tuple<OptionsCopyMsg, Unused16Msg, Unused18Msg, Unused31Msg>{}));

// Whether a type is one of the back-message records the server sends.
template <class Record>
inline constexpr bool kIsBackMessageRecord = RecordListHolds<Record, BackMessageRecords>::value;
