#include "link/command_messages.h"

#include "payload_fields.h"

using namespace payload_fields;

namespace {

// Payload bytes per command type; -1 where a type has none of its own.
constexpr int32_t kCommandSizes[78] = {
    -1,                                               // 0
    2,  -1,  4,   276, 6,   76,   24,  2,   24,  28,  // 1-10
    64, 464, 4,   64,  4,   -1,   784, 4,   4,   0,   // 11-20
    0,  268, 8,   268, 16,  3088, -1,  16,  212, 16,  // 21-30
    24, 24,  4,   0,   2,   4,    4,   8,   0,   328, // 31-40
    12, 16,  744, 260, 260, 12,   12,  16,  12,  12,  // 41-50
    20, 48,  0,   0,   260, 8,    0,   0,   8,   12,  // 51-60
    12, 4,   12,  12,  8,   0,    32,  264, 396, 4,   // 61-70
    4,  24,  24,  4,   256, 4,    4,                  // 71-77
};

} // namespace

int32_t CommandPayloadSize(int32_t type) {
    if (type < 1 || type > 77)
        return -1;
    return kCommandSizes[type];
}

// ---- Commands of no payload and of one field ------------------------------------------------

QUOR_EMPTY_MESSAGE(HomeViewCmd)
QUOR_EMPTY_MESSAGE(RedrawCmd)
QUOR_EMPTY_MESSAGE(SwapColorsCmd)
QUOR_EMPTY_MESSAGE(TimeRangeRequestCmd)
QUOR_EMPTY_MESSAGE(AcknowledgeRequestCmd)
QUOR_EMPTY_MESSAGE(ResetSceneCmd)
QUOR_EMPTY_MESSAGE(PrintDoneCmd)
QUOR_EMPTY_MESSAGE(SelectPrinterCmd)
QUOR_EMPTY_MESSAGE(QuitCmd)

QUOR_ONE_FIELD_MESSAGE(AnimationStateCmd, state, Int16At, SetInt16)
QUOR_ONE_FIELD_MESSAGE(AnimationIntervalCmd, interval, FloatAt, SetFloat)
QUOR_ONE_FIELD_MESSAGE(ModelSyncCmd, on, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(StoredWordCmd, value, Int16At, SetInt16)
QUOR_ONE_FIELD_MESSAGE(CloseWindowCmd, windowId, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(DisplaySwitchOnCmd, index, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(DisplaySwitchOffCmd, index, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(ModeFlagCmd, flag, Int16At, SetInt16)
QUOR_ONE_FIELD_MESSAGE(LineWidthCmd, width, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(ObjectScalingCmd, scaling, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(TwoPassCmd, on, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(VerticalStretchCmd, stretch, FloatAt, SetFloat)
QUOR_ONE_FIELD_MESSAGE(DialogClosedCmd, handle, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(CurrentDataClassCmd, classId, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(SelectDataSetCmd, dataSetId, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(DeleteToolCmd, toolId, Int32At, SetInt32)
QUOR_ONE_FIELD_MESSAGE(SelectToolCmd, toolId, Int32At, SetInt32)

// ---- Animation and time ---------------------------------------------------------------------

FrameStepCmd FrameStepCmd::From(const MsgFrame_c& frame) {
    FrameStepCmd message;
    message.kind = frame.Int32At(0);
    // Only the kinds that go to a time carry one.
    if (message.kind == kStepToTime || message.kind == kStepToTimeRedrawn)
        message.time = frame.DoubleAt(8);
    return message;
}

MsgFrame_c FrameStepCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, kind);
    if (kind == kStepToTime || kind == kStepToTimeRedrawn)
        frame.SetDouble(8, time);
    return frame;
}

TimeZoneCmd TimeZoneCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), ReadText(frame, 4, 256)};
}

MsgFrame_c TimeZoneCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, mode);
    WriteCutText(frame, 4, 256, zone);
    return frame;
}

// ---- Window, view and drawing settings ------------------------------------------------------

AutoRotationCmd AutoRotationCmd::From(const MsgFrame_c& frame) {
    return {frame.Int16At(0), frame.Int16At(2), frame.Int16At(4)};
}

MsgFrame_c AutoRotationCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt16(0, x);
    frame.SetInt16(2, y);
    frame.SetInt16(4, z);
    return frame;
}

OpenWindowCmd OpenWindowCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0),  frame.Int32At(4),  frame.Int32At(8),
            frame.Int32At(12), frame.Int32At(16), frame.Int32At(20)};
}

MsgFrame_c OpenWindowCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<6>(frame, 0, {kind, x, y, width, height, parent});
    return frame;
}

template <int32_t Type> ReservedPairCmd<Type> ReservedPairCmd<Type>::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4)};
}

