#include "direct_stream.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

// Writes a whole block to a pipe or a device. A pipe whose reader went away fails the write with
// EPIPE and raises SIGPIPE at the writing thread, whose default action ends the process: the
// signal is held off this thread during the write, and taken back when the write raised it, so
// that a broken pipe fails the save like any other failure. How the rest of the process treats
// SIGPIPE does not change.
ssize_t WriteDirect(void* cookie, const char* data, size_t size) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &previous);
    sigset_t pending;
    const bool pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    int failure = 0;
    for (size_t done = 0; done < size && failure == 0;) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written > 0)
            done += static_cast<size_t>(written);
        else if (written == 0)
            failure = EIO;
        else if (errno != EINTR)
            failure = errno;
    }
    if (failure == EPIPE && !pendingBefore) {
        const timespec now{};
        while (sigtimedwait(&brokenPipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (failure != 0) {
        errno = failure;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

int CloseDirect(void* cookie) {
    return ::close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

} // namespace

std::FILE* OpenDirectStream(int fd) {
    cookie_io_functions_t direct{};
    direct.write = WriteDirect;
    direct.close = CloseDirect;
    return ::fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), "wb", direct);
}

} // namespace platform
