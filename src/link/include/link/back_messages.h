#pragma once

// The payloads of the back-messages, graphics server to front end, one struct
// per type. Offsets in the comments count from the payload's start. Texts are
// packed as the server packs them: a text field takes at most its size in
// characters (a text that fills it has no terminator in the field) unless a
// comment says "cut", where the field keeps its last byte zero. Readers take a
// text up to its first zero byte or the end of its field.

#include "link/message_frame.h"
#include "link/message_records.h"

#include <array>
#include <cstdint>
#include <string>
#include <tuple>

// Payload bytes of a back-message type; -1 for types outside 1-47.
int32_t BackMessagePayloadSize(int32_t type);

// ---- Link, status and texts ---------------------------------------------------------------

// 17: a text for the messages window (byte 256 stays zero; read up to it).
struct MessageTextMsg {
    QUOR_MESSAGE(MessageTextMsg, 17, 257);
    std::string text; // 0: char[256]
};

// 30: a pop-up of a kind (byte 1028 stays zero; read up to it and the payload's last bytes).
struct PopupMsg {
    QUOR_MESSAGE(PopupMsg, 30, 1032);
    int32_t kind = 0;
    std::string text; // 4: char[1024]
};

// 32: acknowledgement (commands 21 and 53).
struct AcknowledgeMsg {
    QUOR_MESSAGE(AcknowledgeMsg, 32, 0);
};

// 35: the server is ready for commands.
struct ServerReadyMsg {
    QUOR_MESSAGE(ServerReadyMsg, 35, 0);
};

// 46: status text (byte 20 stays zero).
struct StatusTextMsg {
    QUOR_MESSAGE(StatusTextMsg, 46, 21);
    std::string text; // 0: char[20]
};

// 10: a configuration file has been read.
struct ConfigurationReadMsg {
    QUOR_MESSAGE(ConfigurationReadMsg, 10, 0);
};

// ---- Time and view ------------------------------------------------------------------------

// 6: current, first and last time of the time line.
struct TimeRangeMsg {
    QUOR_MESSAGE(TimeRangeMsg, 6, 24);
    double current = 0.0; // 0
    double first = 0.0;   // 8
    double last = 0.0;    // 16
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
    QUOR_MESSAGE(SettingMsg, 15, 8);
    static bool IsFloatSetting(int32_t id) {
        return id == kSettingAnimationSpeed || id == kSettingVerticalStretch;
    }
    int32_t settingId = 0; // 0
    int32_t intValue = 0;  // 4, unless the id carries a float
    float floatValue = 0;  // 4, for ids 0 and 12
};

// 34: view translation x, y, z and rotation about x, y, z in degrees.
struct ViewStateMsg {
    QUOR_MESSAGE(ViewStateMsg, 34, 24);
    std::array<float, 3> translation{}; // 0, 4, 8
    std::array<float, 3> rotation{};    // 12, 16, 20
};

// 36: the significant digits (offset 0 is not set).
struct SignificantDigitsMsg {
    QUOR_MESSAGE(SignificantDigitsMsg, 36, 8);
    int32_t digits = 0; // 4
};

// 40: time-zone mode and zone text (byte 260 stays zero).
struct TimeZoneMsg {
    QUOR_MESSAGE(TimeZoneMsg, 40, 264);
    int32_t mode = 0;
    std::string zone; // 4: char[256]
};

// 43: the transparency method.
struct TransparencyMsg {
    QUOR_MESSAGE(TransparencyMsg, 43, 4);
    int32_t mode = 0; // 0
};

// 47: the current frame time.
struct FrameTimeMsg {
    QUOR_MESSAGE(FrameTimeMsg, 47, 8);
    double time = 0.0; // 0: seconds since 1970 GMT
};

// ---- Data files, data classes and variables -----------------------------------------------

// 7: a new data class of a data file.
struct NewDataClassMsg {
    QUOR_MESSAGE(NewDataClassMsg, 7, 264);
    std::string name;    // 0: char[256]
    int32_t fileId = 0;  // 256
    int32_t classId = 0; // 260
};

// 9: a new data set. Kinds as the data adapters give them: 0 discrete points,
// 1 grid with one or two long axes, 2 grid with three, 4 map, 5 mesh of one
// layer, 6 mesh of several.
struct NewDataSetMsg {
    QUOR_MESSAGE(NewDataSetMsg, 9, 268);
    std::string name;      // 0: char[256]
    int32_t classId = 0;   // 256
    int32_t dataSetId = 0; // 260
    int32_t kind = 0;      // 264
};

