"""Reads a configuration or macro file of the graphics server on its own and
prints it field by field, one line each.

The file: a 32-byte magic text ("{Quor_Config}" or "{Quor_Macro}") and a
10-byte version text ("{1.1}": big-endian records; "{1.0}": little-endian),
each padded with NUL bytes; then records of an int16 tag, an int16 type, a
uint16 data length and the data: type 1 int16s, 2 int32s, 3 floats, 4
doubles, 5 bytes (texts end with a NUL). Tag 32467 starts a block with three
int16 {kind, id, counter}; tag 32468 with the same three ends it. Blocks
nest.

Output lines, indented two blanks a level:
  header MAGIC VERSION padding-zero|padding-dirty
  block KIND ID COUNTER
  NAME VALUES          a record the reader knows by its block's kind
  record TAG TYPE: VALUES
  end KIND ID COUNTER
Floats are printed with %.9g, doubles with %.17g, texts in double quotes.
"""
import struct
import sys

BLOCK_START = 32467
BLOCK_END = 32468
ELEMENTS = {1: ("h", 2), 2: ("i", 4), 3: ("f", 4), 4: ("d", 8)}

# Names of the records of the blocks whose layout is known: the view state
# (kind 1) and the screen annotations (kind 8).
NAMES = {
    1: {0: "animation_interval", 13: "animation_state", 1: "bounds_switch_word",
        2: "time", 3: "object_scaling", 17: "label_switch_word", 4: "line_width",
        5: "model_sync", 6: "significant_digits", 7: "time_zone_mode",
        8: "time_zone_text", 9: "view", 10: "model_matrix", 11: "reversed_colors",
        12: "vertical_stretch"},
    8: {7823: "x", 7824: "y", 7825: "size", 7826: "text", 7827: "rel_x", 7828: "rel_y"},
}


class Damaged(Exception):
    pass


def values_text(kind, body, order):
    if kind == 5:
        return '"%s"' % body.split(b"\0")[0].decode("latin-1")
    code, width = ELEMENTS[kind]
    if len(body) % width:
        raise Damaged("length %d is no whole number of elements" % len(body))
    values = struct.unpack(order + code * (len(body) // width), body)
    if kind == 3:
        return " ".join("%.9g" % v for v in values)
    if kind == 4:
        return " ".join("%.17g" % v for v in values)
    return " ".join("%d" % v for v in values)


def read(data):
    """The lines of a file's contents."""
    if len(data) < 42:
        raise Damaged("no header")
    magic, version = data[:32], data[32:42]
    magic_text = magic.split(b"\0")[0].decode("latin-1")
    version_text = version.split(b"\0")[0].decode("latin-1")
    if magic_text not in ("{Quor_Config}", "{Quor_Macro}"):
        raise Damaged("magic %r" % magic_text)
    if version_text not in ("{1.1}", "{1.0}"):
        raise Damaged("version %r" % version_text)
    clean = magic[len(magic_text):] == b"\0" * (32 - len(magic_text)) and \
        version[len(version_text):] == b"\0" * (10 - len(version_text))
    order = ">" if version_text == "{1.1}" else "<"
    lines = ["header %s %s %s" % (magic_text, version_text,
                                  "padding-zero" if clean else "padding-dirty")]
    open_blocks = []
    at = 42
    while at < len(data):
        if at + 6 > len(data):
            raise Damaged("record head cut at %d" % at)
        tag, kind, length = struct.unpack(order + "hhH", data[at:at + 6])
        body = data[at + 6:at + 6 + length]
        if len(body) != length:
            raise Damaged("record data cut at %d" % at)
        at += 6 + length
        indent = "  " * len(open_blocks)
        if tag in (BLOCK_START, BLOCK_END):
            if kind != 1 or length != 6:
                raise Damaged("block marker of type %d, length %d" % (kind, length))
            triple = struct.unpack(order + "hhh", body)
            if tag == BLOCK_START:
                lines.append("%sblock %d %d %d" % ((indent,) + triple))
                open_blocks.append(triple)
            else:
                if not open_blocks or open_blocks[-1] != triple:
                    raise Damaged("block end %r does not close %r" % (triple, open_blocks))
                open_blocks.pop()
                lines.append("%send %d %d %d" % (("  " * len(open_blocks),) + triple))
            continue
        if kind not in ELEMENTS and kind != 5:
            raise Damaged("record %d of type %d" % (tag, kind))
        name = NAMES.get(open_blocks[-1][0], {}).get(tag) if open_blocks else None
        if name:
            lines.append("%s%s %s" % (indent, name, values_text(kind, body, order)))
        else:
            lines.append("%srecord %d %d: %s" % (indent, tag, kind,
                                                  values_text(kind, body, order)))
    if open_blocks:
        raise Damaged("blocks left open: %r" % open_blocks)
    return lines


def main(path):
    with open(path, "rb") as stream:
        data = stream.read()
    try:
        lines = read(data)
    except Damaged as damage:
        print("damaged: %s" % damage)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
