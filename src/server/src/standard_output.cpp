#include "server/standard_output.h"

#include "server/exit_codes.h"
#include "server/message_output.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

void IgnoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

int WriteStandardOutput(std::string_view text) {
    std::clearerr(stdout);
    errno = 0;
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    return errno != 0 ? errno : EIO;
}

bool WriteRunOutput(std::string_view text, const char* what) {
    const int reason = WriteStandardOutput(text);
    if (reason == 0)
        return true;
    const std::string told = std::string("Error: Unable to write ") +
                             (what != nullptr ? std::string(what) + " " : std::string()) +
                             "to the standard output: " + std::strerror(reason) + ".";
    NoteStandAloneFailure(kExitOutputUnwritten, told.c_str());
    return false;
}
