// A device every user shares keeps its mode, owner, group, ACL and attributes whatever a save does
// with a descriptor of it: the steps that give a saved file its rights, its capabilities and its
// length act only on a regular file, and a picture written onto a device (/dev/null, the program's
// own output) writes only bytes. As root under the umasks 022 and 077, on a device node of the
// test's own (a copy of /dev/null) and on the machine's /dev/null, which is set back and fails the
// test should it change.
#include "file_replacement_fixture.h"
#include "file_rights.h"
#include "in_place_copy.h"

#include "testing/shared_devices.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets the umask for its life.
class UmaskForDevices {
public:
    explicit UmaskForDevices(mode_t mask) : before_(::umask(mask)) {}
    ~UmaskForDevices() { ::umask(before_); }
    UmaskForDevices(const UmaskForDevices&) = delete;
    UmaskForDevices& operator=(const UmaskForDevices&) = delete;

private:
    mode_t before_;
};

// What changed of the device since `before`, set back where anything did.
std::string DeviceChangeSetBack(const quor_test::DeviceState& before) {
    const std::string change =
        quor_test::DeviceChange(before, quor_test::DeviceStateOf(before.path));
    if (!change.empty())
        quor_test::RestoreDevice(before);
    return change;
}

TEST(DeviceRights, NoStepOfASaveGivesADeviceRightsOrALength) {
    quor_test::ScratchNullDevice device;
    if (!device.Made())
        GTEST_SKIP() << "only root may make a device node";
    quor_test::ScratchDir scratch;
    const std::string old = scratch.file("old");
    WriteAll(old, "an older file");
    ASSERT_EQ(::chmod(old.c_str(), 04750), 0);
    const std::string made = scratch.file("made");
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        const UmaskForDevices masked(mask);
        const quor_test::DeviceState before = quor_test::DeviceStateOf(device.Path());
        platform::Descriptor fd(::open(device.Path().c_str(), O_RDWR | O_CLOEXEC));
        platform::Descriptor folder(::open(scratch.path().c_str(), O_PATH | O_DIRECTORY));
        platform::Descriptor oldFile(::open(old.c_str(), O_RDONLY | O_CLOEXEC));
        WriteAll(made, "new");
        platform::Descriptor madeFile(::open(made.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(fd && folder && oldFile && madeFile);
        // The rights read for a regular file, as a save reads them, given to the device.
        platform::OldFileRights rights;
        ASSERT_EQ(platform::ReadyOldFileRights(madeFile.get(), oldFile.get(), rights),
                  platform::RightsGiven::Given);
        platform::HeldBackRights later;
        later.mode = 04750;
        const std::vector<char> capability = {1, 0, 0, 2, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

        EXPECT_EQ(platform::GiveNewFileRights(fd.get(), folder.get()),
                  platform::RightsGiven::Failed);
        EXPECT_EQ(DeviceChangeSetBack(before), "") << "a new file's rights";
        platform::OldFileRights readied;
        EXPECT_EQ(platform::ReadyOldFileRights(fd.get(), oldFile.get(), readied),
                  platform::RightsGiven::Failed);
        EXPECT_EQ(DeviceChangeSetBack(before), "") << "readied for an older file's rights";
        platform::HeldBackRights held;
        EXPECT_EQ(platform::GiveOldFileRights(fd.get(), rights, held),
                  platform::RightsGiven::Failed);
        EXPECT_EQ(DeviceChangeSetBack(before), "") << "an older file's rights";
        EXPECT_FALSE(platform::GiveHeldBackRights(fd.get(), later));
        EXPECT_EQ(DeviceChangeSetBack(before), "") << "the rights held back";
        EXPECT_FALSE(platform::SetCapability(fd.get(), capability));
        EXPECT_EQ(DeviceChangeSetBack(before), "") << "capabilities";
        EXPECT_FALSE(platform::TakeEmpoweringRightsBack(fd.get()));
        EXPECT_EQ(DeviceChangeSetBack(before), "") << "set-ID bits taken back";
        platform::InPlaceCopy copy(madeFile.get(), fd.get());
        std::string left;
        EXPECT_EQ(copy.MakeRoom(left), EINVAL);
        EXPECT_EQ(DeviceChangeSetBack(before), "") << "room made in place";
    }
}

// Written as a picture is, onto the device node of the test's own, onto /dev/null, and onto the
// program's own output led to that node: each takes the bytes, and none of them changes.
TEST(DeviceRights, APictureWrittenOntoADeviceLeavesItAsItWas) {
    quor_test::ScratchNullDevice device;
    if (!device.Made())
        GTEST_SKIP() << "only root may make a device node";
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        const UmaskForDevices masked(mask);
        const std::vector<quor_test::DeviceState> before = {quor_test::DeviceStateOf(device.Path()),
                                                            quor_test::DeviceStateOf("/dev/null")};
        for (const std::string& target : {device.Path(), std::string("/dev/null")}) {
            SCOPED_TRACE(target + ", umask " + std::to_string(mask));
            EXPECT_EQ(SaveOutcome(target, "GIF89a a picture"), "saved");
        }
        // The program's own output, led to the node in a child, as a shell's redirection would.
        const std::string devicePath = device.Path();
        EXPECT_EQ(SavedInChild([&] {
                      const int node = ::open(devicePath.c_str(), O_WRONLY);
                      if (node < 0 || ::dup2(node, STDOUT_FILENO) < 0)
                          return std::string("no output");
                      return SaveOutcome("/dev/stdout", "GIF89a a picture");
                  }),
                  "saved");
        for (const quor_test::DeviceState& was : before)
            EXPECT_EQ(DeviceChangeSetBack(was), "") << was.path << ", umask " << mask;
    }
}

} // namespace
