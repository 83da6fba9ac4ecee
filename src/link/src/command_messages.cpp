#include "link/command_messages.h"

namespace {

constexpr auto kCommandSizes =
    PayloadSizes<kLastCommandType>(static_cast<const CommandRecords*>(nullptr));
static_assert(std::tuple_size_v<CommandRecords> == kLastCommandType - 3,
              "every command type but the three without a record has one");
static_assert(kCommandSizes[kCommandWithoutEffect] == -1 &&
              kCommandSizes[kOtherCommandWithoutEffect] == -1 &&
              kCommandSizes[kUndefinedCommand] == -1);
static_assert(record_layout::AllLayoutsSound(static_cast<const CommandRecords*>(nullptr)));
// The operators' option records, which command 43 carries, and their answers.
static_assert(record_layout::AllLayoutsSound(static_cast<const OperatorOptionRecords*>(nullptr)));
static_assert(record_layout::AllLayoutsSound(static_cast<const OperatorOptionReplies*>(nullptr)));

} // namespace

int32_t CommandPayloadSize(int32_t type) {
    if (type < kFirstCommandType || type > kLastCommandType)
        return -1;
    return kCommandSizes[static_cast<size_t>(type)];
}
