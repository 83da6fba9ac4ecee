"""Makes the server's stroke-font files from Hershey font data.

Usage: make_stroke_fonts.py SOURCE.jhf OUTPUT.fnt

A source line holds a glyph: a 5-character number, a 3-character count of
coordinate pairs, then the pairs as characters offset from 'R' (the first pair
is the left and right extent, " R" lifts the pen). Long glyphs continue on the
following lines. The 96 glyphs of a source are characters 32 to 127 in order.

Each glyph of the output is: a big-endian 16-bit count n of the 16-bit words
that follow it, the right and the left extent as signed bytes, then n - 1
stroke words of a signed x byte and a signed y byte; an x byte of -128 lifts
the pen. y grows upwards and the base line is at 0.
"""
import struct
import sys

BASE_LINE = 9  # Hershey's y of the base line; Hershey's y grows downwards
PEN_UP = -128


def glyphs(path):
    pending = ""
    for raw in open(path, encoding="ascii"):
        pending += raw.rstrip("\r\n")
        count = int(pending[5:8])
        if len(pending) < 8 + 2 * count:
            continue
        yield pending[8:8 + 2 * count]
        pending = ""
    if pending.strip():
        sys.exit("%s: glyph cut short at the end" % path)


def encode(pairs):
    left = ord(pairs[0]) - ord("R")
    right = ord(pairs[1]) - ord("R")
    words = []
    for i in range(2, len(pairs), 2):
        if pairs[i:i + 2] == " R":
            words.append((PEN_UP, 0))
            continue
        x = ord(pairs[i]) - ord("R")
        y = BASE_LINE - (ord(pairs[i + 1]) - ord("R"))
        words.append((x, y))
    record = struct.pack(">Hbb", len(words) + 1, right, left)
    for x, y in words:
        record += struct.pack(">bb", x, y)
    return record


def main():
    source, output = sys.argv[1], sys.argv[2]
    records = [encode(pairs) for pairs in glyphs(source)]
    if len(records) != 96:
        sys.exit("%s: %d glyphs, not the 96 of characters 32 to 127" % (source, len(records)))
    with open(output, "wb") as out:
        out.write(b"".join(records))


if __name__ == "__main__":
    main()
