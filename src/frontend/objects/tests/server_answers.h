#pragma once

// What the graphics server's back-messages tell a test that waits for it: when a picture shows
// what the commands sent before made of the scene.

#include "link/back_messages.h"
#include "link/message_frame.h"

#include <cstddef>
#include <string>
#include <vector>

namespace front_end_test {

// Whether the back-messages received from index `from` on show a picture drawn after the server
// had carried out every command sent before an acknowledgement was asked for (command 21): the
// acknowledgement (back-message 32), then the status "Ready" after it, with no drawing begun
// since (status "Rendering"). A drawing under way when the commands come is cut short and begun
// again after them, its status staying "Rendering": its "Ready" shows them. The status is told
// so only while no animation runs.
inline bool DrawnSince(const std::vector<MsgFrame_c>& received, size_t from) {
    bool acknowledged = false;
    bool ready = false;
    for (size_t i = from; i < received.size(); ++i) {
        const MsgFrame_c& frame = received[i];
        if (frame.type == AcknowledgeMsg::kType)
            acknowledged = true;
        else if (acknowledged && frame.type == StatusTextMsg::kType)
            ready = StatusTextMsg::From(frame).text == "Ready";
    }
    return ready;
}

// Whether an acknowledgement (back-message 32) is among the back-messages from index `from` on.
inline bool AcknowledgedSince(const std::vector<MsgFrame_c>& received, size_t from) {
    for (size_t i = from; i < received.size(); ++i)
        if (received[i].type == AcknowledgeMsg::kType)
            return true;
    return false;
}

} // namespace front_end_test
