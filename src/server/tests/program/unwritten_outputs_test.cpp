// Stand-alone runs of the real quorWIN whose outputs cannot be written: a GIF picture into a full
// or read-only folder, over a picture its user may not write, into a pipe nobody reads to its end
// or whose temporary file another user swaps, and the text of Print into a full standard output.
// Each run says why on its error stream, goes on with the rest of its control file, keeps the older
// picture whole, and ends with the exit code of an unwritten output.
#include "stand_alone_run.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace stand_alone_run;

namespace {

constexpr int kExitOutputUnwritten = 5;
// The uid and gid of "nobody": a user who is not root, for the permission cases.
constexpr int kNobody = 65534;

TEST(UnwrittenOutputs, APictureIntoAFullOrReadOnlyFolderIsToldAndTheRunGoesOn) {
    // The older picture, written by a run, is put into each small folder.
    std::string older;
    {
        RunFolder folder;
        const ServerRun first = folder.Run("Dump gif older.gif\n");
        ASSERT_EQ(first.status, 0) << Describe(first);
        ASSERT_EQ(PictureSize(folder.file("older.gif")), "(160, 120)\n");
        older = ReadFile(folder.file("older.gif"));
    }
    for (const quor_test::UnwritableFolder& kind : quor_test::UnwritableFolders()) {
        SCOPED_TRACE(kind.name);
        quor_test::SmallFileSystem small;
        if (!small.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        RunFolder folder;
        const std::string picture = small.file("pic.gif");
        std::ofstream(picture, std::ios::binary) << older;
        ASSERT_EQ(ReadFile(picture), older);
        kind.spoil(small);

        const ServerRun run = folder.Run(
            "Dump gif " + picture + "\nPrint after the dump\nDump gif later.gif\nPrint done\n");
        EXPECT_EQ(run.status, kExitOutputUnwritten) << Describe(run);
        EXPECT_EQ(run.err,
                  "Error: Unable to write GIF file " + picture + ": " + kind.reason + ".\n")
            << Describe(run);
        // The rest of the control file ran: its texts, and the picture in a folder with room.
        EXPECT_EQ(run.out, "Running run.ctl\n\nafter the dump \n\ndone \n") << Describe(run);
        EXPECT_EQ(PictureSize(folder.file("later.gif")), "(160, 120)\n");
        // The older picture is whole, and nothing of the new one is left beside it.
        EXPECT_TRUE(ReadFile(picture) == older) << "the older picture changed";
        EXPECT_EQ(PictureSize(picture), "(160, 120)\n");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(small.path()))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        if (std::string(kind.name) == "full")
            EXPECT_EQ(left, (std::vector<std::string>{"filler", "pic.gif"}));
        else
            EXPECT_EQ(left, std::vector<std::string>{"pic.gif"});
    }
}

// A picture its user may not write, in a folder the user may not write into, as a user who is
// not root (root writes whatever the modes say).
TEST(UnwritablePictureNames, APictureTheUserMayNotWriteIsToldAndKept) {
    RunFolder folder;
    quor_test::ScratchDir protectedFolder;
    const std::string picture = protectedFolder.file("pic.gif");
    const ServerRun first = folder.Run("Dump gif " + picture + "\n");
    ASSERT_EQ(first.status, 0) << Describe(first);
    const std::string older = ReadFile(picture);
    // The other user's run writes a log of its own: one of root's would be refused, and told.
    fs::remove(folder.file("quorWIN.log"));
    fs::permissions(picture, fs::perms(0444));
    fs::permissions(protectedFolder.path(), fs::perms(0555));
    std::string user;
    if (geteuid() == 0) {
        // The other user reaches both folders through this test's own temporary folder, and the
        // program through the build's folders, also where they are private to root.
        for (const fs::path& made : {folder.path(), protectedFolder.path()})
            fs::permissions(made.parent_path(), fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add);
        ASSERT_EQ(chown(folder.path().c_str(), kNobody, kNobody), 0);
        std::string whyNot;
        const std::optional<std::string> words = quor_test::OtherUserWords(
            {QUORWIN_PROGRAM, folder.path().string(), protectedFolder.path().string()}, &whyNot);
        if (!words)
            GTEST_SKIP() << whyNot;
        user = *words;
    }

    const ServerRun run = folder.Run("Dump gif " + picture + "\nDump gif later.gif\n", user);
    fs::permissions(protectedFolder.path(), fs::perms(0755));
    EXPECT_EQ(run.status, kExitOutputUnwritten) << Describe(run);
    // The writer's own reason: the picture is read-only.
    EXPECT_EQ(run.err, "Error: Unable to write GIF file " + picture + ": File is read-only.\n")
        << Describe(run);
    EXPECT_EQ(PictureSize(folder.file("later.gif")), "(160, 120)\n");
    EXPECT_TRUE(ReadFile(picture) == older) << "the older picture changed";
    EXPECT_EQ(
        std::distance(fs::directory_iterator(protectedFolder.path()), fs::directory_iterator{}), 1);
}

// In a folder the user may not write into, the user's writable older picture is written in place
// (the same file, now the new picture), and a new picture cannot be made there. Run as a user who
// is not root, who could make files anywhere.
TEST(UnwritablePictureNames, AWritablePictureInAFolderTheUserMayNotWriteIsWrittenInPlace) {
    RunFolder folder;
    quor_test::ScratchDir protectedFolder;
    quor_test::ScratchDir temporary;
    const std::string picture = protectedFolder.file("pic.gif");
    const std::string fresh = protectedFolder.file("new.gif");
    // The older picture is smaller than the one the run draws.
    const ServerRun first = folder.Run("Dump gif " + picture + "\n", "", {}, "80x60");
    ASSERT_EQ(first.status, 0) << Describe(first);
    ASSERT_EQ(PictureSize(picture), "(80, 60)\n");
    // The other user's run writes a log of its own: one of root's would be refused, and told.
    fs::remove(folder.file("quorWIN.log"));
    fs::permissions(picture, fs::perms(0666));
    fs::permissions(protectedFolder.path(), fs::perms(0555));
    struct stat before {};
    ASSERT_EQ(::stat(picture.c_str(), &before), 0);
    std::string user;
    if (geteuid() == 0) {
        for (const fs::path& made : {folder.path(), protectedFolder.path(), temporary.path()})
            fs::permissions(made.parent_path(), fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add);
        ASSERT_EQ(chown(folder.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(temporary.path().c_str(), kNobody, kNobody), 0);
        std::string whyNot;
        const std::optional<std::string> words =
            quor_test::OtherUserWords({QUORWIN_PROGRAM, folder.path().string(),
                                       protectedFolder.path().string(), temporary.path().string()},
                                      &whyNot);
        if (!words)
            GTEST_SKIP() << whyNot;
        user = *words;
    }

    const ServerRun run = folder.Run("Dump gif " + picture + "\nDump gif " + fresh + "\n",
                                     user + " env TMPDIR=" + Quote(temporary.path().string()));
    fs::permissions(protectedFolder.path(), fs::perms(0755));
    EXPECT_EQ(run.status, kExitOutputUnwritten) << Describe(run);
    EXPECT_EQ(run.err, "Error: Unable to write GIF file " + fresh + ": Permission denied.\n")
        << Describe(run);
    EXPECT_EQ(PictureSize(picture), "(160, 120)\n") << "the older picture was not replaced";
    struct stat after {};
    ASSERT_EQ(::stat(picture.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(protectedFolder.path()), fs::directory_iterator{}), 1);
    EXPECT_TRUE(fs::is_empty(temporary.path()));
}

// In a folder with the sticky bit that all may write into (as /tmp), a picture or a FIFO that
// another user put where a picture will be dumped is not written into: the run tells it, goes
// on, and leaves both as they were put. The folder owner's picture there is saved as ever.
TEST(UnwritablePictureNames, APictureNamePutInASharedFolderByAnotherUserIsTold) {
    if (geteuid() != 0)
        GTEST_SKIP() << "files of other users can only be made as root";
    constexpr int kOther = 65533;
    RunFolder folder;
    // The shared folder, root's, and a temporary folder of the user's own.
    quor_test::ScratchDir scratch;
    const fs::path shared = scratch.path() / "shared";
    const fs::path temporary = scratch.path() / "tmp";
    fs::create_directory(shared);
    fs::create_directory(temporary);
    fs::permissions(scratch.path(), fs::perms(0755));
    fs::permissions(shared, fs::perms(01777));
    ASSERT_EQ(chown(temporary.c_str(), kNobody, kNobody), 0);
    const std::string picture = (shared / "planted.gif").string();
    const std::string pipe = (shared / "planted.fifo").string();
    const std::string common = (shared / "common.gif").string();
    for (const std::string& older : {picture, common})
        std::ofstream(older, std::ios::binary) << "an older picture";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    for (const std::string& planted : {picture, pipe})
        ASSERT_EQ(chown(planted.c_str(), kOther, kOther), 0);
    for (const std::string& name : {picture, pipe, common})
        ASSERT_EQ(chmod(name.c_str(), 0666), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    for (const fs::path& made : {folder.path(), scratch.path()})
        fs::permissions(made.parent_path(), fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
    ASSERT_EQ(chown(folder.path().c_str(), kNobody, kNobody), 0);
    std::string whyNot;
    const std::optional<std::string> words = quor_test::OtherUserWords(
        {QUORWIN_PROGRAM, folder.path().string(), shared.string(), temporary.string()}, &whyNot);
    if (!words)
        GTEST_SKIP() << whyNot;

    const ServerRun run = folder.Run("Dump gif " + picture + "\nDump gif " + pipe + "\nDump gif " +
                                         common + "\nDump gif later.gif\n",
                                     *words + " env TMPDIR=" + Quote(temporary.string()));
    EXPECT_EQ(run.status, kExitOutputUnwritten) << Describe(run);
    EXPECT_EQ(run.err, "Error: Unable to write GIF file " + picture +
                           ": Permission denied.\nError: Unable to write GIF file " + pipe +
                           ": Permission denied.\n")
        << Describe(run);
    EXPECT_EQ(PictureSize(folder.file("later.gif")), "(160, 120)\n");
    EXPECT_EQ(PictureSize(common), "(160, 120)\n");
    EXPECT_EQ(ReadFile(picture), "an older picture");
    char got[64];
    EXPECT_LE(::read(reader, got, sizeof got), 0) << "the FIFO's reader got the picture";
    ::close(reader);
    for (const std::string& name : {picture, pipe, common}) {
        struct stat info {};
        ASSERT_EQ(::stat(name.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, name == common ? 0u : static_cast<uid_t>(kOther)) << name;
        EXPECT_EQ(info.st_mode & 07777, 0666u) << name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator{}), 3);
    EXPECT_TRUE(fs::is_empty(temporary));
}

// Runs the control file's lines as RunFolder::Run does, with every write of the run's processes
// held by a filter of the kernel's, which hands each to this process to let it go on: the first
// write into a file whose name ends in ".saving" goes on only once `atSave` has run. Whether it
// ran goes to `stopped`; nullopt where the kernel takes no such filter.
std::optional<ServerRun> RunStoppedAtSave(const RunFolder& folder, const std::string& lines,
                                          const std::function<void()>& atSave, bool& stopped) {
    stopped = false;
    const std::string command = folder.Command(lines);
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        sock_filter filter[] = {
            {BPF_LD | BPF_W | BPF_ABS, 0, 0, offsetof(seccomp_data, nr)},
            {BPF_JMP | BPF_JEQ | BPF_K, 0, 1, SYS_write},
            {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_USER_NOTIF},
            {BPF_RET | BPF_K, 0, 0, SECCOMP_RET_ALLOW},
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        const int listener =
            ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
                ? -1
                : static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                             SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
        // The listener goes to the test; the program runs under the filter.
        char byte = listener >= 0 ? 'l' : 'n';
        iovec part{&byte, 1};
        alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (listener >= 0) {
            message.msg_control = room;
            message.msg_controllen = sizeof room;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &listener, sizeof(int));
        }
        if (::sendmsg(channel[1], &message, 0) != 1 || listener < 0)
            ::_exit(77);
        ::close(listener);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(channel[1]);
    char byte = 0;
    iovec part{&byte, 1};
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = room;
    message.msg_controllen = sizeof room;
    int listener = -1;
    if (child > 0 && ::recvmsg(channel[0], &message, MSG_CMSG_CLOEXEC) == 1 && byte == 'l') {
        const cmsghdr* header = CMSG_FIRSTHDR(&message);
        if (header != nullptr && header->cmsg_type == SCM_RIGHTS)
            std::memcpy(&listener, CMSG_DATA(header), sizeof(int));
    }
    ::close(channel[0]);
    int status = 0;
    bool ended = child < 0;
    // A run that hangs is ended, as a failure.
    for (int waited = 0; !ended && listener >= 0 && waited < 1200;) {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 100) == 1 && (waiting.revents & POLLIN) != 0) {
            seccomp_notif held{};
            if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &held) == 0) {
                char name[PATH_MAX] = {};
                const std::string descriptor = "/proc/" + std::to_string(held.pid) + "/fd/" +
                                               std::to_string(held.data.args[0]);
                const ssize_t length = ::readlink(descriptor.c_str(), name, sizeof name - 1);
                if (!stopped && length > 7 && std::string(name).ends_with(".saving")) {
                    atSave();
                    stopped = true;
                }
                seccomp_notif_resp goOn{};
                goOn.id = held.id;
                goOn.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
                ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &goOn);
            }
        } else {
            ++waited;
        }
        ended = ::waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    if (listener >= 0)
        ::close(listener);
    if (listener < 0)
        return std::nullopt;
    ServerRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    folder.Collect(run);
    return run;
}

