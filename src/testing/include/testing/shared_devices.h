#pragma once

// The device nodes that every user of the machine shares (/dev/null, /dev/zero, /dev/full): what a
// test may change of them (their mode, owner, group and extended attributes, an ACL among them),
// read, compared and set back. A test that changes one breaks every later program of another user
// that opens it, so the test programs' main function looks at them around each test, and the
// tests of what writes onto a device look at it around each write.

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quor_test {

// What a device node shows: where its path leads (links followed).
struct DeviceState {
    std::string path;
    // Whether it could be read; a node that is not there shows nothing more.
    bool found = false;
    // The whole mode, its type too.
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    dev_t device = 0;
    // Every extended attribute this process may read, by name (the ACL is
    // "system.posix_acl_access").
    std::map<std::string, std::string> attributes;
};

DeviceState DeviceStateOf(const std::string& path);

// What changed from `before` to `after` of one device, in words ("its mode changed from 0666 to
// 0644, its owner from 0 to 1000"); empty where nothing did.
std::string DeviceChange(const DeviceState& before, const DeviceState& after);

// Sets back the mode, owner, group and attributes of `before` where they changed, as far as this
// process may; what could not be set back, in words, or empty.
std::string RestoreDevice(const DeviceState& before);

// The devices the test programs look at: those that QUOR_TEST_DEVICES names (paths separated by
// ':', for the checks' own tests, which point them at device nodes of their own), else /dev/null,
// /dev/zero and /dev/full.
std::vector<std::string> WatchedDevices();

// Adds a line to the file QUOR_TEST_DEVICE_LOG names, where it is set: the end of the test run
// names there what each test changed (src/testing/python/run_leftovers.py).
void NoteDeviceChange(const std::string& line);

// A device node made for a test, in a folder of its own: a copy of /dev/null (character device
// 1, 3) with mode 0666, which a test writes onto in place of the machine's own, so that what a
// fault changes is only this node. Only root may make one: `Made` tells whether it was made.
class ScratchNullDevice {
public:
    ScratchNullDevice();
    ~ScratchNullDevice();
    ScratchNullDevice(const ScratchNullDevice&) = delete;
    ScratchNullDevice& operator=(const ScratchNullDevice&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

} // namespace quor_test
