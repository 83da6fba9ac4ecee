#include "system_names.h"

#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::SharedMemory;
using SharedMemoryTest = SystemNameTest;

bool AllZero(const SharedMemory& block) {
    const auto* bytes = static_cast<const unsigned char*>(block.Data());
    return std::all_of(bytes, bytes + block.Size(), [](unsigned char b) { return b == 0; });
}

TEST_F(SharedMemoryTest, CreatedBlockIsSharedWithAnOpener) {
    const std::string name = NewName();
    SharedMemory owner;
    ASSERT_EQ(owner.Create(name, 65536), 0);
    EXPECT_TRUE(owner.IsOpen());
    EXPECT_TRUE(BlockExists(name));
    EXPECT_EQ(owner.Data(), nullptr);
    ASSERT_EQ(owner.Map(65536), 0);
    ASSERT_EQ(owner.Size(), 65536u);
    EXPECT_TRUE(AllZero(owner));
    auto* ownerBytes = static_cast<unsigned char*>(owner.Data());
    for (int i = 0; i < 65536; ++i)
        ownerBytes[i] = static_cast<unsigned char>(i * 7 + 3);

    SharedMemory opener;
    ASSERT_EQ(opener.Open(name), 0);
    ASSERT_EQ(opener.Map(65536), 0);
    auto* openerBytes = static_cast<unsigned char*>(opener.Data());
    EXPECT_NE(openerBytes, ownerBytes);
    EXPECT_EQ(std::memcmp(openerBytes, ownerBytes, 65536), 0);
    openerBytes[65535] = 0x5A;
    EXPECT_EQ(ownerBytes[65535], 0x5A);

    // Only the owner's close removes the name.
    opener.Close();
    EXPECT_FALSE(opener.IsOpen());
    EXPECT_EQ(opener.Data(), nullptr);
    EXPECT_TRUE(BlockExists(name));
    owner.Close();
    EXPECT_FALSE(BlockExists(name));
    EXPECT_EQ(opener.Open(name), ENOENT);
}

TEST_F(SharedMemoryTest, CreateRefusesATakenName) {
    const std::string name = NewName();
    SharedMemory owner;
    ASSERT_EQ(owner.Create(name, 4096), 0);
    ASSERT_EQ(owner.Map(4096), 0);
    static_cast<unsigned char*>(owner.Data())[0] = 42;

    SharedMemory second;
    EXPECT_EQ(second.Create(name, 4096), EEXIST);
    EXPECT_FALSE(second.IsOpen());
    second.Close();
    // The first block is untouched.
    EXPECT_TRUE(BlockExists(name));
    SharedMemory opener;
    ASSERT_EQ(opener.Open(name), 0);
    ASSERT_EQ(opener.Map(4096), 0);
    EXPECT_EQ(static_cast<unsigned char*>(opener.Data())[0], 42);
}

TEST_F(SharedMemoryTest, OpenWithoutABlockFails) {
    SharedMemory block;
    EXPECT_EQ(block.Open(NewName()), ENOENT);
    EXPECT_FALSE(block.IsOpen());
    EXPECT_EQ(block.Map(16), EBADF);
}

TEST_F(SharedMemoryTest, MapTakesNoMoreThanTheBlockHolds) {
    const std::string name = NewName();
    SharedMemory owner;
    ASSERT_EQ(owner.Create(name, 4096), 0);
    SharedMemory opener;
    ASSERT_EQ(opener.Open(name), 0);
    EXPECT_EQ(opener.Map(4097), EINVAL);
    EXPECT_EQ(opener.Data(), nullptr);
    // A part of the block may be mapped; once mapped, the block stays as it is.
    ASSERT_EQ(opener.Map(1024), 0);
    EXPECT_EQ(opener.Size(), 1024u);
    void* data = opener.Data();
    EXPECT_EQ(opener.Map(512), 0);
    EXPECT_EQ(opener.Map(1024), 0);
    EXPECT_EQ(opener.Map(2048), EINVAL);
    EXPECT_EQ(opener.Data(), data);
    EXPECT_EQ(opener.Size(), 1024u);
}

