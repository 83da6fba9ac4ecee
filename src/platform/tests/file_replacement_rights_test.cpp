// The rights a saved file keeps beyond its owner, group and mode: its ACL and extended attributes
// when a new file takes its place, the rights its folder gives a new file (a default ACL, where
// the umask plays no part), and a mode refused only where the file system has none. ACLs and
// attributes are set and read by the system's own tools (setfacl, getfacl, setfattr, getfattr),
// on the test folder's file system and on small file systems of their own (a tmpfs, and ext4 by
// loop, which only root may mount).
#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/capability.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs a tool on a file; false when it fails.
bool RunOn(const std::string& command, const std::string& path) {
    return quor_test::runCommand(command + " " + quor_test::ShellQuoted(path) + " 2>/dev/null")
               .status == 0;
}

// The file's ACL as getfacl shows it, one entry a line, with what each entry is in effect.
std::string AclOf(const std::string& path) {
    return quor_test::runCommand("getfacl --omit-header --absolute-names " +
                                 quor_test::ShellQuoted(path) + " 2>&1")
        .output;
}

// The file's extended attributes of every namespace root may read, as getfattr shows them.
std::string AttributesOf(const std::string& path) {
    return quor_test::runCommand("getfattr --absolute-names -d -m - " +
                                 quor_test::ShellQuoted(path) + " 2>&1")
        .output;
}

// The folders the rights are tried in: the test folder's own file system, a tmpfs, and ext4.
struct RightsFolder {
    const char* name;
    std::function<std::unique_ptr<quor_test::SmallFileSystem>()> mount;
};

std::vector<RightsFolder> RightsFolders() {
    return {
        {"the test folder", [] { return std::unique_ptr<quor_test::SmallFileSystem>(); }},
        {"tmpfs", [] { return std::make_unique<quor_test::SmallFileSystem>(4 << 20); }},
        {"ext4",
         [] {
             return std::make_unique<quor_test::SmallFileSystem>(16 << 20,
                                                                 quor_test::FileSystemKind::Ext4);
         }},
    };
}

