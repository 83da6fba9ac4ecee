"""Writes the records of a configuration or macro file of the graphics server,
for tests that make their own scenes: big-endian records of an int16 tag, an
int16 type, a uint16 data length and the data (type 1 int16s, 2 int32s, 3
floats, 4 doubles, 5 bytes; texts end with a NUL); a block is framed by tag
32467 and tag 32468, each with the three int16 {kind, id, counter}."""

import struct


def record(tag, kind, body):
    return struct.pack(">hhH", tag, kind, len(body)) + body


def block(kind, block_id, counter, records):
    marker = struct.pack(">hhh", kind, block_id, counter)
    return record(32467, 1, marker) + b"".join(records) + record(32468, 1, marker)


def text(tag, value):
    return record(tag, 5, value.encode() + b"\0")


def int32(tag, value):
    return record(tag, 2, struct.pack(">i", value))


def float32(tag, *values):
    return record(tag, 3, struct.pack(">%df" % len(values), *values))


def double(tag, value):
    return record(tag, 4, struct.pack(">d", value))


def seen_from_above(header, objects):
    """A whole configuration: the data file `header`, the object blocks, and a view looking down
    the z axis with the scene moved 1500 units away from the eye."""
    model = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1500, 1]
    view = block(1, 0, 6, [float32(10, *model), float32(12, 1.0)])
    return (b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0") +
            block(3, 4, 1, [text(1, header)]) + objects + view)


def runs(row, index):
    """The (first, last) columns of the runs of the palette index in a row of a picture."""
    found = []
    start = None
    for x, value in enumerate(row + [None]):
        if value == index and start is None:
            start = x
        elif value != index and start is not None:
            found.append((start, x - 1))
            start = None
    return found
