/*
 * Captures message lines and pop-ups in memory by standing in as the output sink. Construction
 * installs the recorder and keeps the previous sink, which destruction puts back, so nested
 * recorders must end in reverse order of creation.
 */
#pragma once

#include "server/message_output.h"

#include <string>
#include <vector>

namespace sgl_test {

// Installed for its lifetime; keeps every messages-window line and pop-up.
class MessageRecorder : public MessageOutputSink {
public:
    MessageRecorder() : previous_(SetMessageOutputSink(this)) {}
    ~MessageRecorder() override { SetMessageOutputSink(previous_); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void Message(const char* text) override { messages.emplace_back(text); }
    void Popup(int, const char* text) override { popups.emplace_back(text); }

    // Matches whole lines, trailing newline included, and leaves pop-ups out.
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& m : messages)
            n += m == text;
        return n;
    }

    std::vector<std::string> messages;
    std::vector<std::string> popups;

private:
    MessageOutputSink* previous_;
};

} // namespace sgl_test
