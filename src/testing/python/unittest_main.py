"""Runs unittest modules as `python3 -m unittest` does, and ends with a code that tells CTest how
they ended without it reading the output: 0 when every test passed, the skip code 77 when none
failed and some were skipped, 1 when one failed or when no test ran at all (a module without
tests, or names that select none).

    unittest_main.py [unittest options...] <modules, classes or tests...>

The modules are found from the current folder, as with `-m unittest`.
"""

import os
import sys
import unittest

SKIPPED = 77


def exit_code(result):
    """The code of a finished run: a failure or an error wins over a skip."""
    if not result.wasSuccessful():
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
    program = unittest.main(module=None, argv=["python3 -m unittest"] + arguments, exit=False)
    return exit_code(program.result)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
