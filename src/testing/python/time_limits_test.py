"""Every test that CTest knows has a time limit of its own, so that a test that hangs (a dialog
that is never closed) ends and the run goes on to report the others.

    time_limits_test.py <ctest> <build folder>
"""

import json
import subprocess
import sys


def main(ctest, build):
    listing = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                             capture_output=True, text=True, check=True)
    tests = json.loads(listing.stdout)["tests"]
    unlimited = [test["name"] for test in tests
                 if not any(p["name"] == "TIMEOUT" and p["value"] > 0
                            for p in test.get("properties", []))]
    if unlimited:
        print("Tests without a time limit:\n  " + "\n  ".join(unlimited))
        return 1
    print("every one of the build's tests has a time limit")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
