"""The link's names on a machine that several users share, as two users of the test's own meet
them: quor3D run by one (uid 65534), with the real server on an X display (run under
xvfb-run), while another (uid 65533) makes objects in /dev/shm, where every user may make a name,
under the names the first user's run would take.

Whatever the other user made first under a name that QUOR_LINK_SUFFIX gives (and so that anyone
may guess) is never taken over: the front end ends with the exit code of the README's table and
says why, leaves nothing of its own behind, and the other user's object stays as it was. Without
QUOR_LINK_SUFFIX each run gives its link names of its own, with the user's id and digits nobody
can foresee, that only that user may use; the server it starts is told them, and nothing another
user put under the names of an earlier run keeps a later run out. Such runs of one user do not run
at once: a second one ends with 12 as a second run under one given suffix does, kept out by a lock
in the user's runtime folder that a killed run lets go of and that nothing another user makes (in
/tmp or /dev/shm, where all may write) takes.

Environment: as front_end_run_test, and PYTHONPATH with the shared test modules (other_user).
"""

import ctypes
import fcntl
import os
import shutil
import subprocess
import tempfile
import unittest

import other_user
from front_end_run_test import (PATIENCE, QUOR3D, ROOT, FrontEndRun, command_line, keys,
                                screen_size, windows)

# The user who runs the programs (the one other_user runs commands as), and another user.
OWNER = other_user.NOBODY
OTHER = 65533
BLOCK_SIZE = 65536

_libc = ctypes.CDLL(None, use_errno=True)
_libc.sem_open.restype = ctypes.c_void_p
_libc.sem_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
_libc.sem_post.argtypes = [ctypes.c_void_p]
_libc.sem_getvalue.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
_libc.sem_close.argtypes = [ctypes.c_void_p]


def block_file(suffix):
    return "/dev/shm/MMFSharedData" + suffix


def event_file(suffix):
    return "/dev/shm/sem.quorCommEventSem" + suffix


def as_other_user(action):
    """Runs the action in a child that has become the other user, with a umask of 0 (what it
    makes, every user may use); whether the action succeeded."""
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.setgroups([])
            os.setresgid(OTHER, OTHER, OTHER)
            os.setresuid(OTHER, OTHER, OTHER)
            os.umask(0)
            action()
            code = 0
        finally:
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) == 0


class HeldByOtherUser:
    """Files that the other user makes (or opens, where they are there already) in folders where
    every user may make a name, each locked until `release` by a child that has become the other
    user (a shared lock: copies of the test may hold the same file side by side, and any lock
    keeps an exclusive one out)."""

    def __init__(self, paths):
        self.paths = paths
        ready, told = os.pipe()
        held, go = os.pipe()
        self._pid = os.fork()
        if self._pid == 0:
            code = 1
            try:
                os.close(ready)
                os.close(go)
                os.setgroups([])
                os.setresgid(OTHER, OTHER, OTHER)
                os.setresuid(OTHER, OTHER, OTHER)
                os.umask(0)
                for path in paths:
                    fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o666)
                    fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
                os.write(told, b"y")
                # Held until the test lets go.
                os.read(held, 1)
                code = 0
            finally:
                os._exit(code)
        os.close(told)
        os.close(held)
        self._go = go
        self.holding = os.read(ready, 1) == b"y"
        os.close(ready)

    def release(self):
        if self._pid is None:
            return
        os.close(self._go)
        os.waitpid(self._pid, 0)
        self._pid = None
        for path in self.paths:
            try:
                if os.lstat(path).st_uid == OTHER:
                    os.remove(path)
            except OSError:
                pass


def plant_empty_event_file(suffix):
    os.close(os.open(event_file(suffix), os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o666))


def plant_working_event(suffix):
    """A semaphore of the other user's that that user set once."""
    handle = _libc.sem_open(("/quorCommEventSem" + suffix).encode(), os.O_CREAT | os.O_EXCL,
                            0o666, 0)
    if not handle or _libc.sem_post(handle) != 0:
        raise OSError(ctypes.get_errno(), "no semaphore")


def plant_block(suffix):
    fd = os.open(block_file(suffix), os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o666)
    try:
        os.ftruncate(fd, BLOCK_SIZE)
    finally:
        os.close(fd)


def semaphore_value(suffix):
    handle = _libc.sem_open(("/quorCommEventSem" + suffix).encode(), 0, 0, 0)
    if not handle:
        return None
    value = ctypes.c_int(-1)
    _libc.sem_getvalue(handle, ctypes.byref(value))
    _libc.sem_close(handle)
    return value.value


def held_suffixes(pid):
    """The suffixes of the link blocks that a process holds open."""
    found = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if target.startswith("/dev/shm/MMFSharedData"):
                found.add(target[len("/dev/shm/MMFSharedData"):].split(" (deleted)")[0])
    except OSError:
        pass
    return found


