#pragma once

#include <memory>
#include <string>

// An auto-reset event on a POSIX semaphore. Set signals it; a wait that
// succeeds consumes the signal, and sets made before that wait count as one.
class LinkEvent_c {
public:
    LinkEvent_c();
    ~LinkEvent_c();
    LinkEvent_c(const LinkEvent_c&) = delete;
    LinkEvent_c& operator=(const LinkEvent_c&) = delete;

    // Makes the named event, not signalled (a name left by a process that has
    // ended is taken over and cleared). This process removes the name when it
    // closes the event or exits. Returns 0 or the system's error number.
    int Create(const std::string& name);
    // Opens an existing named event. Returns 0 or the system's error number.
    int Open(const std::string& name);
    // Makes an event private to this process. Returns 0 or the error number.
    int CreateUnnamed();

    // Signals the event. Returns 0 or the system's error number.
    int Set();
    // Waits at most the given time for the event and resets it: 1 when it was
    // signalled, 0 on time-out, -1 on failure (errno tells why).
    int Wait(int milliseconds);
    void Close();

    bool IsOpen() const;

private:
    struct Semaphore;
    void Drain();

    std::unique_ptr<Semaphore> semaphore_;
    std::string name_;
    int creator_ = 0;
};

// The front end's link event "quorCommEventSem". Ends the program with exit
// code 13 when it cannot be made.
void CreateCommEvent(LinkEvent_c& event);

// The server's pair of events: the link event, which the front end sets after
// it has put commands into the ring, and the wake-up event of the graphics
// window thread.
class CommEvent_c {
public:
    // Opens the link event, retrying 12 times 500 ms apart, and makes the
    // wake-up event. Ends the program with exit code 13 when either fails.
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
