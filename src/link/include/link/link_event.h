#pragma once

#include "platform/auto_reset_event.h"

// The link event and the server's wake-up event are auto-reset events.
using LinkEvent_c = platform::AutoResetEvent;

// Exit code of a program whose link event, or the server's wake-up event,
// cannot be made or opened; each program's table of exit codes names it.
inline constexpr int kLinkEventFailureExitCode = 13;

// The front end's link event "quorCommEventSem", made new under its name after
// the block (never one that exists taken over). The front end holds the block
// of the same suffix, so that no other front end of this user's uses the name:
// an event of this user's left under it by a run that ended is removed and made
// anew. Ends the program with kLinkEventFailureExitCode, told as the link's
// failures are (ShowLinkFailure), when it cannot be made: another user's object
// under the name among them.
void CreateCommEvent(LinkEvent_c& event);

// The server's pair of events: the link event, which the front end sets after
// it has put commands into the ring, and the wake-up event of the graphics
// window thread.
class CommEvent_c {
public:
    // Opens the link event, retrying 12 times 500 ms apart while there is
    // none, and makes the wake-up event. Only an event of this user's that no
    // other user may use is opened. Ends the program with
    // kLinkEventFailureExitCode when either fails.
    CommEvent_c();
    ~CommEvent_c() = default;
    CommEvent_c(const CommEvent_c&) = delete;
    CommEvent_c& operator=(const CommEvent_c&) = delete;

    // Waits at most 50 ms for either event and resets the one that fired: 0
    // for the link event (which wins when both are set), 1 for the wake-up
    // event, -1 on time-out or failure.
    int Wait();
    // Sets the wake-up event; any thread may call it.
    void WakeUp();
    void Close();

    LinkEvent_c& Link() { return link_; }

private:
    LinkEvent_c link_;
    LinkEvent_c wakeUp_;
};
