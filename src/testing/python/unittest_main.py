"""Runs unittest modules as `python3 -m unittest` does, and ends with a code that tells CTest how
they ended without it reading the output: 0 when every test passed, the skip code 77 when none
failed and some were skipped, 1 when one failed or when no test ran at all (a module without
tests, or names that select none). The devices every user shares (/dev/null, /dev/zero, /dev/full:
shared_devices.py) are looked at as each test starts and ends: a test during which one changed is
named with the change, and fails the run (tests of other programs that run at the same moment
cannot be told apart from it, and are named too).

    unittest_main.py [unittest options...] <modules, classes or tests...>

The modules are found from the current folder, as with `-m unittest`.
"""

import os
import sys
import unittest

import shared_devices

SKIPPED = 77


class DeviceWatchingResult(unittest.TextTestResult):
    """A result that also notes, for each test, what changed of the shared devices while it ran."""

    def __init__(self, *arguments, **options):
        super().__init__(*arguments, **options)
        self.devices = shared_devices.watched()
        self.device_changes = []
        self._before = {}

    def startTest(self, test):
        self._before = shared_devices.states(self.devices)
        super().startTest(test)

    def stopTest(self, test):
        super().stopTest(test)
        self.compare(self._before, test.id())

    def compare(self, before, who):
        for path in self.devices:
            words = shared_devices.change(before.get(path), shared_devices.state(path))
            if words:
                line = "%s changed %s: %s" % (who, path, words)
                self.device_changes.append(line)
                shared_devices.note(line)


class DeviceWatchingRunner(unittest.TextTestRunner):
    resultclass = DeviceWatchingResult


def exit_code(result):
    """The code of a finished run: a failure or an error, or a change of a shared device, wins over
    a skip."""
    for line in getattr(result, "device_changes", []):
        print(line, file=sys.stderr)
    if not result.wasSuccessful() or getattr(result, "device_changes", []):
        return 1
    if result.skipped:
        return SKIPPED
    if result.testsRun == 0:
        print("No test ran.", file=sys.stderr)
        return 1
    return 0


def main(arguments):
    # The folder of the tests, not this script's, is where their modules are found.
    sys.path[0] = os.getcwd()
    at_start = shared_devices.states(shared_devices.watched())
    program = unittest.main(module=None, argv=["python3 -m unittest"] + arguments, exit=False,
                            testRunner=DeviceWatchingRunner)
    if not program.result.device_changes:
        program.result.compare(at_start, "(outside its tests)")
    return exit_code(program.result)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