// A picture with a named user's entry in its ACL and an attribute of the user's, replaced by a
// new file, keeps both and the mode that goes with them: its group gains nothing.
TEST(FileReplacementRights, AReplacedFileKeepsItsAclAndAttributes) {
    int tried = 0;
    for (const RightsFolder& place : RightsFolders()) {
        SCOPED_TRACE(place.name);
        quor_test::ScratchDir scratch;
        const std::unique_ptr<quor_test::SmallFileSystem> small = place.mount();
        if (small && !small->Mounted())
            continue;
        const std::string target =
            small ? small->file("pic.gif") : (scratch.path() / "pic.gif").string();
        WriteAll(target, "old picture");
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        if (!RunOn("setfacl -m u:65534:rw", target) ||
            !RunOn("setfattr -n user.origin -v camera", target))
            continue; // this file system keeps no ACL or no attributes of the user's
        ++tried;
        const std::string acl = AclOf(target);
        const std::string attributes = AttributesOf(target);
        const ino_t before = Inode(target);

        std::string error;
        ASSERT_TRUE(platform::ReplaceFileContents(target, "new picture", &error)) << error;
        EXPECT_EQ(ReadAll(target), "new picture");
        EXPECT_NE(Inode(target), before) << "replaced by a new file";
        EXPECT_EQ(AclOf(target), acl);
        EXPECT_EQ(AttributesOf(target), attributes);
        EXPECT_EQ(Mode(target), 0660u) << "the mode's group part is the ACL's mask";
        EXPECT_TRUE(
            OtherEntries(fs::path(target).parent_path(), {"pic.gif", "lost+found"}).empty());
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system here keeps ACLs and the user's attributes";
}

// Whether uid 65534 may open the file for reading: "read", or the system's reason.
std::string WhetherOtherReads(const quor_test::UnprivilegedUser& other, const std::string& path) {
    const std::optional<std::string> read = other.Run([&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0 ? std::string("read") : std::string(std::strerror(errno));
    });
    return read ? *read : "the test could not run as another user";
}

// A file without an ACL of its own, in a folder whose default ACL names a user, keeps exactly its
// three entries when a new file (which took the folder's default) replaces it: the user named
// there gains nothing, and the file's group loses nothing.
TEST(FileReplacementRights, AReplacedFileWithoutAnAclOfItsOwnGetsNone) {
    quor_test::UnprivilegedUser other;
    struct Case {
        const char* name;
        const char* defaultAcl;
        mode_t mode;
    } cases[] = {
        {"a named user who may read and write new files", "u:65534:rw", 0640},
        {"a named user who may do all, a group that may write", "u:65534:rwx", 0660},
    };
    int tried = 0;
    for (const RightsFolder& place : RightsFolders()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(place.name) + ": " + c.name);
            quor_test::ScratchDir scratch;
            const std::unique_ptr<quor_test::SmallFileSystem> small = place.mount();
            if (small && !small->Mounted())
                continue;
            const fs::path root = small ? small->path() : scratch.path();
            const fs::path folder = root / "shared";
            fs::create_directory(folder);
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
            if (!RunOn(std::string("setfacl -d -m ") + c.defaultAcl, folder))
                continue; // this file system keeps no ACLs
            ++tried;
            const std::string target = (folder / "pic.gif").string();
            WriteAll(target, "old picture");
            ASSERT_TRUE(RunOn("setfacl -b", target));
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            const std::string acl = AclOf(target);
            ASSERT_EQ(acl.find("user:65534"), std::string::npos) << acl;
            if (other.Switches()) {
                // The other user may pass through to the folder, and nothing in it is theirs.
                fs::create_directory(root / "passage");
                other.Give(root / "passage");
            }

            std::string error;
            ASSERT_TRUE(platform::ReplaceFileContents(target, "new picture", &error)) << error;
            EXPECT_EQ(ReadAll(target), "new picture");
            EXPECT_EQ(AclOf(target), acl);
            EXPECT_EQ(Mode(target), c.mode);
            if (other.Switches()) {
                EXPECT_EQ(WhetherOtherReads(other, target), "Permission denied");
            }
            EXPECT_TRUE(OtherEntries(folder, {"pic.gif"}).empty());
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "no file system here keeps ACLs";
}

// A user who is not root keeps the ACL and attributes of a file of the user's own; an attribute
// the user may read but not set (one of the security namespace that root set) cannot go to a new
// file, so the old file is written in place and keeps it, with everything else.
TEST(FileReplacementRights, AFileWhoseRightsANewFileCannotTakeIsWrittenInPlace) {
    quor_test::UnprivilegedUser user;
    if (!user.Switches())
        GTEST_SKIP() << "a file with an attribute its user may not set is made as root";
    quor_test::ScratchDir scratch;
    const std::string target = (scratch.path() / "pic.gif").string();
    const std::string plain = (scratch.path() / "plain.gif").string();
    WriteAll(target, "old picture");
    WriteAll(plain, "old picture");
    for (const std::string& path : {target, plain}) {
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        if (!RunOn("setfacl -m u:65533:rw", path) ||
            !RunOn("setfattr -n user.origin -v camera", path))
            GTEST_SKIP() << "the test folder's file system keeps no ACL or user attributes";
    }
    if (!RunOn("setfattr -n security.quor-test -v root", target))
        GTEST_SKIP() << "the test folder's file system keeps no security attributes";
    user.Give(scratch.path());
    const std::string acl = AclOf(target);
    const std::string attributes = AttributesOf(target);
    const std::string plainAttributes = AttributesOf(plain);
    const ino_t inode = Inode(target);
    const ino_t plainInode = Inode(plain);

    const std::optional<std::string> outcome = user.Run([&] {
        std::string error;
        const bool saved = platform::ReplaceFileContents(target, "new picture", &error) &&
                           platform::ReplaceFileContents(plain, "new picture", &error);
        return saved ? std::string("saved") : "refused: " + error;
    });
    ASSERT_TRUE(outcome) << "the test could not run as another user";
    EXPECT_EQ(*outcome, "saved");
    EXPECT_EQ(ReadAll(target), "new picture");
    EXPECT_EQ(ReadAll(plain), "new picture");
    EXPECT_EQ(Inode(target), inode) << "written in place";
    EXPECT_NE(Inode(plain), plainInode) << "replaced by a new file";
    EXPECT_EQ(AclOf(target), acl);
    EXPECT_EQ(AttributesOf(target), attributes);
    EXPECT_EQ(AttributesOf(plain), plainAttributes);
    EXPECT_EQ(AclOf(plain), acl);
    EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
    EXPECT_TRUE(OtherEntries(scratch.path(), {"pic.gif", "plain.gif"}).empty());
}

// Sets the umask while it lives.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// A file new in its folder gets the rights any file newly made there gets (as `touch` makes it,
// with mode 0666): the folder's default ACL where it has one, whatever the umask, else 0666 less
// the umask. Until it takes its name its content is its user's alone.
TEST(FileReplacementRights, ANewFileGetsTheRightsItsFolderGives) {
    quor_test::UnprivilegedUser other;
    struct Case {
        const char* name;
        const char* defaultAcl; // for setfacl -d -m, or none
        mode_t umask;
    } cases[] = {
        {"a named user may write, others nothing", "u:65534:rw,g::r,o::-", 022},
        {"a default ACL of the mode's entries alone", "u::rwx,g::rwx,o::rx", 077},
        {"a named group, with a mask", "g:65534:r,m::rw,o::-", 0},
        {"no default ACL", nullptr, 027},
    };
    int tried = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir scratch;
        const fs::path folder = scratch.path() / "shared";
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        if (c.defaultAcl && !RunOn(std::string("setfacl -d -m ") + c.defaultAcl, folder))
            continue;
        ++tried;
        const ScopedUmask umask(c.umask);
        const std::string touched = (folder / "touched.gif").string();
        ASSERT_TRUE(RunOn("touch", touched));

        const std::string saved = (folder / "saved.gif").string();
        platform::FileReplacement replacement(saved);
        ASSERT_TRUE(replacement.IsOpen()) << replacement.Error();
        ASSERT_TRUE(replacement.Write("a new picture"));
        ASSERT_EQ(::fflush(replacement.Stream()), 0);
        if (other.Switches()) {
            // The other user may pass through to the folder, and nothing in it is theirs.
            fs::create_directory(scratch.path() / "passage");
            other.Give(scratch.path() / "passage");
            const std::string temporary = replacement.TemporaryPath();
            const std::optional<std::string> read = other.Run([&] {
                const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                return fd >= 0 ? std::string("read") : std::string(std::strerror(errno));
            });
            ASSERT_TRUE(read) << "the test could not run as another user";
            EXPECT_EQ(*read, "Permission denied") << "another read the content before the save";
        }
        ASSERT_TRUE(replacement.Commit()) << replacement.Error();
        EXPECT_EQ(ReadAll(saved), "a new picture");
        EXPECT_EQ(AclOf(saved), AclOf(touched));
        EXPECT_EQ(Mode(saved), Mode(touched));
    }
    if (tried == 0)
        GTEST_SKIP() << "the test folder's file system keeps no ACLs";
}