def link_suffix_of(pid):
    """The QUOR_LINK_SUFFIX in the environment of a process."""
    with open("/proc/%d/environ" % pid, "rb") as environ:
        for entry in environ.read().split(b"\0"):
            if entry.startswith(b"QUOR_LINK_SUFFIX="):
                return entry.split(b"=", 1)[1].decode()
    return None


@unittest.skipIf(screen_size()[0] < 700, "needs a screen of at least 700 x 600")
class LinkNamesOfTwoUsers(FrontEndRun):
    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("a second user can only be acted as by root")
        # The owner's own folders: the one quor3D starts in, a home, a temporary and a runtime
        # folder.
        self.user = tempfile.mkdtemp(prefix="quor-owner-")
        self.env["HOME"] = os.path.join(self.user, "home")
        self.env["TMPDIR"] = os.path.join(self.user, "tmp")
        self.env["XDG_RUNTIME_DIR"] = os.path.join(self.user, "run")
        for folder in (self.env["HOME"], self.env["TMPDIR"], self.env["XDG_RUNTIME_DIR"]):
            os.mkdir(folder, 0o700)
        for folder in (self.scratch, self.user):
            os.chmod(folder, 0o755)
        try:
            self.as_owner = other_user.user_prefix([QUOR3D, os.path.join(ROOT, "bin", "quorWIN"),
                                                    ROOT, self.scratch, self.user])
        except other_user.OutOfReach as reason:
            self.skipTest(str(reason))
        # What the other user makes, removed at the end.
        self.planted = []
        # The suffixes of runs without QUOR_LINK_SUFFIX, whose names are looked for at the end.
        self.own_suffixes = []

    def tearDown(self):
        # The names of runs that a failure leaves running, to remove once they are ended.
        for pid in ([self.process.pid] if self.process is not None else []) + self.servers:
            self.own_suffixes += held_suffixes(pid)
        super().tearDown()
        for path in self.planted + [f(s) for s in self.own_suffixes
                                    for f in (block_file, event_file)]:
            if os.path.lexists(path):
                os.remove(path)
        shutil.rmtree(self.user, ignore_errors=True)

    def plant(self, action, suffix):
        """The other user makes an object under the names of that suffix; the object's status."""
        self.planted += [block_file(suffix), event_file(suffix)]
        self.assertTrue(as_other_user(lambda: action(suffix)), "the other user made nothing")
        path = block_file(suffix) if action is plant_block else event_file(suffix)
        return path, os.stat(path)

    def assert_as_planted(self, path, made):
        now = os.stat(path)
        self.assertEqual((now.st_ino, now.st_uid, now.st_mode, now.st_size),
                         (made.st_ino, OTHER, made.st_mode, made.st_size), path)

    def start_as_owner(self, *arguments, env=None):
        subprocess.run(["chown", "-R", "%d:%d" % (OWNER, OWNER), self.scratch, self.user],
                       check=True)
        self.process = subprocess.Popen(self.as_owner + [QUOR3D] + list(arguments),
                                        cwd=self.scratch, env=env or self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.process

    # ---- tests --------------------------------------------------------------------------------

    def test_names_another_user_made_first_end_the_front_end_with_their_code(self):
        cases = [
            ("an empty file at the event's name", plant_empty_event_file, 13,
             "Unable to create the link event /quorCommEventSem%s: File exists."),
            ("a working semaphore at the event's name", plant_working_event, 13,
             "Unable to create the link event /quorCommEventSem%s: File exists."),
            ("a block at the block's name", plant_block, 12,
             "Communications buffer already exsists."),
        ]
        for number, (what, action, code, told) in enumerate(cases):
            with self.subTest(what):
                suffix = "%s_%d" % (self.suffix, number)
                self.env["QUOR_LINK_SUFFIX"] = suffix
                path, made = self.plant(action, suffix)
                earlier = len(self.log())
                self.start_as_owner()
                try:
                    box = self.window("^quor3D Message$")
                    self.assertTrue(self.screenshot("link_name_taken_%d" % number))
                    keys(box, "Return")
                    self.assertEqual(self.ended(), code)
                finally:
                    # A run that went on is ended before the next case.
                    if self.process.poll() is None:
                        self.process.kill()
                        self.process.wait()
                self.assertIn(told.replace("%s", suffix),
                              " ".join(self.log()[earlier:].split()))
                # Nothing of the front end's is left; the other user's object is as it was.
                self.assertEqual([n for n in os.listdir("/dev/shm") if n.endswith(suffix)],
                                 [os.path.basename(path)])
                self.assert_as_planted(path, made)
                if action is plant_working_event:
                    self.assertEqual(semaphore_value(suffix), 1, "the signal was taken")
                self.assertFalse(any(name == "Graphics Window" for _, name in windows()))

    def test_without_a_suffix_each_run_has_names_of_the_users_own(self):
        del self.env["QUOR_LINK_SUFFIX"]
        self.write_sample()
        guessed = []
        suffixes = []
        for run in range(2):
            self.start_as_owner("start.cfg")
            main = self.window("^ZEL : quor3D$")
            server = self.server_process()
            suffix = link_suffix_of(server)
            self.assertIsNotNone(suffix, "the server was not told the link's names")
            self.own_suffixes.append(suffix)
            self.assertRegex(suffix, r"^_%d_[0-9a-f]{16}$" % OWNER)
            for path in (block_file(suffix), event_file(suffix)):
                status = os.stat(path)
                self.assertEqual((status.st_uid, status.st_mode & 0o777), (OWNER, 0o600))
            # The scene reached the server over the link.
            sample = os.path.join(os.path.realpath(self.scratch), "Sample.TLX")
            self.wait_for_log("Loading '%s' Id = " % sample, name="quorWIN.log")
            self.window("^Graphics Window$")
            self.close_and_answer_yes(main)
            self.assertEqual(self.ended(), 0)
            self.server_exit_code(server, 60)
            self.assertFalse(os.path.exists(block_file(suffix)))
            self.assertFalse(os.path.exists(event_file(suffix)))
            suffixes.append(suffix)
            # The other user makes the names of the run that ended first, as read from /dev/shm
            # while it ran.
            if run == 0:
                guessed += [self.plant(plant_block, suffix),
                            self.plant(plant_working_event, suffix)]
        self.assertNotEqual(suffixes[0], suffixes[1])
        for path, made in guessed:
            self.assert_as_planted(path, made)
        self.assertEqual(semaphore_value(suffixes[0]), 1, "the signal was taken")

    def test_without_a_suffix_a_second_front_end_of_the_user_ends_with_12(self):
        del self.env["QUOR_LINK_SUFFIX"]
        self.write_sample()
        # The other user makes files under the lock's names where all may make names, and holds
        # them locked: none of them keeps the owner out.
        host = os.uname().nodename.replace("/", "_")
        holder = HeldByOtherUser([os.path.join(folder, name)
                                  for folder in ("/tmp", "/dev/shm")
                                  for name in ("quor-link.lock", "quor-link-%s.lock" % host)])
        self.addCleanup(holder.release)
        self.assertTrue(holder.holding, "the other user holds nothing")

        first = self.start_as_owner("start.cfg")
        self.window("^ZEL : quor3D$")
        server = self.server_process()
        self.own_suffixes.append(link_suffix_of(server))
        self.window("^Graphics Window$")
        # The lock is the owner's own, in the owner's runtime folder.
        lock = os.lstat(os.path.join(self.env["XDG_RUNTIME_DIR"], "quor-link.lock"))
        self.assertEqual((oct(lock.st_mode), lock.st_uid), (oct(0o100600), OWNER))

        # A second front end of the owner's, with the same settings, tells that another copy runs
        # and ends with 12, having made nothing: no link names, no server.
        earlier = len(self.log())
        second = subprocess.Popen(self.as_owner + [QUOR3D, "start.cfg"], cwd=self.scratch,
                                  env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            box = self.window("^quor3D Message$")
            self.assertEqual(held_suffixes(second.pid), set())
            self.assertTrue(self.screenshot("second_front_end_of_the_user"))
            keys(box, "Return")
            self.assertEqual(second.wait(PATIENCE), 12)
        finally:
            if second.poll() is None:
                second.kill()
                second.wait()
        told = " ".join(self.log()[earlier:].split())
        self.assertIn("Communications buffer already exsists!", told)
        self.assertIn("Communications buffer already exsists. Make sure another copy of quor3D "
                      "or quorWIN is not executing. Program exitting", told)
        self.assertFalse([pid for pid in map(int, filter(str.isdigit, os.listdir("/proc")))
                          if command_line(pid)[4:5] == [str(second.pid)]],
                         "the second front end started a server")
        self.assertIsNone(first.poll(), "the first front end ended")

        # A front end killed outright leaves nothing that keeps the next one out.
        first.kill()
        first.wait()
        self.process = None
        self.assertEqual(self.server_exit_code(server, PATIENCE), 13)
        self.wait_for("the killed front end's windows to go",
                      lambda: not any(name == "ZEL : quor3D" for _, name in windows()))
        self.start_as_owner("start.cfg")
        main = self.window("^ZEL : quor3D$")
        self.own_suffixes.append(link_suffix_of(self.server_process()))
        self.window("^Graphics Window$")
        self.close_and_answer_yes(main)
        self.assertEqual(self.ended(), 0)


if __name__ == "__main__":
    unittest.main()