template <int32_t Type> MsgFrame_c ReservedPairCmd<Type>::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<2>(frame, 0, {first, second});
    return frame;
}

template struct ReservedPairCmd<38>;
template struct ReservedPairCmd<59>;

AxisValueCmd AxisValueCmd::From(const MsgFrame_c& frame) {
    return {frame.FloatAt(0), static_cast<char>(frame.ByteAt(4)), frame.Int32At(8)};
}

MsgFrame_c AxisValueCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetFloat(0, value);
    frame.SetByte(4, static_cast<unsigned char>(axis));
    frame.SetInt32(8, objectKind);
    return frame;
}

RotateCmd RotateCmd::From(const MsgFrame_c& frame) {
    return {frame.FloatAt(0), static_cast<char>(frame.ByteAt(4))};
}

MsgFrame_c RotateCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetFloat(0, angle);
    frame.SetByte(4, static_cast<unsigned char>(axis));
    return frame;
}

template <int32_t Type> ThreeValuesCmd<Type> ThreeValuesCmd<Type>::From(const MsgFrame_c& frame) {
    ThreeValuesCmd message;
    ReadFloats(frame, 0, message.values);
    return message;
}

template <int32_t Type> MsgFrame_c ThreeValuesCmd<Type>::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFloats(frame, 0, values);
    return frame;
}

template struct ThreeValuesCmd<63>;
template struct ThreeValuesCmd<64>;

SignificantDigitsCmd SignificantDigitsCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(4), frame.Int32At(0)};
}

MsgFrame_c SignificantDigitsCmd::ToFrame() const {
    // The query flag goes first in the payload although the sender passes
    // the digits first.
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, query);
    frame.SetInt32(4, digits);
    return frame;
}

FlaggedValuesCmd FlaggedValuesCmd::From(const MsgFrame_c& frame) {
    FlaggedValuesCmd message;
    ReadFloats(frame, 0, message.values);
    ReadShorts(frame, 12, message.flags);
    message.objectKind = frame.Int32At(20);
    return message;
}

MsgFrame_c FlaggedValuesCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFloats(frame, 0, values);
    WriteShorts(frame, 12, flags);
    frame.SetInt32(20, objectKind);
    return frame;
}

TranslateCmd TranslateCmd::From(const MsgFrame_c& frame) {
    TranslateCmd message;
    ReadFloats(frame, 0, message.translation);
    ReadShorts(frame, 12, message.flags);
    return message;
}

MsgFrame_c TranslateCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFloats(frame, 0, translation);
    WriteShorts(frame, 12, flags);
    return frame;
}

// ---- Annotations, bounds, icons and lines ---------------------------------------------------

AnnotationCmd AnnotationCmd::From(const MsgFrame_c& frame) {
    return {frame.Int16At(0),  frame.Int32At(4),  frame.Int32At(8),
            frame.Int32At(12), frame.Int32At(16), ReadText(frame, 20, 256)};
}

MsgFrame_c AnnotationCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt16(0, subKind);
    WriteInts<4>(frame, 4, {id, x, y, size});
    WriteCutText(frame, 20, 256, text);
    return frame;
}

BoundsOptionsCmd BoundsOptionsCmd::From(const MsgFrame_c& frame) {
    return {BoundsOptionRecord::Read(frame, 0), frame.Int32At(72)};
}

MsgFrame_c BoundsOptionsCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    options.Write(frame, 0);
    frame.SetInt32(72, dataSetId);
    return frame;
}

template <int32_t Type> IconPointCmd<Type> IconPointCmd<Type>::From(const MsgFrame_c& frame) {
    IconPointCmd message;
    ReadFloats(frame, 0, message.point);
    message.iconId = frame.Int32At(12);
    return message;
}

template <int32_t Type> MsgFrame_c IconPointCmd<Type>::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFloats(frame, 0, point);
    frame.SetInt32(12, iconId);
    return frame;
}

template struct IconPointCmd<28>;
template struct IconPointCmd<30>;

AddIconCmd AddIconCmd::From(const MsgFrame_c& frame) {
    AddIconCmd message;
    message.name = ReadText(frame, 0, 65);
    message.image = ReadText(frame, 65, 128);
    ReadInts(frame, 196, message.words);
    return message;
}

MsgFrame_c AddIconCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 65, name);
    WriteCutText(frame, 65, 128, image);
    WriteInts(frame, 196, words);
    return frame;
}

template <int32_t Type> LineCmd<Type> LineCmd<Type>::From(const MsgFrame_c& frame) {
    LineCmd message;
    ReadFloats(frame, 0, message.start);
    ReadFloats(frame, 12, message.end);
    return message;
}

