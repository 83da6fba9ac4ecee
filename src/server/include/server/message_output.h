#pragma once

#include "server/exit_codes.h"

#include "link/back_messages.h"

// The server's text output for the user: lines of the front end's messages
// window (msgprintf) and pop-up messages (puprintf). Each text goes to the
// installed output sink and is copied to the debug log. Main thread only.

// Where formatted texts go besides the debug log. The console sink, in use
// while no other is installed, writes messages to the standard output and
// pop-ups to the standard error stream.
class MessageOutputSink {
public:
    virtual ~MessageOutputSink() = default;
    // One text for the messages window, at most 259 characters.
    virtual void Message(const char* text) = 0;
    // One pop-up text of the given kind, at most 1027 characters.
    virtual void Popup(int kind, const char* text) = 0;
};

// Installs the sink that receives the texts (null: the console sink) and
// returns the one installed before (null for the console sink). The sink
// must stay alive while installed.
MessageOutputSink* SetMessageOutputSink(MessageOutputSink* sink);

// A text for the messages window: a printf format and its arguments, cut at 259 characters.
// Logged with the source "msgprintf", line 41. The two leading integers are part of the
// routine's form only (callers pass 0 and 0): nothing reads them.
void msgprintf(int ignoredFirst, int ignoredSecond, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A pop-up text of a kind of back-message 30 (kServerPopupFailure and the others), cut at 1027
// characters. Logged with the source "puprintf", line 41. The two leading integers are ignored,
// as msgprintf's.
void puprintf(int ignoredFirst, int ignoredSecond, int kind, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The sink of a running server: messages go to the front end as back-message
// 17 and pop-ups as back-message 30 (in stand-alone mode nothing is sent, so
// the texts reach only the debug log).
MessageOutputSink& BackMessageOutputSink();

// The one-word status of the front end's control panel. Sent as back-message
// 46 only when it differs from the kept one; the first 20 characters are kept
// whether or not it was sent.
void SetStatusText(const char* text);
// The kept status text (empty at start).
const char* CurrentStatusText();
// Forgets the kept status text; for tests.
void ResetStatusText();

// Stand-alone runs that cannot do their work end with exit codes of their
// own, 3 to 7 of link/server_exit_codes.h: a configuration that cannot be taken
// up, an output not written, a line of the control file too long to read or
// not carried out.

// In a stand-alone run: writes the cause (unless null or empty, when it is
// on the standard error stream already) to the standard error stream and the
// debug log, and keeps the exit code of the run. A configuration that cannot
// be taken up (3 or 4, the first noted) goes before the control file's
// failures, as the control file does not run then; of those an output not
// written (5) goes before a line too long (6), which goes before a line not
// carried out (7). Linked runs tell the front end instead: nothing is done.
void NoteStandAloneFailure(int exitCode, const char* cause);
// The exit code of the failures noted; 0 while none is.
int StandAloneFailure();
// Forgets the failures noted; for tests.
void ResetStandAloneFailure();
