#pragma once

#include <memory>
#include <string>

namespace platform {

// An auto-reset event on a semaphore, named ("/name") so that processes share
// it, or private to one process. Set signals it; a wait that succeeds consumes
// the signal, and sets made before that wait count as one.
//
// The process that creates a named event owns the name: it removes it when
// it closes the event, or when it exits with the event still open. A process
// forked from the owner never removes it.
class AutoResetEvent {
public:
    AutoResetEvent();
    ~AutoResetEvent();
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    // Makes the named event, not signalled, this user's alone (mode 0600),
    // under a name that must be free: a name that exists already is never
    // taken over. Returns 0 or the system's error number (EEXIST when the
    // name is taken).
    int Create(const std::string& name);
    // Opens an existing named event, when it is this user's own and no other
    // user may use it, as Create makes it. Returns 0 or the system's error
    // number: ENOENT when there is none, EPERM when it is another user's,
    // others may use it, or it is no semaphore.
    int Open(const std::string& name);
    // Makes an event private to this process. Returns 0 or the error number.
    int CreatePrivate();

    // Signals the event; any thread may call it. Returns 0 or the system's
    // error number (EBADF when the event is not open).
    int Set();
    // Waits at most the given time for the event and resets it: 1 when it was
    // signalled, 0 on time-out (at once for 0 ms or less), -1 on failure
    // (errno tells why).
    int Wait(int milliseconds);
    // Closes the event; the owner also removes its name.
    void Close();

    bool IsOpen() const;

    // Removes a name; processes that have the event open keep it until they
    // close it. Returns 0 or the system's error number.
    static int Remove(const std::string& name);
    // Removes a name that holds an event of this user's own: one left by a
    // process of this user's that ended without removing it, which the caller
    // knows that no process of this user's uses any more. Another user's name,
    // or one that is no regular file, is kept (EPERM). Returns 0 or the
    // system's error number.
    static int RemoveOwnLeftover(const std::string& name);

private:
    struct Semaphore;
    void Drain();

    std::unique_ptr<Semaphore> semaphore_;
    std::string name_;
    int owner_ = 0; // process that created the name
};

} // namespace platform