// In a folder all may write into, another user moves the picture's temporary file aside while it
// is written and puts a script of its own under its name: the save is told as failed, the script
// gets neither the place nor the older picture's owner and set-user-ID mode, the moved file has
// no set-ID bit, and the run goes on.
TEST(UnwritablePictureNames, APictureWhoseTemporaryFileAnotherUserSwapsIsTold) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file can only be made as root";
    RunFolder folder;
    quor_test::ScratchDir scratch;
    const fs::path shared = scratch.path() / "D";
    fs::create_directory(shared);
    fs::permissions(scratch.path(), fs::perms(0755));
    fs::permissions(scratch.path().parent_path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(shared, fs::perms(0777));
    const std::string picture = (shared / "target.gif").string();
    std::ofstream(picture) << "OLD\n";
    ASSERT_EQ(::chmod(picture.c_str(), 04755), 0);
    const std::string script = "#!/bin/sh\nid\n";
    std::string swapped;
    const auto swap = [&] {
        const pid_t other = ::fork();
        if (other == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(2);
            for (const auto& entry : fs::directory_iterator(shared)) {
                const std::string name = entry.path().filename().string();
                if (!name.starts_with(".target.gif.") || !name.ends_with(".saving"))
                    continue;
                if (::rename(entry.path().c_str(), (shared / "stolen").c_str()) != 0)
                    ::_exit(3);
                const int fd = ::open(entry.path().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
                const bool written = fd >= 0 && ::write(fd, script.data(), script.size()) ==
                                                    static_cast<ssize_t>(script.size());
                ::_exit(written ? 0 : 4);
            }
            ::_exit(5);
        }
        int status = 0;
        ::waitpid(other, &status, 0);
        swapped = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "swapped" : "not swapped";
    };

    bool stopped = false;
    const std::optional<ServerRun> run =
        RunStoppedAtSave(folder, "Dump gif " + picture + "\nDump gif later.gif\n", swap, stopped);
    if (!run)
        GTEST_SKIP() << "the kernel cannot hold a program's writes for the test here";
    ASSERT_TRUE(stopped) << Describe(*run);
    EXPECT_EQ(swapped, "swapped");
    EXPECT_EQ(run->status, kExitOutputUnwritten) << Describe(*run);
    EXPECT_TRUE(run->err.starts_with("Error: Unable to write GIF file " + picture +
                                     ": Another file took the name of the save's temporary file " +
                                     shared.string() + "/.target.gif."))
        << Describe(*run);
    EXPECT_EQ(PictureSize(folder.file("later.gif")), "(160, 120)\n");
    // The older picture keeps its place and rights; the script, its own.
    struct stat info {};
    ASSERT_EQ(::stat(picture.c_str(), &info), 0);
    EXPECT_EQ(ReadFile(picture), "OLD\n");
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 04755u);
    for (const auto& entry : fs::directory_iterator(shared)) {
        const std::string name = entry.path().filename().string();
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        if (name.ends_with(".saving")) {
            EXPECT_EQ(ReadFile(entry.path()), script);
            EXPECT_EQ(info.st_uid, static_cast<uid_t>(kNobody));
            EXPECT_EQ(info.st_mode & 07777, 0755u);
        } else if (name == "stolen") {
            EXPECT_EQ(PictureSize(entry.path().string()), "(160, 120)\n");
            EXPECT_EQ(info.st_mode & 06000, 0u);
        } else {
            EXPECT_EQ(name, "target.gif");
        }
    }
}

