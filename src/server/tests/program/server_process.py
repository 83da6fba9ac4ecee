"""Runs the real quorWIN program for the tests: stand-alone in a scratch folder, or
linked to a fake front end over the shared-memory link.

The program's path and the build's version token come from the environment
(QUORWIN and QUOR_BUILD_VERSION_TOKEN), set by the test registration.
"""

import os
import shutil
import subprocess
import tempfile
import time

import quor_frames

QUORWIN = os.environ.get("QUORWIN", "")
TOKEN = os.environ.get("QUOR_BUILD_VERSION_TOKEN", "")
# Seconds a run may take at most; the sanitizer build is slow to start.
RUN_TIMEOUT = 60


class Result:
    def __init__(self, code, stdout, stderr, log):
        self.code = code
        self.stdout = stdout
        self.stderr = stderr
        self.log = log

    def __repr__(self):
        return "exit %s\n--- stdout\n%s\n--- stderr\n%s\n--- log\n%s" % (
            self.code, self.stdout, self.stderr, self.log)


class Scratch:
    """A scratch folder that is removed afterwards."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="quorwin_test_")

    def file(self, name, text=None):
        path = os.path.join(self.path, name)
        if text is not None:
            with open(path, "w", newline="") as out:
                out.write(text)
        return path

    def read(self, name, start=0):
        """The file's text from the byte offset on; empty when there is no file."""
        path = os.path.join(self.path, name)
        if not os.path.exists(path):
            return ""
        with open(path, encoding="latin-1") as text:
            text.seek(start)
            return text.read()

    def size(self, name):
        """The file's size in bytes; 0 when there is no file."""
        path = os.path.join(self.path, name)
        return os.path.getsize(path) if os.path.exists(path) else 0

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def write_sample_scene(self, scene="scene.cfg"):
        """The sample data set (Sample.TLX and its files) and its scene, as quor-sample-data and
        quor-sample-scene write them (their paths in TOLIX_SAMPLE and QUOR_SAMPLE_SCENE); the
        scene's bytes."""
        for command in ([os.environ.get("TOLIX_SAMPLE", ""), self.file("Sample")],
                        [os.environ.get("QUOR_SAMPLE_SCENE", ""), self.file("Sample.TLX"),
                         self.file(scene)]):
            done = subprocess.run(command, capture_output=True, text=True, timeout=120)
            assert done.returncode == 0, done.stdout + done.stderr
        with open(self.file(scene), "rb") as written:
            return written.read()


def server_env(**extra):
    """The environment of a run: none of the variables the server reads is set
    unless given."""
    read = [prefix + suffix for prefix in ("QUOR", "ZEL", "PLIM", "MOREX")
            for suffix in ("_PATH", "_INPUT_PATH", "_OUTPUT_PATH")]
    env = {k: v for k, v in os.environ.items()
           if k not in read and k not in ("QUOR3D_DEBUG_PAUSE", "QUOR_LINK_SUFFIX")}
    # Mesa's renderer runs a fixed number of threads, alike on every machine.
    env.setdefault("LP_NUM_THREADS", "2")
    # Under the leak check, the statistics of suppressed library leaks would
    # mix with the program's own error stream.
    lsan = env.get("LSAN_OPTIONS")
    env["LSAN_OPTIONS"] = (lsan + ":" if lsan else "") + "print_suppressions=0"
    env.update(extra)
    return env


def run(args, scratch, program=QUORWIN, env=None, stdin_text=None, log_name=None,
        timeout=RUN_TIMEOUT):
    """Runs the program to its end in the scratch folder, within `timeout` seconds (past them it
    is killed and subprocess.TimeoutExpired fails the test). The result's log is what this run
    added to the program's log."""
    name = log_name or os.path.basename(program).removesuffix(".exe") + ".log"
    earlier = scratch.size(name)
    completed = subprocess.run([program] + list(args), cwd=scratch.path,
                               env=env if env is not None else server_env(),
                               input=stdin_text, capture_output=True, text=True,
                               encoding="latin-1", timeout=timeout)
    return Result(completed.returncode, completed.stdout, completed.stderr,
                  scratch.read(name, earlier))