template <int32_t Type> MsgFrame_c LineCmd<Type>::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteFloats(frame, 0, start);
    WriteFloats(frame, 12, end);
    return frame;
}

template struct LineCmd<31>;
template struct LineCmd<32>;

// ---- Colours and scales ---------------------------------------------------------------------

ColorBarCmd ColorBarCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(4), frame.Int32At(8), frame.Int32At(12), frame.Int32At(16),
            frame.Int32At(20)};
}

MsgFrame_c ColorBarCmd::ToFrame() const {
    // Word 0 is not set by the sender.
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<5>(frame, 4, {operatorId, x0, y0, x1, y1});
    return frame;
}

ColorBlockCmd ColorBlockCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4), frame.Int32At(20)};
}

MsgFrame_c ColorBlockCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, subKind);
    frame.SetInt32(4, blockId);
    frame.SetInt32(20, operatorId);
    return frame;
}

ScaleRequestCmd ScaleRequestCmd::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 64)};
}

MsgFrame_c ScaleRequestCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 64, name);
    return frame;
}

SetScaleCmd SetScaleCmd::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 64), ReadScaleTable(frame, 64)};
}

MsgFrame_c SetScaleCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 64, name);
    WriteScaleTable(frame, 64, table);
    return frame;
}

template <int32_t Type>
ColorTableMessage<Type> ColorTableMessage<Type>::From(const MsgFrame_c& frame) {
    ColorTableMessage message;
    message.present = frame.Int32At(0);
    if (message.present == 1)
        message.records = ReadColorTable(frame, 4);
    message.first = frame.Int32At(3076);
    message.last = frame.Int32At(3080);
    message.blockId = frame.Int32At(3084);
    return message;
}

template <int32_t Type> MsgFrame_c ColorTableMessage<Type>::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, present);
    if (present == 1)
        WriteColorTable(frame, 4, records);
    frame.SetInt32(3076, first);
    frame.SetInt32(3080, last);
    frame.SetInt32(3084, blockId);
    return frame;
}

template struct ColorTableMessage<14>;
template struct ColorTableMessage<26>;

// ---- Data files, data classes and variables -------------------------------------------------

SelectScalarCmd SelectScalarCmd::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 64)};
}

MsgFrame_c SelectScalarCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 64, name);
    return frame;
}

DerivedRequestCmd DerivedRequestCmd::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 257), ReadText(frame, 257, 257), ReadText(frame, 514, 258),
            frame.Int32At(772),      frame.Int32At(776),        frame.Int32At(780)};
}

MsgFrame_c DerivedRequestCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 257, programPath);
    WriteCutText(frame, 257, 257, programName);
    // The sender packs the output path as a 257-byte text: the field's last byte stays zero too.
    WriteCutText(frame, 514, 257, outputPath);
    WriteInts<3>(frame, 772, {fileId, classId, dataSetId});
    return frame;
}

template <int32_t Type> FileRequestCmd<Type> FileRequestCmd<Type>::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), ReadText(frame, 4, 257), frame.Int32At(264)};
}

template <int32_t Type> MsgFrame_c FileRequestCmd<Type>::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, kind);
    WriteCutText(frame, 4, 257, path);
    frame.SetInt32(264, fileId);
    return frame;
}

template struct FileRequestCmd<22>;
template struct FileRequestCmd<24>;

UnloadFileCmd UnloadFileCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4)};
}

MsgFrame_c UnloadFileCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<2>(frame, 0, {kind, fileId});
    return frame;
}

InitialSettingsCmd InitialSettingsCmd::From(const MsgFrame_c& frame) {
    InitialSettingsCmd message;
    message.memoryMaximum = frame.Int32At(0);
    message.coordinateKind = frame.Int32At(4);
    ReadFloats(frame, 8, message.ranges);
    message.clipTop = frame.FloatAt(32);
    message.clipBottom = frame.FloatAt(36);
    message.reserved = frame.Int32At(40);
    message.debugFlags = frame.Int32At(44);
    return message;
}

MsgFrame_c InitialSettingsCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, memoryMaximum);
    frame.SetInt32(4, coordinateKind);
    WriteFloats(frame, 8, ranges);
    frame.SetFloat(32, clipTop);
    frame.SetFloat(36, clipBottom);
    frame.SetInt32(40, reserved);
    frame.SetInt32(44, debugFlags);
    return frame;
}

SelectVectorCmd SelectVectorCmd::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 256)};
}

MsgFrame_c SelectVectorCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 256, name);
    return frame;
}

// ---- Objects, operators and tools -----------------------------------------------------------

CreateObjectCmd CreateObjectCmd::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 256), frame.Int32At(256), frame.Int32At(260), frame.Int32At(264),
            SliceRequest::Read(frame)};
}

