#pragma once

// Programs this process starts: from an argument array (never through a
// shell), with every signal at its default and none blocked (but for a
// hang-up or an interrupt that this process ignores, which the program
// ignores too); a detached one in a session of its own, looked at without
// blocking so that its end is noticed and it is reaped.

#include <string>
#include <vector>

namespace platform {

// Starts the program (a path) with the arguments (the first is the name it is
// given), this process's folder and its environment, or the one given
// ("NAME=value" texts); with ownSession in a session of its own; with an
// errorStream (a descriptor) as its standard error stream, else this
// process's. Returns 0 and the process identifier, or the system's error
// number.
int StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                 int& processId, bool ownSession,
                 const std::vector<std::string>* environment = nullptr, int errorStream = -1);

// This process's environment, as "NAME=value" texts: a start for the one a
// program is given.
std::vector<std::string> ProcessEnvironment();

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