// 11: a data file was loaded (1) or not (0); a file not loaded comes with the server's reason,
// and whether the server has shown the failure in a pop-up of its own.
struct FileLoadedMsg {
    QUOR_MESSAGE(FileLoadedMsg, 11, 1036);
    int32_t fileId = 0;     // 0
    int32_t loaded = 0;     // 4
    int32_t popupShown = 0; // 8: 1 when the server's own pop-up told the failure
    std::string reason;     // 12: char[1024], cut
};

// 12: a data file read from a configuration (byte 260 stays zero).
struct FileListedMsg {
    QUOR_MESSAGE(FileListedMsg, 12, 264);
    int32_t fileId = 0; // 0
    std::string path;   // 4: char[256]
};

// 33: a scalar variable of a data set.
struct NewScalarMsg {
    QUOR_MESSAGE(NewScalarMsg, 33, 400);
    std::string comment;     // 0: char[256]
    std::string name;        // 256: char[64]
    std::string units;       // 320: char[64]
    int32_t dataSetId = 0;   // 384
    int32_t elementCode = 0; // 388
    int32_t recordId = 0;    // 392
};

// 44: a vector variable of a data set.
struct NewVectorMsg {
    QUOR_MESSAGE(NewVectorMsg, 44, 264);
    std::string name;      // 0: char[256]
    int32_t dataSetId = 0; // 256
    int32_t recordId = 0;  // 260
};

// ---- Objects, operators and macros --------------------------------------------------------

// 19: a new data object.
struct NewObjectMsg {
    QUOR_MESSAGE(NewObjectMsg, 19, 272);
    std::string name;        // 0: char[256]
    int32_t objectClass = 0; // 256
    int32_t objectId = 0;    // 260
    int32_t dataSetId = 0;   // 264
    int32_t fourth = 0;      // 268: -1 from every sender
};

// 20 and 21: an operator's options: the four words of command 42, then 385
// words laid out by the operator's kind. 21 answers command 42; 20 is never sent.
template <int32_t Type> struct OptionsReplyMessage {
    QUOR_MESSAGE(OptionsReplyMessage, Type, 1556);
    int32_t objectClass = 0;          // 0
    int32_t objectId = 0;             // 4
    int32_t operatorId = 0;           // 8
    int32_t requestNumber = 0;        // 12
    std::array<int32_t, 385> words{}; // 16: int32 or float32 bits per the kind
};
using OptionsCopyMsg = OptionsReplyMessage<20>;
using OptionsReplyMsg = OptionsReplyMessage<21>;

// The macro events of back-message 22.
inline constexpr int32_t kMacroItemName = 0;
inline constexpr int32_t kMacroEndOfList = 1;
inline constexpr int32_t kMacroDefinitionWritten = 6;

// 22: macro event: an item name, the end of the list, a definition written.
struct MacroItemMsg {
    QUOR_MESSAGE(MacroItemMsg, 22, 260);
    int32_t code = 0;
    std::string name; // 4: char[256]
};

// 23: whether a proposed object name is unique (answer to command 45).
struct NameCheckReplyMsg {
    QUOR_MESSAGE(NameCheckReplyMsg, 23, 264);
    std::string name;        // 0: char[256]
    int32_t unique = 0;      // 256
    int32_t requestWord = 0; // 260
};

// 24: the front end is to remove an object.
struct RemoveObjectMsg {
    QUOR_MESSAGE(RemoveObjectMsg, 24, 12);
    int32_t objectClass = 0; // 0
    int32_t objectId = 0;    // 4
    int32_t third = 0;       // 8
};

// 25: a new data object's data: 1, class, id, then the data set id and nine -1.
struct ObjectDataMsg {
    QUOR_MESSAGE(ObjectDataMsg, 25, 52);
    int32_t first = 0;               // 0
    int32_t objectClass = 0;         // 4
    int32_t objectId = 0;            // 8
    std::array<int32_t, 10> words{}; // 12
};

// 26: an operator's state and the variable it shows.
struct OperatorStateMsg {
    QUOR_MESSAGE(OperatorStateMsg, 26, 28);
    int32_t objectClass = 0;  // 0
    int32_t objectId = 0;     // 4
    int32_t operatorKind = 0; // 8
    int32_t operatorId = 0;   // 12
    int32_t shown = 0;        // 16
    int32_t dataSetId = 0;    // 20: -1 when none
    int32_t variableId = 0;   // 24: -1 when none
};

