#include "platform/error_stream_capture.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

ErrorStreamCapture::ErrorStreamCapture() : file_(::memfd_create("standard error", MFD_CLOEXEC)) {
    // Each writer's text goes after what the others wrote, whatever their offsets.
    if (file_ && ::fcntl(file_.get(), F_SETFL, O_APPEND) != 0)
        file_.reset();
}

std::string ErrorStreamCapture::TakeNew() {
    std::string text;
    if (!file_)
        return text;
    char buffer[4096];
    const long long from = taken_;
    for (;;) {
        const ssize_t got = ::pread(file_.get(), buffer, sizeof buffer, taken_);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        taken_ += got;
    }
    // The text taken needs no memory any more; the offsets of what follows stay.
    if (taken_ > from)
        ::fallocate(file_.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, taken_ - from);
    return text;
}

} // namespace platform
