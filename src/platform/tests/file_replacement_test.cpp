#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(FileReplacement, ReplacesTheFileWholeAndLeavesNothingBeside) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("scene.cfg");
    WriteAll(target, "old");
    std::string error;
    ASSERT_TRUE(platform::ReplaceFileContents(target, "new contents", &error)) << error;
    EXPECT_EQ(ReadAll(target), "new contents");
    EXPECT_TRUE(OtherEntries(folder.path(), {"scene.cfg"}).empty());

    // A new file is made where none was.
    ASSERT_TRUE(platform::ReplaceFileContents(folder.file("fresh.cfg"), "x", &error)) << error;
    EXPECT_EQ(ReadAll(folder.file("fresh.cfg")), "x");
}

TEST(FileReplacement, KeepsTheModeAndWritesThroughASymbolicLink) {
    quor_test::ScratchDir folder;
    fs::create_directory(folder.path() / "real");
    const std::string real = folder.file("real/colours.clr");
    WriteAll(real, "old");
    ::chmod(real.c_str(), 0600);
    const std::string link = folder.file("colours.clr");
    fs::create_symlink("real/colours.clr", link);

    ASSERT_TRUE(platform::ReplaceFileContents(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced by a plain file";
    EXPECT_EQ(ReadAll(real), "new");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(OtherEntries(folder.path() / "real", {"colours.clr"}).empty());
}

TEST(FileReplacement, NeverTakesTheNameOfAnExistingFile) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("list.mcl");
    WriteAll(target, "old");
    // Files whose names a careless writer might have chosen for its temporary.
    for (const char* name : {"list.mcl.saving", "list.mcl.new", "list.mcl.tmp", ".list.mcl"})
        WriteAll(folder.file(name), name);

    platform::FileReplacement replacement(target);
    ASSERT_TRUE(replacement.IsOpen()) << replacement.Error();
    ASSERT_TRUE(replacement.Write("new"));
    ASSERT_TRUE(replacement.Commit()) << replacement.Error();
    for (const char* name : {"list.mcl.saving", "list.mcl.new", "list.mcl.tmp", ".list.mcl"})
        EXPECT_EQ(ReadAll(folder.file(name)), name);
    EXPECT_EQ(ReadAll(target), "new");
}

TEST(FileReplacement, AnAbandonedReplacementLeavesTheOldFile) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("view.tfm");
    WriteAll(target, "old");
    {
        platform::FileReplacement replacement(target);
        ASSERT_TRUE(replacement.Write("half a fi"));
    }
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_TRUE(OtherEntries(folder.path(), {"view.tfm"}).empty());
}

TEST(FileReplacement, AWriterByNameIsCommittedToo) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("derived.TLX");
    platform::FileReplacement replacement(target);
    ASSERT_TRUE(replacement.IsOpen());
    WriteAll(replacement.TemporaryPath(), "written by name");
    ASSERT_TRUE(replacement.Commit()) << replacement.Error();
    EXPECT_EQ(ReadAll(target), "written by name");
}

