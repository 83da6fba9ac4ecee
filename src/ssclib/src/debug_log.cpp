#include "ssclib/debug_log.h"

#include "ssclib/regular_file.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include <fcntl.h>
#include <unistd.h>

std::FILE* Debug_c::default_file = nullptr;
int Debug_c::default_instance = 0;

namespace {

constexpr const char* kSharedFileName = "DEBUG.OUT";
constexpr size_t kTextSize = 1024;

// The process-wide channel and the source position its messages carry (a
// source file by its name without folders, a file's name). The
// channel is closed only by ssDebugClose: a program that exits without it
// leaves its log without the closing stamp.
Debug_c* channel = nullptr;
char recordedFile[NAME_MAX + 1] = "";
int recordedLine = 0;
char keptFile[NAME_MAX + 1] = "";
int keptLine = 0;

// A source file is named by its own name, without the folders of the build
// that compiled it.
const char* SourceName(const char* file) {
    if (file == nullptr)
        return "";
    const char* name = file;
    for (const char* c = file; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    return name;
}

// Opens a log to be added to, or emptied first, only where it is a regular file of the user's own
// (or a new one): a log is often written in a folder that others may write into too, where
// another user's link, file or FIFO at its name would lead the log into a file of that user's
// choice, let that user read it, or hold the program for good. What stands there instead is
// refused and told once on the standard error, and the program goes on without that log.
std::FILE* OpenLog(const char* name, Debug_c::OpenState state) {
    const int flags = O_WRONLY | O_CREAT | (state == Debug_c::Write ? O_TRUNC : O_APPEND);
    const ssRegularFileOpening opening = ssOpenOwnFile(AT_FDCWD, name, flags);
    if (!opening.Opened()) {
        // Told once for each log, however often the program opens it again: a log is known by
        // its name and the folder it is named in. The set outlives every log, which may be
        // opened as late as the program ends.
        static auto* told = new std::set<std::string>;
        std::string place = name;
        char folder[4096];
        if (name[0] != '/' && ::getcwd(folder, sizeof folder) != nullptr)
            place = std::string(folder) + "/" + name;
        if (!opening.Kind().empty() && told->insert(place).second)
            std::fprintf(stderr, "%s: the log %s is not written: %s.\n",
                         program_invocation_short_name, name, opening.Reason().c_str());
        return nullptr;
    }
    std::FILE* stream = ::fdopen(opening.descriptor, state == Debug_c::Write ? "w" : "a");
    if (stream == nullptr)
        ::close(opening.descriptor);
    return stream;
}

Debug_c& Channel() {
    if (channel == nullptr)
        ssDebugOpen(nullptr, Debug_c::Append);
    return *channel;
}

} // namespace

Debug_c::Debug_c(OpenState state) {
    open(state);
}

Debug_c::Debug_c(std::FILE* stream) {
    open(stream);
}

Debug_c::Debug_c(const char* fileName, OpenState state) {
    open(fileName, state);
}

Debug_c::~Debug_c() {
    close();
}

void Debug_c::open(std::FILE* stream) {
    file_ = stream;
    timeStamp("\nDebug Started: ");
    flush();
}

void Debug_c::open(const char* fileName, OpenState state) {
    std::FILE* stream = fileName ? OpenLog(fileName, state) : nullptr;
    if (stream == nullptr)
        return;
    open(stream);
}

void Debug_c::open(OpenState) {
    if (default_file == nullptr) {
        std::FILE* stream = OpenLog(kSharedFileName, Append);
        if (stream == nullptr)
            return;
        default_file = stream;
    }
    shared_ = true;
    ++default_instance;
    open(default_file);
}

void Debug_c::close() {
    if (file_ == nullptr)
        return;
    timeStamp("Debug Ended:   ");
    if (shared_) {
        if (--default_instance <= 0) {
            default_instance = 0;
            std::fclose(default_file);
            default_file = nullptr;
        } else {
            flush();
        }
    } else {
        std::fclose(file_);
    }
    file_ = nullptr;
    shared_ = false;
}

void Debug_c::flush() {
    if (file_)
        std::fflush(file_);
}

void Debug_c::alwaysFlush(int flag) {
    alwaysFlush_ = flag;
    flush();
}

void Debug_c::writeText(const char* text) {
    if (file_ == nullptr)
        return;
    std::fprintf(file_, "%s\n", text ? text : "");
    if (alwaysFlush_)
        flush();
}

void Debug_c::writeText(const char* file, int line, const char* text) {
    if (file_ == nullptr)
        return;
    std::fprintf(file_, "%s(%d): %s\n", SourceName(file), line, text ? text : "");
    if (alwaysFlush_)
        flush();
}

void Debug_c::dprintf(const char* format, ...) {
    if (format == nullptr)
        return;
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    writeText(text);
}

void Debug_c::dprintf(const char* file, int line, const char* format, ...) {
    if (format == nullptr)
        return;
    char text[kTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    writeText(file, line, text);
}

void Debug_c::timeStamp(const char* text) {
    const std::time_t now = std::time(nullptr);
    char when[64] = "";
    if (ctime_r(&now, when) == nullptr)
        when[0] = '\0';
    const size_t length = std::strlen(when);
    if (length > 0 && when[length - 1] == '\n')
        when[length - 1] = '\0';
    dprintf("%s%s", text ? text : "", when);
}

void ssDebugOpen(const char* fileName, int state) {
    if (channel != nullptr)
        return;
    channel = fileName ? new Debug_c(fileName, state == 1 ? Debug_c::Write : Debug_c::Append)
                       : new Debug_c(Debug_c::Append);
}

void ssDebugAppendTo(const char* fileName) {
    ssDebugClose();
    ssDebugOpen(fileName, Debug_c::Append);
}

void ssDebugWriteTo(const char* fileName) {
    ssDebugClose();
    ssDebugOpen(fileName, Debug_c::Write);
}

void ssDebugClose() {
    delete channel;
    channel = nullptr;
}

void ssDebugSetSource(const char* file, int line) {
    std::snprintf(recordedFile, sizeof recordedFile, "%s", SourceName(file));
    recordedLine = line;
}

void ssDebugKeepSource(const char* file, int line) {
    std::snprintf(keptFile, sizeof keptFile, "%s", SourceName(file));
    keptLine = line;
}

namespace {

// Writes a formatted message with the source recorded for it, else with the given one; the
// recorded source serves this message only.
void WriteMessage(const char* file, int line, const char* format, va_list args) {
    Debug_c& log = Channel();
    if (format == nullptr)
        return;
    char text[kTextSize];
    std::vsnprintf(text, sizeof text, format, args);
    if (recordedFile[0] != '\0') {
        log.writeText(recordedFile, recordedLine, text);
        recordedFile[0] = '\0';
        recordedLine = 0;
    } else if (keptFile[0] != '\0') {
        log.writeText(keptFile, keptLine, text);
    } else if (file != nullptr && *file != '\0') {
        log.writeText(file, line, text);
    } else {
        log.writeText(text);
    }
}

} // namespace

void ssDebugPrintfAt(const char* file, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteMessage(file, line, format, args);
    va_end(args);
}

void(ssDebugPrintf)(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteMessage(nullptr, 0, format, args);
    va_end(args);
}

void ssDebugTimeStamp(const char* text) {
    Channel().timeStamp(text);
}

void ssDebugAlwaysFlush(int flag) {
    Channel().alwaysFlush(flag);
}
