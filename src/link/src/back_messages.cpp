#include "link/back_messages.h"

#include "payload_fields.h"

#include <cstring>

using namespace payload_fields;

namespace {

// Payload bytes per back-message type.
constexpr int32_t kBackMessageSizes[48] = {
    -1,                                                   // 0
    276,  364, 24,  28,   664, 24,  264, 1028, 268, 0,    // 1-10
    1036, 264, 260, 3088, 8,   524, 257, 4,    272, 1556, // 11-20
    1556, 260, 264, 12,   52,  28,  84,  256,  4,   1032, // 21-30
    32,   0,   400, 24,   0,   8,   812, 12,   12,  264,  // 31-40
    132,  792, 4,   264,  4,   21,  8,                    // 41-47
};

} // namespace

int32_t BackMessagePayloadSize(int32_t type) {
    if (type < 1 || type > 47)
        return -1;
    return kBackMessageSizes[type];
}

// ---- Types of no payload and of one field ---------------------------------------------------

QUOR_EMPTY_MESSAGE(AcknowledgeMsg)
QUOR_EMPTY_MESSAGE(ServerReadyMsg)
QUOR_EMPTY_MESSAGE(ConfigurationReadMsg)

QUOR_ONE_FIELD_MESSAGE(TransparencyMsg, mode, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(FrameTimeMsg, time, DoubleAt, SetDouble)
QUOR_ONE_FIELD_MESSAGE(PrintFinishedMsg, windowHandle, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(WindowHandleMsg, windowHandle, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(Unused18Msg, value, Int32At, SetInt32)

// ---- Link, status and texts -----------------------------------------------------------------

// The messages window's line and the pop-up's text are read to the payload's end: a sender that
// fills the byte that stays zero too still gives its text whole.
MessageTextMsg MessageTextMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, kPayloadSize)};
}

MsgFrame_c MessageTextMsg::ToFrame() const {
    // Byte 256 stays zero, so a text that fills the field is still ended.
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFilledText(frame, 0, 256, text);
    return frame;
}

PopupMsg PopupMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), ReadText(frame, 4, kPayloadSize - 4)};
}

MsgFrame_c PopupMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, kind);
    WriteFilledText(frame, 4, 1024, text);
    return frame;
}

StatusTextMsg StatusTextMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 20)};
}

MsgFrame_c StatusTextMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFilledText(frame, 0, 20, text);
    return frame;
}

// ---- Time and view --------------------------------------------------------------------------

TimeRangeMsg TimeRangeMsg::From(const MsgFrame_c& frame) {
    return {frame.DoubleAt(0), frame.DoubleAt(8), frame.DoubleAt(16)};
}

MsgFrame_c TimeRangeMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetDouble(0, current);
    frame.SetDouble(8, first);
    frame.SetDouble(16, last);
    return frame;
}

SettingMsg SettingMsg::From(const MsgFrame_c& frame) {
    SettingMsg message;
    message.settingId = frame.Int32At(0);
    if (IsFloatSetting(message.settingId))
        message.floatValue = frame.FloatAt(4);
    else
        message.intValue = frame.Int32At(4);
    return message;
}

MsgFrame_c SettingMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, settingId);
    if (IsFloatSetting(settingId))
        frame.SetFloat(4, floatValue);
    else
        frame.SetInt32(4, intValue);
    return frame;
}

ViewStateMsg ViewStateMsg::From(const MsgFrame_c& frame) {
    ViewStateMsg message;
    ReadFloats(frame, 0, message.translation);
    ReadFloats(frame, 12, message.rotation);
    return message;
}

MsgFrame_c ViewStateMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFloats(frame, 0, translation);
    WriteFloats(frame, 12, rotation);
    return frame;
}

SignificantDigitsMsg SignificantDigitsMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(4)};
}

MsgFrame_c SignificantDigitsMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(4, digits);
    return frame;
}

TimeZoneMsg TimeZoneMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), ReadText(frame, 4, 256)};
}

MsgFrame_c TimeZoneMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, mode);
    WriteFilledText(frame, 4, 256, zone);
    return frame;
}

// ---- Data files, data classes and variables -------------------------------------------------

NewDataClassMsg NewDataClassMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 256), frame.Int32At(256), frame.Int32At(260)};
}

MsgFrame_c NewDataClassMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFilledText(frame, 0, 256, name);
    WriteInts<2>(frame, 256, {fileId, classId});
    return frame;
}

NewDataSetMsg NewDataSetMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 256), frame.Int32At(256), frame.Int32At(260), frame.Int32At(264)};
}

