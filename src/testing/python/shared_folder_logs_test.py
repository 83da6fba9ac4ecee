"""The programs' logs in a folder that other users may write into, as a user of a shared machine
meets them: the graphics server run from a control file (quorWIN -config ... -control ...), the
calculator's batch run (derived -f ... -o ... -c ...) and the front end with its server on a
virtual display, each started in a folder of a group's (mode 2775, no sticky bit) and in a sticky
one that all may write into (as /tmp), by one user, the owner, while another user has put a link,
a file or a FIFO at the log's name.

A log is written only into a regular file of the owner's (or a new one): what the other user put
there is refused, told once on the standard error, and left as it was, and the run goes on without
that log, never waiting on it. The owner's private file that a link or a second name leads to is
untouched, the other user's file stays empty, a FIFO's reader reads nothing.

The two users are the test's own: the owner is uid and gid 65534 ("nobody"), the other user uid
and gid 65533, the group the two share. Run as root (who makes the two users act); as any other
user the tests skip.

Environment: QUORWIN, DERIVED, QUOR3D (the programs in the build's bin folder), TOLIX_SAMPLE and
QUOR_SAMPLE_SCENE (the sample's makers); DISPLAY for the front end's runs.
"""

import ctypes
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

import other_user
from program_logs import runs_of_log

QUORWIN = os.environ.get("QUORWIN", "")
DERIVED = os.environ.get("DERIVED", "")
QUOR3D = os.environ.get("QUOR3D", "")
TOLIX_SAMPLE = os.environ.get("TOLIX_SAMPLE", "")
QUOR_SAMPLE_SCENE = os.environ.get("QUOR_SAMPLE_SCENE", "")

OWNER = other_user.NOBODY
OTHER = 65533
# The outer limit of a run or a wait: generous, for a machine loaded by other work. A run that
# waits on a log ends there, and fails.
PATIENCE = 120.0

# The server outlives the front end by a moment: as the subreaper of what this test starts, the
# test inherits it and learns its exit code.
_PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

# The folders the programs run in: a group's, and a sticky one all may write into.
FOLDERS = [("group", 0o2775), ("sticky", 0o1777)]

PRIVATE = "the owner's private text"


def as_other_user(folder, act):
    """Has the other user do `act` (a function without arguments) in `folder`, in a process of its
    own: whether it did. The folder is entered before the process becomes that user, so that the
    user needs no way to it from the root."""
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.chdir(folder)
            os.setgroups([])
            os.setresgid(OTHER, OTHER, OTHER)
            os.setresuid(OTHER, OTHER, OTHER)
            act()
            code = 0
        finally:
            os._exit(code)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) == 0


def put_empty_file(name):
    descriptor = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
    os.fchmod(descriptor, 0o666)
    os.close(descriptor)


def make_fifo(name):
    os.mkfifo(name, 0o666)
    os.chmod(name, 0o666)


def private_file(log):
    """The owner's private file that a trick at the log's name aims at, named after the log, in
    the owner's home beside the shared folders."""
    return os.path.join("..", "home", "private-" + log)


# What stands at a log's name when the owner's program starts: (what, how it is put, the words
# its refusal is told with, or None where the log is written). Each way of putting it gets the
# test, the shared folder and the log's name, and answers a FIFO's reader, else None.
def put_link(test, folder, log):
    test.assertTrue(as_other_user(folder, lambda: os.symlink(private_file(log), log)))


def put_file(test, folder, log):
    test.assertTrue(as_other_user(folder, lambda: put_empty_file(log)))


def put_fifo(test, folder, log):
    test.assertTrue(as_other_user(folder, lambda: make_fifo(log)))


def put_read_fifo(test, folder, log):
    put_fifo(test, folder, log)
    return os.open(os.path.join(folder, log), os.O_RDONLY | os.O_NONBLOCK)


def put_second_name(test, folder, log):
    # Where the kernel lets a user link another's file (fs.protected_hardlinks off), the other
    # user may give the owner's private file a second name here; root makes it for the test.
    os.link(os.path.join(folder, private_file(log)), os.path.join(folder, log))


def put_owners_log(test, folder, log):
    with open(os.path.join(folder, log), "w") as earlier:
        earlier.write("\nDebug Started: earlier\nan earlier run\nDebug Ended:   earlier\n")
    os.chown(os.path.join(folder, log), OWNER, OWNER)