class ModelProcess:
    """A model program writing a data file, one frame each time it is asked (a line on its
    standard input): it prints "defined" once its definitions are made and "frame N" as it
    ends frame N. Made once it has written `first` frames."""

    def __init__(self, command, first):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.written = 0
        self.expect("defined\n")
        for _ in range(first):
            self.expect("frame %d\n" % self.written)
            self.written += 1

    def expect(self, wanted):
        line = self.process.stdout.readline()
        assert line == wanted, line + self.process.stderr.read()

    def more(self, count):
        """Writes `count` frames more."""
        for _ in range(count):
            self.process.stdin.write("\n")
            self.process.stdin.flush()
            self.expect("frame %d\n" % self.written)
            self.written += 1

    def kill(self):
        """Ends the run as a crash does, between two frames."""
        self.process.kill()
        self.process.communicate()

    def end(self):
        """Ends the run as the model ends it, which must succeed."""
        out, err = self.process.communicate(timeout=60)
        assert self.process.returncode == 0, out + err


def draw_stand_alone(scratch, name, configuration, width, height):
    """Draws a configuration with the server stand-alone, as a user's control file does: writes
    it (bytes; None where `name`.cfg is written already) and a control file that dumps
    `name`.gif and ends, and runs the server on them at width x height in the scratch folder,
    with the build's folder as its data path. The run's Result; the picture is
    scratch.file(name + ".gif")."""
    if configuration is not None:
        with open(scratch.file(name + ".cfg"), "wb") as out:
            out.write(configuration)
    scratch.file(name + ".ctl", "Dump gif %s.gif\nExit\n" % name)
    build_root = os.path.dirname(os.path.dirname(QUORWIN))
    return run(["-config", name + ".cfg", "-control", name + ".ctl",
                "-winsize", "%dx%d" % (width, height)],
               scratch, env=server_env(QUOR_PATH=build_root, QUOR_OUTPUT_PATH=scratch.path))


class LinkedServer:
    """A fake front end and the real server linked to it. The front end makes the
    block and the event under a suffix of its own, starts quorWIN with -guimode
    and the given words, and reads back-messages."""

    _count = 0

    def __init__(self, scratch, words=None, program=QUORWIN, token=None, front_end_pid=None,
                 env=None):
        LinkedServer._count += 1
        self.scratch = scratch
        self.suffix = quor_frames.run_name_part("_qwt%d_%d" % (os.getpid(), LinkedServer._count))
        os.environ["QUOR_LINK_SUFFIX"] = self.suffix
        self.link = quor_frames.Link.open_front_end()
        if words is None:
            # As the front end writes them: token, debug flags, its process id, -1, a time
            # number, -1, 0, its instance handle, the root folder.
            pid = front_end_pid if front_end_pid is not None else os.getpid()
            words = [token if token is not None else TOKEN, "0", str(pid), "-1",
                     str(int(time.time())), "-1", "0", "77", scratch.path]
        env = server_env(QUOR_LINK_SUFFIX=self.suffix, **(env or {}))
        self.log_name = os.path.basename(program) + ".log"
        self.earlier = scratch.size(self.log_name)
        self.process = subprocess.Popen([program, "-guimode"] + list(words), cwd=scratch.path,
                                        env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, encoding="latin-1")
        self.program = program

    def send(self, type_, **fields):
        self.link.send(type_, **fields)

    def send_raw(self, type_, payload=b""):
        self.link.send_raw(type_, payload)

    def receive(self, timeout=10.0):
        return self.link.receive(timeout)

    def receive_until(self, type_, timeout=10.0):
        return self.link.receive_until(type_, timeout)

    def ready(self):
        """Waits for back-message 35."""
        return self.receive_until(35, timeout=30.0)

    def acknowledged(self):
        """Sends command 21 and returns the back-messages up to its answer, 32."""
        self.send(21)
        return self.receive_until(32)

    def wait(self, timeout=RUN_TIMEOUT):
        """The exit code once the server has ended, its output and what it added to its log."""
        stdout, stderr = self.process.communicate(timeout=timeout)
        log = self.scratch.read(self.log_name, self.earlier)
        return Result(self.process.returncode, stdout, stderr, log)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        self.link.close()
        os.environ.pop("QUOR_LINK_SUFFIX", None)

    def block_exists(self):
        return os.path.exists(quor_frames.block_path())

    def event_exists(self):
        return os.path.exists(quor_frames.event_path())