TEST(FileReplacement, AFullFolderKeepsTheOldFileAndSaysWhy) {
    quor_test::SmallFileSystem small;
    if (!small.Mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const std::string target = small.file("scene.cfg");
    const std::string old(10000, 'o');
    WriteAll(target, old);
    small.Fill();

    std::string error;
    EXPECT_FALSE(platform::ReplaceFileContents(target, std::string(20000, 'n'), &error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_TRUE(OtherEntries(small.path(), {"scene.cfg", "filler"}).empty());
}

TEST(FileReplacement, AReadOnlyFolderKeepsTheOldFileAndSaysWhy) {
    quor_test::SmallFileSystem small;
    if (!small.Mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const std::string target = small.file("scene.cfg");
    WriteAll(target, "old");
    small.MakeReadOnly();

    platform::FileReplacement replacement(target);
    EXPECT_FALSE(replacement.IsOpen());
    EXPECT_EQ(replacement.Error(), "Read-only file system");
    EXPECT_FALSE(replacement.Commit());
    EXPECT_EQ(ReadAll(target), "old");
    small.MakeWritable();
}

TEST(FileReplacement, DevicesAreWrittenInPlaceAndFoldersRefused) {
    // Renaming a file over a device would take the device away from every program.
    std::string error;
    EXPECT_TRUE(platform::ReplaceFileContents("/dev/null", "picture", &error)) << error;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(platform::ReplaceFileContents("/dev/full", "picture", &error));
        EXPECT_EQ(error, "No space left on device");
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    for (const std::string& name : OtherEntries("/dev", {}))
        EXPECT_EQ(name.find(".saving"), std::string::npos) << name;

    quor_test::ScratchDir folder;
    fs::create_directory(folder.path() / "scene.cfg");
    platform::FileReplacement replacement(folder.file("scene.cfg"));
    EXPECT_FALSE(replacement.IsOpen());
    EXPECT_EQ(replacement.Error(), "Is a directory");
    EXPECT_TRUE(fs::is_directory(folder.path() / "scene.cfg"));
    EXPECT_TRUE(OtherEntries(folder.path(), {"scene.cfg"}).empty());
}

// A kernel file that no one may write (/proc/version) is refused for what it is: read-only for a
// user, and, for root, whom its mode does not stop, denied by a folder that takes no new name
// (which the kernel words "No such file or directory", though the file is there).
TEST(FileReplacement, AKernelFileIsRefusedWithItsRealReason) {
    const std::string before = ReadAll("/proc/version");
    std::string error;
    EXPECT_FALSE(platform::ReplaceFileContents("/proc/version", "picture", &error));
    EXPECT_EQ(error, ::geteuid() == 0 ? "Permission denied" : platform::FileReplacement::kReadOnly);
    EXPECT_EQ(ReadAll("/proc/version"), before);
}

// A pipe is written only while a program reads it: without a reader the save fails at once
// rather than waiting for one, a reader that goes away fails the save without ending the process
// by SIGPIPE, and a reader of the whole gets it all. A socket cannot be written.
TEST(FileReplacement, APipeIsWrittenOnlyWhileItIsRead) {
    quor_test::ScratchDir folder;
    const std::string pipe = folder.file("picture.fifo");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::string picture(300000, 'p');
    // The reader reads up to `wanted` bytes, then closes its end. Its pipe holds one page, so
    // that the picture cannot go into it whole.
    const auto saveWithReader = [&](size_t wanted) {
        const int reading = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reading < 0 || ::fcntl(reading, F_SETPIPE_SZ, 4096) < 0)
            return std::string("no reader");
        size_t taken = 0;
        std::thread reader([&] {
            char block[4096];
            pollfd waiting{reading, POLLIN, 0};
            while (taken < wanted && ::poll(&waiting, 1, 30000) == 1) {
                const ssize_t got = ::read(reading, block, std::min(sizeof block, wanted - taken));
                if (got <= 0)
                    break;
                taken += static_cast<size_t>(got);
            }
            ::close(reading);
        });
        std::string error;
        const bool saved = platform::ReplaceFileContents(pipe, picture, &error);
        reader.join();
        sigset_t pending;
        sigpending(&pending);
        struct sigaction action {};
        sigaction(SIGPIPE, nullptr, &action);
        return (saved ? std::string("saved") : "refused: " + error) + ", read " +
               std::to_string(taken) + (sigismember(&pending, SIGPIPE) ? ", SIGPIPE pending" : "") +
               (action.sa_handler != SIG_DFL ? ", SIGPIPE handled" : "");
    };
    const auto saveUnread = [&] {
        std::string error;
        return platform::ReplaceFileContents(pipe, picture, &error) ? std::string("saved")
                                                                    : "refused: " + error;
    };
    EXPECT_EQ(SavedInChild(saveUnread), "refused: No such device or address");
    EXPECT_EQ(SavedInChild([&] { return saveWithReader(10); }), "refused: Broken pipe, read 10");
    EXPECT_EQ(SavedInChild([&] { return saveWithReader(picture.size() + 1); }),
              "saved, read 300000");
    EXPECT_TRUE(fs::is_fifo(pipe));

    const std::string socket = folder.file("picture.socket");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    std::copy(socket.begin(), socket.end(), address.sun_path);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::string error;
    EXPECT_FALSE(platform::ReplaceFileContents(socket, "picture", &error));
    EXPECT_EQ(error, "No such device or address");
    EXPECT_TRUE(fs::is_socket(socket));
    ::close(listening);
    EXPECT_TRUE(OtherEntries(folder.path(), {"picture.fifo", "picture.socket"}).empty());
}

// What a save left behind, as text that a child running as another user can pass back: the
// writer's answer, the target's content and the other names in its folder.
std::string Outcome(bool saved, const std::string& error, const std::string& target) {
    std::string text = saved ? "saved" : "refused: " + error;
    text += " | " + ReadAll(target) + " |";
    std::vector<std::string> others =
        OtherEntries(fs::path(target).parent_path(), {fs::path(target).filename().string()});
    std::sort(others.begin(), others.end());
    for (const std::string& name : others)
        text += " " + name;
    return text;
}

std::string Save(const std::string& target, const std::string& contents) {
    std::string error;
    const bool saved = platform::ReplaceFileContents(target, contents, &error);
    return Outcome(saved, error, target);
}

TEST(FileReplacement, AFileTheUserMayNotWriteIsRefusedBeforeAnythingIsMade) {
    quor_test::UnprivilegedUser user;
    struct Case {
        const char* name;
        mode_t folderMode;
    } cases[] = {{"in a folder the user may write", 0755}, {"in a read-only folder", 0555}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir folder;
        const std::string target = folder.file("scene.gif");
        WriteAll(target, "old picture");
        ::chmod(target.c_str(), 0444);
        ::chmod(folder.path().c_str(), c.folderMode);
        user.Give(folder.path());
        const std::optional<std::string> outcome = user.Run([&] {
            std::string text = Save(target, "new picture");
            // Nor through a stream that is never written.
            platform::FileReplacement replacement(target);
            text += replacement.IsOpen() ? " open" : " " + replacement.Error();
            text += replacement.Commit() ? " committed" : " not committed";
            return text;
        });
        ASSERT_TRUE(outcome) << "the test could not run as another user";
        EXPECT_EQ(*outcome, "refused: File is read-only | old picture | File is read-only "
                            "not committed");
        EXPECT_EQ(Mode(target), 0444u);
        EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
        ::chmod(folder.path().c_str(), 0755);
    }

    // Root may write any file, as it may open it: the file is replaced and keeps its mode.
    if (::geteuid() == 0) {
        quor_test::ScratchDir folder;
        const std::string target = folder.file("scene.gif");
        WriteAll(target, "old picture");
        ::chmod(target.c_str(), 0444);
        EXPECT_EQ(Save(target, "new picture"), "saved | new picture |");
        EXPECT_EQ(Mode(target), 0444u);
    }
}

TEST(FileReplacement, AWritableFileInAFolderTheUserMayNotWriteIsWrittenInPlace) {
    quor_test::UnprivilegedUser user;
    quor_test::ScratchDir folder;
    const std::string target = folder.file("team.mcl");
    WriteAll(target, "the old list, longer than the new");
    ::chmod(target.c_str(), 0664);
    user.Give(folder.path());
    ::chmod(folder.path().c_str(), 0555);
    const ino_t inode = Inode(target);

    const std::optional<std::string> outcome = user.Run([&] {
        std::string text = Save(target, "new list") + "\n";
        const std::string longer(70000, 'x');
        text += platform::ReplaceFileContents(target, longer) && ReadAll(target) == longer
                    ? "longer saved\n"
                    : "longer lost\n";
        // Through the stream, abandoned: the old file stays.
        {
            platform::FileReplacement replacement(target);
            replacement.Write("half a li");
        }
        text += ReadAll(target) == longer ? "kept\n" : "damaged\n";
        // Written by name, as some writers do, outside the folder it may not write.
        platform::FileReplacement byName(target);
        text += byName.WritesInPlace() ? "in place" : "beside";
        text +=
            byName.TemporaryPath().rfind(folder.path().string(), 0) == 0 ? " inside" : " elsewhere";
        WriteAll(byName.TemporaryPath(), "by name");
        text += byName.Commit() ? " committed\n" : " failed: " + byName.Error() + "\n";
        // A new file cannot be made there at all.
        text += Save(folder.file("new.mcl"), "new");
        return text;
    });
    ASSERT_TRUE(outcome) << "the test could not run as another user";
    EXPECT_EQ(*outcome, "saved | new list |\n"
                        "longer saved\n"
                        "kept\n"
                        "in place elsewhere committed\n"
                        "refused: Permission denied |  | team.mcl");
    EXPECT_EQ(ReadAll(target), "by name");
    // The same file, its mode kept, nothing beside it and nothing left where it was gathered.
    EXPECT_EQ(Inode(target), inode);
    EXPECT_EQ(Mode(target), 0664u);
    EXPECT_TRUE(OtherEntries(folder.path(), {"team.mcl"}).empty());
    EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
    ::chmod(folder.path().c_str(), 0755);
}

TEST(FileReplacement, AnotherUsersFileInASharedFolderIsWrittenInPlace) {
    quor_test::UnprivilegedUser user;
    if (!user.Switches())
        GTEST_SKIP() << "another user's file can only be made as root";
    // A folder all may write into, where only a file's owner may rename over it.
    quor_test::ScratchDir folder;
    const std::string target = folder.file("team.cfg");
    WriteAll(target, "the team's old configuration");
    ::chmod(target.c_str(), 0666);
    ::chmod(folder.path().c_str(), 01777);
    const std::optional<std::string> outcome = user.Run([&] { return Save(target, "new"); });
    ASSERT_TRUE(outcome) << "the test could not run as another user";
    EXPECT_EQ(*outcome, "saved | new |");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0666));
    EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
}

// A file whose owner or group the saving user cannot give to a new file is written in place, so
// that it stays its owner's, of its group and mode: a colleague's file in a folder that the
// group shares (or that all may write without the sticky bit), and the user's own file of a group
// the user is not in.
TEST(FileReplacement, AFileKeepsItsOwnerGroupAndMode) {
    constexpr uid_t kColleague = 65533;
    constexpr uid_t kUser = 65534;
    constexpr gid_t kProject = 65534;
    // Of the colleague, who is in the project's group.
    quor_test::UnprivilegedUser colleague(kColleague, kProject);
    quor_test::UnprivilegedUser user(kUser, kProject);
    if (!user.Switches())
        GTEST_SKIP() << "files of two other users can only be made as root";
    struct Case {
        const char* name;
        unsigned folderMode;
        uid_t owner;
        gid_t group;
        unsigned mode;
    } cases[] = {
        {"a colleague's file in the group's folder", 02775, kColleague, kProject, 0664},
        {"a colleague's file in a folder all may write", 0777, kColleague, kProject, 0664},
        {"the user's own file of another group", 0777, kUser, kColleague, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir scratch;
        const fs::path folder = scratch.path() / "project";
        fs::create_directory(folder);
        const std::string target = (folder / "plan.cfg").string();
        WriteAll(target, "the colleague's plan");
        user.Give(scratch.path());
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), 0, kProject), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);

        const std::optional<std::string> outcome = user.Run([&] { return Save(target, "new"); });
        ASSERT_TRUE(outcome) << "the test could not run as another user";
        EXPECT_EQ(*outcome, "saved | new |");
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.group);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
        if (c.owner == kColleague) {
            // Its owner still writes it.
            const std::optional<std::string> added = colleague.Run([&] {
                std::ofstream(target, std::ios::app) << " and more";
                return ReadAll(target);
            });
            ASSERT_TRUE(added) << "the test could not run as the colleague";
            EXPECT_EQ(*added, "new and more");
        }
    }
}

