#!/usr/bin/python3
"""Has clang check the syntax of the sources that the fuzz programs compile, with their build's
own flags, without building them.

    clang_syntax.py [--beside <other build folder>] <configured fuzz build folder> [jobs]

The sources and their flags are the compile commands that the build's `fuzz_targets` would run
(ninja -t commands); what they include that the build makes (Qt's generated headers, the parser
and the entry points) is made first. Each command then runs with -fsyntax-only in place of its
output, several at once. Prints each source that clang refuses with clang's words and ends
non-zero if there is any: gcc accepts some code that clang refuses, and only the fuzz programs are
built with clang.

With --beside, only the sources that the other build (the gcc test build) does not compile are
checked, and those that declare a structured binding: the one construct that clang before 16
refuses where gcc takes it (a lambda that names a binding of the function around it). The whole
set takes clang about as long as a third of the test build; the selection a few minutes.
"""

import json
import os
import re
import shlex
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor


def compile_commands(build):
    """The (object target, argument list) of every compile that fuzz_targets runs."""
    listed = subprocess.run(["ninja", "-C", build, "-t", "commands", "fuzz_targets"],
                            check=True, capture_output=True, text=True).stdout
    commands = []
    for line in listed.splitlines():
        words = shlex.split(line)
        if "-c" not in words or "-o" not in words:
            continue
        # The compiler cache has nothing to keep from a syntax check.
        if os.path.basename(words[0]) == "ccache":
            words = words[1:]
        if not re.search(r"clang", os.path.basename(words[0])):
            continue
        output = words[words.index("-o") + 1]
        commands.append((output, words))
    return commands


def syntax_only(words):
    """The compile command with its outputs (object, dependency file) taken out."""
    kept = [words[0], "-fsyntax-only"]
    skip = 0
    for word in words[1:]:
        if skip:
            skip -= 1
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = 1
        elif word in ("-c", "-MD", "-MMD"):
            pass
        else:
            kept.append(word)
    return kept


BINDING = re.compile(r"\bauto\s*&{0,2}\s*\[\s*[A-Za-z_]")


def selected(commands, build, beside):
    """The commands of sources that the other build does not compile or that declare a
    structured binding."""
    with open(os.path.join(beside, "compile_commands.json")) as listed:
        elsewhere = {os.path.realpath(os.path.join(entry["directory"], entry["file"]))
                     for entry in json.load(listed)}
    kept = []
    for output, words in commands:
        source = os.path.realpath(os.path.join(build, words[words.index("-c") + 1]))
        if source not in elsewhere:
            kept.append((output, words))
            continue
        try:
            with open(source, errors="replace") as text:
                if BINDING.search(text.read()):
                    kept.append((output, words))
        except OSError:
            kept.append((output, words))
    return kept


def main():
    arguments = sys.argv[1:]
    beside = None
    if arguments[:1] == ["--beside"] and len(arguments) >= 2:
        beside = os.path.abspath(arguments[1])
        arguments = arguments[2:]
    if len(arguments) not in (1, 2):
        sys.exit(__doc__)
    build = os.path.abspath(arguments[0])
    jobs = int(arguments[1]) if len(arguments) == 2 else os.cpu_count() or 2
    started = time.monotonic()
    commands = compile_commands(build)
    if not commands:
        sys.exit(f"no compile commands of fuzz_targets in {build}")

    # What the sources include from the build: Qt's generated code (moc and uic, run as the build
    # runs them but without waiting for the libraries the build would link first) and the sources
    # that the build writes (the parsers and the entry points, with their headers).
    generated = set()
    autogen = set()
    for output, words in commands:
        target = re.search(r"^(.*)/CMakeFiles/([^/]+)\.dir/", output)
        if target:
            info = os.path.join(build, target.group(1), "CMakeFiles",
                                target.group(2) + "_autogen.dir", "AutogenInfo.json")
            if os.path.exists(info):
                autogen.add(info)
        source = os.path.normpath(os.path.join(build, words[words.index("-c") + 1]))
        if source.startswith(build + os.sep) and "_autogen" + os.sep not in source:
            generated.add(os.path.relpath(source, build))
    configuration = re.search(r"^CMAKE_BUILD_TYPE:STRING=(.*)$",
                              open(os.path.join(build, "CMakeCache.txt")).read(), re.M).group(1)
    # The parsers' headers first: Qt's generators read them. Each generator's own command runs
    # (ninja -t commands -s): the build would first link the libraries of the target it belongs
    # to.
    for path in sorted(generated):
        if os.path.exists(os.path.join(build, path)):
            continue
        command = subprocess.run(["ninja", "-C", build, "-t", "commands", "-s", path],
                                 check=True, capture_output=True, text=True).stdout
        subprocess.run(["sh", "-c", command], cwd=build, check=True, stdout=subprocess.DEVNULL)
    for info in sorted(autogen):
        subprocess.run(["cmake", "-E", "cmake_autogen", info, configuration], check=True,
                       stdout=subprocess.DEVNULL)

    if beside:
        commands = selected(commands, build, beside)

    def check(command):
        output, words = command
        result = subprocess.run(syntax_only(words), cwd=build, capture_output=True, text=True)
        return output, words[words.index("-c") + 1], result

    refused = []
    with ThreadPoolExecutor(jobs) as pool:
        for output, source, result in pool.map(check, commands):
            if result.returncode != 0:
                refused.append(source)
                print(f"clang refuses {source}:\n{result.stderr}", flush=True)
    seconds = time.monotonic() - started
    print(f"{len(commands)} sources checked with clang in {seconds:.0f} s ({jobs} jobs), "
          f"{len(refused)} refused")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
