#include "server/front_end_watch.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

pid_t frontEnd = 0;
pid_t parentAtStart = 0;
bool watching = false;

// A process that has ended but was not yet reaped answers kill() like a
// living one; its state in /proc tells.
bool IsZombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The state follows the command name in parentheses, which may hold
    // blanks and parentheses itself.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return false;
    const char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

bool ProcessEnded(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    return IsZombie(pid);
}

} // namespace

void WatchFrontEnd(int32_t frontEndPid) {
    frontEnd = frontEndPid > 0 ? static_cast<pid_t>(frontEndPid) : 0;
    parentAtStart = getppid();
    watching = true;
}

bool FrontEndGone() {
    if (!watching)
        return false;
    // A server started by its front end is handed to another process when
    // the front end ends, even when its id is taken again meanwhile.
    if (frontEnd != 0 && parentAtStart == frontEnd && getppid() != frontEnd)
        return true;
    return frontEnd != 0 && ProcessEnded(frontEnd);
}

void ResetFrontEndWatch() {
    frontEnd = 0;
    parentAtStart = 0;
    watching = false;
}
