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

    // Makes the named event, not signalled (a name left by a process that has
    // ended is taken over and cleared). Returns 0 or the system's error number.
    int Create(const std::string& name);
    // Opens an existing named event. Returns 0 or the system's error number
    // (ENOENT when there is none).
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

private:
    struct Semaphore;
    void Drain();

    std::unique_ptr<Semaphore> semaphore_;
    std::string name_;
    int owner_ = 0; // process that created the name
};

} // namespace platform