MsgFrame_c NewDataSetMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFilledText(frame, 0, 256, name);
    WriteInts<3>(frame, 256, {classId, dataSetId, kind});
    return frame;
}

FileLoadedMsg FileLoadedMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4), frame.Int32At(8), ReadText(frame, 12, 1024)};
}

MsgFrame_c FileLoadedMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<3>(frame, 0, {fileId, loaded, popupShown});
    WriteCutText(frame, 12, 1024, reason);
    return frame;
}

FileListedMsg FileListedMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), ReadText(frame, 4, 256)};
}

MsgFrame_c FileListedMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, fileId);
    WriteFilledText(frame, 4, 256, path);
    return frame;
}

NewScalarMsg NewScalarMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 256), ReadText(frame, 256, 64), ReadText(frame, 320, 64),
            frame.Int32At(384),      frame.Int32At(388),       frame.Int32At(392)};
}

MsgFrame_c NewScalarMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFilledText(frame, 0, 256, comment);
    WriteFilledText(frame, 256, 64, name);
    WriteFilledText(frame, 320, 64, units);
    WriteInts<3>(frame, 384, {dataSetId, elementCode, recordId});
    return frame;
}

NewVectorMsg NewVectorMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 256), frame.Int32At(256), frame.Int32At(260)};
}

MsgFrame_c NewVectorMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFilledText(frame, 0, 256, name);
    WriteInts<2>(frame, 256, {dataSetId, recordId});
    return frame;
}

// ---- Objects, operators and macros ----------------------------------------------------------

NewObjectMsg NewObjectMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 256), frame.Int32At(256), frame.Int32At(260), frame.Int32At(264),
            frame.Int32At(268)};
}

MsgFrame_c NewObjectMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFilledText(frame, 0, 256, name);
    WriteInts<4>(frame, 256, {objectClass, objectId, dataSetId, fourth});
    return frame;
}

template <int32_t Type>
OptionsReplyMessage<Type> OptionsReplyMessage<Type>::From(const MsgFrame_c& frame) {
    OptionsReplyMessage message;
    message.objectClass = frame.Int32At(0);
    message.objectId = frame.Int32At(4);
    message.operatorId = frame.Int32At(8);
    message.requestNumber = frame.Int32At(12);
    ReadInts(frame, 16, message.words);
    return message;
}

template <int32_t Type> MsgFrame_c OptionsReplyMessage<Type>::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<4>(frame, 0, {objectClass, objectId, operatorId, requestNumber});
    WriteInts(frame, 16, words);
    return frame;
}

template struct OptionsReplyMessage<20>;
template struct OptionsReplyMessage<21>;

MacroItemMsg MacroItemMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), ReadText(frame, 4, 256)};
}

MsgFrame_c MacroItemMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, code);
    WriteFilledText(frame, 4, 256, name);
    return frame;
}

NameCheckReplyMsg NameCheckReplyMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 256), frame.Int32At(256), frame.Int32At(260)};
}

MsgFrame_c NameCheckReplyMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFilledText(frame, 0, 256, name);
    WriteInts<2>(frame, 256, {unique, requestWord});
    return frame;
}

RemoveObjectMsg RemoveObjectMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4), frame.Int32At(8)};
}

MsgFrame_c RemoveObjectMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<3>(frame, 0, {objectClass, objectId, third});
    return frame;
}

ObjectDataMsg ObjectDataMsg::From(const MsgFrame_c& frame) {
    ObjectDataMsg message;
    message.first = frame.Int32At(0);
    message.objectClass = frame.Int32At(4);
    message.objectId = frame.Int32At(8);
    ReadInts(frame, 12, message.words);
    return message;
}

MsgFrame_c ObjectDataMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<3>(frame, 0, {first, objectClass, objectId});
    WriteInts(frame, 12, words);
    return frame;
}

OperatorStateMsg OperatorStateMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0),  frame.Int32At(4),  frame.Int32At(8), frame.Int32At(12),
            frame.Int32At(16), frame.Int32At(20), frame.Int32At(24)};
}

MsgFrame_c OperatorStateMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<7>(frame, 0,
                 {objectClass, objectId, operatorKind, operatorId, shown, dataSetId, variableId});
    return frame;
}

OperatorListMsg OperatorListMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0),  frame.Int32At(4),  frame.Int32At(8),
            frame.Int32At(12), frame.Int32At(16), ReadText(frame, 20, 64)};
}

MsgFrame_c OperatorListMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<5>(frame, 0, {subKind, objectClass, objectId, operatorKind, operatorId});
    WriteFilledText(frame, 20, 64, name);
    return frame;
}

// ---- Colours and scales ---------------------------------------------------------------------

