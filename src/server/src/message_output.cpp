#include "server/message_output.h"

#include "server/exit_codes.h"
#include "server/server_link.h"

#include "link/back_messages.h"

#include "ssclib/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The line the debug log gives every record of both routines, whatever called them: a fixed
// position, so that the log's "msgprintf(41):" and "puprintf(41):" records are found as such.
constexpr int kLoggedSourceLine = 41;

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
    char text[kMessageLineBuffer] = "";
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    Sink().Message(text);
    ssDebugSetSource("msgprintf", kLoggedSourceLine);
    ssDebugPrintf("%s", text);
}

void puprintf(int, int, int kind, const char* format, ...) {
    char text[kPopupTextBuffer] = "";
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    Sink().Popup(kind, text);
    ssDebugSetSource("puprintf", kLoggedSourceLine);
    ssDebugPrintf("%s", text);
}

namespace {

constexpr size_t kStatusSize = 21;
char keptStatus[kStatusSize] = "";

class BackMessageSink : public MessageOutputSink {
public:
    void Message(const char* text) override { SndBackMsg(MessageTextMsg{text}); }
    void Popup(int kind, const char* text) override { SndBackMsg(PopupMsg{kind, text}); }
};

BackMessageSink backMessageSink;

} // namespace

MessageOutputSink& BackMessageOutputSink() {
    return backMessageSink;
}

void SetStatusText(const char* text) {
    const char* value = text ? text : "";
    if (std::strcmp(value, keptStatus) != 0)
        SndBackMsg(StatusTextMsg{value});
    std::snprintf(keptStatus, sizeof keptStatus, "%s", value);
}

const char* CurrentStatusText() {
    return keptStatus;
}

void ResetStatusText() {
    keptStatus[0] = '\0';
}

namespace {
int standAloneFailure = 0;

// The rank of a failure: what a caller most needs to hear ranks highest. A configuration that
// cannot be taken up, after which the control file does not run, outranks the failures of the
// control file's lines. Of those an output asked for and not written outranks a line too long,
// after which nothing ran, and that outranks a line not carried out, after which the rest ran.
int FailureRank(int exitCode) {
    switch (exitCode) {
    case kExitConfigUnreadable:
    case kExitLoadFailure:
        return 4;
    case kExitOutputUnwritten:
        return 3;
    case kExitControlLineRefused:
        return 2;
    case kExitControlLineFailed:
        return 1;
    default:
        return 0;
    }
}
} // namespace

void NoteStandAloneFailure(int exitCode, const char* cause) {
    if (!StandAloneMode())
        return;
    if (cause != nullptr && cause[0] != '\0') {
        const size_t length = std::strlen(cause);
        std::fputs(cause, stderr);
        if (cause[length - 1] != '\n')
            std::fputc('\n', stderr);
        std::fflush(stderr);
        ssDebugSetSource(nullptr, 0);
        ssDebugPrintf("%s", cause);
    }
    if (standAloneFailure == 0 || FailureRank(exitCode) > FailureRank(standAloneFailure))
        standAloneFailure = exitCode;
}

int StandAloneFailure() {
    return standAloneFailure;
}

void ResetStandAloneFailure() {
    standAloneFailure = 0;
}
