"""No test waits a fixed time for an answer: a wait in a test's C++ sources (a sleep, Qt's
qWait, or a pump of the link whose condition is always false) stands in a loop that asks for
what it waits for, or carries a comment that says why it may stay, in a file of the short list
below: letting time pass is itself what is tested ("time passing is what is tested"), the sleep
is the limit of a wait that the answer cuts short ("the wait's limit"), or it is the pace of a
look that a loop repeats ("between two looks"). A model program among the tests paces its frames
as a model does. On a busy machine a fixed wait for an answer is too short, and on an idle one
it is time lost.

    straight_waits_test.py <source folder>
"""

import os
import re
import sys

# The files whose tests keep a wait on purpose, and why.
TIME_IS_TESTED = {
    "src/frontend/controls/tests/dial_test.cpp":
        "a held dial repeats after 300 ms and stops at the release: no repeat comes sooner",
    "src/frontend/controls/tests/tool_palette_test.cpp":
        "nothing is sent while a tool's id is unknown, and a late id changes nothing",
    "src/frontend/controls/tests/control_panel_test.cpp":
        "a dial or slider held less than 200 ms starts no interaction",
    "src/frontend/core/tests/main_menu_test.cpp":
        "the start-up notice stays while its time has not passed",
    "src/platform/tests/auto_reset_event_test.cpp":
        "an event set from another thread while a wait is under way ends it",
    "src/link/tests/link_event_test.cpp":
        "a wake-up from another thread while a wait is under way ends it",
    "src/platform/tests/shared_memory_test.cpp":
        "another holder of a shared block lets it go late",
    "src/link/tests/shm_link_test.cpp":
        "the front end's process outlives its main thread for a while",
    "src/tolix/tests/frame_protocol_test.cpp":
        "the writer adds frames one at a time, as a model does, while the reader follows",
    "src/server/sgl/tests/window/graphics_window_test.cpp":
        "a process ended from another thread: the sleep only bounds the wait for it",
    "bench/tests/program_runs_test.cpp":
        "a benchmark at work until a signal ends it: the sleep only bounds the wait for it",
    "src/link/tests/traffic/link_traffic_test.cpp":
        "one look of the loops that wait for the peer's answers",
}

# Programs the tests run, which pace their work as the real ones do.
PACED_PROGRAMS = {
    "src/tolix/tests/c_caller/growing_model.c": "a model that writes a frame at a time",
}

MARKS = ("time passing is what is tested", "the wait's limit", "between two looks")
SOURCES = (".cpp", ".h", ".c")
WAIT = re.compile(r"\b(sleep_for|qWait|usleep|nanosleep)\s*\(|\b[Pp]ump\s*\(\s*\[\]\s*\{\s*"
                  r"return\s+false\s*;\s*\}")
ALWAYS_FALSE = re.compile(r"\b[Pp]ump\s*\(\s*\[\]\s*\{\s*return\s+false\s*;\s*\}")
LOOP = re.compile(r"^\s*(\}\s*)?(while|for|do)\b")


def test_files(root):
    for top in ("src", "bench", "fuzz"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            relative = os.path.relpath(folder, root)
            in_tests = "/tests" in "/" + relative.replace(os.sep, "/")
            for name in names:
                if name.endswith(SOURCES) and (in_tests or "test" in name):
                    yield os.path.join(relative, name).replace(os.sep, "/")


def in_loop(lines, index):
    """Whether the line stands in a loop's body: the loop's own line just above a body without
    braces, or a block around it opened by a loop, looking outwards through plain blocks and
    statements up to the lambda or function that holds it."""
    above = index - 1
    while above >= 0 and not lines[above].strip():
        above -= 1
    if above >= 0 and LOOP.match(lines[above]) and not lines[above].rstrip().endswith(";"):
        return True
    depth = 0
    for i in range(index - 1, -1, -1):
        line = re.sub(r'"([^"\\]|\\.)*"', '""', lines[i].split("//")[0])
        opened = False
        for character in reversed(line):
            if character == "}":
                depth += 1
            elif character == "{":
                if depth == 0:
                    opened = True
                else:
                    depth -= 1
        if not opened:
            continue
        if LOOP.match(line):
            return True
        if re.search(r"\]\s*(\([^)]*\))?\s*(mutable\s*)?\{", line) or re.match(r"^\S", line):
            return False
    return False


def marked(lines, index):
    return any(mark in line.lower() for line in lines[max(0, index - 4):index + 1]
               for mark in MARKS)


def faults(root):
    found = []
    for path in sorted(test_files(root)):
        if path in PACED_PROGRAMS:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            lines = source.read().split("\n")
        for index, line in enumerate(lines):
            code = line.split("//")[0]
            if not WAIT.search(code):
                continue
            where = "%s:%d: %s" % (path, index + 1, line.strip())
            if ALWAYS_FALSE.search(code):
                found.append(where + "  (a pump whose condition is always false)")
            elif in_loop(lines, index):
                continue
            elif not marked(lines, index):
                found.append(where + "  (a fixed wait: wait for the answer instead)")
            elif path not in TIME_IS_TESTED:
                found.append(where + "  (a wait kept on purpose in a file not on the list)")
    return found


def main(root):
    found = faults(root)
    if found:
        print("Fixed waits in tests:\n  " + "\n  ".join(found))
        return 1
    print("every wait in the tests asks for what it waits for, or lets time pass on purpose")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
