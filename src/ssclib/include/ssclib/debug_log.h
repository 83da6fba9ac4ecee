#pragma once

#include <cstdio>

// A plain-text diagnostic log: time-stamped start and end lines and one record
// per message, each record beginning with a newline. Log objects that name no
// file share one stream on "DEBUG.OUT" in the working folder. A log is written
// only into a regular file of the user's own of one name, or a new one
// (ssOpenOwnFile): a link, another user's file, a FIFO or anything else at its
// name is left as it is, never waited on, and told once on the standard error
// ("quorWIN: the log quorWIN.log is not written: it is a symbolic link."); the
// log then writes nothing.
class Debug_c {
public:
    // How a named file is opened: appended to, or written from empty.
    enum OpenState { Append = 0, Write = 1 };

    // On the shared "DEBUG.OUT" (the state plays no part).
    explicit Debug_c(OpenState state = Append);
    // On a stream the caller opened; it is closed with the log.
    explicit Debug_c(std::FILE* stream);
    // On a named file; one that cannot be opened, or is refused, leaves a log
    // that writes nothing.
    Debug_c(const char* fileName, OpenState state);
    ~Debug_c();

    // Two logs on one stream would both close it.
    Debug_c(const Debug_c&) = delete;
    Debug_c& operator=(const Debug_c&) = delete;

    void flush();
    // Nonzero: flush after every record. Flushes now.
    void alwaysFlush(int flag);

    // Writes the formatted text as the record "\n%s". A null format writes
    // nothing; texts are cut at 1023 characters.
    void dprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the record "\n%s(%d): %s" with the source file and line.
    void dprintf(const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Writes the text followed by the current local date and time (ctime's
    // form without its newline) as one record.
    void timeStamp(const char* text);

    // Writes an already formatted text unchanged, as "\n%s" or, with a file,
    // "\n%s(%d): %s".
    void writeText(const char* text);
    void writeText(const char* file, int line, const char* text);

    bool isOpen() const { return file_ != nullptr; }

    // The shared "DEBUG.OUT" stream (null while closed) and the number of log
    // objects using it.
    static std::FILE* default_file;
    static int default_instance;

protected:
    void open(std::FILE* stream);
    void open(const char* fileName, OpenState state);
    void open(OpenState state);
    void close();

private:
    std::FILE* file_ = nullptr;
    int alwaysFlush_ = 0;
    bool shared_ = false;
};

// The process-wide debug channel. Every function but ssDebugClose,
// ssDebugSetSource and ssDebugKeepSource opens the channel on the shared
// "DEBUG.OUT" when it is closed. Meant for the main thread.

// Opens the channel on the named file (null: the shared file) unless it is
// open already.
void ssDebugOpen(const char* fileName, int state);
// Reopens the channel on the named file, appending.
void ssDebugAppendTo(const char* fileName);
// Reopens the channel on the named file, emptied first.
void ssDebugWriteTo(const char* fileName);
// Closes the channel (writing its closing stamp).
void ssDebugClose();
// Records the source file and line that the next message carries; a null or
// empty file records none. Names are cut at 255 characters. A message takes
// the recorded source only when it was recorded for it: once written, the
// next message carries its own position again.
void ssDebugSetSource(const char* file, int line);
// Records a source that every message carries until it is kept no more (a
// null or empty file): for a scope whose lines all belong to one place, such
// as a dialog naming itself in the lines about its missing controls. A source
// recorded for one message comes first.
void ssDebugKeepSource(const char* file, int line);
// Formats into 1024 bytes and writes "\n%s(%d): %s" with the source recorded
// for this message, else the one kept, else the given file and line, or
// "\n%s" when the file is null or empty. The formatted text is written
// unchanged.
void ssDebugPrintfAt(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// As ssDebugPrintfAt with no position of its own: the message names a source
// only when one was recorded or kept. Called as (ssDebugPrintf)(...).
void(ssDebugPrintf)(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Every message names the statement that writes it, so a source recorded for
// an earlier message never reaches it.
#define ssDebugPrintf(...) ssDebugPrintfAt(__FILE_NAME__, __LINE__, __VA_ARGS__)
// The text and the current date and time as one record.
void ssDebugTimeStamp(const char* text);
// Switches flushing after every message on or off.
void ssDebugAlwaysFlush(int flag);