// Print writes its text on the standard output: a full one is told like a picture, once for the
// run however many of its lines (the control file's name, Print's words, the line after a dump)
// the standard output cannot take.
TEST(UnwrittenPrintText, PrintIntoAFullStandardOutputIsToldOnceAndTheRunGoesOn) {
    RunFolder folder;
    const ServerRun run = folder.Run(
        "Print a line that cannot be written\nDump gif later.gif\nPrint another\n", "",
        {"/dev/full"});
    EXPECT_EQ(run.status, kExitOutputUnwritten) << Describe(run);
    EXPECT_EQ(run.err, "Error: Unable to write to the standard output: No space left on device.\n")
        << Describe(run);
    EXPECT_EQ(PictureSize(folder.file("later.gif")), "(160, 120)\n");

    // With room, Print and the dump end the run as usual.
    const ServerRun roomy = folder.Run("Print a line\nDump gif later.gif\n");
    EXPECT_EQ(roomy.status, 0) << Describe(roomy);
    EXPECT_EQ(roomy.out, "Running run.ctl\na line \n\n");
    EXPECT_EQ(roomy.err, "");
}

// A loop of links is refused as the kernel refuses it, told like any picture that cannot be
// written, and every link stays as it was.
TEST(UnwritablePictureNames, APictureThroughALoopOfLinksIsToldAndTheLinksStay) {
    RunFolder folder;
    const std::vector<std::pair<std::string, std::string>> links = {{"a.gif", "b.gif"},
                                                                    {"b.gif", "c.gif"},
                                                                    {"c.gif", "a.gif"},
                                                                    {"x.gif", "y.gif"},
                                                                    {"y.gif", "x.gif"}};
    for (const auto& [name, to] : links)
        fs::create_symlink(to, folder.file(name));

    const ServerRun run = folder.Run("Dump gif a.gif\nDump gif x.gif\nDump gif later.gif\n");
    EXPECT_EQ(run.status, kExitOutputUnwritten) << Describe(run);
    EXPECT_EQ(run.err, "Error: Unable to write GIF file a.gif: Too many levels of symbolic links.\n"
                       "Error: Unable to write GIF file x.gif: Too many levels of symbolic "
                       "links.\n")
        << Describe(run);
    EXPECT_EQ(PictureSize(folder.file("later.gif")), "(160, 120)\n");
    for (const auto& [name, to] : links) {
        ASSERT_TRUE(fs::is_symlink(folder.file(name))) << name;
        EXPECT_EQ(fs::read_symlink(folder.file(name)), to) << name;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with("."))
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// A run ended by a termination request while it saves a picture leaves nothing of the save: the
// signal comes as the new picture is synced to disk, before it takes the older one's place (or,
// for a picture of two links written in place, while it is copied over the older one's bytes).
TEST(InterruptedSaves, ARunEndedWhileItSavesLeavesNothingBehind) {
    if (quor_test::runCommand("strace -qq -o /dev/null true 2>&1").status != 0)
        GTEST_SKIP() << "strace cannot trace a program here";
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "a picture of two links" : "a picture of one name");
        RunFolder folder;
        quor_test::ScratchDir temporary;
        const std::string picture = folder.file("pic.gif");
        const std::string older = "an older picture";
        std::ofstream(picture, std::ios::binary) << older;
        if (linked)
            fs::create_hard_link(picture, folder.file("latest.gif"));
        // Traced, the sanitizer cannot look for leaks.
        const std::string traced =
            "strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:signal=SIGTERM:when=1 env "
            "TMPDIR=" +
            Quote(temporary.path().string()) +
            " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"";
        const ServerRun run = folder.Run("Dump gif pic.gif\n", traced);
        EXPECT_EQ(run.status, 128 + SIGTERM) << Describe(run);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected = {"empty.cfg", "pic.gif", "quorWIN.log",
                                             "run.ctl",   "run.err", "run.out"};
        if (linked)
            expected.insert(expected.begin() + 1, "latest.gif");
        EXPECT_EQ(left, expected);
        EXPECT_TRUE(fs::is_empty(temporary.path()));
        if (linked) {
            // The copy over the older bytes, once begun, was finished before the run ended.
            EXPECT_EQ(PictureSize(picture), "(160, 120)\n");
            EXPECT_EQ(fs::hard_link_count(picture), 2u);
        } else {
            EXPECT_EQ(ReadFile(picture), older);
        }
    }
}

