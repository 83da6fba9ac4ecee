"""The block kinds and record tags of a scene (a configuration or macro file of the graphics
server) are declared once, in link/scene_format.h, and every writer uses them by name: the
server's savers, the sample's scene writer, the benchmarks, the fuzz seeds and the tests that
write scenes by hand. This check lists each call that writes a block start or end, or a record,
with a bare number for its kind or tag:

    RecordFile_c::WriteBlockStart(kind, id), WriteBlockEnd(kind, id, counter),
    RecordFile_c::WriteRecord(tag, type, length, data),
    and the tests' and the sample's record helpers Int, Text, Float (file, tag, value);
    in Python, the tests' block(kind, ...) and record writers text, int32, float32, floats,
    double, record (tag, ...).

    scene_numbers.py <folder or file>...

Sources are the C++ files (.cpp, .cc, .h) and Python files under the folders. The record file's own tests
(link/tests/record_file_test.cpp) are passed over: they try the container with numbers that
mean nothing in a scene.
"""

import os
import re
import sys

SUFFIXES = (".cpp", ".cc", ".h", ".py")
PASSED_OVER = (os.path.join("link", "tests", "record_file_test.cpp"),)

NUMBER = r"[-+]?\s*\(?\s*(?:0[xX][0-9a-fA-F]+|\d+)\b"
# A member call that takes the kind or tag first.
MEMBER = re.compile(r"\b(WriteBlockStart|WriteBlockEnd|WriteRecord)\s*\(\s*(" + NUMBER + ")")
# A free helper that takes the file first and the tag second (not a member of another object).
HELPER = re.compile(r"(?<![\w.>])(Int|Text|Float)\s*\(\s*[A-Za-z_][\w.]*\s*,\s*(" + NUMBER + ")")
# The Python tests' writers of blocks and records (config_records.py and its like), which take
# the kind or tag first.
PYTHON_HELPER = re.compile(
    r"(?<![\w.])(block|text|int32|float32|floats|double|record)\s*\(\s*(" + NUMBER + ")")


def strip(text, python=False):
    """The source with comments, string and character literals blanked, its lines kept."""
    out = []
    if python:
        pattern = re.compile(r'#[^\n]*|"""(?:\\.|[^\\])*?"""|\'\'\'(?:\\.|[^\\])*?\'\'\'|'
                             r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    else:
        pattern = re.compile(
            r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    last = 0
    for match in pattern.finditer(text):
        out.append(text[last:match.start()])
        token = match.group(0)
        if token.startswith('"') or token.startswith("'"):
            out.append(token[0] + re.sub(r"[^\n]", " ", token[1:-1]) + token[-1])
        else:
            out.append(re.sub(r"[^\n]", " ", token))
        last = match.end()
    out.append(text[last:])
    return "".join(out)


def findings(path):
    """(line, call, number) of each call in the file that writes a bare number."""
    python = path.endswith(".py")
    with open(path, encoding="utf-8", errors="replace") as source:
        text = strip(source.read(), python)
    found = []
    for pattern in (PYTHON_HELPER,) if python else (MEMBER, HELPER):
        for match in pattern.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            number = re.sub(r"[\s(]", "", match.group(2))
            found.append((line, match.group(1), number))
    return sorted(found)


def sources(roots):
    for root in roots:
        if os.path.isfile(root):
            yield root
            continue
        for folder, folders, files in os.walk(root):
            folders[:] = sorted(f for f in folders if not f.startswith(".") and f != "build")
            for name in sorted(files):
                path = os.path.join(folder, name)
                if name.endswith(SUFFIXES) and not path.endswith(PASSED_OVER):
                    yield path


def main(roots):
    if not roots:
        print("usage: scene_numbers.py <folder or file>...", file=sys.stderr)
        return 2
    count = 0
    for path in sources(roots):
        for line, call, number in findings(path):
            print("%s:%d: %s with the bare number %s: name it from link/scene_format.h" %
                  (path, line, call, number))
            count += 1
    if count:
        print("%d scene writes with a bare number" % count)
        return 1
    print("Every scene write names its block kind and record tag")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
