"""Reads a record file on its own and prints its header and records, one a line.

Header: the 32-byte magic and the 10-byte version, NUL-padded.  Records:
big-endian int16 tag, int16 type, uint16 length, then the data.  Lines are
"header MAGIC VERSION" and then "TAG TYPE LENGTH: values", values printed as
decimal integers, floats with %.9g, doubles with %.17g, bytes in hex.
"""
import struct
import sys

FORMATS = {1: ("h", 2), 2: ("i", 4), 3: ("f", 4), 4: ("d", 8)}


def main(path):
    data = open(path, "rb").read()
    magic = data[:32].split(b"\0")[0].decode()
    version = data[32:42].split(b"\0")[0].decode()
    order = ">" if version == "{1.1}" else "<"
    print("header %s %s" % (magic, version))
    at = 42
    while at < len(data):
        if at + 6 > len(data):
            print("truncated header at %d" % at)
            return 1
        tag, kind, length = struct.unpack(order + "hhH", data[at:at + 6])
        at += 6
        body = data[at:at + length]
        if len(body) != length:
            print("truncated data at %d" % at)
            return 1
        at += length
        if kind in FORMATS:
            code, width = FORMATS[kind]
            values = struct.unpack(order + code * (length // width), body)
            if kind == 3:
                text = " ".join("%.9g" % v for v in values)
            elif kind == 4:
                text = " ".join("%.17g" % v for v in values)
            else:
                text = " ".join("%d" % v for v in values)
        else:
            text = body.hex()
        print("%d %d %d: %s" % (tag, kind, length, text))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
