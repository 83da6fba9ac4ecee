// A signal that comes the moment a system name is made (a shared block, an event, a private
// folder), before the call that made it has returned, still finds the name handed to the cleanup:
// making a name and handing it over are one step. This program puts its own shm_open, sem_open and
// mkdtemp in front of the C library's; a test arms them to raise the signal once the name is made.
#include "system_names.h"

#include "platform/private_folder.h"
#include "platform/signal_cleanup.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Raised at the thread that made a name, right after it was made; 0 while disarmed.
int signalAfterMaking = 0;

void RaiseIfArmed() {
    if (signalAfterMaking != 0)
        ::raise(signalAfterMaking);
}

template <typename Function> Function NextMaker(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int shm_open(const char* name, int flags, mode_t mode) {
    static const auto next = NextMaker<int (*)(const char*, int, mode_t)>("shm_open");
    const int fd = next(name, flags, mode);
    if (fd >= 0)
        RaiseIfArmed();
    return fd;
}

extern "C" sem_t* sem_open(const char* name, int flags, ...) {
    static const auto next = NextMaker<sem_t* (*)(const char*, int, ...)>("sem_open");
    sem_t* made = nullptr;
    if ((flags & O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        const mode_t mode = va_arg(arguments, mode_t);
        const unsigned value = va_arg(arguments, unsigned);
        va_end(arguments);
        made = next(name, flags, mode, value);
    } else {
        made = next(name, flags);
    }
    if (made != SEM_FAILED)
        RaiseIfArmed();
    return made;
}

extern "C" char* mkdtemp(char* pattern) noexcept {
    static const auto next = NextMaker<char* (*)(char*)>("mkdtemp");
    char* made = next(pattern);
    if (made)
        RaiseIfArmed();
    return made;
}

namespace {

class NamesMadeBeforeASignal : public SystemNameTest {
protected:
    // Makes a name in a child that cleans up on signals and is sent SIGTERM the moment the name
    // is made; the child must end by the signal.
    void ExpectEndedBySignalWhileMaking(const std::function<bool()>& make) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::RemoveOwnedNamesOnSignals();
            signalAfterMaking = SIGTERM;
            make();
            ::_exit(3); // the signal did not end the child
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
    }
};

TEST_F(NamesMadeBeforeASignal, ASharedBlockIsRemoved) {
    const std::string name = NewName();
    ExpectEndedBySignalWhileMaking([&] {
        platform::SharedMemory block;
        return block.Create(name, 4096) == 0;
    });
    EXPECT_FALSE(BlockExists(name));
}

TEST_F(NamesMadeBeforeASignal, AnEventIsRemoved) {
    const std::string name = NewName();
    ExpectEndedBySignalWhileMaking([&] {
        platform::AutoResetEvent event;
        return event.Create(name) == 0;
    });
    EXPECT_FALSE(EventExists(name));
}

TEST_F(NamesMadeBeforeASignal, APrivateFolderIsRemoved) {
    quor_test::ScratchDir temporary;
    ExpectEndedBySignalWhileMaking([&] {
        ::setenv("TMPDIR", temporary.path().c_str(), 1);
        std::string error;
        return !platform::MakePrivateTemporaryFolder("quor-test-", &error).empty();
    });
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

} // namespace
