#pragma once

// Another user, in a process of its own, who acts on a test's files when the test asks: at the
// moment a step of a save marks (injected_calls.h), or before or after the save.

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

class ActingUser {
public:
    // `act` runs in the child, which became `user` (with the group of that number, and `groups`
    // besides), with the letter the test asked with; it answers whether it did what was asked.
    ActingUser(uid_t user, std::vector<gid_t> groups, std::function<bool(char)> act) {
        if (::pipe2(ask_, O_CLOEXEC) != 0 || ::pipe2(told_, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ask_[1]);
            ::close(told_[0]);
            if (::setgroups(groups.size(), groups.data()) != 0 ||
                ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
                ::_exit(2);
            for (char what = 0; ::read(ask_[0], &what, 1) == 1;) {
                const char done = act(what) ? 'y' : 'n';
                if (::write(told_[1], &done, 1) != 1)
                    ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(ask_[0]);
        ::close(told_[1]);
    }
    ~ActingUser() {
        ::close(ask_[1]);
        ::close(told_[0]);
        while (pid_ > 0 && ::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ActingUser(const ActingUser&) = delete;
    ActingUser& operator=(const ActingUser&) = delete;

    // Asks the user to act, and waits until it did: whether it did what was asked.
    bool Ask(char what) const {
        char done = 0;
        return pid_ > 0 && ::write(ask_[1], &what, 1) == 1 && ::read(told_[0], &done, 1) == 1 &&
               done == 'y';
    }

private:
    pid_t pid_ = -1;
    int ask_[2] = {-1, -1};
    int told_[2] = {-1, -1};
};
