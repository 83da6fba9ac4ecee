#include "link_test_fixture.h"

#include "link/link_event.h"
#include "link/shm_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ShmLink = LinkTest;
using ShmLinkDeathTest = LinkTest;

ShmRingHeader* Headers(const ShmComm_c& comm) {
    return reinterpret_cast<ShmRingHeader*>(comm.Base());
}

std::vector<unsigned char> Pattern(int32_t n, int tag) {
    std::vector<unsigned char> bytes(n);
    for (int32_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + tag * 31 + 1);
    return bytes;
}

// Moves both offsets of the command ring on by the given number of bytes
// (0, or at least 5) with records that are written and read at once.
void Advance(ShmComm_c& front, ShmComm_c& server, int32_t bytes) {
    std::vector<unsigned char> buffer(kShmMaxRecord);
    while (bytes > 0) {
        int32_t chunk = bytes <= 3100 ? bytes : 3000;
        ASSERT_EQ(front.Put(buffer.data(), chunk - 4), chunk - 4);
        ASSERT_EQ(server.Get(buffer.data()), chunk - 4);
        bytes -= chunk;
    }
}

// Writes a 32-bit value into ring B at an offset, wrapping at its end as a
// writer would.
void PokeRingB(ShmComm_c& comm, int32_t offset, int32_t value) {
    unsigned char bytes[4];
    std::memcpy(bytes, &value, 4);
    for (int i = 0; i < 4; ++i) {
        int32_t at = offset + i;
        if (at > kShmRingBEnd)
            at = kShmRingBStart + (at - kShmRingBEnd - 1);
        comm.Base()[at] = bytes[i];
    }
}

// Whether a process's main thread has ended (it shows as a zombie), as a
// server's watch on its front end sees it, though other threads may run on.
bool MainThreadEnded(pid_t pid) {
    const auto status = quor_test::ProcessStatusOf(pid);
    return !status || status->state == 'Z';
}

TEST_F(ShmLink, FreshBlockLaysOutTwoEmptyRings) {
    ShmComm_c front;
    front.Open(1);
    ASSERT_EQ(front.Installed(), 1);
    EXPECT_TRUE(BlockExists());

    const ShmRingHeader* headers = Headers(front);
    const int32_t expectedA[4] = {32, 32, 32, 32783};
    const int32_t expectedB[4] = {32784, 32784, 32784, 65535};
    EXPECT_EQ(0, std::memcmp(&headers[0], expectedA, sizeof expectedA));
    EXPECT_EQ(0, std::memcmp(&headers[1], expectedB, sizeof expectedB));

    ShmComm_c server;
    server.Open(2);
    ASSERT_EQ(server.Installed(), 1);
    EXPECT_EQ(0, std::memcmp(&Headers(server)[1], expectedB, sizeof expectedB));
    for (ShmComm_c* side : {&front, &server}) {
        EXPECT_EQ(side->FreeSpace(), kShmRingCapacity);
        EXPECT_EQ(side->Pending(), 0);
        unsigned char buffer[kShmMaxRecord];
        EXPECT_EQ(side->Get(buffer), 0);
    }

    // A record goes from each side to the other.
    auto command = Pattern(40, 1);
    auto answer = Pattern(3096, 2);
    ASSERT_EQ(front.Put(command.data(), 40), 40);
    ASSERT_EQ(server.Put(answer.data(), 3096), 3096);
    EXPECT_EQ(server.Pending(), 1);
    std::vector<unsigned char> buffer(kShmMaxRecord);
    ASSERT_EQ(server.Get(buffer.data()), 40);
    EXPECT_TRUE(std::equal(command.begin(), command.end(), buffer.begin()));
    ASSERT_EQ(front.Get(buffer.data()), 3096);
    EXPECT_EQ(buffer, answer);
    EXPECT_EQ(headers[0].write, 32 + 3100);
    EXPECT_EQ(headers[1].read, 32784 + 44);
}

