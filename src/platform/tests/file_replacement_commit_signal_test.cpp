// A termination request, a hang-up or a quit request that comes while a save commits ends the
// process only once the save is whole: the new tool in its place with every right the older one
// had (its set-user-ID bit and its capability), or the older tool as it was, never a tool between.
// The signal comes at the moment a step of the commit marks (injected_calls.h): as the names are
// exchanged, as the new file is renamed over the older one on a file system that cannot exchange
// names, as a tool of two names is written in place, or before the new file is whole.
#include "file_replacement_fixture.h"
#include "injected_calls.h"

#include "platform/file_replacement.h"
#include "platform/signal_cleanup.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Named, so that its helpers keep apart from those of the other tests built with it.
namespace commit_signal_test {

TEST(FileReplacementCommitSignal, ASignalAtTheCommitLeavesTheToolWholeWithEveryRight) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "set-ID files of root's and capabilities are made as root";
    const struct {
        const char* name;
        int signal;
        CommitStep step;
        bool exchanges; // false: the file system cannot exchange names
        bool linked;    // a second name: written in place
        bool replaced;  // whether the new tool is in place once the process ended
    } cases[] = {
        {"a termination request at the exchange", SIGTERM, CommitStep::AfterRename, true, false,
         true},
        {"a hang-up at the exchange", SIGHUP, CommitStep::AfterRename, true, false, true},
        {"a quit request at the exchange", SIGQUIT, CommitStep::AfterRename, true, false, true},
        {"a termination request at the rename without an exchange", SIGTERM,
         CommitStep::AfterRename, false, false, true},
        {"a hang-up at the rename without an exchange", SIGHUP, CommitStep::AfterRename, false,
         false, true},
        {"a quit request at the rename without an exchange", SIGQUIT, CommitStep::AfterRename,
         false, false, true},
        {"a termination request once a tool of two names is written in place", SIGTERM,
         CommitStep::Copied, true, true, true},
        {"a hang-up before the new tool is whole", SIGHUP, CommitStep::Sync, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir folder;
        const std::string target = folder.file("tool");
        WriteAll(target, "root's old tool");
        ASSERT_EQ(::chmod(target.c_str(), 04755), 0);
        if (quor_test::runCommand("setcap cap_net_raw+ep " + quor_test::ShellQuoted(target))
                .status != 0)
            GTEST_SKIP() << "the test folder's file system keeps no capabilities";
        std::vector<std::string> names = {"tool"};
        if (c.linked) {
            fs::create_hard_link(target, folder.file("copy"));
            names.push_back("copy");
        }

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(c.signal, SIG_DFL);
            platform::RemoveOwnedNamesOnSignals();
            injected.noExchange = !c.exchanges;
            injected.step = c.step;
            injected.atStep = [&] { ::kill(::getpid(), c.signal); };
            const bool saved = platform::ReplaceFileContents(target, "root's new tool");
            ::_exit(saved ? 0 : 3); // the signal did not end the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.signal);

        EXPECT_EQ(ReadAll(target), c.replaced ? "root's new tool" : "root's old tool");
        EXPECT_EQ(Mode(target), 04755u);
        EXPECT_TRUE(HasCapability(target));
        EXPECT_EQ(OtherEntries(folder.path(), names), std::vector<std::string>{});
    }
}

} // namespace commit_signal_test
