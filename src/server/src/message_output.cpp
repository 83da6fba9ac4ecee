#include "server/message_output.h"

#include "ssclib/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMessageSize = 260;
constexpr size_t kPopupSize = 1028;

// The source position the debug log gives to both routines' records.
constexpr int kLogLine = 41;

class ConsoleSink : public MessageOutputSink {
public:
    void Message(const char* text) override {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
    void Popup(int, const char* text) override {
        // A pop-up stands alone: end it with a line end when it has none.
        const size_t length = std::strlen(text);
        std::fputs(text, stderr);
        if (length == 0 || text[length - 1] != '\n')
            std::fputc('\n', stderr);
    }
};

ConsoleSink consoleSink;
MessageOutputSink* installedSink = nullptr;

MessageOutputSink& Sink() {
    return installedSink ? *installedSink : consoleSink;
}

} // namespace

MessageOutputSink* SetMessageOutputSink(MessageOutputSink* sink) {
    MessageOutputSink* previous = installedSink;
    installedSink = sink;
    return previous;
}

void msgprintf(int, int, const char* format, ...) {
    char text[kMessageSize] = "";
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    Sink().Message(text);
    ssDebugSetSource("msgprintf", kLogLine);
    ssDebugPrintf("%s", text);
}

void puprintf(int, int, int kind, const char* format, ...) {
    char text[kPopupSize] = "";
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    Sink().Popup(kind, text);
    ssDebugSetSource("puprintf", kLogLine);
    ssDebugPrintf("%s", text);
}
