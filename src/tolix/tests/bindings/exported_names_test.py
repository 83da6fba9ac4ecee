"""Every entry point of the table is exported by the library as a function,
twins under both names at one address, and no row of the table still waits
for its flat function.

usage: exported_names_test.py <libTOLIX.so> <entry_points.txt>
"""

import collections
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "bindings"))
import generate_entry_points  # noqa: E402


def exported_functions(library):
    """The exported functions with their addresses."""
    listing = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                             capture_output=True, text=True).stdout
    names = {}
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in ("T", "W", "i"):
            names[parts[2]] = parts[0]
    return names


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    exported = exported_functions(argv[1])
    entries = generate_entry_points.read_table(argv[2])
    failures = []
    waiting = collections.Counter()
    built = collections.Counter()
    for entry in entries:
        if entry.built and entry.name not in exported:
            failures.append(f"{entry.name} (line {entry.line}) is not exported")
        if not entry.built:
            waiting[entry.family] += 1
            failures.append(f"{entry.name} (line {entry.line}) still waits for its target")
        else:
            built[entry.family] += 1
        if entry.twin and entry.name in exported and \
                exported.get(entry.twin) != exported[entry.name]:
            failures.append(f"{entry.name} (line {entry.line}) is not one function with "
                            f"{entry.twin}")
    for family in generate_entry_points.FAMILIES:
        print(f"{family}: {built[family]} exported, {waiting[family]} waiting")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
