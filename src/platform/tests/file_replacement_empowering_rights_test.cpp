// A set-user-ID bit or a file capability stands only on bytes that nobody but a writer who may set
// it wrote after it was set. A member of the old file's group, who may write into the file, tries
// to write bytes of its own into root's save at the moment a step of the commit marks
// (injected_calls.h): into the new file while it waits for the rename or just after it, into a
// file written in place once the new picture is in. Until the rights are given nobody but the
// saver may write; once they are, the kernel takes them from a file another user writes into;
// and the capabilities of a file written in place that another user may write are not set back.
#include "acting_user.h"
#include "file_replacement_fixture.h"
#include "injected_calls.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kMember = 65534; // a member of the old file's group
constexpr gid_t kGroup = 65529;  // the old file's group
const std::string kMembersBytes = "the member's own program";

// Writes the member's bytes over the start of the save's temporary file in `folder` ('t'), or of
// `name` itself ('p'), without cutting it: whether the file took them.
bool WriteInto(const fs::path& folder, const std::string& name, char what) {
    const std::string file = what == 't' ? TemporaryNameOf(folder, name) : name;
    const int fd = file.empty() ? -1 : ::open((folder / file).c_str(), O_WRONLY | O_CLOEXEC);
    const bool wrote = fd >= 0 && ::pwrite(fd, kMembersBytes.data(), kMembersBytes.size(), 0) ==
                                      static_cast<ssize_t>(kMembersBytes.size());
    if (fd >= 0)
        ::close(fd);
    return wrote;
}

TEST(FileReplacementEmpoweringRights, NoSetIdBitOrCapabilityStandsOnAnotherWritersBytes) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "set-ID files of root's and capabilities are made as root";
    struct Case {
        const char* name;
        mode_t mode;
        bool capability;
        bool linked; // a second hard link: written in place
        // The old file's owner: root, or the member itself, whose file root saves in place.
        uid_t owner;
        CommitStep step;
        // Whether the member may write into the save's file at that step.
        bool writable;
    } cases[] = {
        {"set-user-ID, while the rename waits", 04775, false, false, 0, CommitStep::Rename, false},
        {"set-user-ID, just after the rename", 04775, false, false, 0, CommitStep::AfterRename,
         false},
        {"set-group-ID, while the rename waits", 02775, false, false, 0, CommitStep::Rename, false},
        {"a capability, while the rename waits", 0775, true, false, 0, CommitStep::Rename, false},
        {"a capability, just after the rename", 0775, true, false, 0, CommitStep::AfterRename,
         false},
        {"a capability, written in place, once the picture is in", 0775, true, true, 0,
         CommitStep::Copied, true},
        {"a capability of the member's own file, once the picture is in", 0755, true, false,
         kMember, CommitStep::Copied, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir scratch;
        fs::create_directory(scratch.path() / "passage");
        const quor_test::UnprivilegedUser passer(kMember, kMember);
        passer.Give(scratch.path() / "passage");
        const fs::path folder = scratch.path() / "tools";
        fs::create_directory(folder);
        const std::string target = (folder / "tool").string();
        WriteAll(target, std::string(4000, 'o'));
        ASSERT_EQ(::chown(target.c_str(), c.owner, kGroup), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        if (c.linked)
            fs::create_hard_link(target, folder / "copy");
        const ino_t inode = Inode(target);
        // An ACL that lets a user write too: given last, with the others' right to write.
        const auto aclOf = [&] {
            return quor_test::runCommand("getfacl --omit-header --absolute-names " +
                                         quor_test::ShellQuoted(target))
                .output;
        };
        if (quor_test::runCommand("setfacl -m u:65532:rw " + quor_test::ShellQuoted(target))
                .status != 0)
            GTEST_SKIP() << "the test folder's file system keeps no ACLs";
        const std::string acl = aclOf();
        if (c.capability &&
            quor_test::runCommand("setcap cap_setuid+ep " + quor_test::ShellQuoted(target))
                    .status != 0)
            GTEST_SKIP() << "the test folder's file system keeps no capabilities";
        const ActingUser member(kMember, {kGroup},
                                [&](char what) { return WriteInto(folder, "tool", what); });

        // The member writes at the step: into the temporary file before the rename, into the
        // file in the target's name after it or once a save in place copied the picture in.
        bool wrote = false;
        injected.step = c.step;
        injected.atStep = [&] { wrote = member.Ask(c.step == CommitStep::Rename ? 't' : 'p'); };
        const std::string outcome = SaveOutcome(target, std::string(3000, 'n'));
        const bool stepMet = !injected.atStep;
        injected = Injected{};
        ASSERT_TRUE(stepMet) << "the step was not met";
        EXPECT_EQ(outcome, "saved");
        EXPECT_EQ(wrote, c.writable);
        // A file of the member's own is written in place: the member could have written into a new
        // file of theirs before its capabilities were given.
        EXPECT_EQ(Inode(target) == inode, c.linked || c.owner != 0) << "written in place";
        const bool theirs = ReadAll(target).starts_with(kMembersBytes);
        EXPECT_EQ(theirs, wrote);
        if (theirs) {
            EXPECT_EQ(Mode(target) & 06000, 0u) << "a set-ID bit on the member's bytes";
            EXPECT_FALSE(HasCapability(target)) << "a capability on the member's bytes";
            continue;
        }
        // The saver's own bytes have the old file's rights, the member's right to write with
        // them; a write of the member's from now on takes the set-ID bits and capabilities.
        EXPECT_EQ(ReadAll(target), std::string(3000, 'n'));
        EXPECT_EQ(Mode(target), c.mode);
        EXPECT_EQ(aclOf(), acl);
        EXPECT_EQ(HasCapability(target), c.capability);
        EXPECT_TRUE(member.Ask('p')) << "the member lost the right to write";
        EXPECT_EQ(Mode(target) & 06000, 0u);
        EXPECT_FALSE(HasCapability(target));
    }
}

} // namespace