// Where /proc is not mounted (a chroot, a small container), a new file still gets what `touch`
// gives it there: 0666 less the umask, or its folder's default ACL.
TEST(FileReplacementRights, ANewFileGetsItsRightsWithoutProc) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "/proc is hidden in a mount namespace of root's";
    quor_test::ScratchDir scratch;
    const fs::path plain = scratch.path() / "plain";
    const fs::path shared = scratch.path() / "shared";
    fs::create_directory(plain);
    fs::create_directory(shared);
    const bool acls = RunOn("setfacl -d -m u:65534:rw,g::r,o::-", shared);
    for (const fs::path& folder : {plain, shared})
        ASSERT_TRUE(RunOn("touch", (folder / "touched.gif").string()));

    const std::string outcome = SavedInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") != 0)
            return std::string("/proc could not be hidden");
        if (::access("/proc/self/status", F_OK) == 0)
            return std::string("/proc is still there");
        std::string error;
        for (const fs::path& folder : {plain, shared})
            if (!platform::ReplaceFileContents((folder / "saved.gif").string(), "a picture",
                                               &error))
                return "refused: " + error;
        return std::string("saved");
    });
    ASSERT_EQ(outcome, "saved");
    for (const fs::path& folder : {plain, shared}) {
        SCOPED_TRACE(folder.filename().string());
        const std::string saved = (folder / "saved.gif").string();
        const std::string touched = (folder / "touched.gif").string();
        EXPECT_EQ(Mode(saved), Mode(touched));
        if (acls) {
            EXPECT_EQ(AclOf(saved), AclOf(touched));
        }
    }
}