TEST(FileReplacement, AFileOfSeveralLinksStaysOneFile) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("picture.gif");
    const std::string other = folder.file("latest.gif");
    WriteAll(target, "old picture");
    fs::create_hard_link(target, other);
    fs::create_symlink("latest.gif", folder.file("link.gif"));

    EXPECT_EQ(Save(target, "new picture"), "saved | new picture | latest.gif link.gif");
    EXPECT_EQ(ReadAll(other), "new picture");
    // Through a symbolic link to one of the names, and by name.
    platform::FileReplacement replacement(folder.file("link.gif"));
    ASSERT_TRUE(replacement.IsOpen()) << replacement.Error();
    EXPECT_TRUE(replacement.WritesInPlace());
    WriteAll(replacement.TemporaryPath(), "third");
    ASSERT_TRUE(replacement.Commit()) << replacement.Error();
    EXPECT_EQ(ReadAll(target), "third");
    EXPECT_EQ(Inode(target), Inode(other));
    EXPECT_EQ(fs::hard_link_count(target), 2u);
    EXPECT_TRUE(fs::is_symlink(folder.file("link.gif")));
    EXPECT_TRUE(OtherEntries(folder.path(), {"picture.gif", "latest.gif", "link.gif"}).empty());
}

TEST(FileReplacement, InPlaceAFullDiskIsFoundBeforeTheOldFileIsTouched) {
    quor_test::UnprivilegedUser user;
    quor_test::SmallFileSystem small;
    if (!small.Mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const std::string old(10000, 'o');
    // A file of two links, and a file in a folder the user may not write into.
    fs::create_directory(small.path() / "shared");
    const std::string linked = small.file("linked.cfg");
    const std::string shared = small.file("shared/team.cfg");
    WriteAll(linked, old);
    fs::create_hard_link(linked, small.file("copy.cfg"));
    WriteAll(shared, old);
    user.Give(small.path());
    ::chmod((small.path() / "shared").c_str(), 0555);
    small.Fill();

    const std::optional<std::string> outcome = user.Run([&] {
        std::string text;
        for (const std::string& target : {linked, shared}) {
            std::string error;
            text += platform::ReplaceFileContents(target, std::string(20000, 'n'), &error)
                        ? "saved"
                        : "refused: " + error;
            text += ReadAll(target) == old ? ", kept\n" : ", changed\n";
        }
        return text;
    });
    ASSERT_TRUE(outcome) << "the test could not run as another user";
    EXPECT_EQ(*outcome, "refused: No space left on device, kept\n"
                        "refused: No space left on device, kept\n");
    EXPECT_TRUE(OtherEntries(small.path(), {"linked.cfg", "copy.cfg", "shared", "filler"}).empty());
    EXPECT_TRUE(OtherEntries(small.path() / "shared", {"team.cfg"}).empty());
    EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
    ::chmod((small.path() / "shared").c_str(), 0755);
    small.MakeWritable();
}

TEST(FileReplacement, ATargetOfAnyLengthTheFolderAcceptsIsSaved) {
    quor_test::ScratchDir folder;
    std::vector<std::string> names;
    for (size_t length : {200u, 240u, 241u, 242u, 250u, 254u, 255u})
        names.push_back(std::string(length - 4, 'n') + ".cfg");
    // Cut short to fit a temporary name, a name of characters of two bytes is never cut inside
    // one of them.
    std::string accented = "x";
    while (accented.size() + 2 <= 251)
        accented += "\xc3\xa9";
    names.push_back(accented + ".cfg");
    const auto wholeCharacters = [](const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : 0;
            if (length == 0 || i + length > text.size())
                return false;
            for (size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                    return false;
            i += length;
        }
        return true;
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const std::string target = folder.file(name);
        std::string error;
        ASSERT_TRUE(platform::ReplaceFileContents(target, "first", &error)) << error;
        platform::FileReplacement replacement(target);
        ASSERT_TRUE(replacement.IsOpen()) << replacement.Error();
        const std::string temporary = fs::path(replacement.TemporaryPath()).filename().string();
        EXPECT_LE(temporary.size(), 255u);
        EXPECT_TRUE(wholeCharacters(temporary)) << temporary;
        ASSERT_TRUE(replacement.Write("second"));
        ASSERT_TRUE(replacement.Commit()) << replacement.Error();
        EXPECT_EQ(ReadAll(target), "second");
        EXPECT_TRUE(OtherEntries(folder.path(), {name}).empty());
        fs::remove(target);
    }
}

// The new content is readable by its writer alone until the commit gives it the target's mode
// (or, for a new file, 0666 less the umask): beside the target, and in the temporary folder for
// a file written in place.
TEST(FileReplacement, TheNewContentIsTheWritersAloneUntilTheCommit) {
    struct Case {
        const char* name;
        unsigned oldMode; // 0: no file yet
        bool linked;      // a second hard link: written in place
        unsigned finalMode;
    } cases[] = {
        {"over a file of its owner's alone", 0600, false, 0600},
        {"over a file others may read", 0644, false, 0644},
        {"a new file", 0, false, 0640},
        {"in place, over a file of two links", 0640, true, 0640},
    };
    const mode_t previousMask = ::umask(027);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir folder;
        const std::string target = folder.file("team.cfg");
        if (c.oldMode != 0) {
            WriteAll(target, "old");
            ::chmod(target.c_str(), c.oldMode);
        }
        if (c.linked)
            fs::create_hard_link(target, folder.file("copy.cfg"));
        platform::FileReplacement replacement(target);
        ASSERT_TRUE(replacement.IsOpen()) << replacement.Error();
        ASSERT_TRUE(replacement.Write("the new, private content"));
        ASSERT_EQ(std::fflush(replacement.Stream()), 0);
        const std::string temporary = replacement.TemporaryPath();
        EXPECT_EQ(fs::path(temporary).parent_path().string(),
                  c.linked ? std::string(std::getenv("TMPDIR")) : folder.path().string());
        EXPECT_EQ(Mode(temporary), 0600u);
        ASSERT_TRUE(replacement.Commit()) << replacement.Error();
        EXPECT_EQ(ReadAll(target), "the new, private content");
        EXPECT_EQ(Mode(target), c.finalMode);
        EXPECT_FALSE(fs::exists(temporary));
    }
    ::umask(previousMask);
}

