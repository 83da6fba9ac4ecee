// Names in /dev/shm, where every user may make one: an object that another user made first under
// the name of a block or of an event is never taken over nor opened, nor removed, and is left as
// it was; a process ends with no signal over it.
#include "acting_user.h"
#include "system_names.h"

#include "platform/auto_reset_event.h"
#include "platform/shared_memory.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::AutoResetEvent;
using platform::SharedMemory;
using NamesTakenFirst = SystemNameTest;

// The user whose programs make the names, and another user of the machine.
constexpr uid_t kOwner = 65534;
constexpr uid_t kOtherUser = 65533;
constexpr size_t kBlockSize = 65536;

std::string EventFile(const std::string& name) {
    return "/dev/shm/sem." + name.substr(1);
}

std::string BlockFile(const std::string& name) {
    return "/dev/shm" + name;
}

// What the other user puts under a name, all of it open to every user (mode 0666).
enum class Planted {
    EmptyEventFile,   // an empty file where an event's semaphore lives
    WorkingEvent,     // a semaphore of that user's, set once
    Block,            // a block of the link's size that no process holds
    LinkToOwnersFile, // a symbolic link to a file of the owner's
};

bool Plant(Planted what, const std::string& name, const std::string& ownersFile) {
    ::umask(0);
    switch (what) {
    case Planted::EmptyEventFile: {
        const int fd = ::open(EventFile(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && ::close(fd) == 0;
    }
    case Planted::WorkingEvent: {
        sem_t* event = ::sem_open(name.c_str(), O_CREAT | O_EXCL, 0666, 0);
        return event != SEM_FAILED && ::sem_post(event) == 0 && ::sem_close(event) == 0;
    }
    case Planted::Block: {
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && ::ftruncate(fd, kBlockSize) == 0 && ::close(fd) == 0;
    }
    case Planted::LinkToOwnersFile:
        return ::symlink(ownersFile.c_str(), EventFile(name).c_str()) == 0 &&
               ::symlink(ownersFile.c_str(), BlockFile(name).c_str()) == 0;
    }
    return false;
}

// The owner's attempts on the name, each with its outcome (an error number, 0 for success): an
// event made and another opened while it is open, then the same with a block, then a leftover
// block removed.
std::string TryTheName(const std::string& name) {
    std::string outcome;
    const auto note = [&outcome](const char* what, int error) {
        outcome += std::string(what) + " " + std::to_string(error) + "; ";
    };
    {
        AutoResetEvent made;
        AutoResetEvent opened;
        note("event made", made.Create(name));
        note("event opened", opened.Open(name));
    }
    {
        SharedMemory made;
        SharedMemory opened;
        note("block made", made.Create(name, kBlockSize));
        note("block opened", opened.Open(name));
    }
    note("leftover block removed",
         SharedMemory::RemoveAbandoned(name, kBlockSize) == SharedMemory::Leftover::Removed);
    return outcome;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The status of what lies at the path, without following a link.
std::optional<struct stat> Status(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

TEST_F(NamesTakenFirst, AnotherUsersObjectUnderANameIsNeitherTakenOverNorOpenedNorRemoved) {
    const quor_test::UnprivilegedUser owner(kOwner, kOwner);
    if (!owner.Switches())
        GTEST_SKIP() << "objects of two other users can only be made as root";
    const quor_test::ScratchDir scratch;
    const std::string ownersFile = scratch.file("owners-notes");
    {
        const int fd = ::open(ownersFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "private", 7), 7);
        ::close(fd);
    }
    owner.Give(ownersFile);

    // Where the other user's object stands, the owner's object of that kind is neither made nor
    // opened (EEXIST, EPERM; a link is not followed: ELOOP), and no leftover is removed.
    constexpr const char* kEventRefused = "event made 17; event opened 1; block made 0; block "
                                          "opened 0; leftover block removed 0; ";
    constexpr const char* kBlockRefused = "event made 0; event opened 0; block made 17; block "
                                          "opened 1; leftover block removed 0; ";
    constexpr const char* kBothRefused = "event made 17; event opened 1; block made 17; block "
                                         "opened 40; leftover block removed 0; ";
    const struct Case {
        const char* what;
        Planted planted;
        const char* byOwner; // the outcomes of the owner's attempts
    } cases[] = {
        {"an empty file where the event's semaphore lives", Planted::EmptyEventFile, kEventRefused},
        {"a working semaphore of the other user's", Planted::WorkingEvent, kEventRefused},
        {"a block of the link's size", Planted::Block, kBlockRefused},
        {"links to a file of the owner's", Planted::LinkToOwnersFile, kBothRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = NewName();
        const ActingUser other(kOtherUser, {},
                               [&](char) { return Plant(c.planted, name, ownersFile); });
        ASSERT_TRUE(other.Ask('p')) << "the other user could not make the object";
        const auto event = Status(EventFile(name));
        const auto block = Status(BlockFile(name));

        // As the owner, and as root, who may open and remove any file.
        const std::optional<std::string> byOwner = owner.Run([&] { return TryTheName(name); });
        if (byOwner)
            EXPECT_EQ(*byOwner, c.byOwner);
        else
            ADD_FAILURE() << "the owner's run ended without an answer (by a signal?)";
        EXPECT_EQ(TryTheName(name), c.byOwner) << "as root";

        // What the other user made is as it was: its owner, mode and size; the semaphore keeps
        // its signal; the owner's file is untouched.
        for (const auto& [path, before] :
             {std::pair{EventFile(name), event}, std::pair{BlockFile(name), block}}) {
            const auto after = Status(path);
            EXPECT_EQ(after.has_value(), before.has_value()) << path << " came or went";
            if (after && before) {
                EXPECT_EQ(after->st_ino, before->st_ino) << path;
                EXPECT_EQ(after->st_uid, kOtherUser) << path;
                EXPECT_EQ(after->st_mode, before->st_mode) << path;
                EXPECT_EQ(after->st_size, before->st_size) << path;
            }
        }
        if (c.planted == Planted::WorkingEvent) {
            sem_t* planted = ::sem_open(name.c_str(), 0);
            int value = -1;
            EXPECT_TRUE(planted != SEM_FAILED && ::sem_getvalue(planted, &value) == 0);
            EXPECT_EQ(value, 1) << "the other user's signal was taken";
            if (planted != SEM_FAILED)
                ::sem_close(planted);
        }
        EXPECT_EQ(FileText(ownersFile), "private");
        ::unlink(EventFile(name).c_str());
        ::unlink(BlockFile(name).c_str());
        EXPECT_TRUE(owner.LeftInTemporaryFolder().empty());
    }
}

// An event that a run of the owner's left behind (it ended without removing it) is the owner's to
// remove; another user's object under an event's name is not, not even for root.
TEST_F(NamesTakenFirst, OnlyTheOwnersOwnLeftoverEventIsRemoved) {
    const quor_test::UnprivilegedUser owner(kOwner, kOwner);
    if (!owner.Switches())
        GTEST_SKIP() << "objects of two other users can only be made as root";
    const std::string left = NewName();
    const std::string others = NewName();
    const ActingUser other(kOtherUser, {},
                           [&](char) { return Plant(Planted::WorkingEvent, others, ""); });
    ASSERT_TRUE(other.Ask('p'));
    const std::optional<std::string> outcome = owner.Run([&] {
        // A run that ends as a killed one does, removing nothing.
        const pid_t run = ::fork();
        if (run == 0) {
            auto* event = new AutoResetEvent;
            ::_exit(event->Create(left) == 0 ? 0 : 1);
        }
        int status = -1;
        if (run < 0 || ::waitpid(run, &status, 0) != run || status != 0 || !EventExists(left))
            return std::string("no leftover");
        return std::to_string(AutoResetEvent::RemoveOwnLeftover(left)) + " " +
               std::to_string(AutoResetEvent::RemoveOwnLeftover(others));
    });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, "0 1");
    EXPECT_FALSE(EventExists(left));
    EXPECT_EQ(AutoResetEvent::RemoveOwnLeftover(others), EPERM) << "as root";
    const auto planted = Status(EventFile(others));
    ASSERT_TRUE(planted) << "the other user's event was removed";
    EXPECT_EQ(planted->st_uid, kOtherUser);
    ::unlink(EventFile(others).c_str());
}

} // namespace
