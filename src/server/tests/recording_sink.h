#pragma once

#include "server/message_output.h"

#include <ostream>
#include <string>
#include <vector>

namespace server_test {

// One text that msgprintf or puprintf handed on.
struct OutputEvent {
    enum Route { Message, Popup };
    Route route;
    int kind; // pop-up kind; 0 for messages
    std::string text;

    bool operator==(const OutputEvent&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const OutputEvent& event) {
        return out << (event.route == Message ? "message" : "pop-up") << " kind " << event.kind
                   << " \"" << event.text << "\"";
    }
};

// Installed for its lifetime in place of the sink before it; records every
// text in order.
class RecordingSink : public MessageOutputSink {
public:
    RecordingSink() : previous_(SetMessageOutputSink(this)) {}
    ~RecordingSink() override { SetMessageOutputSink(previous_); }
    RecordingSink(const RecordingSink&) = delete;
    RecordingSink& operator=(const RecordingSink&) = delete;

    void Message(const char* text) override { events.push_back({OutputEvent::Message, 0, text}); }
    void Popup(int kind, const char* text) override {
        events.push_back({OutputEvent::Popup, kind, text});
    }

    std::vector<OutputEvent> events;

private:
    MessageOutputSink* previous_;
};

} // namespace server_test