// 27: an operator was added (0) or removed (1).
struct OperatorListMsg {
    QUOR_MESSAGE(OperatorListMsg, 27, 84);
    int32_t subKind = 0;      // 0
    int32_t objectClass = 0;  // 4
    int32_t objectId = 0;     // 8
    int32_t operatorKind = 0; // 12
    int32_t operatorId = 0;   // 16
    std::string name;         // 20: char[64]
};

// ---- Colours and scales -------------------------------------------------------------------

// 4: colour-block event: 1 new (kind), 2 deleted, 3 new range (first, last),
// 4 in use, 5 released, 6 bound to an operator (operator, object), 7 a new
// block of an operator. Only the fields of the sub-kind travel.
struct ColorBlockMsg {
    QUOR_MESSAGE(ColorBlockMsg, 4, 28);
    int32_t subKind = 0;    // 0
    int32_t blockId = 0;    // 4
    int32_t kind = 0;       // 8: sub-kind 1
    int32_t first = 0;      // 12: sub-kind 3
    int32_t last = 0;       // 16: sub-kind 3
    int32_t operatorId = 0; // 20: sub-kinds 6 and 7
    int32_t objectId = 0;   // 24: sub-kind 6
};

// 5: the value scale of a parameter (name cut to 255 characters).
struct ParameterScalingMsg {
    QUOR_MESSAGE(ParameterScalingMsg, 5, 664);
    std::string name;         // 0: char[256], cut
    float secondValue = 0.0f; // 256: 12.0 from the server
    float firstValue = 0.0f;  // 260: 120.0 from the server
    ScaleTable table{};       // 264
};

// 14: colour-table records first..last of a colour block.
using ColorTableMsg = ColorTableMessage<14>;

// ---- Bounds, icons, annotations and slices ------------------------------------------------

// 1: annotation item: 1 reported (or none under the pointer), 2 moved.
struct AnnotationItemMsg {
    QUOR_MESSAGE(AnnotationItemMsg, 1, 276);
    int32_t subKind = 0; // 0
    int32_t id = 0;      // 4
    int32_t x = 0;       // 8
    int32_t y = 0;       // 12
    int32_t size = 0;    // 16
    std::string text;    // 20: char[256]
};

// 2: a bounds box was made (1), removed (2) or laid out (3).
struct BoundsBoxMsg {
    QUOR_MESSAGE(BoundsBoxMsg, 2, 364);
    int32_t subKind = 0;          // 0
    int32_t dataSetId = 0;        // 4
    std::string name;             // 8: char[256]
    BoundsOptionRecord options;   // 268
    std::array<float, 6> range{}; // 340: x, y, z maxima, then x, y, z minima
};

// 3: choose the operator for a colour bar dragged over an object.
struct ColorBarRequestMsg {
    QUOR_MESSAGE(ColorBarRequestMsg, 3, 24);
    int32_t objectId = 0; // 0
    int32_t x0 = 0;       // 8
    int32_t y0 = 0;       // 12
    int32_t x1 = 0;       // 16
    int32_t y1 = 0;       // 20
};

// 13: an icon was made (name cut to 255 characters).
struct IconMadeMsg {
    QUOR_MESSAGE(IconMadeMsg, 13, 260);
    std::string name;   // 0: char[256], cut
    int32_t iconId = 0; // 256
};

// 38: slicer position read-out: sub-kind 1 a slider position, 2 a value.
struct SlicerPositionMsg {
    QUOR_MESSAGE(SlicerPositionMsg, 38, 12);
    int32_t subKind = 0;        // 0
    int32_t axis = 0;           // 4
    int32_t sliderPosition = 0; // 8, sub-kind 1
    float value = 0.0f;         // 8, sub-kind 2
};

// 39: slice kinds a data set allows: coordinate, index, rotated planes.
struct SliceKindsMsg {
    QUOR_MESSAGE(SliceKindsMsg, 39, 12);
    int32_t coordinate = 0; // 0
    int32_t index = 0;      // 4
    int32_t rotated = 0;    // 8
};

// ---- Tools, inspection and soundings ------------------------------------------------------

// 8: inspection row: 0 clear, 1 add the row, 2 show (texts cut to 255 characters).
struct InspectionMsg {
    QUOR_MESSAGE(InspectionMsg, 8, 1028);
    int32_t subKind = 0;     // 0
    std::string name;        // 4: char[256], cut
    std::string description; // 260
    std::string value;       // 516
    std::string units;       // 772
};