TEST_F(ShmLink, RecordsCrossTheEndOfTheRing) {
    // Bytes left before the ring's end when the record starts: 0 means the
    // previous record ended exactly on the end; 1 to 3 split the length word;
    // 4 and more split the data.
    for (int32_t gap : {0, 1, 2, 3, 4, 5, 100, 299}) {
        SCOPED_TRACE("gap " + std::to_string(gap));
        ShmComm_c front;
        front.Open(1);
        ShmComm_c server;
        server.Open(2);
        Advance(front, server, kShmRingCapacity - gap);
        ShmRingHeader& ring = Headers(front)[1];
        ASSERT_EQ(ring.write, kShmRingBEnd + 1 - gap);

        auto record = Pattern(300, gap);
        ASSERT_EQ(front.Put(record.data(), 300), 300);
        EXPECT_EQ(ring.write, kShmRingBStart + 304 - gap);
        std::vector<unsigned char> buffer(kShmMaxRecord);
        ASSERT_EQ(server.Get(buffer.data()), 300);
        buffer.resize(300);
        EXPECT_EQ(buffer, record);
        EXPECT_EQ(ring.read, ring.write);
        EXPECT_EQ(server.Pending(), 0);
    }
}

TEST_F(ShmLink, RecordEndingOnTheEndLeavesTheOffsetPastIt) {
    ShmComm_c front;
    front.Open(1);
    ShmComm_c server;
    server.Open(2);
    ShmRingHeader& ring = Headers(front)[1];
    Advance(front, server, kShmRingCapacity - 104);

    auto first = Pattern(100, 1);
    ASSERT_EQ(front.Put(first.data(), 100), 100);
    EXPECT_EQ(ring.write, kShmRingBEnd + 1);
    std::vector<unsigned char> buffer(kShmMaxRecord);
    ASSERT_EQ(server.Get(buffer.data()), 100);
    EXPECT_EQ(ring.read, kShmRingBEnd + 1);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), buffer.begin()));

    auto second = Pattern(50, 2);
    ASSERT_EQ(front.Put(second.data(), 50), 50);
    EXPECT_EQ(ring.write, kShmRingBStart + 54);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), front.Base() + kShmRingBStart + 4));
    ASSERT_EQ(server.Get(buffer.data()), 50);
    EXPECT_TRUE(std::equal(second.begin(), second.end(), buffer.begin()));
}

TEST_F(ShmLink, FullRingKeepsOneByteFree) {
    ShmComm_c front;
    front.Open(1);
    ShmComm_c server;
    server.Open(2);
    ShmRingHeader& ring = Headers(front)[1];

    // Fill the ring until exactly 1005 bytes are free: room for a record of
    // 1000 bytes, its length word and the byte that stays free.
    std::vector<std::vector<unsigned char>> sent;
    int32_t toFill = kShmRingCapacity - 1005;
    while (toFill > 0) {
        int32_t chunk = toFill <= 3100 ? toFill : 3000;
        sent.push_back(Pattern(chunk - 4, static_cast<int>(sent.size())));
        ASSERT_EQ(front.Put(sent.back().data(), chunk - 4), chunk - 4);
        toFill -= chunk;
    }
    EXPECT_EQ(front.FreeSpace(), 1005);
    // One byte more would fill the ring to the last byte: refused.
    std::vector<unsigned char> tooLong(1001, 1);
    EXPECT_EQ(front.Put(tooLong.data(), 1001), -1);
    sent.push_back(Pattern(1000, 99));
    ASSERT_EQ(front.Put(sent.back().data(), 1000), 1000);
    EXPECT_EQ(front.FreeSpace(), 1);
    EXPECT_EQ(ring.write - ring.read, kShmRingCapacity - 1);

    // Nothing more fits; the offsets never meet.
    unsigned char one = 7;
    EXPECT_EQ(front.Put(&one, 1), -1);
    EXPECT_NE(ring.write, ring.read);

    // Reading one record makes room again; every record comes out in order.
    std::vector<unsigned char> buffer(kShmMaxRecord);
    ASSERT_EQ(server.Get(buffer.data()), static_cast<int>(sent[0].size()));
    EXPECT_EQ(front.Put(&one, 1), 1);
    sent.push_back({one});
    for (size_t i = 1; i < sent.size(); ++i) {
        int n = server.Get(buffer.data());
        ASSERT_EQ(n, static_cast<int>(sent[i].size())) << "record " << i;
        EXPECT_TRUE(std::equal(sent[i].begin(), sent[i].end(), buffer.begin())) << "record " << i;
    }
    EXPECT_EQ(server.Get(buffer.data()), 0);
}

