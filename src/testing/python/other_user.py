"""Runs one test of a unittest module again under another identity, for the scripted tests of
what a user who is not root meets: root may write any file, and only root may mount.

A helper returns True when it ran the test again, whose outcome (passed, failed or skipped) then
becomes the test's own; False when the test is to run here as it is.

Run as a program with --prefix and paths, by root, it prints the words (for a shell) that run a
command as the other user such that the command reaches those paths, or why it cannot (exit code
1): for tests written in another language, which put their command after the words.

    other_user.py --prefix <path>...

Run with a plan, by the words it printed (as root in a mount namespace of their own), it makes
folders that the other user cannot pass reachable, then runs the command after "--".
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

# Set in the repeated run, so that it runs the test itself.
_REPEATED = "QUOR_TEST_REPEATED"
# The user that tests run as when they run as root.
NOBODY = 65534
# Seconds the repeated run may take at most.
_TIMEOUT = 300


def _repeat(test, prefix, env):
    env = dict(env)
    env[_REPEATED] = "1"
    command = prefix + [sys.executable, "-B", "-m", "unittest", "-v", test.id()]
    completed = subprocess.run(command, env=env, cwd=os.getcwd(), capture_output=True,
                               text=True, timeout=_TIMEOUT)
    output = completed.stdout + completed.stderr
    if completed.returncode != 0:
        test.fail("the test run again as %s failed:\n%s" % (" ".join(prefix), output))
    skipped = re.search(r"\.\.\. skipped '(.*)'", output)
    if skipped:
        test.skipTest(skipped.group(1))
    return True


class OutOfReach(Exception):
    """Why the user who is not root cannot reach what a run needs."""


def user_prefix(needed):
    """The command words that run a command as uid and gid 65534 ("nobody") without other groups,
    such that it reaches the paths `needed` (each folder, and each file that root may run, to
    pass through or run; any other file to read). Raises OutOfReach when it cannot."""
    identity = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
    needed = [os.path.abspath(p) for p in needed]
    prefix = identity
    plan = _exposures(needed)
    if plan:
        # A clone in a folder private to root: in a mount namespace of the run's own, each
        # folder on the way that the user cannot pass is covered by one that shows only what
        # the run needs, the same files under the same paths.
        if shutil.which("unshare") is None:
            raise OutOfReach("the build is out of reach of a user who is not root, and unshare "
                             "is missing")
        probe = subprocess.run(["unshare", "-m", "true"], capture_output=True)
        if probe.returncode != 0:
            raise OutOfReach("the build is out of reach of a user who is not root, and no "
                             "mount namespace can be made: " + probe.stderr.decode().strip())
        prefix = (["unshare", "-m", "--propagation", "private", sys.executable, "-B",
                   os.path.abspath(__file__), json.dumps(plan), "--"] + identity)
    tests = []
    for path in filter(os.path.exists, needed):
        runs = os.path.isdir(path) or os.stat(path).st_mode & 0o111
        tests += ["-x" if runs else "-r", path]
    reach = subprocess.run(prefix + ["sh", "-c", 'while [ $# -gt 0 ]; do test "$1" "$2" || '
                                     'exit 1; shift 2; done', "reach"] + tests,
                           capture_output=True)
    if reach.returncode != 0:
        raise OutOfReach("the build is out of reach of a user who is not root: its own files "
                         "are private to root")
    return prefix


def run_as_unprivileged_user(test, programs=()):
    """As root, runs the test again as uid and gid 65534 ("nobody") without other groups, with a
    temporary folder (TMPDIR) of its own; as any other user, the test runs here. The test's
    module, its folder and the programs it runs must be within that user's reach."""
    if os.environ.get(_REPEATED) or os.geteuid() != 0:
        return False
    module = sys.modules[type(test).__module__].__file__
    temporary = tempfile.mkdtemp(prefix="qu-")
    try:
        os.chown(temporary, NOBODY, NOBODY)
        # What the repeated run reads and runs, and the folders it works in.
        needed = [os.getcwd(), module, temporary] + list(programs)
        needed += [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]
        try:
            prefix = user_prefix(needed)
        except OutOfReach as reason:
            test.skipTest(str(reason))
        env = dict(os.environ, TMPDIR=temporary)
        # A runtime folder given to the run is root's alone: the other user's programs make one
        # of their own in its temporary folder.
        env.pop("XDG_RUNTIME_DIR", None)
        return _repeat(test, prefix, env)
    finally:
        shutil.rmtree(temporary, ignore_errors=True)


def _passable(path):
    """Whether the user who is not root may pass through the folder."""
    info = os.stat(path)
    if info.st_uid == NOBODY:
        return bool(info.st_mode & 0o100)
    if info.st_gid == NOBODY:
        return bool(info.st_mode & 0o010)
    return bool(info.st_mode & 0o001)


def _exposures(paths):
    """The folders above `paths` that the user cannot pass, shallowest first, each with the
    names inside it that lead to a path."""
    plan = {}
    for path in paths:
        parts = path.strip("/").split("/")
        for depth in range(len(parts) - 1):
            folder = "/" + "/".join(parts[:depth])
            if not _passable(folder):
                plan.setdefault(folder, set()).add(parts[depth])
    return [[folder, sorted(names)] for folder, names in
            sorted(plan.items(), key=lambda item: item[0].count("/") if item[0] != "/" else 0)]


def _expose(plan):
    """Covers each folder of the plan with a file system in memory that anyone may pass and
    that holds only the named entries, bound from the folder as it was."""
    # The folders as they were are bound below one that no covered folder holds.
    covered = [folder for folder, _ in plan]
    outside = [base for base in ("/run", "/tmp", "/dev/shm", "/var/tmp")
               if os.path.isdir(base) and not any(
                   base == folder or base.startswith(folder.rstrip("/") + "/")
                   for folder in covered)]
    stash = tempfile.mkdtemp(prefix="qu-stash-", dir=outside[0] if outside else None)
    for index, (folder, names) in enumerate(plan):
        original = os.path.join(stash, str(index))
        os.mkdir(original)
        subprocess.run(["mount", "--bind", folder, original], check=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755,size=64k", "quor-reach", folder],
                       check=True)
        for name in names:
            source = os.path.join(original, name)
            target = os.path.join(folder, name)
            if os.path.isdir(source):
                os.mkdir(target)
            else:
                open(target, "w").close()
            subprocess.run(["mount", "--bind", source, target], check=True)


def run_where_it_may_mount(test):
    """For a user who is not root, runs the test again in a user and mount namespace of its own
    (unshare -Urm), where it is root and may mount a file system that it and its children
    alone see; as root, the test runs here."""
    if os.environ.get(_REPEATED) or os.geteuid() == 0 or shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "-Urm", "true"], capture_output=True)
    if probe.returncode != 0:
        test.skipTest("a small file system cannot be mounted here")
    return _repeat(test, ["unshare", "-Urm"], os.environ)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--prefix"]:
        # other_user.py --prefix <path>...
        try:
            print(shlex.join(user_prefix(sys.argv[2:])))
        except OutOfReach as reason:
            print(reason, file=sys.stderr)
            sys.exit(1)
        sys.exit(0)
    # other_user.py <plan as JSON> -- <command...>
    separator = sys.argv.index("--")
    _expose(json.loads(sys.argv[1]))
    command = sys.argv[separator + 1:]
    os.execvp(command[0], command)
