"""The device nodes that every user of the machine shares (/dev/null, /dev/zero, /dev/full): what a
test may change of them (their mode, owner, group and extended attributes, an ACL among them),
read, compared and set back, as src/testing/include/testing/shared_devices.h does for the test
programs. A test that changes one breaks every later program of another user that opens it.

QUOR_TEST_DEVICES (paths separated by ':') names other devices to look at, for the checks' own
tests; QUOR_TEST_DEVICE_LOG names the file where a test run's checks note what each test changed.
"""

import os
import stat

DEFAULT_DEVICES = ["/dev/null", "/dev/zero", "/dev/full"]


def watched():
    """The devices to look at."""
    given = os.environ.get("QUOR_TEST_DEVICES")
    if given is None:
        return list(DEFAULT_DEVICES)
    return [path for path in given.split(":") if path]


def state(path):
    """What the node at `path` shows (links followed), as a dictionary that JSON keeps; None where
    it is not there."""
    try:
        info = os.stat(path)
    except OSError:
        return None
    attributes = {}
    try:
        for name in os.listxattr(path):
            try:
                attributes[name] = os.getxattr(path, name).hex()
            except OSError:
                pass
    except OSError:
        pass
    return {"mode": info.st_mode, "owner": info.st_uid, "group": info.st_gid,
            "device": info.st_rdev, "attributes": attributes}


def states(paths):
    return {path: state(path) for path in paths}


def change(before, after):
    """What changed from one state to the other, in words; empty where nothing did."""
    if before is None or after is None:
        if before is None and after is None:
            return ""
        return "it is gone" if after is None else "it came to be"
    words = []
    if stat.S_IFMT(before["mode"]) != stat.S_IFMT(after["mode"]):
        words.append("its kind changed")
    if stat.S_IMODE(before["mode"]) != stat.S_IMODE(after["mode"]):
        words.append("its mode changed from %04o to %04o"
                     % (stat.S_IMODE(before["mode"]), stat.S_IMODE(after["mode"])))
    for key, what in (("owner", "owner"), ("group", "group")):
        if before[key] != after[key]:
            words.append("its %s changed from %d to %d" % (what, before[key], after[key]))
    if before["device"] != after["device"]:
        words.append("its device number changed")
    for name in sorted(after["attributes"]):
        if name not in before["attributes"]:
            words.append("it got the attribute " + name)
        elif before["attributes"][name] != after["attributes"][name]:
            words.append("its attribute %s changed" % name)
    for name in sorted(before["attributes"]):
        if name not in after["attributes"]:
            words.append("it lost the attribute " + name)
    return ", ".join(words)


def restore(path, before):
    """Sets back the owner, attributes and mode of `before` where they changed, as far as this
    process may; what could not be, in words, or empty."""
    now = state(path)
    if before is None or now is None:
        return "" if before is None else path + " is gone"
    failed = []
    try:
        if (now["owner"], now["group"]) != (before["owner"], before["group"]):
            os.chown(path, before["owner"], before["group"])
    except OSError as error:
        failed.append("its owner and group could not be set back (%s)" % error.strerror)
    for name in now["attributes"]:
        if name not in before["attributes"]:
            try:
                os.removexattr(path, name)
            except OSError as error:
                failed.append("the attribute %s could not be removed (%s)" % (name, error.strerror))
    for name, value in before["attributes"].items():
        if now["attributes"].get(name) != value:
            try:
                os.setxattr(path, name, bytes.fromhex(value))
            except OSError as error:
                failed.append("the attribute %s could not be set back (%s)"
                              % (name, error.strerror))
    # An ACL set back sets the mode's bits too: the mode goes last.
    try:
        if stat.S_IMODE(os.stat(path).st_mode) != stat.S_IMODE(before["mode"]):
            os.chmod(path, stat.S_IMODE(before["mode"]))
    except OSError as error:
        failed.append("its mode could not be set back (%s)" % error.strerror)
    return "; ".join(failed)


def note(line):
    """Adds a line to the test run's record of what tests changed, where there is one."""
    log = os.environ.get("QUOR_TEST_DEVICE_LOG")
    if not log:
        return
    try:
        # One write to a file opened to append: lines of tests that run side by side do not mix.
        fd = os.open(log, os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_CLOEXEC, 0o644)
    except OSError:
        return
    try:
        os.write(fd, (line + "\n").encode())
    finally:
        os.close(fd)
