"""Runs one test of a unittest module again under another identity, for the scripted tests of
what a user who is not root meets: root may write any file, and only root may mount.

A helper returns True when it ran the test again, whose outcome (passed, failed or skipped) then
becomes the test's own; False when the test is to run here as it is.
"""

import os
import re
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


def run_as_unprivileged_user(test, programs=()):
    """As root, runs the test again as uid and gid 65534 ("nobody") without other groups, with a
    temporary folder (TMPDIR) of its own; as any other user, the test runs here. The test's
    module, its folder and the programs it runs must be within that user's reach."""
    if os.environ.get(_REPEATED) or os.geteuid() != 0:
        return False
    prefix = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
    module = sys.modules[type(test).__module__].__file__
    reach = subprocess.run(prefix + ["sh", "-c", 'cd "$1" && test -r "$2" && shift 2 && '
                                     'for p; do test -x "$p" || exit 1; done',
                                     "reach", os.getcwd(), module] + list(programs),
                           capture_output=True)
    if reach.returncode != 0:
        test.skipTest("the build is out of reach of a user who is not root")
    temporary = tempfile.mkdtemp(prefix="qu-")
    try:
        os.chown(temporary, NOBODY, NOBODY)
        return _repeat(test, prefix, dict(os.environ, TMPDIR=temporary))
    finally:
        shutil.rmtree(temporary, ignore_errors=True)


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
