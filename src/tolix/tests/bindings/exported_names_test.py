"""Every entry point of the table that has its target is exported by the
library as a function, and none of those still waiting for their flat
function is: the table's list of waiting entry points stays the truth.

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
    listing = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                             capture_output=True, text=True).stdout
    names = set()
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in ("T", "W", "i"):
            names.add(parts[2])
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
            if entry.name in exported:
                failures.append(f"{entry.name} (line {entry.line}) is exported but listed as "
                                "waiting for its flat function")
        else:
            built[entry.family] += 1
    for family in generate_entry_points.FAMILIES:
        print(f"{family}: {built[family]} exported, {waiting[family]} waiting")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
