#pragma once

// Programs this process starts and does not wait for: started from an
// argument array (no shell), in a session of their own, and looked at without
// blocking so that an ended one is noticed and reaped.

#include <string>
#include <vector>

namespace platform {

// Starts the program (a path) with the arguments (the first is the name it is
// given) in its own session, with this process's environment and folder.
// Returns 0 and the process identifier, or the system's error number.
int StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                  int& processId);

// What a look at a started program found.
struct ChildStatus {
    enum class State { Running, Exited, Signalled, Unknown };
    State state = State::Unknown;
    int code = 0; // the exit code, or the number of the signal that ended it
};

// Looks at a program this process started, without waiting. An ended program
// is reaped (it leaves no zombie) and its end is reported once; later looks
// answer Unknown.
ChildStatus PollChild(int processId);

} // namespace platform