// 37: one column of a sounding: phase, quantity, level count and values.
struct SoundingColumnMsg {
    QUOR_MESSAGE(SoundingColumnMsg, 37, 812);
    int32_t phase = 0;               // 0: 0 first, 1 following, 2 end
    int32_t quantity = 0;            // 4
    int32_t count = 0;               // 8: at most 200
    std::array<float, 200> values{}; // 12
};

// 41: a tool was made.
struct ToolCreatedMsg {
    QUOR_MESSAGE(ToolCreatedMsg, 41, 132);
    std::string name;   // 0: char[128]
    int32_t toolId = 0; // 128
};

// 42: a tool's result record; its body (bytes 8-791) is laid out by the tool
// kind (see the result structs below). Bytes 4-7 are not set.
struct ToolExecutedMsg {
    QUOR_MESSAGE(ToolExecutedMsg, 42, 792);
    static constexpr int32_t kBodyOffset = 8;
    int32_t toolId = 0;                    // 0
    std::array<unsigned char, 784> body{}; // 8-791
};

// The result of the sounding tool (kind 5) in a tool result's body.
struct ToolSoundingResult {
    double time = 0.0;            // 8
    int32_t frameIndex = 0;       // 16: -1 without a frame list
    int32_t dataSetId = 0;        // 20
    int32_t objectId = 0;         // 24
    int32_t element = 0;          // 28
    std::array<float, 3> point{}; // 32, 36, 40: data coordinates

    static ToolSoundingResult Read(const ToolExecutedMsg& message);
    void Write(ToolExecutedMsg& message) const;
    bool operator==(const ToolSoundingResult&) const = default;
};

// The result of the location tool (kind 4) in a tool result's body.
struct ToolLocationResult {
    float x = 0.0f;     // 8
    float y = 0.0f;     // 12
    std::string xUnits; // 20: char[256]
    std::string yUnits; // 276: char[256]

    static ToolLocationResult Read(const ToolExecutedMsg& message);
    // Also clears the word at 16 and the text at 532.
    void Write(ToolExecutedMsg& message) const;
    bool operator==(const ToolLocationResult&) const = default;
};

// The result of the pick tool (kind 6) in a tool result's body.
struct ToolPickResult {
    std::string fileName;    // 8: char[256], cut
    std::string dataSetName; // 264: char[256], cut
    int32_t element = 0;     // 520
    int32_t frameIndex = 0;  // 524

    static ToolPickResult Read(const ToolExecutedMsg& message);
    void Write(ToolExecutedMsg& message) const;
    bool operator==(const ToolPickResult&) const = default;
};

// ---- Windows and printing -----------------------------------------------------------------

// 28: the printer chosen: device name and port name, each terminated.
struct PrinterMsg {
    QUOR_MESSAGE(PrinterMsg, 28, 256);
    std::string deviceName; // 0: char[52], cut
    std::string portName;   // 52: char[44], cut
};

// 29: a print or dump has finished; the graphics window's handle.
struct PrintFinishedMsg {
    QUOR_MESSAGE(PrintFinishedMsg, 29, 4);
    int32_t windowHandle = 0; // 0
};

// 45: the graphics window's handle.
struct WindowHandleMsg {
    QUOR_MESSAGE(WindowHandleMsg, 45, 4);
    int32_t windowHandle = 0; // 0
};

// ---- Layouts that no sender uses ----------------------------------------------------------

// 16: three values and two texts.
struct Unused16Msg {
    QUOR_MESSAGE(Unused16Msg, 16, 524);
    std::array<float, 3> values{}; // 0, 4, 8
    std::string first;             // 12: char[256]
    std::string second;            // 268: char[256]
};

// 18: one word.
struct Unused18Msg {
    QUOR_MESSAGE(Unused18Msg, 18, 4);
    int32_t value = 0; // 0
};

// 31: a word, then six words from offset 8.
struct Unused31Msg {
    QUOR_MESSAGE(Unused31Msg, 31, 32);
    int32_t first = 0;              // 0
    std::array<int32_t, 6> words{}; // 8-28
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

// Whether a type is one of the back-message records the server sends.
template <class Record>
inline constexpr bool kIsBackMessageRecord = RecordListHolds<Record, BackMessageRecords>::value;