TEST_F(SharedMemoryTest, DestructorClosesAndRemovesTheName) {
    const std::string name = NewName();
    {
        SharedMemory owner;
        ASSERT_EQ(owner.Create(name, 4096), 0);
        ASSERT_EQ(owner.Map(4096), 0);
        EXPECT_TRUE(BlockExists(name));
    }
    EXPECT_FALSE(BlockExists(name));
}

TEST_F(SharedMemoryTest, PrivateBlockIsMappedAtOnce) {
    SharedMemory block;
    ASSERT_EQ(block.CreatePrivate(65536), 0);
    EXPECT_TRUE(block.IsOpen());
    ASSERT_NE(block.Data(), nullptr);
    ASSERT_EQ(block.Size(), 65536u);
    EXPECT_TRUE(AllZero(block));
    static_cast<unsigned char*>(block.Data())[65535] = 1;
    EXPECT_EQ(block.Map(65536), 0);
    block.Close();
    EXPECT_FALSE(block.IsOpen());
    EXPECT_EQ(block.Data(), nullptr);
}

TEST_F(SharedMemoryTest, RemoveTakesTheNameAwayFromAMappedBlock) {
    const std::string name = NewName();
    SharedMemory owner;
    ASSERT_EQ(owner.Create(name, 4096), 0);
    ASSERT_EQ(owner.Map(4096), 0);
    EXPECT_EQ(SharedMemory::Remove(name), 0);
    EXPECT_FALSE(BlockExists(name));
    EXPECT_EQ(SharedMemory::Remove(name), ENOENT);
    // The mapping stays usable until it is closed.
    static_cast<unsigned char*>(owner.Data())[4095] = 9;
    EXPECT_EQ(static_cast<unsigned char*>(owner.Data())[4095], 9);
    SharedMemory opener;
    EXPECT_EQ(opener.Open(name), ENOENT);
}

