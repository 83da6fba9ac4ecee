"""Writes the records of a configuration or macro file of the graphics server,
for tests that make their own scenes: big-endian records of an int16 tag, an
int16 type, a uint16 data length and the data (type 1 int16s, 2 int32s, 3
floats, 4 doubles, 5 bytes; texts end with a NUL); a block is framed by the
record file's block start and end tags, each with the three int16 {kind, id,
counter}. The kinds and tags are named in scene_format."""

import struct
from scene_format import block_kinds, records, tags


def record(tag, kind, body):
    return struct.pack(">hhH", tag, kind, len(body)) + body


def block(kind, block_id, counter, body):
    marker = struct.pack(">hhh", kind, block_id, counter)
    return (record(records.RecordBlockStart, 1, marker) + b"".join(body) +
            record(records.RecordBlockEnd, 1, marker))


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
    view = block(block_kinds.kViewStateBlock, 0, 6,
                 [float32(tags.view_state.ModelMatrix, *model),
                  float32(tags.view_state.VerticalStretch, 1.0)])
    return (b"{Quor_Config}".ljust(32, b"\0") + b"{1.1}".ljust(10, b"\0") +
            block(block_kinds.kDataFileBlock, 4, 1, [text(tags.data_file.Path, header)]) + objects + view)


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