// A file's capabilities (security.capability), which the kernel takes from a file as it is written
// into, whoever writes, are kept where the writer may set them (root): by a file of two links
// written in place, as by one a new file replaces. A user who may not set them, saving a file of
// the user's own, has it written in place, which drops them.
TEST(FileReplacementRights, CapabilitiesAreKeptWhereTheWriterMaySetThem) {
    quor_test::UnprivilegedUser user;
    if (!user.Switches())
        GTEST_SKIP() << "capabilities are set by root";
    struct Case {
        const char* name;
        bool linked; // a second hard link: written in place
        bool byUser; // saved by the user who owns the file, not root
        bool kept;
    } cases[] = {
        {"root, a file replaced by a new one", false, false, true},
        {"root, a file of two links written in place", true, false, true},
        {"a user, a file of two links written in place", true, true, false},
        {"a user, a file of one name", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir scratch;
        const std::string target = (scratch.path() / "tool").string();
        WriteAll(target, std::string(20000, 'o'));
        ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
        if (c.linked)
            fs::create_hard_link(target, scratch.path() / "copy");
        if (c.byUser)
            user.Give(scratch.path());
        if (!RunOn("setcap cap_net_raw+ep", target))
            GTEST_SKIP() << "the test folder's file system keeps no capabilities";
        const std::string capabilities = quor_test::runCommand("getcap " + target).output;
        ASSERT_NE(capabilities, "");
        const ino_t inode = Inode(target);

        const auto save = [&] { return SaveOutcome(target, std::string(30000, 'n')); };
        const std::optional<std::string> outcome = c.byUser ? user.Run(save) : save();
        ASSERT_TRUE(outcome) << "the test could not run as another user";
        EXPECT_EQ(*outcome, "saved");
        EXPECT_EQ(ReadAll(target), std::string(30000, 'n'));
        EXPECT_EQ(Inode(target) == inode, c.linked || c.byUser) << "written in place";
        EXPECT_EQ(quor_test::runCommand("getcap " + target).output, c.kept ? capabilities : "");
        EXPECT_EQ(Mode(target), 0755u);
    }
}

// An ACL whose mask takes a named user's right to write away is kept exactly, whatever waits for
// the new file's place: the entry keeps its right to write (masked), with a capability and a mode
// that has nothing to withhold, as with set-ID bits and none.
TEST(FileReplacementRights, AMaskedAclIsKeptExactlyWithSetIdBitsOrCapabilities) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "capabilities and set-ID files of root's are made as root";
    const struct {
        const char* name;
        mode_t mode;
        bool capability;
    } cases[] = {
        {"a capability", 0755, true},
        {"the set-group-ID bit", 02755, false},
        {"a capability and the set-user-ID bit", 04755, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir scratch;
        const std::string target = (scratch.path() / "tool").string();
        WriteAll(target, std::string(5000, 'o'));
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        if (!RunOn("setfacl -m u:65534:rwx,m::rx", target))
            GTEST_SKIP() << "the test folder's file system keeps no ACLs";
        if (c.capability && !RunOn("setcap cap_net_raw=ep", target))
            GTEST_SKIP() << "the test folder's file system keeps no capabilities";
        const std::string acl = AclOf(target);
        ASSERT_NE(acl.find("user:nobody:rwx\t#effective:r-x\n"), std::string::npos) << acl;
        const std::string capabilities = quor_test::runCommand("getcap " + target).output;
        const ino_t inode = Inode(target);

        EXPECT_EQ(SaveOutcome(target, std::string(6000, 'n')), "saved");
        EXPECT_EQ(ReadAll(target), std::string(6000, 'n'));
        EXPECT_NE(Inode(target), inode) << "replaced by a new file";
        EXPECT_EQ(AclOf(target), acl);
        EXPECT_EQ(Mode(target), static_cast<unsigned>(c.mode));
        EXPECT_EQ(quor_test::runCommand("getcap " + target).output, capabilities);
    }
}

// Takes from this process, root, the right to change the mode of another's file (CAP_FOWNER), as
// a service may run.
bool DropFileOwnerRight() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, rights) != 0)
        return false;
    const unsigned owner = 1u << (CAP_FOWNER % 32);
    rights[CAP_FOWNER / 32].effective &= ~owner;
    rights[CAP_FOWNER / 32].permitted &= ~owner;
    return ::syscall(SYS_capset, &header, rights) == 0;
}

