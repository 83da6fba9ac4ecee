#include "server/standard_output.h"

#include "server/exit_codes.h"
#include "server/message_output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

bool WriteRunOutput(std::string_view text) {
    const int reason = WriteStandardOutput(text);
    if (reason == 0)
        return true;
    // A standard output that fails once fails again for the same reason (a reader that has gone
    // never comes back): each reason is told once, not once for every line that follows.
    static std::vector<int> toldReasons;
    if (std::find(toldReasons.begin(), toldReasons.end(), reason) != toldReasons.end()) {
        NoteStandAloneFailure(kExitOutputUnwritten, nullptr);
        return false;
    }
    toldReasons.push_back(reason);
    const std::string told = std::string("Error: Unable to write to the standard output: ") +
                             std::strerror(reason) + ".";
    NoteStandAloneFailure(kExitOutputUnwritten, told.c_str());
    return false;
}
