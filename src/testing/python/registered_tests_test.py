"""Every test that CTest knows has a time limit of its own, so that a test that hangs (a dialog
that is never closed) ends and the run goes on to report the others; and none tells a skip by a
pattern in its output (SKIP_REGULAR_EXPRESSION), which CTest obeys even when the test failed: a
test tells a skip by its exit code (SKIP_RETURN_CODE).

    registered_tests_test.py <ctest> <build folder>
"""

import json
import subprocess
import sys


def faults(tests):
    """Each test's faults, as lines that name it."""
    found = []
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        if not properties.get("TIMEOUT", 0) > 0:
            found.append("%s: no time limit" % test["name"])
        if "SKIP_REGULAR_EXPRESSION" in properties:
            found.append("%s: a skip pattern %s" % (
                test["name"], json.dumps(properties["SKIP_REGULAR_EXPRESSION"])))
    return found


def main(ctest, build):
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                             capture_output=True, text=True, check=True)
    found = faults(json.loads(listing.stdout)["tests"])
    if found:
        print("Registered tests at fault:\n  " + "\n  ".join(found))
        return 1
    print("every one of the build's tests has a time limit, and none a skip pattern")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