def put_nothing(test, folder, log):
    return None


PLANTED = [
    ("another user's link to the owner's private file", put_link, "it is a symbolic link"),
    ("another user's empty file, mode 0666", put_file, "it is another user's file"),
    ("another user's FIFO nobody reads", put_fifo, "it is a FIFO"),
    ("another user's FIFO that is read", put_read_fifo, "it is a FIFO"),
    ("a second name of the owner's private file", put_second_name, "it is a file of 2 names"),
    ("the owner's log of an earlier run", put_owners_log, None),
    ("nothing", put_nothing, None),
]


def said(done):
    return "exit %s\n--- stdout\n%s\n--- stderr\n%s" % (done.returncode, done.stdout,
                                                        done.stderr)


class SharedFolder(unittest.TestCase):
    """A scratch folder with the owner's home (mode 0700, holding a private file of mode 0600)
    and the folder of each kind that the programs run in."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("the two users can only be made to act by root")
        self.words = {}
        self.scratch = tempfile.mkdtemp(prefix="quor-shared-logs-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        os.chmod(self.scratch, 0o755)
        self.home = os.path.join(self.scratch, "home")
        os.mkdir(self.home, 0o700)
        os.chown(self.home, OWNER, OWNER)
        # The owner's temporary folder, data folder and runtime folder.
        self.owners = {}
        for name in ("tmp", "data", "run"):
            self.owners[name] = os.path.join(self.home, name)
            os.mkdir(self.owners[name], 0o700)
            os.chown(self.owners[name], OWNER, OWNER)

    def reset_private(self, log):
        """The owner's private file that a trick at the log's name aims at, as it was before any
        run: mode 0600, in the owner's home of mode 0700."""
        path = os.path.join(self.home, os.path.basename(private_file(log)))
        with open(path, "w") as private:
            private.write(PRIVATE)
        os.chmod(path, 0o600)
        os.chown(path, OWNER, OWNER)

    def shared_folder(self, name, mode):
        """The folder the owner's programs run in: a group's is the owner's, of the group it
        shares with the other user; a sticky one is root's, as /tmp is."""
        folder = os.path.join(self.scratch, name)
        os.mkdir(folder)
        if mode & stat.S_ISGID:
            os.chown(folder, OWNER, OTHER)
        os.chmod(folder, mode)
        return folder

    def owner_words(self, programs):
        """The words that run a command as the owner, who reaches the programs and the folders."""
        key = tuple(programs)
        if key not in self.words:
            try:
                self.words[key] = other_user.user_prefix(list(programs) +
                                                         [self.scratch, self.home])
            except other_user.OutOfReach as reason:
                self.skipTest(str(reason))
        return self.words[key]

    def owner_env(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("QUOR_", "ZEL_", "PLIM_", "MOREX_", "XDG_"))}
        env.update(HOME=self.home, TMPDIR=self.owners["tmp"], XDG_DATA_HOME=self.owners["data"],
                   XDG_RUNTIME_DIR=self.owners["run"], LP_NUM_THREADS="2")
        return env

    def start_as_owner(self, command, folder):
        """Starts the command as the owner in the folder."""
        return subprocess.Popen(self.owner_words(command[:1]) + command, cwd=folder,
                                env=self.owner_env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                start_new_session=True)

    def finish(self, process):
        """How a run started by start_as_owner ended; one still going after PATIENCE seconds (one
        that waits on its log) is ended, and fails the test."""
        command = process.args
        try:
            out, err = process.communicate(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            out, err = process.communicate()
            self.fail("%s waited for %.0f s and was ended:\n%s\n%s"
                      % (" ".join(command), PATIENCE, out, err))
        return subprocess.CompletedProcess(command, process.returncode, out, err)

    def check_planted_left_alone(self, folder, log, before, reader):
        """What stood at the log's name is as it was put, and the owner's private file too."""
        path = os.path.join(folder, log)
        after = os.lstat(path)
        self.assertEqual((after.st_ino, after.st_uid, after.st_mode, after.st_size),
                         (before.st_ino, before.st_uid, before.st_mode, before.st_size))
        private = os.path.join(folder, private_file(log))
        with open(private) as text:
            self.assertEqual(text.read(), PRIVATE, "the owner's private file was written")
        self.assertEqual(os.stat(private).st_mode & 0o7777, 0o600)
        if reader is not None:
            try:
                got = os.read(reader, 4096)
            except BlockingIOError:
                got = b""
            finally:
                os.close(reader)
            self.assertEqual(got, b"", "the FIFO's reader got the log")

    def check_log_written(self, folder, log, planted, program_line):
        """The owner's log: a regular file of the owner's, with the earlier run kept and this
        run's lines added."""
        path = os.path.join(folder, log)
        info = os.lstat(path)
        self.assertTrue(stat.S_ISREG(info.st_mode))
        self.assertEqual((info.st_uid, info.st_nlink), (OWNER, 1))
        with open(path, encoding="latin-1") as text:
            runs = runs_of_log(text.read())
        self.assertIsNotNone(runs, "a run without its start or end line")
        self.assertEqual(len(runs), 2 if planted is put_owners_log else 1)
        self.assertTrue(any(program_line in line for line in runs[-1]), runs[-1])

    def check_told(self, done, program, log, told):
        """The refusal, told once on the standard error; nothing about the log where none."""
        lines = [line for line in done.stderr.splitlines() if "the log" in line]
        if told is None:
            self.assertEqual(lines, [], said(done))
        else:
            self.assertEqual(len(lines), 1, said(done))
            self.assertTrue(lines[0].startswith("%s: the log %s is not written: %s"
                                                % (program, log, told)), said(done))


class StandAloneRuns(SharedFolder):
    """The server run from a control file and the calculator's batch run, each in a folder of a
    group's and in a sticky one, with every kind of thing at its log's name."""

    def prepare(self, folder):
        """The sample, its scene, a control file and a definition file, in the folder."""
        subprocess.run([TOLIX_SAMPLE, os.path.join(folder, "Sample")], check=True,
                       cwd=folder, stdout=subprocess.DEVNULL)
        subprocess.run([QUOR_SAMPLE_SCENE, os.path.join(folder, "Sample.TLX"),
                        os.path.join(folder, "scene.cfg")], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(folder, "run.ctl"), "w") as control:
            control.write("Print drawn\n")
        with open(os.path.join(folder, "double.drvd"), "w") as definitions:
            definitions.write("!\n{NAME}=Double[\n{UNITS}=\"u\"\n{COMMENT}=\"Double\"\n"
                              "{NUMRSCALARS}=0\n$Temperature[] * 2#\n@\n")
        # The owner's programs write beside what they read.
        for name in os.listdir(folder):
            os.chmod(os.path.join(folder, name), 0o644)

    def runs(self):
        """Each program's run: its name, its log, its command, the exit code it ends with, and a
        line its log holds."""
        sample = os.path.join(self.folder, "Sample.TLX")
        return [
            ("quorWIN", "quorWIN.log",
             [QUORWIN, "-config", "scene.cfg", "-control", "run.ctl", "-winsize", "160x120"], 0,
             "Loading '%s'" % sample),
            ("derived", "derived.log",
             [DERIVED, "-f", "Sample", "-o", "out", "-c", "double.drvd", "-i", "0"], 1,
             "argv[2] = Sample"),
        ]

    def test_only_a_log_of_the_owners_own_is_written(self):
        for kind, mode in FOLDERS:
            self.folder = self.shared_folder(kind, mode)
            self.prepare(self.folder)
            for what, put, told in PLANTED:
                # The same thing at each program's log, and the two programs run side by side.
                started = []
                for program, log, command, code, program_line in self.runs():
                    for name in (log, "DEBUG.OUT"):
                        if os.path.lexists(os.path.join(self.folder, name)):
                            os.remove(os.path.join(self.folder, name))
                    self.reset_private(log)
                    reader = put(self, self.folder, log)
                    before = os.lstat(os.path.join(self.folder, log)) if told else None
                    started.append((program, log, code, program_line, reader, before,
                                    self.start_as_owner(command, self.folder)))
                for program, log, code, program_line, reader, before, process in started:
                    with self.subTest(folder=kind, program=program, planted=what):
                        done = self.finish(process)
                        if told is None:
                            self.check_log_written(self.folder, log, put, program_line)
                        else:
                            self.check_planted_left_alone(self.folder, log, before, reader)
                        self.assertEqual(done.returncode, code, said(done))
                        self.check_told(done, program, log, told)
                self.assertFalse(os.path.lexists(os.path.join(self.folder, "DEBUG.OUT")))


def process_alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as status:
            return status.read().split(") ", 1)[1][0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as words:
            return [word.decode() for word in words.read().split(b"\0")[:-1]]
    except (FileNotFoundError, ProcessLookupError):
        return []


@unittest.skipUnless(os.environ.get("DISPLAY"), "the front end needs a display")
class FrontEndRuns(SharedFolder):
    """The front end started in a folder of a group's and in a sticky one, as the owner, with a
    link or a FIFO at its log's name: it makes its link and starts its server as ever, and a
    termination request ends both and removes the link's names."""

    def setUp(self):
        super().setUp()
        mark = os.environ.get("QUOR_TEST_RUN")
        self.suffix = ("_" + mark if mark else "") + "_shared_logs_%d" % os.getpid()
        self.process = None
        self.server = None
        self.addCleanup(self.end_programs)

    def end_programs(self):
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.server is not None:
            if process_alive(self.server):
                os.kill(self.server, signal.SIGKILL)
            self.server_exit_code()
        for name in self.names_left():
            os.remove(os.path.join("/dev/shm", name))

    def names_left(self):
        return sorted(n[:-len(self.suffix)] for n in os.listdir("/dev/shm")
                      if n.endswith(self.suffix))

    def wait_for(self, what, found):
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            value = found()
            if value:
                return value
            if self.process.poll() is not None:
                self.fail("quor3D ended (%s) while waiting for %s: %s"
                          % (self.process.returncode, what, self.process.stderr.read()))
            time.sleep(0.2)
        self.fail("no %s within %.0f s" % (what, PATIENCE))

    def server_process(self):
        """The server the front end started: its pid, found by its command line."""
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                words = command_line(int(entry))
                if len(words) > 4 and "-guimode" in words and words[4] == str(self.process.pid):
                    return int(entry)
        return None

    def server_exit_code(self):
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            try:
                ended, status = os.waitpid(self.server, os.WNOHANG)
            except ChildProcessError:
                return None
            if ended == self.server:
                self.server = None
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.1)
        return None

    def test_the_front_end_starts_whatever_stands_at_its_logs_name(self):
        planted = [entry for entry in PLANTED if entry[1] in (put_fifo, put_link)]
        for kind, mode in FOLDERS:
            for what, put, told in planted:
                with self.subTest(folder=kind, planted=what):
                    folder = self.shared_folder("%s-%s" % (kind, put.__name__), mode)
                    self.reset_private("quor3D.log")
                    put(self, folder, "quor3D.log")
                    before = os.lstat(os.path.join(folder, "quor3D.log"))
                    env = self.owner_env()
                    env["QUOR_LINK_SUFFIX"] = self.suffix
                    env["DISPLAY"] = os.environ["DISPLAY"]
                    self.process = subprocess.Popen(
                        self.owner_words([QUOR3D]) + [QUOR3D], cwd=folder, env=env,
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.PIPE, text=True, start_new_session=True)
                    # The link made, the server started, and its own log written in the folder.
                    self.wait_for("the link's names",
                                  lambda: self.names_left() == ["MMFSharedData",
                                                                "sem.quorCommEventSem"])
                    self.server = self.wait_for("the server", self.server_process)
                    server_log = os.path.join(folder, "quorWIN.log")

                    def server_started():
                        if not os.path.exists(server_log):
                            return False
                        with open(server_log, encoding="latin-1") as text:
                            return "Started QuorPath" in text.read()

                    self.wait_for("the server's log", server_started)
                    self.process.send_signal(signal.SIGTERM)
                    self.assertEqual(self.process.wait(PATIENCE), -signal.SIGTERM)
                    err = self.process.stderr.read()
                    self.process.stderr.close()
                    self.process = None
                    self.assertEqual(self.server_exit_code(), 13)
                    self.assertEqual(self.names_left(), [])
                    self.check_planted_left_alone(folder, "quor3D.log", before, None)
                    lines = [line for line in err.splitlines() if "the log" in line]
                    self.assertEqual(len(lines), 1, err)
                    self.assertTrue(lines[0].startswith(
                        "quor3D: the log quor3D.log is not written: " + told), err)


if __name__ == "__main__":
    unittest.main()