ColorBlockMsg ColorBlockMsg::From(const MsgFrame_c& frame) {
    ColorBlockMsg message;
    message.subKind = frame.Int32At(0);
    message.blockId = frame.Int32At(4);
    switch (message.subKind) {
    case 1:
        message.kind = frame.Int32At(8);
        break;
    case 3:
        message.first = frame.Int32At(12);
        message.last = frame.Int32At(16);
        break;
    case 6:
        message.operatorId = frame.Int32At(20);
        message.objectId = frame.Int32At(24);
        break;
    case 7:
        message.operatorId = frame.Int32At(20);
        break;
    default:
        break;
    }
    return message;
}

MsgFrame_c ColorBlockMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, subKind);
    frame.SetInt32(4, blockId);
    switch (subKind) {
    case 1:
        frame.SetInt32(8, kind);
        break;
    case 3:
        frame.SetInt32(12, first);
        frame.SetInt32(16, last);
        break;
    case 6:
        frame.SetInt32(20, operatorId);
        frame.SetInt32(24, objectId);
        break;
    case 7:
        frame.SetInt32(20, operatorId);
        break;
    default:
        break;
    }
    return frame;
}

ParameterScalingMsg ParameterScalingMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 256), frame.FloatAt(256), frame.FloatAt(260),
            ReadScaleTable(frame, 264)};
}

MsgFrame_c ParameterScalingMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 256, name);
    frame.SetFloat(256, secondValue);
    frame.SetFloat(260, firstValue);
    WriteScaleTable(frame, 264, table);
    return frame;
}

// ---- Bounds, icons, annotations and slices --------------------------------------------------

AnnotationItemMsg AnnotationItemMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0),  frame.Int32At(4),  frame.Int32At(8),
            frame.Int32At(12), frame.Int32At(16), ReadText(frame, 20, 256)};
}

MsgFrame_c AnnotationItemMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<5>(frame, 0, {subKind, id, x, y, size});
    WriteFilledText(frame, 20, 256, text);
    return frame;
}

BoundsBoxMsg BoundsBoxMsg::From(const MsgFrame_c& frame) {
    BoundsBoxMsg message;
    message.subKind = frame.Int32At(0);
    message.dataSetId = frame.Int32At(4);
    message.name = ReadText(frame, 8, 256);
    message.options = BoundsOptionRecord::Read(frame, 268);
    ReadFloats(frame, 340, message.range);
    return message;
}

MsgFrame_c BoundsBoxMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<2>(frame, 0, {subKind, dataSetId});
    WriteFilledText(frame, 8, 256, name);
    options.Write(frame, 268);
    WriteFloats(frame, 340, range);
    return frame;
}

ColorBarRequestMsg ColorBarRequestMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(8), frame.Int32At(12), frame.Int32At(16),
            frame.Int32At(20)};
}

MsgFrame_c ColorBarRequestMsg::ToFrame() const {
    // Bytes 4-7 are not set.
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, objectId);
    WriteInts<4>(frame, 8, {x0, y0, x1, y1});
    return frame;
}

IconMadeMsg IconMadeMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 256), frame.Int32At(256)};
}

MsgFrame_c IconMadeMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 256, name);
    frame.SetInt32(256, iconId);
    return frame;
}

SlicerPositionMsg SlicerPositionMsg::From(const MsgFrame_c& frame) {
    SlicerPositionMsg message;
    message.subKind = frame.Int32At(0);
    message.axis = frame.Int32At(4);
    if (message.subKind == 1)
        message.sliderPosition = frame.Int32At(8);
    else if (message.subKind == 2)
        message.value = frame.FloatAt(8);
    return message;
}

MsgFrame_c SlicerPositionMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, subKind);
    frame.SetInt32(4, axis);
    if (subKind == 1)
        frame.SetInt32(8, sliderPosition);
    else if (subKind == 2)
        frame.SetFloat(8, value);
    return frame;
}

SliceKindsMsg SliceKindsMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4), frame.Int32At(8)};
}

MsgFrame_c SliceKindsMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<3>(frame, 0, {coordinate, index, rotated});
    return frame;
}

// ---- Tools, inspection and soundings --------------------------------------------------------

InspectionMsg InspectionMsg::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), ReadText(frame, 4, 256), ReadText(frame, 260, 256),
            ReadText(frame, 516, 256), ReadText(frame, 772, 256)};
}

MsgFrame_c InspectionMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, subKind);
    WriteCutText(frame, 4, 256, name);
    WriteCutText(frame, 260, 256, description);
    WriteCutText(frame, 516, 256, value);
    WriteCutText(frame, 772, 256, units);
    return frame;
}

