"""The records' codecs (link/record_codec.h) are compiled in the link's own sources, once for the
programs: a unit elsewhere that includes the header compiles them again, which is what made the
message headers costly. Lists every source outside the link's sources and tests that includes it,
and fails when there is one.

Usage: python3 check_codec_includes.py <source tree>
"""

import os
import re
import sys

HEADER = re.compile(r'^\s*#\s*include\s*[<"]link/record_codec\.h[">]', re.MULTILINE)
ALLOWED = (os.path.join("src", "link", "src"), os.path.join("src", "link", "tests"))
FOLDERS = ("src", "bench", "fuzz", "data")
SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hpp", ".inc")


def offenders(root):
    found = []
    for folder in FOLDERS:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            relative = os.path.relpath(directory, root)
            if relative.startswith(ALLOWED):
                continue
            for name in files:
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    if HEADER.search(source.read()):
                        found.append(os.path.relpath(path, root))
    return sorted(found)


def main(root):
    found = offenders(root)
    for path in found:
        print("%s includes link/record_codec.h: only the link's sources and tests compile the "
              "records' codecs" % path)
    print("%d checked folders, %d sources that include the codecs outside the link"
          % (len(FOLDERS), len(found)))
    return 1 if found else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
