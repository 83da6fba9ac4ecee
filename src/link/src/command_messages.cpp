/*
 * Holds the payload sizes of the commands in a compile-time table, and checks during the build
 * that the command records, the operators' option records and their answers are soundly laid out.
 * CommandPayloadSize reads that table. A type outside the range and a type without a record both
 * give -1, so a caller cannot tell the two apart by the result.
 */
#include "link/command_messages.h"
#include "link/record_codec.h"

namespace {

constexpr auto kCommandSizes =
    PayloadSizes<kLastCommandType>(static_cast<const CommandRecords*>(nullptr));
// A new command type needs a record in CommandRecords. One that is to have none needs the 3 here
// raised and a line of its own in the next assertion.
static_assert(std::tuple_size_v<CommandRecords> == kLastCommandType - 3,
              "every command type but the three without a record has one");
// The table must hold -1 for these three, which CommandPayloadSize hands on as it stands. A record
// given to one of them stops the build here.
static_assert(kCommandSizes[kCommandWithoutEffect] == -1 &&
              kCommandSizes[kOtherCommandWithoutEffect] == -1 &&
              kCommandSizes[kUndefinedCommand] == -1);
static_assert(record_layout::AllLayoutsSound(static_cast<const CommandRecords*>(nullptr)));
// The operators' option records, which command 43 carries, and their answers.
static_assert(record_layout::AllLayoutsSound(static_cast<const OperatorOptionRecords*>(nullptr)));
static_assert(record_layout::AllLayoutsSound(static_cast<const OperatorOptionReplies*>(nullptr)));

} // namespace

int32_t CommandPayloadSize(int32_t type) {
    // Both ends are tested before the table is read, as the cast would turn a negative type into
    // an index far past its end.
    if (type < kFirstCommandType || type > kLastCommandType)
        return -1;
    return kCommandSizes[static_cast<size_t>(type)];
}

// The codec of every command record, compiled here once for the programs.
QUOR_RECORD_CODEC(AnimationStateCmd);
QUOR_RECORD_CODEC(AnimationIntervalCmd);
QUOR_RECORD_CODEC(AnnotationCmd);
QUOR_RECORD_CODEC(AutoRotationCmd);
QUOR_RECORD_CODEC(BoundsOptionsCmd);
QUOR_RECORD_CODEC(OpenWindowCmd);
QUOR_RECORD_CODEC(StoredWordCmd);
QUOR_RECORD_CODEC(ColorBarCmd);
QUOR_RECORD_CODEC(ColorBlockCmd);
QUOR_RECORD_CODEC(ScaleRequestCmd);
QUOR_RECORD_CODEC(SetScaleCmd);
QUOR_RECORD_CODEC(CurrentDataClassCmd);
QUOR_RECORD_CODEC(SelectScalarCmd);
QUOR_RECORD_CODEC(SelectDataSetCmd);
QUOR_RECORD_CODEC(DerivedRequestCmd);
QUOR_RECORD_CODEC(CloseWindowCmd);
QUOR_RECORD_CODEC(DisplaySwitchOnCmd);
QUOR_RECORD_CODEC(TimeRangeRequestCmd);
QUOR_RECORD_CODEC(AcknowledgeRequestCmd);
QUOR_RECORD_CODEC(LoadFileCmd);
QUOR_RECORD_CODEC(UnloadFileCmd);
QUOR_RECORD_CODEC(SaveFileCmd);
QUOR_RECORD_CODEC(FrameStepCmd);
QUOR_RECORD_CODEC(ColorTableCmd);
QUOR_RECORD_CODEC(UnplaceIconCmd);
QUOR_RECORD_CODEC(AddIconCmd);
QUOR_RECORD_CODEC(PlaceIconCmd);
QUOR_RECORD_CODEC(AddLineCmd);
QUOR_RECORD_CODEC(RemoveLineCmd);
QUOR_RECORD_CODEC(DisplaySwitchOffCmd);
QUOR_RECORD_CODEC(HomeViewCmd);
QUOR_RECORD_CODEC(ModeFlagCmd);
QUOR_RECORD_CODEC(LineWidthCmd);
QUOR_RECORD_CODEC(ModelSyncCmd);
QUOR_RECORD_CODEC(ReservedPair38Cmd);
QUOR_RECORD_CODEC(ResetSceneCmd);
QUOR_RECORD_CODEC(CreateObjectCmd);
QUOR_RECORD_CODEC(ObjectListRedrawCmd);
QUOR_RECORD_CODEC(QueryOptionsCmd);
QUOR_RECORD_CODEC(SetOptionsCmd);
QUOR_RECORD_CODEC(MacroCmd);
QUOR_RECORD_CODEC(NameCheckCmd);
QUOR_RECORD_CODEC(OperatorScalarCmd);
QUOR_RECORD_CODEC(SelectionCmd);
QUOR_RECORD_CODEC(OperatorStateCmd);
QUOR_RECORD_CODEC(RemoveObjectCmd);
QUOR_RECORD_CODEC(OperatorVectorCmd);
QUOR_RECORD_CODEC(ObjectOperatorCmd);
QUOR_RECORD_CODEC(InitialSettingsCmd);
QUOR_RECORD_CODEC(PrintDoneCmd);
QUOR_RECORD_CODEC(SelectPrinterCmd);
QUOR_RECORD_CODEC(DumpImageCmd);
QUOR_RECORD_CODEC(PrintCmd);
QUOR_RECORD_CODEC(QuitCmd);
QUOR_RECORD_CODEC(RedrawCmd);
QUOR_RECORD_CODEC(ReservedPair59Cmd);
QUOR_RECORD_CODEC(AxisValueCmd);
QUOR_RECORD_CODEC(RotateCmd);
QUOR_RECORD_CODEC(ObjectScalingCmd);
QUOR_RECORD_CODEC(ThreeValues63Cmd);
QUOR_RECORD_CODEC(ThreeValues64Cmd);
QUOR_RECORD_CODEC(SignificantDigitsCmd);
QUOR_RECORD_CODEC(SwapColorsCmd);
QUOR_RECORD_CODEC(SoundingRequestCmd);
QUOR_RECORD_CODEC(TimeZoneCmd);
QUOR_RECORD_CODEC(CreateToolCmd);
QUOR_RECORD_CODEC(DeleteToolCmd);
QUOR_RECORD_CODEC(SelectToolCmd);
QUOR_RECORD_CODEC(FlaggedValuesCmd);
QUOR_RECORD_CODEC(TranslateCmd);
QUOR_RECORD_CODEC(TwoPassCmd);
QUOR_RECORD_CODEC(SelectVectorCmd);
QUOR_RECORD_CODEC(VerticalStretchCmd);
// A record added to CommandRecords needs its line in this list too. The assertions above look at
// the tuples alone, so they do not notice one left out.
QUOR_RECORD_CODEC(DialogClosedCmd);