SoundingColumnMsg SoundingColumnMsg::From(const MsgFrame_c& frame) {
    SoundingColumnMsg message;
    message.phase = frame.Int32At(0);
    message.quantity = frame.Int32At(4);
    message.count = frame.Int32At(8);
    ReadFloats(frame, 12, message.values);
    return message;
}

MsgFrame_c SoundingColumnMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<3>(frame, 0, {phase, quantity, count});
    WriteFloats(frame, 12, values);
    return frame;
}

ToolCreatedMsg ToolCreatedMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 128), frame.Int32At(128)};
}

MsgFrame_c ToolCreatedMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFilledText(frame, 0, 128, name);
    frame.SetInt32(128, toolId);
    return frame;
}

ToolExecutedMsg ToolExecutedMsg::From(const MsgFrame_c& frame) {
    ToolExecutedMsg message;
    message.toolId = frame.Int32At(0);
    std::memcpy(message.body.data(), frame.payload + kBodyOffset, message.body.size());
    return message;
}

MsgFrame_c ToolExecutedMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, toolId);
    frame.SetBytes(kBodyOffset, body.data(), static_cast<int32_t>(body.size()));
    return frame;
}

// The result layouts are read and written through a frame of the whole
// record, so that their offsets are those of the payload.
ToolSoundingResult ToolSoundingResult::Read(const ToolExecutedMsg& message) {
    const MsgFrame_c frame = message.ToFrame();
    ToolSoundingResult result;
    result.time = frame.DoubleAt(8);
    result.frameIndex = frame.Int32At(16);
    result.dataSetId = frame.Int32At(20);
    result.objectId = frame.Int32At(24);
    result.element = frame.Int32At(28);
    ReadFloats(frame, 32, result.point);
    return result;
}

void ToolSoundingResult::Write(ToolExecutedMsg& message) const {
    MsgFrame_c frame = message.ToFrame();
    frame.SetDouble(8, time);
    WriteInts<4>(frame, 16, {frameIndex, dataSetId, objectId, element});
    WriteFloats(frame, 32, point);
    message = ToolExecutedMsg::From(frame);
}

ToolLocationResult ToolLocationResult::Read(const ToolExecutedMsg& message) {
    const MsgFrame_c frame = message.ToFrame();
    return {frame.FloatAt(8), frame.FloatAt(12), ReadText(frame, 20, 256),
            ReadText(frame, 276, 256)};
}

void ToolLocationResult::Write(ToolExecutedMsg& message) const {
    MsgFrame_c frame = message.ToFrame();
    frame.SetFloat(8, x);
    frame.SetFloat(12, y);
    frame.SetInt32(16, 0);
    WriteFilledText(frame, 20, 256, xUnits);
    WriteFilledText(frame, 276, 256, yUnits);
    frame.SetByte(532, 0);
    message = ToolExecutedMsg::From(frame);
}

ToolPickResult ToolPickResult::Read(const ToolExecutedMsg& message) {
    const MsgFrame_c frame = message.ToFrame();
    return {ReadText(frame, 8, 256), ReadText(frame, 264, 256), frame.Int32At(520),
            frame.Int32At(524)};
}

void ToolPickResult::Write(ToolExecutedMsg& message) const {
    MsgFrame_c frame = message.ToFrame();
    WriteCutText(frame, 8, 256, fileName);
    WriteCutText(frame, 264, 256, dataSetName);
    frame.SetInt32(520, element);
    frame.SetInt32(524, frameIndex);
    message = ToolExecutedMsg::From(frame);
}

// ---- Windows and printing -------------------------------------------------------------------

PrinterMsg PrinterMsg::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 52), ReadText(frame, 52, 44)};
}

MsgFrame_c PrinterMsg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 52, deviceName);
    WriteCutText(frame, 52, 44, portName);
    return frame;
}

// ---- Layouts that no sender uses ------------------------------------------------------------

Unused16Msg Unused16Msg::From(const MsgFrame_c& frame) {
    Unused16Msg message;
    ReadFloats(frame, 0, message.values);
    message.first = ReadText(frame, 12, 256);
    message.second = ReadText(frame, 268, 256);
    return message;
}

MsgFrame_c Unused16Msg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFloats(frame, 0, values);
    WriteFilledText(frame, 12, 256, first);
    WriteFilledText(frame, 268, 256, second);
    return frame;
}

Unused31Msg Unused31Msg::From(const MsgFrame_c& frame) {
    Unused31Msg message;
    message.first = frame.Int32At(0);
    ReadInts(frame, 8, message.words);
    return message;
}

MsgFrame_c Unused31Msg::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, first);
    WriteInts(frame, 8, words);
    return frame;
}