// A run ended by a termination request, a hang-up or a quit request that comes as the new picture
// takes the older one's place (strace brings it just after the two names are exchanged, or after
// the new picture is renamed over the older one on a file system that cannot exchange names,
// bindfs) ends by it only once the place holds every right of the older file: a set-user-ID tool
// of root's with a capability, an ACL entry and a user attribute keeps them all, holds the new
// picture, and nothing is left beside it.
TEST(InterruptedSaves, ARunEndedAsThePictureTakesItsPlaceLeavesEveryRight) {
    if (geteuid() != 0)
        GTEST_SKIP() << "set-ID tools of root's and capabilities are made as root";
    if (quor_test::runCommand("strace -qq -o /dev/null true 2>&1").status != 0)
        GTEST_SKIP() << "strace cannot trace a program here";
    const struct {
        const char* name;
        const char* signal;
        int number;
        bool exchanges; // else on bindfs, which renames over the older file
    } cases[] = {
        {"a termination request at the exchange", "SIGTERM", SIGTERM, true},
        {"a hang-up at the exchange", "SIGHUP", SIGHUP, true},
        {"a termination request at the rename over the older file", "SIGTERM", SIGTERM, false},
        {"a hang-up at the rename over the older file", "SIGHUP", SIGHUP, false},
        {"a quit request at the exchange", "SIGQUIT", SIGQUIT, true},
        {"a quit request at the rename over the older file", "SIGQUIT", SIGQUIT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunFolder folder;
        std::unique_ptr<quor_test::SmallFileSystem> mirror;
        fs::path tools = folder.path() / "tools";
        if (c.exchanges) {
            fs::create_directory(tools);
        } else {
            mirror = std::make_unique<quor_test::SmallFileSystem>(
                0, quor_test::FileSystemKind::ExchangesNoNames);
            if (!mirror->Mounted())
                GTEST_SKIP() << "no user-space file system can be mounted here (FUSE)";
            tools = mirror->path();
        }
        const std::string tool = (tools / "tool").string();
        std::ofstream(tool, std::ios::binary) << "an older tool";
        ASSERT_EQ(chmod(tool.c_str(), 04755), 0);
        ASSERT_EQ(quor_test::runCommand("setcap cap_net_raw+ep " + Quote(tool)).status, 0);
        const auto setRights =
            quor_test::runCommand("setfacl -m u:65534:r " + Quote(tool) +
                                  " && setfattr -n user.note -v kept " + Quote(tool) + " 2>&1");
        ASSERT_EQ(setRights.status, 0) << setRights.output;
        const auto rightsOf = [&] {
            return quor_test::runCommand("getfacl -c " + Quote(tool) +
                                         " && getfattr -n user.note " + Quote(tool) + " 2>&1")
                .output;
        };
        const std::string rights = rightsOf();
        const std::string call = c.exchanges ? "renameat2" : "renameat";
        // Traced, the sanitizer cannot look for leaks.
        const std::string traced = "strace -f -qq -o /dev/null -e trace=" + call +
                                   " -e inject=" + call + ":signal=" + c.signal +
                                   ":when=1 env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                                   "detect_leaks=0\"";
        const ServerRun run = folder.Run("Dump gif " + tool + "\n", traced);
        EXPECT_EQ(run.status, 128 + c.number) << Describe(run);
        EXPECT_EQ(PictureSize(tool), "(160, 120)\n");
        struct stat info {};
        ASSERT_EQ(stat(tool.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 04755u);
        EXPECT_NE(quor_test::runCommand("getcap " + Quote(tool)).output.find("cap_net_raw"),
                  std::string::npos);
        EXPECT_EQ(rightsOf(), rights);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(tools))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"tool"});
    }
}

