/*
 * Looks up the payload size of a back-message by its type, and moves tool results in and out of a
 * ToolExecutedMsg. The sizes come from a table worked out at compile time from BackMessageLayouts,
 * and the assertions stop the build when that tuple does not fit the type numbers. A tool result
 * passes through a frame of the whole message on its way in or out, and the codec list at the end
 * serves the messages and the results alike.
 */
#include "link/back_messages.h"
#include "link/record_codec.h"

#include <span>

namespace {

// The null pointer serves to name the tuple's type for PayloadSizes. The table is indexed by the
// type number itself.
constexpr auto kBackMessageSizes =
    PayloadSizes<kLastBackMessageType>(static_cast<const BackMessageLayouts*>(nullptr));
static_assert(std::tuple_size_v<BackMessageLayouts> == kLastBackMessageType,
              "every back-message type has a layout");
static_assert(record_layout::AllLayoutsSound(static_cast<const BackMessageLayouts*>(nullptr)));

// A tool result read from, or written over, the body of a tool's message: through a frame of the
// whole message, so that the result's offsets are those of the payload.
template <class Result> Result ReadResult(const ToolExecutedMsg& message) {
    const MsgFrame_c frame = message.ToFrame();
    return record_layout::Read<Result>(std::span<const unsigned char>(frame.payload), 0);
}

template <class Result>
MsgFrame_c WriteResult(const Result& result, const ToolExecutedMsg& message) {
    // Starting from the message's own frame keeps what the result's layout does not cover.
    MsgFrame_c frame = message.ToFrame();
    record_layout::Write(result, std::span<unsigned char>(frame.payload), 0);
    return frame;
}

} // namespace

int32_t BackMessagePayloadSize(int32_t type) {
    // Tested before the cast below, which would turn a negative type into a huge index. Type -5,
    // for example, gives -1.
    if (type < kFirstBackMessageType || type > kLastBackMessageType)
        return -1;
    return kBackMessageSizes[static_cast<size_t>(type)];
}

ToolSoundingResult ToolSoundingResult::Read(const ToolExecutedMsg& message) {
    return ReadResult<ToolSoundingResult>(message);
}

void ToolSoundingResult::Write(ToolExecutedMsg& message) const {
    message = ToolExecutedMsg::From(WriteResult(*this, message));
}

ToolLocationResult ToolLocationResult::Read(const ToolExecutedMsg& message) {
    return ReadResult<ToolLocationResult>(message);
}

void ToolLocationResult::Write(ToolExecutedMsg& message) const {
    // The method is const, so a copy is changed: cleared and unitsEnd go out as zero whatever the
    // caller left in them, and the caller's result keeps its own values.
    ToolLocationResult written = *this;
    written.cleared = 0;
    written.unitsEnd = '\0';
    message = ToolExecutedMsg::From(WriteResult(written, message));
}

ToolPickResult ToolPickResult::Read(const ToolExecutedMsg& message) {
    return ReadResult<ToolPickResult>(message);
}

void ToolPickResult::Write(ToolExecutedMsg& message) const {
    message = ToolExecutedMsg::From(WriteResult(*this, message));
}

// The codec of every back-message layout and tool result, compiled here once for the programs.
QUOR_RECORD_CODEC(AnnotationItemMsg);
QUOR_RECORD_CODEC(BoundsBoxMsg);
QUOR_RECORD_CODEC(ColorBarRequestMsg);
QUOR_RECORD_CODEC(ColorBlockMsg);
QUOR_RECORD_CODEC(ParameterScalingMsg);
QUOR_RECORD_CODEC(TimeRangeMsg);
QUOR_RECORD_CODEC(NewDataClassMsg);
QUOR_RECORD_CODEC(InspectionMsg);
QUOR_RECORD_CODEC(NewDataSetMsg);
QUOR_RECORD_CODEC(ConfigurationReadMsg);
QUOR_RECORD_CODEC(FileLoadedMsg);
QUOR_RECORD_CODEC(FileListedMsg);
QUOR_RECORD_CODEC(IconMadeMsg);
QUOR_RECORD_CODEC(ColorTableMsg);
QUOR_RECORD_CODEC(SettingMsg);
QUOR_RECORD_CODEC(MessageTextMsg);
QUOR_RECORD_CODEC(NewObjectMsg);
QUOR_RECORD_CODEC(OptionsReplyMsg);
QUOR_RECORD_CODEC(MacroItemMsg);
QUOR_RECORD_CODEC(NameCheckReplyMsg);
QUOR_RECORD_CODEC(RemoveObjectMsg);
QUOR_RECORD_CODEC(ObjectDataMsg);
QUOR_RECORD_CODEC(OperatorStateMsg);
QUOR_RECORD_CODEC(OperatorListMsg);
QUOR_RECORD_CODEC(PrinterMsg);
QUOR_RECORD_CODEC(PrintFinishedMsg);
QUOR_RECORD_CODEC(PopupMsg);
QUOR_RECORD_CODEC(AcknowledgeMsg);
QUOR_RECORD_CODEC(NewScalarMsg);
QUOR_RECORD_CODEC(ViewStateMsg);
QUOR_RECORD_CODEC(ServerReadyMsg);
QUOR_RECORD_CODEC(SignificantDigitsMsg);
QUOR_RECORD_CODEC(SoundingColumnMsg);
QUOR_RECORD_CODEC(SlicerPositionMsg);
QUOR_RECORD_CODEC(SliceKindsMsg);
QUOR_RECORD_CODEC(TimeZoneMsg);
QUOR_RECORD_CODEC(ToolCreatedMsg);
QUOR_RECORD_CODEC(ToolExecutedMsg);
QUOR_RECORD_CODEC(TransparencyMsg);
QUOR_RECORD_CODEC(NewVectorMsg);
QUOR_RECORD_CODEC(WindowHandleMsg);
QUOR_RECORD_CODEC(StatusTextMsg);
QUOR_RECORD_CODEC(FrameTimeMsg);
QUOR_RECORD_CODEC(OptionsCopyMsg);
// The size check above leaves no gap in the type numbers, so the types named unused have records
// too.
QUOR_RECORD_CODEC(Unused16Msg);
QUOR_RECORD_CODEC(Unused18Msg);
QUOR_RECORD_CODEC(Unused31Msg);
// These three are no messages of their own: ReadResult and WriteResult carry them inside a
// ToolExecutedMsg.
QUOR_RECORD_CODEC(ToolSoundingResult);
QUOR_RECORD_CODEC(ToolLocationResult);
QUOR_RECORD_CODEC(ToolPickResult);