TEST_F(ShmLink, RingsAreIndependent) {
    ShmComm_c front;
    front.Open(1);
    ShmComm_c server;
    server.Open(2);
    auto big = Pattern(3000, 3);
    int commands = 0;
    while (front.Put(big.data(), 3000) == 3000)
        ++commands;
    EXPECT_EQ(commands, 10);

    // Back-messages still flow while the command ring is full.
    std::vector<unsigned char> buffer(kShmMaxRecord);
    for (int i = 0; i < 20; ++i) {
        auto answer = Pattern(2000, i);
        ASSERT_EQ(server.Put(answer.data(), 2000), 2000);
        ASSERT_EQ(front.Get(buffer.data()), 2000);
        EXPECT_TRUE(std::equal(answer.begin(), answer.end(), buffer.begin()));
    }
    for (int i = 0; i < commands; ++i)
        ASSERT_EQ(server.Get(buffer.data()), 3000);
    EXPECT_EQ(server.Get(buffer.data()), 0);
}

TEST_F(ShmLink, CorruptLengthIsLoggedAndTheReaderRecovers) {
    struct Case {
        const char* what;
        int32_t length;
        int32_t gap; // bytes before the ring's end where the length word starts; -1 mid-ring
    };
    // After the first record 208 bytes wait: the damaged record and one more.
    const Case cases[] = {
        {"negative", -7, -1},
        {"zero", 0, -1},
        {"one past a frame", kShmMaxRecord + 1, -1},
        {"huge", 1 << 30, -1},
        {"longer than what waits", 2000, -1},
        {"one past what waits", 205, -1},
        {"split over the end, huge", 1 << 30, 2},
        {"split over the end, longer than what waits", 1000, 1},
        {"at the end, negative", -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShmComm_c front;
        front.Open(1);
        ShmComm_c server;
        server.Open(2);
        if (c.gap >= 0)
            Advance(front, server, kShmRingCapacity - c.gap - 104);
        auto first = Pattern(100, 1);
        auto damaged = Pattern(100, 2);
        auto third = Pattern(100, 3);
        ASSERT_EQ(front.Put(first.data(), 100), 100);
        ASSERT_EQ(front.Put(damaged.data(), 100), 100);
        ASSERT_EQ(front.Put(third.data(), 100), 100);

        std::vector<unsigned char> buffer(kShmMaxRecord + 64, 0xEE);
        ASSERT_EQ(server.Get(buffer.data()), 100);
        ShmRingHeader& ring = Headers(front)[1];
        if (c.gap >= 0) {
            ASSERT_EQ(ring.read, kShmRingBEnd + 1 - c.gap);
        }
        PokeRingB(front, ring.read, c.length);

        // The bad length is reported, nothing is copied, and what waited is
        // dropped.
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        EXPECT_EQ(server.Get(buffer.data()), 0);
        EXPECT_TRUE(
            std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == 0xEE; }));
        EXPECT_NE(Log().find("bad record length " + std::to_string(c.length)), std::string::npos)
            << Log();
        EXPECT_EQ(server.Pending(), 0);
        EXPECT_EQ(ring.read, ring.write);

        // The next record is read in step.
        auto next = Pattern(3096, 4);
        ASSERT_EQ(front.Put(next.data(), 3096), 3096);
        ASSERT_EQ(server.Get(buffer.data()), 3096);
        EXPECT_TRUE(std::equal(next.begin(), next.end(), buffer.begin()));
    }
}

TEST_F(ShmLink, ReaderKeepsItsBufferSize) {
    ShmComm_c front;
    front.Open(1);
    ShmComm_c server;
    server.Open(2);
    auto record = Pattern(200, 5);
    ASSERT_EQ(front.Put(record.data(), 200), 200);
    std::vector<unsigned char> small(100, 0xEE);
    EXPECT_EQ(server.Get(small.data(), 100), 0);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](unsigned char b) { return b == 0xEE; }));
    EXPECT_NE(Log().find("bad record length 200"), std::string::npos) << Log();
    EXPECT_EQ(server.Pending(), 0);
}