// A mode refused by a file system that has modes is a right that a new file cannot have: root
// without the right to change another's mode saves a colleague's file in place, which keeps its
// mode. Only a file system without modes of its own takes a save with the mode it gives.
TEST(FileReplacementRights, AModeIsLeftOutOnlyWhereTheFileSystemHasNone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a colleague's file and a file system without modes are made as root";
    quor_test::ScratchDir scratch;
    const std::string target = (scratch.path() / "plan.cfg").string();
    WriteAll(target, "the colleague's plan");
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
    ASSERT_EQ(::chown(target.c_str(), 65533, 65533), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    const ino_t inode = Inode(target);
    const std::string outcome = SavedInChild([&] {
        std::string error;
        if (!DropFileOwnerRight())
            return std::string("the right could not be dropped");
        return platform::ReplaceFileContents(target, "new plan", &error) ? std::string("saved")
                                                                         : "refused: " + error;
    });
    EXPECT_EQ(outcome, "saved");
    EXPECT_EQ(ReadAll(target), "new plan");
    EXPECT_EQ(Mode(target), 0644u);
    EXPECT_EQ(Inode(target), inode) << "written in place";
    EXPECT_TRUE(OtherEntries(scratch.path(), {"plan.cfg"}).empty());

    // A user-space file system with modes that refuses to change them (bindfs --chmod-deny over
    // ext4) is one with modes: the old file is written in place and keeps its mode, and a new
    // file, which cannot have what a new file there gets, is not made.
    quor_test::SmallFileSystem refusing(0, quor_test::FileSystemKind::RefusesModes);
    if (refusing.Mounted()) {
        const std::string kept = refusing.file("kept.cfg");
        // Made with the mode it keeps: the file system changes none afterwards.
        const int made = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(made, 0);
        ASSERT_EQ(::write(made, "old", 3), 3);
        ::close(made);
        const unsigned keptMode = Mode(kept);
        ASSERT_NE(keptMode, 0600u);
        const ino_t keptInode = Inode(kept);
        std::string error;
        EXPECT_TRUE(platform::ReplaceFileContents(kept, "new", &error)) << error;
        EXPECT_EQ(ReadAll(kept), "new");
        EXPECT_EQ(Mode(kept), keptMode);
        EXPECT_EQ(Inode(kept), keptInode) << "written in place";
        EXPECT_FALSE(platform::ReplaceFileContents(refusing.file("made.cfg"), "made", &error));
        EXPECT_TRUE(OtherEntries(refusing.path(), {"kept.cfg"}).empty());
    }

    // FAT has no modes of its own: a save takes the mode the file system gives.
    quor_test::SmallFileSystem withoutModes(8 << 20, quor_test::FileSystemKind::Fat);
    if (!withoutModes.Mounted())
        GTEST_SKIP() << "no FAT file system could be mounted (mkfs.vfat, fusefat, /dev/fuse)";
    const std::string old = withoutModes.file("old.cfg");
    WriteAll(old, "old");
    std::string error;
    EXPECT_TRUE(platform::ReplaceFileContents(old, "new", &error)) << error;
    EXPECT_TRUE(platform::ReplaceFileContents(withoutModes.file("made.cfg"), "made", &error))
        << error;
    EXPECT_EQ(ReadAll(old), "new");
    EXPECT_EQ(ReadAll(withoutModes.file("made.cfg")), "made");
    EXPECT_TRUE(OtherEntries(withoutModes.path(), {"old.cfg", "made.cfg"}).empty());
}

} // namespace
