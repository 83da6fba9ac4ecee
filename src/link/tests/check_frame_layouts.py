"""Compares the test peer's payload tables (quor_frames.COMMANDS and BACK_MESSAGES) with where
the C++ records put each field, as frame_layout_test found it from their encoders.

Input: one line per record, "<direction> <type> payload <payload size>", then one line per field,
"<direction> <type> <name> <kind> <offset> <width> <count> <text size>": the name as the record
spells it (camelCase), the width the bytes the encoder writes (for a text, the most characters it
packs), the count that of an array of numbers, the text size what the decoder reads of a text.
Prints one line per disagreement and ends with "<records> records, <problems> problems".
"""
import re
import sys

import quor_frames

WIDTHS = {"i32": 4, "i16": 2, "f32": 4, "f64": 8, "char": 1, "bounds": 72, "scale": 400,
          "colors": 3072, "slice": 56}
ELEMENT_WIDTHS = {"i32s": 4, "i16s": 2, "f32s": 4}


def snake(name):
    return re.sub(r"([A-Z])", r"_\1", name).lower()


def peer_place(field):
    """(kind, offset, width, count, text size) of a field of the peer's tables, as the dump
    gives them."""
    if field.kind == "text":
        packed = field.size - 1 if field.mode == "cut" else field.size
        if field.limit is not None:
            packed = field.limit
        return ("text", field.offset, packed, 0, field.size)
    if field.kind in ELEMENT_WIDTHS:
        return (field.kind, field.offset, ELEMENT_WIDTHS[field.kind] * field.count, field.count, 0)
    if field.kind == "bytes":
        return ("bytes", field.offset, field.size, 0, 0)
    return (field.kind, field.offset, WIDTHS[field.kind], 0, 0)


def read_dump(path):
    records = {}
    with open(path) as lines:
        for line in lines:
            words = line.split()
            direction, type_ = words[0], int(words[1])
            record = records.setdefault((direction, type_), {"size": None, "fields": {}})
            if words[2] == "payload":
                record["size"] = int(words[3])
                continue
            name, kind, offset, width, count, text_size = words[2:]
            record["fields"][snake(name)] = (kind, int(offset), int(width), int(count),
                                             int(text_size))
    return records


def main(path):
    records = read_dump(path)
    problems = []
    for direction, tables in (("command", quor_frames.COMMANDS),
                              ("back", quor_frames.BACK_MESSAGES)):
        dumped = {type_ for d, type_ in records if d == direction}
        for type_ in sorted(set(tables) ^ dumped):
            where = "the peer" if type_ in tables else "the records"
            problems.append("%s %d: only %s know it" % (direction, type_, where))
        for type_ in sorted(set(tables) & dumped):
            layout = tables[type_]
            record = records[(direction, type_)]
            if layout.size != record["size"]:
                problems.append("%s %d (%s): payload of %d bytes in the peer, %d in the record" %
                                (direction, type_, layout.name, layout.size, record["size"]))
            peer = {field.name: peer_place(field) for field in layout.fields}
            for name in sorted(set(peer) ^ set(record["fields"])):
                where = "the peer" if name in peer else "the record"
                problems.append("%s %d (%s): only %s has the field %s" %
                                (direction, type_, layout.name, where, name))
            for name in sorted(set(peer) & set(record["fields"])):
                if peer[name] != record["fields"][name]:
                    problems.append(
                        "%s %d (%s): %s is (kind, offset, width, count, text size) %s in the "
                        "peer, %s in the record" % (direction, type_, layout.name, name,
                                                    peer[name], record["fields"][name]))
    for line in problems:
        print(line)
    print("%d records, %d problems" % (len(records), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
