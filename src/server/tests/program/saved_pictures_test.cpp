// Pictures the real quorWIN saves keep the rights their user gave: a picture replaced by a new one
// keeps its ACL and extended attributes, a new picture gets what its folder gives new files (its
// default ACL), and a picture dumped into the program's own output (/dev/stdout) goes where that
// output goes: into a pipe, or after what a file opened to append already holds.
#include "stand_alone_run.h"

#include "testing/shared_devices.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace stand_alone_run;

namespace {

// Runs a tool on a file; false when it fails.
bool ToolWorksOn(const std::string& command, const std::string& path) {
    return quor_test::runCommand(command + " " + Quote(path) + " 2>/dev/null").status == 0;
}

std::string RightsOf(const std::string& path) {
    return quor_test::runCommand("getfacl --omit-header --absolute-names " + Quote(path) +
                                 " 2>&1; getfattr --absolute-names -d " + Quote(path) + " 2>&1")
        .output;
}

TEST(SavedPictures, APictureKeepsItsRightsAndANewOneGetsWhatItsFolderGives) {
    RunFolder folder;
    const std::string picture = folder.file("pic.gif");
    const ServerRun first = folder.Run("Dump gif pic.gif\n");
    ASSERT_EQ(first.status, 0) << Describe(first);
    fs::permissions(picture, fs::perms(0640));
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    if (!ToolWorksOn("setfacl -m u:65534:rw", picture) ||
        !ToolWorksOn("setfattr -n user.origin -v camera", picture) ||
        !ToolWorksOn("setfacl -d -m u:65534:rw,g::r,o::-", shared.string()))
        GTEST_SKIP() << "the test folder's file system keeps no ACLs or user attributes";
    const std::string rights = RightsOf(picture);
    const std::string touched = (shared / "touched.gif").string();
    ASSERT_TRUE(ToolWorksOn("umask 022 && touch", touched));

    const ServerRun run = folder.Run("Dump gif pic.gif\nDump gif shared/new.gif\n", "umask 022 &&");
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(PictureSize(picture), "(160, 120)\n");
    EXPECT_EQ(RightsOf(picture), rights);
    EXPECT_EQ(PictureSize((shared / "new.gif").string()), "(160, 120)\n");
    EXPECT_EQ(RightsOf((shared / "new.gif").string()), RightsOf(touched));
}

// A picture without an ACL of its own, in a folder whose default ACL names a user, keeps its mode's
// three entries when it is saved again: the user named in the folder's default gains no right.
TEST(SavedPictures, APictureWithoutAnAclOfItsOwnTakesNoneFromItsFolder) {
    RunFolder folder;
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    if (!ToolWorksOn("setfacl -d -m u:65534:rw", shared.string()))
        GTEST_SKIP() << "the test folder's file system keeps no ACLs";
    const ServerRun first = folder.Run("Dump gif shared/pic.gif\n");
    ASSERT_EQ(first.status, 0) << Describe(first);
    const std::string picture = (shared / "pic.gif").string();
    ASSERT_TRUE(ToolWorksOn("setfacl -b", picture));
    fs::permissions(picture, fs::perms(0640));
    const std::string rights = RightsOf(picture);
    ASSERT_EQ(rights.find("65534"), std::string::npos) << rights;

    const ServerRun run = folder.Run("Dump gif shared/pic.gif\n");
    ASSERT_EQ(run.status, 0) << Describe(run);
    EXPECT_EQ(PictureSize(picture), "(160, 120)\n");
    EXPECT_EQ(RightsOf(picture), rights);
    EXPECT_EQ(fs::status(picture).permissions(), fs::perms(0640));
}

// The picture's part of the output, from its header to its trailer, saved as a file of its own;
// what lies before and after it goes to `around`.
std::string PictureIn(const std::string& output, const std::string& path, std::string& around) {
    const size_t start = output.find("GIF87a");
    const size_t end = output.find(";\nafter");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return "no picture in the output";
    std::ofstream(path, std::ios::binary) << output.substr(start, end + 1 - start);
    around = output.substr(0, start) + output.substr(end + 1);
    return PictureSize(path);
}

TEST(SavedPictures, APictureDumpedIntoTheProgramsOwnOutputGoesWhereItGoes) {
    RunFolder folder;
    const std::string lines = "Print before\nDump gif /dev/stdout\nPrint after\n";
    // Each Print says its text, and a dump ends with a new line, after its picture.
    const std::string printed = "Running run.ctl\nbefore \n\nafter \n";

    const ServerRun piped = folder.Run(lines, "", {"", true});
    EXPECT_EQ(piped.status, 0) << Describe(piped);
    std::string around;
    EXPECT_EQ(PictureIn(piped.out, folder.file("piped.gif"), around), "(160, 120)\n");
    EXPECT_EQ(around, printed);

    const std::string log = folder.file("run.log");
    std::ofstream(log) << "earlier lines\n";
    const ServerRun appended = folder.Run(lines, "", {log, false, true});
    EXPECT_EQ(appended.status, 0) << Describe(appended);
    EXPECT_EQ(PictureIn(appended.out, folder.file("appended.gif"), around), "(160, 120)\n");
    EXPECT_EQ(around, "earlier lines\n" + printed);
}

// Pictures dumped onto a device (a device node of the test's own, /dev/null, and the program's own
// output led to that node) are written onto it: as root under the umasks 022 and 077 the devices,
// which every user shares, keep their mode, owner, group, ACL and attributes. /dev/null is set back
// should it change, and the test fails.
TEST(SavedPictures, APictureDumpedOntoADeviceLeavesTheDeviceAsItWas) {
    quor_test::ScratchNullDevice device;
    if (!device.Made())
        GTEST_SKIP() << "only root may make a device node";
    RunFolder folder;
    const std::string lines =
        "Dump gif " + device.Path() + "\nDump gif /dev/null\n" + "Dump gif /dev/stdout\n";
    for (const char* mask : {"umask 022 &&", "umask 077 &&"}) {
        SCOPED_TRACE(mask);
        const std::vector<quor_test::DeviceState> before = {quor_test::DeviceStateOf(device.Path()),
                                                            quor_test::DeviceStateOf("/dev/null")};
        const ServerRun run = folder.Run(lines, mask, {device.Path(), false, false});
        EXPECT_EQ(run.status, 0) << Describe(run);
        for (const quor_test::DeviceState& was : before) {
            const std::string change =
                quor_test::DeviceChange(was, quor_test::DeviceStateOf(was.path));
            if (!change.empty())
                quor_test::RestoreDevice(was);
            EXPECT_EQ(change, "") << was.path;
        }
    }
}

} // namespace
