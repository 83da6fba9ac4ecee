"""What a test run left behind, looked for when it ends: names in /dev/shm that carry the run's mark
between underscores, as the link names and system names its tests make carry it
(src/testing/include/testing/test_support.h and quor_frames.run_name_part), anything in the run's
temporary folders, file systems mounted in them or in its runtime folder, and processes that carry
the run's mark in their environment (everything the tests started) other than this one and those it
runs under. What programs keep in the runtime folder (XDG_RUNTIME_DIR: a compiler cache's scratch,
say) lasts, as in a user's session, until the run ends. A process that is still ending, and the
names it removes as it ends, are given a few seconds. Anything found is named and fails the check;
with --clear it then goes (processes are killed, file systems unmounted, names removed; the caller
removes the folders), so that nothing of the run stays on the machine. Other runs on the machine,
with marks of their own, are not looked at, also where one mark begins another. A process is held
by a process file descriptor from when it is found, so that what is killed is the process found,
never another that has taken its number since.

The devices every user shares (/dev/null, /dev/zero, /dev/full: shared_devices.py) are noted as
the run starts, in a file of the run's, and looked at as it ends: one whose mode, owner, group or
attributes changed is named with the change and fails the check, and with --clear is set back. The
tests that changed one are named as their own checks noted them (the test programs' main function
and unittest_main.py look at the devices around each test, and note what changed in the file
QUOR_TEST_DEVICE_LOG names, given here as --device-log).

    run_leftovers.py --note-devices <file>
    run_leftovers.py [--clear] [--grace <seconds>] [--runtime <folder>]
                     [--devices <file> [--device-log <file>]] <mark> <folder>...

The mark is the value of QUOR_TEST_RUN that the run's tests had (scripts/test sets it): it holds
no underscore, which bounds it in names.
"""

import argparse
import json
import os
import re
import select
import signal
import subprocess
import sys
import time

import shared_devices

MARK_VARIABLE = "QUOR_TEST_RUN"
SHARED_MEMORY = "/dev/shm"


def carries(name, mark):
    """Whether the name carries the mark: whole, an underscore before it and an underscore or the
    name's end after it, so that a mark that begins another run's is not taken for it."""
    return re.search("_%s(?:_|$)" % re.escape(mark), name) is not None


def link_names(mark):
    """The paths in /dev/shm whose names carry the mark."""
    try:
        names = os.listdir(SHARED_MEMORY)
    except FileNotFoundError:
        return []
    return sorted(os.path.join(SHARED_MEMORY, name) for name in names if carries(name, mark))


def files(folders):
    """What is in the run's folders."""
    found = []
    for folder in folders:
        try:
            found += [os.path.join(folder, name) for name in os.listdir(folder)]
        except FileNotFoundError:
            pass
    return sorted(found)


def mounts(folders):
    """The file systems mounted in the run's folders, by where, deepest last."""
    found = []
    with open("/proc/self/mountinfo") as table:
        for line in table:
            # The mount point is the fifth field, with spaces and the like written in octal.
            point = re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), line.split()[4])
            if any(point.startswith(folder.rstrip("/") + "/") for folder in folders):
                found.append(point)
    return sorted(set(found))