// A picture dumped into a pipe: with nobody reading it, the save fails at once rather than waiting
// for a reader; with a reader that goes away after the first bytes, the broken pipe fails the
// save rather than ending the run by SIGPIPE. Either is told and the run goes on.
// A reader of a FIFO that takes the first 10 bytes written and closes its end, as `head -c 10`
// does. The pipe holds a page, so that a picture (about 20,000 bytes) cannot go into it whole
// before the reader ends.
class EarlyEndingReader {
public:
    explicit EarlyEndingReader(const std::string& fifo)
        : reading_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        if (reading_ < 0 || ::fcntl(reading_, F_SETPIPE_SZ, 4096) != 4096)
            return;
        reader_ = std::thread([this] {
            pollfd waiting{reading_, POLLIN, 0};
            if (::poll(&waiting, 1, 120000) == 1) {
                char first[10];
                const ssize_t got = ::read(reading_, first, sizeof first);
                if (got > 0)
                    taken_.assign(first, static_cast<size_t>(got));
            }
            ::close(reading_);
        });
    }
    ~EarlyEndingReader() {
        if (reader_.joinable())
            reader_.join();
        else if (reading_ >= 0)
            ::close(reading_);
    }
    EarlyEndingReader(const EarlyEndingReader&) = delete;
    EarlyEndingReader& operator=(const EarlyEndingReader&) = delete;

    bool Started() const { return reader_.joinable(); }
    // What it took; waits for it to end.
    const std::string& Taken() {
        if (reader_.joinable())
            reader_.join();
        return taken_;
    }