std::vector<std::string> LinkTexts(const quor_test::ScratchDir& folder,
                                   const std::vector<std::string>& names) {
    std::vector<std::string> texts;
    for (const std::string& name : names)
        texts.push_back(fs::is_symlink(folder.file(name)) ? fs::read_symlink(folder.file(name))
                                                          : "not a link");
    return texts;
}

// Links are followed as the kernel follows them: as many as it follows, through folders and
// "..", and a loop, or a chain longer than it follows, is refused with every link left as it was.
TEST(FileReplacement, LinksAreFollowedAsTheKernelFollowsThem) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // name, where it leads
        const char* saved;                                      // where the content lands
    };
    std::vector<Case> cases = {
        {"a loop of three", {{"a.gif", "b.gif"}, {"b.gif", "c.gif"}, {"c.gif", "a.gif"}}, nullptr},
        {"a loop of two", {{"a.gif", "b.gif"}, {"b.gif", "a.gif"}}, nullptr},
        {"a link to itself", {{"a.gif", "a.gif"}}, nullptr},
        {"a loop through a folder", {{"a.gif", "sub/b.gif"}, {"sub/b.gif", "../a.gif"}}, nullptr},
        {"through a folder's link and back up",
         {{"up", "sub/deeper"}, {"a.gif", "up/../../real.gif"}},
         "real.gif"},
    };
    // Chains of as many links as the kernel follows, and of one more.
    for (int length : {40, 41}) {
        Case chain{length == 40 ? "a chain of 40" : "a chain of 41", {}, nullptr};
        for (int k = 0; k < length; ++k)
            chain.links.emplace_back(k == 0 ? "a.gif" : "l" + std::to_string(k),
                                     k + 1 == length ? "real.gif" : "l" + std::to_string(k + 1));
        if (length == 40)
            chain.saved = "real.gif";
        cases.push_back(chain);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir folder;
        fs::create_directories(folder.path() / "sub" / "deeper");
        WriteAll(folder.file("real.gif"), "old");
        std::vector<std::string> names;
        for (const auto& [name, to] : c.links) {
            fs::create_symlink(to, folder.file(name));
            names.push_back(name);
        }
        const std::vector<std::string> before = LinkTexts(folder, names);
        // What the kernel says of the same path.
        const int opened = ::open(folder.file("a.gif").c_str(), O_WRONLY);
        const int kernelError = opened < 0 ? errno : 0;
        if (opened >= 0)
            ::close(opened);

        std::string error;
        const bool saved = platform::ReplaceFileContents(folder.file("a.gif"), "new", &error);
        EXPECT_EQ(LinkTexts(folder, names), before);
        if (c.saved) {
            EXPECT_TRUE(saved) << error;
            EXPECT_EQ(kernelError, 0);
            EXPECT_EQ(ReadAll(folder.file(c.saved)), "new");
        } else {
            EXPECT_FALSE(saved);
            EXPECT_EQ(error, "Too many levels of symbolic links");
            EXPECT_EQ(kernelError, ELOOP);
            EXPECT_EQ(ReadAll(folder.file("real.gif")), "old");
        }
        std::vector<std::string> known = {"real.gif", "sub", "up"};
        for (const std::string& name : names)
            known.push_back(fs::path(name).begin()->string());
        EXPECT_TRUE(OtherEntries(folder.path(), known).empty());
        EXPECT_TRUE(OtherEntries(folder.path() / "sub", {"deeper", "b.gif"}).empty());
    }
}