MsgFrame_c CreateObjectCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 256, name);
    WriteInts<3>(frame, 256, {objectClass, dataClassId, dataSetId});
    request.Write(frame);
    return frame;
}

ObjectListRedrawCmd ObjectListRedrawCmd::From(const MsgFrame_c& frame) {
    ObjectListRedrawCmd message;
    ReadInts(frame, 0, message.words);
    return message;
}

MsgFrame_c ObjectListRedrawCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts(frame, 0, words);
    return frame;
}

QueryOptionsCmd QueryOptionsCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4), frame.Int32At(8), frame.Int32At(12)};
}

MsgFrame_c QueryOptionsCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<4>(frame, 0, {objectClass, objectId, operatorId, requestNumber});
    return frame;
}

SetOptionsCmd SetOptionsCmd::From(const MsgFrame_c& frame) {
    SetOptionsCmd message;
    message.objectClass = frame.Int32At(0);
    message.objectId = frame.Int32At(4);
    message.operatorId = frame.Int32At(8);
    ReadInts(frame, 12, message.words);
    return message;
}

MsgFrame_c SetOptionsCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<3>(frame, 0, {objectClass, objectId, operatorId});
    WriteInts(frame, 12, words);
    return frame;
}

MacroCmd MacroCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), ReadText(frame, 4, 256)};
}

MsgFrame_c MacroCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, subKind);
    WriteCutText(frame, 4, 256, name);
    return frame;
}

NameCheckCmd NameCheckCmd::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 256), frame.Int32At(256)};
}

MsgFrame_c NameCheckCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 256, name);
    frame.SetInt32(256, requestWord);
    return frame;
}

template <int32_t Type>
OperatorVariableCmd<Type> OperatorVariableCmd<Type>::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4), frame.Int32At(8)};
}

template <int32_t Type> MsgFrame_c OperatorVariableCmd<Type>::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<3>(frame, 0, {objectClass, objectId, operatorId});
    return frame;
}

template struct OperatorVariableCmd<46>;
template struct OperatorVariableCmd<50>;

SelectionCmd SelectionCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4), frame.Int32At(8)};
}

MsgFrame_c SelectionCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<3>(frame, 0, {key, objectId, clear});
    return frame;
}

OperatorStateCmd OperatorStateCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4), frame.Int32At(8), frame.Int32At(12)};
}

MsgFrame_c OperatorStateCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<4>(frame, 0, {objectClass, objectId, operatorId, state});
    return frame;
}

RemoveObjectCmd RemoveObjectCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4)};
}

MsgFrame_c RemoveObjectCmd::ToFrame() const {
    // Word 2 is not set by the sender.
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<2>(frame, 0, {objectClass, objectId});
    return frame;
}

ObjectOperatorCmd ObjectOperatorCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), frame.Int32At(4), frame.Int32At(8), frame.Int32At(12),
            frame.Int32At(16)};
}

MsgFrame_c ObjectOperatorCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<5>(frame, 0, {subKind, objectClass, objectId, operatorKind, operatorId});
    return frame;
}

SoundingRequestCmd SoundingRequestCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0),  frame.Int32At(4),  frame.Int32At(8),  frame.Int32At(12),
            frame.Int32At(16), frame.Int32At(20), frame.Int32At(24), frame.Int32At(28)};
}

MsgFrame_c SoundingRequestCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteInts<8>(
        frame, 0,
        {frameIndex, objectId, element, pressureId, temperatureId, moistureId, heightId, windId});
    return frame;
}

CreateToolCmd CreateToolCmd::From(const MsgFrame_c& frame) {
    return {ReadText(frame, 0, 128), frame.Int32At(132), ReadText(frame, 136, 256)};
}

MsgFrame_c CreateToolCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    WriteCutText(frame, 0, 128, name);
    frame.SetInt32(132, kind);
    WriteCutText(frame, 136, 256, cursorName);
    return frame;
}

// ---- Printing, images and the end of the run ------------------------------------------------

DumpImageCmd DumpImageCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(0), ReadText(frame, 4, 256)};
}

MsgFrame_c DumpImageCmd::ToFrame() const {
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, kind);
    WriteCutText(frame, 4, 256, fileName);
    return frame;
}

PrintCmd PrintCmd::From(const MsgFrame_c& frame) {
    return {frame.Int32At(4), frame.Int32At(0)};
}

MsgFrame_c PrintCmd::ToFrame() const {
    // The second value goes first in the payload.
    MsgFrame_c frame = EmptyFrame(kType);
    frame.SetInt32(0, second);
    frame.SetInt32(4, first);
    return frame;
}
