#pragma once

// The front end's commands reach the server's subsystems by record type. Each subsystem puts the
// handlers of the commands it answers on the table (Handle<Record>) when the dispatcher builds
// it; the dispatcher decodes each frame once, as its record of the link
// (link/command_messages.h), and hands the record to the one handler of its type. A type has one
// handler at most: a second is refused. Main thread only.

#include "link/message_frame.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>

class Scene;

class CommandTable {
public:
    template <typename Record> void Handle(std::function<void(Scene&, const Record&)> handler) {
        Handle(Record::kType,
               [handler = std::move(handler)](Scene& scene, const MsgFrame_c& frame) {
                   handler(scene, Record::From(frame));
               });
    }
    // A command type without a record: read, and nothing done.
    void Ignore(int32_t type);

    // Hands the frame's record to the handler of its type; false when the type has none.
    bool Execute(Scene& scene, const MsgFrame_c& frame) const;
    // The command types that have a handler.
    std::set<int32_t> Types() const;

private:
    using Handler = std::function<void(Scene& scene, const MsgFrame_c& frame)>;
    // Throws std::logic_error when the type has a handler already.
    void Handle(int32_t type, Handler handler);

    std::map<int32_t, Handler> byType_;
};
