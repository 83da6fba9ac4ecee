"""What a test run left behind, looked for when it ends: names in /dev/shm that carry the run's
mark (the link names and system names its tests make, src/testing/include/testing/test_support.h
and quor_frames.run_name_part), anything in the run's temporary folders, file systems mounted in
them or in its runtime folder, and processes that carry the run's mark in their environment
(everything the tests started) other than this one and those it runs under. What programs keep
in the runtime folder (XDG_RUNTIME_DIR: a compiler cache's scratch, say) lasts, as in a user's
session, until the run ends. A process that is still ending, and the names it removes as it
ends, are given a few seconds. Anything found is named and fails the check; with --clear it
then goes (processes are killed, file systems unmounted, names removed; the caller removes the
folders), so that nothing of the run stays on the machine. Other runs on the machine, with marks
of their own, are not looked at.

    run_leftovers.py [--clear] [--grace <seconds>] [--runtime <folder>] <mark> <folder>...

The mark is the value of QUOR_TEST_RUN that the run's tests had (scripts/test sets it).
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import time

MARK_VARIABLE = "QUOR_TEST_RUN"
SHARED_MEMORY = "/dev/shm"


def link_names(mark):
    """The paths in /dev/shm whose names carry the mark."""
    try:
        names = os.listdir(SHARED_MEMORY)
    except FileNotFoundError:
        return []
    return sorted(os.path.join(SHARED_MEMORY, name) for name in names if mark in name)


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


def processes(mark):
    """(process id, command line) of the processes whose environment carries the mark."""
    entry = ("%s=%s" % (MARK_VARIABLE, mark)).encode()
    own = _lineage()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in own:
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as environ:
                if entry not in environ.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % name, "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            # Ended meanwhile, or another user's that this one may not read.
            continue
        found.append((int(name), command))
    return sorted(found)


def leftovers(mark, folders, runtime):
    return {"names": link_names(mark), "files": files(folders),
            "mounts": mounts(folders + runtime), "processes": processes(mark)}


def find(mark, folders, runtime, grace):
    """What the run left, once what is still ending has had `grace` seconds to end."""
    deadline = time.monotonic() + grace
    while True:
        found = leftovers(mark, folders, runtime)
        if not any(found.values()) or time.monotonic() >= deadline:
            return found
        time.sleep(0.2)


def clear(found):
    for pid, _ in found["processes"]:
        try:
            os.kill(pid, signal.SIGKILL)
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
    lines = ["process %d: %s" % entry for entry in found["processes"]]
    lines += ["in the shared-memory folder: %s" % path for path in found["names"]]
    lines += ["in the temporary folder: %s" % path for path in found["files"]]
    lines += ["a file system mounted on %s" % point for point in found["mounts"]]
    return lines


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--clear", action="store_true")
    parser.add_argument("--grace", type=float, default=10.0)
    parser.add_argument("--runtime", action="append", default=[])
    parser.add_argument("mark")
    parser.add_argument("folders", nargs="+")
    options = parser.parse_args(arguments)
    if not options.mark:
        parser.error("the run's mark is empty")
    found = find(options.mark, [os.path.abspath(f) for f in options.folders],
                 [os.path.abspath(f) for f in options.runtime], options.grace)
    if not any(found.values()):
        print("The test run left nothing behind.")
        return 0
    print("The test run left behind:\n  " + "\n  ".join(describe(found)))
    if options.clear:
        clear(found)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