def _parent(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            # The command's name, in parentheses, may hold spaces: the fields follow its end.
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return 0


def _lineage():
    """This process and those it runs under."""
    found, pid = set(), os.getpid()
    while pid > 0 and pid not in found:
        found.add(pid)
        pid = _parent(pid)
    return found


class Process:
    """A process that carries the mark: its number, its command line, and a process file
    descriptor that refers to it alone, also once it has ended and its number is another's."""

    def __init__(self, pid, command, handle):
        self.pid, self.command, self.handle = pid, command, handle

    def __lt__(self, other):
        return self.pid < other.pid


def _ended(handle):
    """Whether the process of the descriptor has ended (it reads as ready then)."""
    poll = select.poll()
    poll.register(handle, select.POLLIN)
    return bool(poll.poll(0))


def _marked(pid, entry):
    """The process with the number, held, when its environment holds the entry; else None."""
    try:
        handle = os.pidfd_open(pid)
    except ProcessLookupError:
        return None
    try:
        # Read once the process is held: while it has not ended, the number is its own, so what
        # is read is its environment and not another's that took the number.
        with open("/proc/%d/environ" % pid, "rb") as environ:
            held = entry in environ.read().split(b"\0")
        if held:
            with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
        if held and not _ended(handle):
            return Process(pid, command, handle)
    except OSError:
        # Ended meanwhile, or another user's that this one may not read.
        pass
    os.close(handle)
    return None


def processes(mark):
    """The processes whose environment carries the mark, held (Process), by number."""
    entry = ("%s=%s" % (MARK_VARIABLE, mark)).encode()
    own = _lineage()
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit() and int(name) not in own:
            process = _marked(int(name), entry)
            if process is not None:
                found.append(process)
    return sorted(found)


def release(found):
    """Lets go of the processes that `found` holds."""
    for process in found["processes"]:
        os.close(process.handle)
    found["processes"] = []


def leftovers(mark, folders, runtime):
    return {"names": link_names(mark), "files": files(folders),
            "mounts": mounts(folders + runtime), "processes": processes(mark)}


def note_devices(path):
    """Notes the shared devices' states as the run starts."""
    with open(path, "w") as noted:
        json.dump(shared_devices.states(shared_devices.watched()), noted)


def device_changes(noted_path, log_path):
    """The devices that changed since they were noted, by path, with their states then and the
    words of the change; and the lines the tests' own checks noted."""
    changed = {}
    if noted_path:
        try:
            with open(noted_path) as noted:
                before = json.load(noted)
        except (OSError, ValueError):
            before = {}
        for path, then in before.items():
            words = shared_devices.change(then, shared_devices.state(path))
            if words:
                changed[path] = (then, words)
    lines = []
    if log_path:
        try:
            with open(log_path) as log:
                lines = [line.rstrip("\n") for line in log if line.strip()]
        except OSError:
            pass
    return changed, lines


def describe_devices(changed, lines):
    described = ["the device %s: %s" % (path, words)
                 for path, (_, words) in sorted(changed.items())]
    described += ["a test changed a device: %s" % line for line in lines]
    if changed and not lines:
        described.append("(no test's own check saw it change: a program outside the tests' "
                         "checks changed it, or one ran as the change was made)")
    return described


def find(mark, folders, runtime, grace):
    """What the run left, once what is still ending has had `grace` seconds to end."""
    deadline = time.monotonic() + grace
    while True:
        found = leftovers(mark, folders, runtime)
        if not any(found.values()) or time.monotonic() >= deadline:
            return found
        release(found)
        time.sleep(0.2)


def clear(found):
    """Removes what `found` names. Each process is killed through the descriptor that has held it
    since it was found: one that has ended since is not there to kill."""
    for process in found["processes"]:
        try:
            signal.pidfd_send_signal(process.handle, signal.SIGKILL)
        except OSError:
            pass
    for point in reversed(found["mounts"]):
        subprocess.run(["umount", "--lazy", point], capture_output=True)
    for path in found["names"]:
        try:
            os.unlink(path)
        except OSError:
            pass


def describe(found):
    lines = ["process %d: %s" % (p.pid, p.command) for p in found["processes"]]
    lines += ["in the shared-memory folder: %s" % path for path in found["names"]]
    lines += ["in the temporary folder: %s" % path for path in found["files"]]
    lines += ["a file system mounted on %s" % point for point in found["mounts"]]
    return lines


def main(arguments):
    if len(arguments) == 2 and arguments[0] == "--note-devices":
        note_devices(arguments[1])
        return 0
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--clear", action="store_true")
    parser.add_argument("--grace", type=float, default=10.0)
    parser.add_argument("--runtime", action="append", default=[])
    parser.add_argument("--devices")
    parser.add_argument("--device-log")
    parser.add_argument("mark")
    parser.add_argument("folders", nargs="+")
    options = parser.parse_args(arguments)
    if not options.mark or "_" in options.mark:
        parser.error("the run's mark is empty or holds an underscore")
    found = find(options.mark, [os.path.abspath(f) for f in options.folders],
                 [os.path.abspath(f) for f in options.runtime], options.grace)
    changed, lines = device_changes(options.devices, options.device_log)
    if not any(found.values()) and not changed and not lines:
        print("The test run left nothing behind.")
        return 0
    try:
        print("The test run left behind:\n  " +
              "\n  ".join(describe(found) + describe_devices(changed, lines)), flush=True)
    finally:
        # Also where the output is gone (a terminal hung up).
        if options.clear:
            clear(found)
            for path, (then, _) in changed.items():
                failed = shared_devices.restore(path, then)
                if failed:
                    print("  %s could not be set back: %s" % (path, failed), flush=True)
        release(found)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