TEST_F(SharedMemoryTest, RemoveAbandonedTakesOnlyABlockNoProcessHolds) {
    struct Case {
        const char* what;
        off_t size; // of the block left under the name; -1 for none
        bool held;  // a process still has the block open
        SharedMemory::Leftover expected;
    };
    const Case cases[] = {
        {"no block", -1, false, SharedMemory::Leftover::Absent},
        {"left by ended processes", 4096, false, SharedMemory::Leftover::Removed},
        {"held by a process", 4096, true, SharedMemory::Leftover::Kept},
        {"smaller", 4095, false, SharedMemory::Leftover::Kept},
        {"larger", 8192, false, SharedMemory::Leftover::Kept},
        {"empty", 0, false, SharedMemory::Leftover::Kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = NewName();
        if (c.size >= 0) {
            // A block that no process of ours owns, as a process that ended
            // without removing it leaves it.
            int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(ftruncate(fd, c.size), 0);
            close(fd);
        }
        SharedMemory holder;
        if (c.held) {
            ASSERT_EQ(holder.Open(name), 0);
        }

        EXPECT_EQ(SharedMemory::RemoveAbandoned(name, 4096), c.expected);
        EXPECT_EQ(BlockExists(name), c.expected == SharedMemory::Leftover::Kept);
        if (c.held) {
            // The holder's block is whole.
            ASSERT_EQ(holder.Map(4096), 0);
            holder.Close();
            EXPECT_EQ(SharedMemory::RemoveAbandoned(name, 4096), SharedMemory::Leftover::Removed);
        }
        SharedMemory::Remove(name);
    }
}

TEST_F(SharedMemoryTest, TheLastHolderRemovesTheNameOfAnEndedOwner) {
    using std::chrono::milliseconds;
    enum class Then { Alone, AnotherHolder, AnotherHolderLetsGoLate, NameReplaced, NameGone };
    struct Case {
        const char* what;
        Then then;
        milliseconds patience;
        bool removed;
    };
    const Case cases[] = {
        {"held by this process alone", Then::Alone, milliseconds(0), true},
        {"held by another process too", Then::AnotherHolder, milliseconds(0), false},
        {"held by another process past the patience", Then::AnotherHolder, milliseconds(100),
         false},
        // As an ended process whose last thread closes its files a moment
        // after the process is seen ended.
        {"held by another process that lets go a moment later", Then::AnotherHolderLetsGoLate,
         milliseconds(30000), true},
        {"the name stands for a newer block", Then::NameReplaced, milliseconds(0), false},
        {"the name is gone", Then::NameGone, milliseconds(0), false},
    };
    auto leave = [](const std::string& name) {
        // A block whose creator ended without removing it.
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 4096), 0);
        close(fd);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = NewName();
        leave(name);
        SharedMemory holder;
        ASSERT_EQ(holder.Open(name), 0);
        ASSERT_EQ(holder.Map(4096), 0);
        static_cast<unsigned char*>(holder.Data())[0] = 7;
        // Another process's hold: a lock on an opening of its own, which
        // conflicts with this one's as another process's would.
        SharedMemory other;
        if (c.then == Then::AnotherHolder || c.then == Then::AnotherHolderLetsGoLate) {
            ASSERT_EQ(other.Open(name), 0);
        }
        if (c.then == Then::NameReplaced || c.then == Then::NameGone) {
            ASSERT_EQ(SharedMemory::Remove(name), 0);
        }
        if (c.then == Then::NameReplaced)
            leave(name);

        std::thread lateCloser;
        if (c.then == Then::AnotherHolderLetsGoLate) {
            lateCloser = std::thread([&other] {
                // Time passing is what is tested: the other holder lets go late.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                other.Close();
            });
        }
        int alsoRemoved = 0;
        EXPECT_EQ(holder.RemoveNameOfEndedOwner([&] { ++alsoRemoved; }, c.patience), c.removed);
        if (lateCloser.joinable())
            lateCloser.join();
        EXPECT_EQ(alsoRemoved, c.removed ? 1 : 0);
        EXPECT_EQ(BlockExists(name), c.then == Then::AnotherHolder || c.then == Then::NameReplaced);
        // The block stays usable until it is closed.
        EXPECT_EQ(static_cast<unsigned char*>(holder.Data())[0], 7);
        if (c.then == Then::AnotherHolder) {
            // A refused removal leaves this process holding the block.
            other.Close();
            EXPECT_EQ(SharedMemory::RemoveAbandoned(name, 4096), SharedMemory::Leftover::Kept);
            holder.Close();
            EXPECT_EQ(SharedMemory::RemoveAbandoned(name, 4096), SharedMemory::Leftover::Removed);
        }
        holder.Close();
        SharedMemory::Remove(name);
    }
}

} // namespace

// An opener can tell a block that some process holds from one left behind by
// processes that have all ended.
TEST_F(SharedMemoryTest, AnOpenerTellsAnAbandonedBlockFromAHeldOne) {
    const std::string name = NewName();
    {
        SharedMemory owner;
        ASSERT_EQ(owner.Create(name, 4096), 0);
        SharedMemory opener;
        ASSERT_EQ(opener.Open(name), 0);
        EXPECT_FALSE(opener.OpenedAbandoned());
        // The opener holds the block too: a second opener sees it held.
        owner.Close();
        SharedMemory second;
        EXPECT_EQ(second.Open(name), ENOENT) << "the owner's close removed the name";
    }
    // A name whose maker ended without holding or removing it.
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    close(fd);
    SharedMemory opener;
    ASSERT_EQ(opener.Open(name), 0);
    EXPECT_TRUE(opener.OpenedAbandoned());
    // Once opened, it is held: another opener does not find it abandoned.
    SharedMemory second;
    ASSERT_EQ(second.Open(name), 0);
    EXPECT_FALSE(second.OpenedAbandoned());
    opener.Close();
    EXPECT_FALSE(opener.OpenedAbandoned());
    second.Close();
    EXPECT_EQ(SharedMemory::Remove(name), 0);
}