private:
    int reading_;
    std::string taken_;
    std::thread reader_;
};

TEST(UnwrittenPipeOutputs, APipeWithoutAReaderToItsEndIsToldAndTheRunGoesOn) {
    RunFolder folder;
    const std::string pipe = folder.file("out.fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string lines = "Dump gif out.fifo\nPrint after the dump\nDump gif later.gif\n";
    // A run that waits on the pipe for good is ended, as a failure.
    const std::string limit = "timeout -s KILL 120";

    const ServerRun unread = folder.Run(lines, limit);
    EXPECT_EQ(unread.status, kExitOutputUnwritten) << Describe(unread);
    EXPECT_EQ(unread.err, "Error: Unable to write GIF file out.fifo: No such device or address.\n")
        << Describe(unread);
    EXPECT_EQ(unread.out, "Running run.ctl\n\nafter the dump \n\n") << Describe(unread);
    EXPECT_EQ(PictureSize(folder.file("later.gif")), "(160, 120)\n");

    // A reader that ends early: the picture cannot go into the pipe whole before it does.
    fs::remove(folder.file("later.gif"));
    EarlyEndingReader reader(pipe);
    ASSERT_TRUE(reader.Started());
    const ServerRun broken = folder.Run(lines, limit, {}, "1000x800");
    EXPECT_EQ(reader.Taken().substr(0, 6), "GIF87a");
    EXPECT_EQ(broken.status, kExitOutputUnwritten) << Describe(broken);
    EXPECT_EQ(broken.err, "Error: Unable to write GIF file out.fifo: Broken pipe.\n")
        << Describe(broken);
    EXPECT_EQ(broken.out, "Running run.ctl\n\nafter the dump \n\n") << Describe(broken);
    EXPECT_EQ(PictureSize(folder.file("later.gif")), "(1000, 800)\n");
    // The pipe stays a pipe, and nothing of the saves is left beside it.
    EXPECT_TRUE(fs::is_fifo(pipe));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with("."))
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// The report's case: `Dump gif /dev/stdout` into a pipe whose reader takes its first 10 bytes and
// ends, as `| head -c 10` does. The picture and the standard output that fails after it are told,
// the standard output once however many lines the run writes there later (2,000 Prints); the rest
// of the control file runs, and the run ends with the exit code of an output not written, never
// by SIGPIPE.
TEST(UnwrittenPipeOutputs, AStandardOutputWhoseReaderEndsEarlyIsToldOnceAndTheRunGoesOn) {
    RunFolder folder;
    const std::string pipe = folder.file("out.fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // The dump fails whatever the timing: the picture cannot go into the pipe whole.
    EarlyEndingReader reader(pipe);
    ASSERT_TRUE(reader.Started());
    std::string prints;
    for (int n = 0; n < 2000; ++n)
        prints += "Print line " + std::to_string(n) + "\n";
    const ServerRun run = folder.Run("Dump gif /dev/stdout\nDump gif later.gif\n" + prints + "Help\n",
                                     "timeout -s KILL 120", {pipe}, "1000x800");
    EXPECT_EQ(reader.Taken(), "Running ru");
    EXPECT_EQ(run.status, kExitOutputUnwritten) << Describe(run);
    EXPECT_EQ(run.err, "Error: Unable to write GIF file /dev/stdout: Broken pipe.\n"
                       "Error: Unable to write to the standard output: Broken pipe.\n")
        << Describe(run);
    // The dump after the failure wrote its picture, into a file as ever.
    EXPECT_EQ(PictureSize(folder.file("later.gif")), "(1000, 800)\n");
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// Print's words that a pipe whose reader has ended cannot take are told as any other text of the
// run's standard output: once, in the words the README gives. Every line after the control file's
// name is a Print, and more of them than the pipe holds, so the first that fails is a Print.
TEST(UnwrittenPrintText, PrintIntoAPipeWhoseReaderHasEndedIsToldAsTheStandardOutput) {
    RunFolder folder;
    const std::string pipe = folder.file("out.fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    EarlyEndingReader reader(pipe);
    ASSERT_TRUE(reader.Started());
    std::string prints;
    for (int n = 0; n < 2000; ++n)
        prints += "Print line " + std::to_string(n) + "\n";
    const ServerRun run =
        folder.Run(prints + "Dump gif after.gif\n", "timeout -s KILL 120", {pipe});
    EXPECT_EQ(reader.Taken(), "Running ru");
    EXPECT_EQ(run.status, kExitOutputUnwritten) << Describe(run);
    EXPECT_EQ(run.err, "Error: Unable to write to the standard output: Broken pipe.\n")
        << Describe(run);
    EXPECT_EQ(PictureSize(folder.file("after.gif")), "(160, 120)\n");
}

// A standard output that cannot take the control file's name, the first line the run writes,
// does not stop the run: its configuration is read and its control file runs. A configuration
// that cannot be read keeps its own exit code, and the control file does not run.
TEST(UnwrittenStandardOutput, AFullStandardOutputFromTheStartLeavesTheRunItsWork) {
    RunFolder folder;
    const ServerRun run = folder.Run("Dump gif first.gif\n", "", {"/dev/full"});
    EXPECT_EQ(run.status, kExitOutputUnwritten) << Describe(run);
    EXPECT_EQ(PictureSize(folder.file("first.gif")), "(160, 120)\n");

    fs::remove(folder.file("first.gif"));
    std::ofstream(folder.file("empty.cfg"), std::ios::binary) << "no configuration";
    const ServerRun unreadable = folder.Run("Dump gif first.gif\n", "", {"/dev/full"});
    EXPECT_EQ(unreadable.status, 3) << Describe(unreadable);
    EXPECT_FALSE(fs::exists(folder.file("first.gif")));
}

} // namespace