TEST_F(ShmLink, OffsetsOutsideTheRingAreRefused) {
    ShmComm_c front;
    front.Open(1);
    ShmComm_c server;
    server.Open(2);
    ShmRingHeader& ring = Headers(front)[1];
    std::vector<unsigned char> buffer(kShmMaxRecord);
    auto record = Pattern(64, 6);
    ASSERT_EQ(front.Put(record.data(), 64), 64);

    // A write offset out of range: the reader takes nothing and the writer
    // sends nothing until it is sound again.
    const int32_t write = ring.write;
    for (int32_t bad : {70000, kShmRingBStart - 1, kShmRingBEnd + 2, -4}) {
        ring.write = bad;
        EXPECT_EQ(server.Pending(), 0);
        EXPECT_EQ(server.Get(buffer.data()), 0);
        EXPECT_EQ(front.Put(record.data(), 64), -1);
    }
    EXPECT_NE(Log().find("offsets out of range"), std::string::npos) << Log();
    ring.write = write;
    ASSERT_EQ(server.Get(buffer.data()), 64);

    // A read offset out of range: the writer refuses, the reader sets it back
    // in step with the writer.
    ASSERT_EQ(front.Put(record.data(), 64), 64);
    ring.read = 5;
    EXPECT_EQ(front.Put(record.data(), 64), -1);
    EXPECT_EQ(server.Get(buffer.data()), 0);
    EXPECT_EQ(ring.read, ring.write);
    ASSERT_EQ(front.Put(record.data(), 64), 64);
    ASSERT_EQ(server.Get(buffer.data()), 64);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), buffer.begin()));
}

TEST_F(ShmLink, ExtremeOffsetsAreResetBeforeAnyArithmetic) {
    ShmComm_c front;
    front.Open(1);
    ShmComm_c server;
    server.Open(2);
    ShmRingHeader& ring = Headers(front)[1];
    std::vector<unsigned char> buffer(kShmMaxRecord);
    auto record = Pattern(64, 7);
    struct Case {
        const char* what;
        int32_t ShmRingHeader::*word;
        int32_t value;
    };
    const Case cases[] = {
        {"smallest read offset", &ShmRingHeader::read, INT32_MIN},
        {"largest read offset", &ShmRingHeader::read, INT32_MAX},
        {"smallest write offset", &ShmRingHeader::write, INT32_MIN},
        {"largest write offset", &ShmRingHeader::write, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(front.Put(record.data(), 64), 64);
        const int32_t sound = ring.*c.word;
        ring.*c.word = c.value;
        // The writer refuses and its free space stays a count of the ring.
        EXPECT_EQ(front.Put(record.data(), 64), -1);
        EXPECT_GE(front.FreeSpace(), 0);
        EXPECT_LE(front.FreeSpace(), kShmRingCapacity);
        EXPECT_EQ(server.Pending(), 0);
        EXPECT_EQ(server.Get(buffer.data()), 0);
        if (c.word == &ShmRingHeader::write) {
            ring.write = sound;
            ASSERT_EQ(server.Get(buffer.data()), 64);
        } else {
            // The reader set its own offset in step with the writer's.
            EXPECT_EQ(ring.read, ring.write);
        }
        // Both sides go on.
        ASSERT_EQ(front.Put(record.data(), 64), 64);
        ASSERT_EQ(server.Get(buffer.data()), 64);
        EXPECT_TRUE(std::equal(record.begin(), record.end(), buffer.begin()));
    }
    EXPECT_NE(Log().find("offsets out of range (read -2147483648"), std::string::npos) << Log();
}

TEST_F(ShmLink, PutRefusesRecordsNoFrameHolds) {
    ShmComm_c front;
    front.Open(1);
    ShmComm_c server;
    server.Open(2);
    std::vector<unsigned char> record(40000, 1);
    for (int32_t n : {0, -1, kShmMaxRecord + 1, 40000})
        EXPECT_EQ(front.Put(record.data(), n), -1) << n;
    EXPECT_EQ(server.Pending(), 0);
    EXPECT_NE(Log().find("a record of 3097 bytes cannot be sent"), std::string::npos) << Log();
    EXPECT_EQ(front.Put(record.data(), kShmMaxRecord), kShmMaxRecord);
}

TEST_F(ShmLink, UnopenedLinkMovesNothing) {
    ShmComm_c comm;
    unsigned char buffer[kShmMaxRecord] = {1};
    EXPECT_EQ(comm.Installed(), 0);
    EXPECT_EQ(comm.Put(buffer, 10), -1);
    EXPECT_EQ(comm.Get(buffer), 0);
    EXPECT_EQ(comm.Pending(), 0);
}

TEST_F(ShmLink, ServerWithoutAFrontEndLeavesNoBlock) {
    ShmComm_c server;
    server.Open(2);
    EXPECT_EQ(server.Installed(), 1);
    EXPECT_FALSE(BlockExists());
    EXPECT_EQ(server.FreeSpace(), kShmRingCapacity);
    EXPECT_EQ(server.Pending(), 0);
    unsigned char record[16] = {};
    EXPECT_EQ(server.Put(record, 16), 16);
}

TEST_F(ShmLink, BlockLeftByAnEndedFrontEndIsTakenOver) {
    int fd = shm_open(LinkBlockName().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kShmBlockSize), 0);
    close(fd);

    ShmComm_c front;
    front.Open(1);
    ASSERT_EQ(front.Installed(), 1);
    EXPECT_EQ(Headers(front)[1].write, kShmRingBStart);
    EXPECT_NE(Log().find("Removed the communications buffer"), std::string::npos) << Log();
    front.Close();
    EXPECT_FALSE(BlockExists());
}