// In a folder with the sticky bit that all may write into, a link is followed only when the user
// following it or the folder's owner owns it, as a kernel that protects links does whatever this
// system's setting: another user cannot lead a save into a file of the user's.
TEST(FileReplacement, ALinkInASharedFolderIsFollowedOnlyWhereTheKernelProtectsNone) {
    quor_test::UnprivilegedUser user;
    if (!user.Switches())
        GTEST_SKIP() << "links of other users can only be made as root";
    constexpr uid_t kRoot = 0;
    constexpr uid_t kNobody = 65534;
    constexpr uid_t kStranger = 12345;
    struct Case {
        const char* name;
        bool asNobody;     // the user who saves: nobody, else root
        uid_t folderOwner; // of the shared folder
        unsigned folderMode;
        uid_t linkOwner;
        bool throughFolder; // the link is a folder's on the way, not the file's
        bool followed;
    } cases[] = {
        {"root, another's link in root's sticky folder", false, kRoot, 01777, kNobody, false,
         false},
        {"root, another's link to a folder there", false, kRoot, 01777, kNobody, true, false},
        {"root, its own link there", false, kRoot, 01777, kRoot, false, true},
        {"root, the folder owner's link", false, kNobody, 01777, kNobody, false, true},
        {"root, another's link in a folder without the sticky bit", false, kRoot, 0777, kNobody,
         false, true},
        {"nobody, a stranger's link in root's sticky folder", true, kRoot, 01777, kStranger, false,
         false},
        {"nobody, a stranger's link to a folder there", true, kRoot, 01777, kStranger, true, false},
        {"nobody, its own link there", true, kRoot, 01777, kNobody, false, true},
        {"nobody, the folder owner's link", true, kRoot, 01777, kRoot, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir scratch;
        // The victim's own file, in a folder of the victim's.
        const fs::path mine = scratch.path() / "mine";
        fs::create_directory(mine);
        const std::string victim = (mine / "scene.cfg").string();
        WriteAll(victim, "the victim's own");
        if (c.asNobody)
            user.Give(mine);
        const fs::path shared = scratch.path() / "shared";
        fs::create_directory(shared);
        const std::string link = (shared / (c.throughFolder ? "dir" : "scene.cfg")).string();
        fs::create_symlink(c.throughFolder ? mine : fs::path(victim), link);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string path = c.throughFolder ? link + "/scene.cfg" : link;

        const auto save = [&] {
            std::string error;
            return platform::ReplaceFileContents(path, "led here", &error) ? std::string("saved")
                                                                           : "refused: " + error;
        };
        const std::optional<std::string> outcome = c.asNobody ? user.Run(save) : save();
        ASSERT_TRUE(outcome) << "the test could not run as another user";
        EXPECT_EQ(*outcome, c.followed ? "saved" : "refused: Permission denied");
        EXPECT_EQ(ReadAll(victim), c.followed ? "led here" : "the victim's own");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(OtherEntries(mine, {"scene.cfg"}).empty());
        EXPECT_TRUE(OtherEntries(shared, {fs::path(link).filename().string()}).empty());
        EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
    }
}

} // namespace
