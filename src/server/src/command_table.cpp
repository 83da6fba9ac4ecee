/*
 * Maps each message type to one handler and runs it for a frame. Execute returns false for a type
 * without a handler, but true for an ignored one, whose handler does nothing.
 */
#include "server/command_table.h"

#include <stdexcept>
#include <string>

void CommandTable::Ignore(int32_t type) {
    Handle(type, [](Scene&, const MsgFrame_c&) {});
}

bool CommandTable::Execute(Scene& scene, const MsgFrame_c& frame) const {
    const auto found = byType_.find(frame.type);
    if (found == byType_.end())
        return false;
    found->second(scene, frame);
    return true;
}

std::set<int32_t> CommandTable::Types() const {
    std::set<int32_t> types;
    for (const auto& entry : byType_)
        types.insert(entry.first);
    return types;
}

void CommandTable::Handle(int32_t type, Handler handler) {
    // emplace keeps the first handler; the second registration throws.
    if (!byType_.emplace(type, std::move(handler)).second)
        throw std::logic_error("command " + std::to_string(type) + " has two handlers");
}
