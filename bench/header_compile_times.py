"""Times what including the link's message headers costs a unit: a source holding only
`#include "<header>"` for each header given, and one holding only <string>, <vector>, <map> and
<memory>, each compiled with the flags a build gives its own units (its compile_commands.json),
three times; the medians of the wall and the CPU time are printed, with the ratio of each one's
CPU time to the standard headers' (CPU time holds on a machine that others share). Units of
the build named with --unit are compiled as the build compiles them and timed the same way.

Usage: /usr/bin/python3 bench/header_compile_times.py <build dir> [--unit <source>]...
       [<header>...]
(the headers default to link/back_messages.h and link/command_messages.h; a unit is named by
the end of its path, e.g. server/view/view_commands.cpp)
"""

import json
import os
import resource
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

REPEATS = 3
STANDARD = ["string", "vector", "map", "memory"]
DEFAULT_HEADERS = ["link/back_messages.h", "link/command_messages.h"]
# A unit whose flags hold every include folder the headers need.
FLAGS_FROM = "src/link/src/back_messages.cpp"


def entries(build):
    with open(os.path.join(build, "compile_commands.json")) as listing:
        return json.load(listing)


def find(commands, tail):
    for entry in commands:
        if entry["file"].endswith(tail):
            return entry
    sys.exit("no unit of the build ends with %s" % tail)


def words(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def retarget(arguments, source, output):
    """The compile command with its source and object replaced."""
    out = []
    skip = False
    for i, word in enumerate(arguments):
        if skip:
            skip = False
            continue
        if word == "-o":
            out += ["-o", output]
            skip = True
        elif word == "-c":
            out += ["-c", source]
            skip = True
        else:
            out.append(word)
    return out


def children_cpu():
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime


def timed(arguments, directory):
    """The medians of the wall and the CPU seconds (user and system) of compiling."""
    walls, cpus = [], []
    for _ in range(REPEATS):
        start, cpu = time.monotonic(), children_cpu()
        done = subprocess.run(arguments, cwd=directory, capture_output=True, text=True)
        walls.append(time.monotonic() - start)
        cpus.append(children_cpu() - cpu)
        if done.returncode != 0:
            sys.exit("compiling failed:\n%s\n%s" % (" ".join(arguments), done.stderr[-4000:]))
    return statistics.median(walls), statistics.median(cpus)


def line(name, seconds, standard):
    wall, cpu = seconds
    print("%-44s %8.2f %8.2f %8.2f" % (name, wall, cpu, cpu / standard[1]))


def main(argv):
    if not argv:
        sys.exit(__doc__)
    build = argv[0]
    units, headers = [], []
    rest = iter(argv[1:])
    for word in rest:
        if word == "--unit":
            units.append(next(rest))
        else:
            headers.append(word)
    headers = headers or DEFAULT_HEADERS
    commands = entries(build)
    base = find(commands, FLAGS_FROM)
    with tempfile.TemporaryDirectory() as scratch:
        output = os.path.join(scratch, "unit.o")

        def compile_text(name, text):
            source = os.path.join(scratch, name + ".cpp")
            with open(source, "w") as unit:
                unit.write(text)
            return timed(retarget(words(base), source, output), base["directory"])

        standard = compile_text("standard", "".join("#include <%s>\n" % h for h in STANDARD))
        print("%-44s %8s %8s %8s" % ("compile time, median of %d" % REPEATS, "wall s", "CPU s",
                                     "ratio"))
        line("<" + ">, <".join(STANDARD) + ">", standard, standard)
        for index, header in enumerate(headers):
            seconds = compile_text("header%d" % index, '#include "%s"\n' % header)
            line(header, seconds, standard)
        for tail in units:
            entry = find(commands, tail)
            seconds = timed(retarget(words(entry), entry["file"], output), entry["directory"])
            line(tail, seconds, standard)


if __name__ == "__main__":
    main(sys.argv[1:])
