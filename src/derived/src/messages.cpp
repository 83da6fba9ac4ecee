/*
 * Sends each message through one replaceable function pointer, where null stands for LogMessage,
 * and builds message texts with printf formatting.
 */
#include "messages.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "ssclib/debug_log.h"

namespace {

MessageSink installedSink = nullptr;

} // namespace

void LogMessage(const char* caption, const std::string& text) {
    // A text that names its situation itself needs no caption before it.
    const std::string shown =
        text.rfind(caption, 0) == 0 ? text : std::string(caption) + ": " + text;
    ssDebugSetSource(__FILE_NAME__, __LINE__);
    // The precision limits the debug log's text to 1000 bytes; stderr gets it whole.
    ssDebugPrintf("%.1000s", shown.c_str());
    std::string line = "derived: " + shown;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void ReportMessage(const char* caption, const std::string& text) {
    (installedSink != nullptr ? installedSink : LogMessage)(caption, text);
}

std::string FormatText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // Measuring uses up an argument list, so it runs on a copy and leaves the original for the
    // writing pass.
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        // The extra byte takes the terminating null: "abc" needs 4 and returns 3 characters.
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(arguments);
    return text;
}

// Returns null if the default was in place; passing that back restores it.
MessageSink SetMessageSink(MessageSink sink) {
    MessageSink previous = installedSink;
    installedSink = sink;
    return previous;
}