// A front end killed outright lets go of its files only when its last thread
// ends, which may come after its process is seen ended: the server waits for
// it and then removes the names.
TEST_F(ShmLink, TheNamesOfAFrontEndWhoseLastThreadEndsLateAreRemoved) {
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t front = fork();
    ASSERT_GE(front, 0);
    if (front == 0) {
        // Never closed: the process ends as a killed one would, removing
        // nothing.
        auto* link = new ShmComm_c;
        link->Open(1);
        auto* event = new LinkEvent_c;
        CreateCommEvent(*event);
        std::thread last([goSignal = go[0]] {
            char c = 0;
            if (read(goSignal, &c, 1) != 1)
                _exit(2);
            // Time passing is what is tested: the process outlives its main thread a while.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            _exit(0);
        });
        last.detach();
        if (write(ready[1], "r", 1) != 1)
            _exit(2);
        // Only the main thread ends; the other holds the process's files.
        syscall(SYS_exit, 0);
    }
    close(ready[1]);
    close(go[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ShmComm_c server;
    server.Open(2);
    ASSERT_FALSE(server.BlockAbandoned());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!MainThreadEnded(front) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(MainThreadEnded(front));
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);

    EXPECT_TRUE(server.RemoveEndedFrontEndNames());
    EXPECT_FALSE(BlockExists());
    EXPECT_FALSE(EventExists());
    int status = 0;
    ASSERT_EQ(waitpid(front, &status, 0), front);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The block stays usable until the server closes it.
    unsigned char record[4] = {1, 2, 3, 4};
    EXPECT_EQ(server.Put(record, 4), 4);
    server.Close();
}

TEST_F(ShmLinkDeathTest, SecondFrontEndEndsTheProgram) {
    ShmComm_c front;
    front.Open(1);
    ShmCommSetPopupHandler(PopupToStderr);
    EXPECT_EXIT(
        {
            ShmComm_c second;
            second.Open(1);
        },
        ::testing::ExitedWithCode(kShmLinkFailureExitCode),
        "Communications buffer already exsists\\.\n Make sure another copy of quor3D or quorWIN "
        "is not executing\\.\n Program exitting");
    ShmCommSetPopupHandler(nullptr);
    // The log line names where it was written.
    EXPECT_NE(Log().find("\nshm_link.cpp("), std::string::npos) << Log();
    EXPECT_NE(Log().find("): Communications buffer already exsists!"), std::string::npos) << Log();

    // The first front end's block is untouched.
    EXPECT_TRUE(BlockExists());
    ShmComm_c server;
    server.Open(2);
    unsigned char record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char buffer[kShmMaxRecord];
    ASSERT_EQ(front.Put(record, 8), 8);
    ASSERT_EQ(server.Get(buffer), 8);
    EXPECT_EQ(0, std::memcmp(record, buffer, 8));
}

TEST_F(ShmLinkDeathTest, BlockHeldByARunningServerIsNotTakenOver) {
    // A server still attached to the block of a front end that has ended.
    int fd = shm_open(LinkBlockName().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kShmBlockSize), 0);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    EXPECT_EXIT(
        {
            ShmComm_c front;
            front.Open(1);
        },
        ::testing::ExitedWithCode(kShmLinkFailureExitCode), "");
    EXPECT_NE(Log().find("Communications buffer already exsists!"), std::string::npos) << Log();
    EXPECT_NE(Log().find(" Communications buffer already exsists.\n Make sure"), std::string::npos)
        << Log();
    EXPECT_TRUE(BlockExists());
    close(fd);
    shm_unlink(LinkBlockName().c_str());
}

} // namespace
