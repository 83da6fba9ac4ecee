"""Decodes the command frames quor3D packed with the link's own codec and
compares each with the fields the test expected.

Input: one case per line, tab-separated: type, payload size, payload bytes in
hex, the expected fields as JSON. Every field named must decode to the value
given (floats to 6 significant digits); the payload size must be the table's.
Prints one line per mismatch and ends with status 1 when there was one.
"""
import json
import sys

import quor_frames


def same(expected, got):
    if isinstance(expected, float) or isinstance(got, float):
        try:
            return abs(float(expected) - float(got)) <= 1e-6 * max(1.0, abs(float(expected)))
        except (TypeError, ValueError):
            return False
    if isinstance(expected, dict):
        return isinstance(got, dict) and all(k in got and same(v, got[k])
                                             for k, v in expected.items())
    if isinstance(expected, (list, tuple)):
        return (isinstance(got, (list, tuple)) and len(expected) == len(got)
                and all(same(a, b) for a, b in zip(expected, got)))
    return expected == got


def main(path):
    problems = 0
    cases = 0
    with open(path, encoding="latin-1") as lines:
        for line in lines:
            type_text, size_text, payload_hex, expected_text = line.rstrip("\n").split("\t")
            type_, size = int(type_text), int(size_text)
            payload = bytes.fromhex(payload_hex)
            expected = json.loads(expected_text)
            cases += 1
            if type_ in quor_frames.COMMANDS_WITHOUT_LAYOUT:
                if size != 0 or payload:
                    print("command %d: payload of %d bytes where none is defined" % (type_, size))
                    problems += 1
                continue
            layout = quor_frames.COMMANDS[type_]
            if size != layout.size:
                print("command %d: payload size %d, the table's is %d" % (type_, size, layout.size))
                problems += 1
            fields = quor_frames.unpack_command(type_, payload)
            for name, value in expected.items():
                if name not in fields:
                    print("command %d: no field %s decoded" % (type_, name))
                    problems += 1
                elif not same(value, fields[name]):
                    print("command %d: %s is %r, expected %r" % (type_, name, fields[name], value))
                    problems += 1
    print("%d cases, %d problems" % (cases, problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
