"""Decodes GIF files with Pillow and ImageMagick and compares them with what was written.

Arguments: triples of GIF file, expected indexes (width * height bytes, top row
first) and expected colour table (768 bytes of red, green, blue), followed by
the width and height: gif indexes palette width height [...].
Prints one line per image, "ok NAME" or "FAIL NAME: reason".
"""
import subprocess
import sys

from PIL import Image


def check(gif, indexes_path, palette_path, width, height):
    expected = open(indexes_path, "rb").read()
    palette = open(palette_path, "rb").read()
    with Image.open(gif) as image:
        if image.format != "GIF" or image.mode != "P":
            return "Pillow reads format %s mode %s" % (image.format, image.mode)
        if image.size != (width, height):
            return "Pillow size %s" % (image.size,)
        image.load()
        got = image.tobytes()
        if got != expected:
            first = next(i for i in range(len(expected)) if got[i] != expected[i])
            return "Pillow index %d at (%d, %d), expected %d" % (
                got[first], first % width, first // width, expected[first])
        got_palette = bytes(image.getpalette()[:768])
        used = sorted(set(expected))
        for index in used:
            if got_palette[3 * index:3 * index + 3] != palette[3 * index:3 * index + 3]:
                return "Pillow colour of index %d" % index

    size = subprocess.run(["/usr/bin/identify", "-format", "%w %h", gif], capture_output=True, text=True)
    if size.returncode != 0 or size.stdout.strip() != "%d %d" % (width, height):
        return "identify says %r %r" % (size.stdout, size.stderr)
    rgb = subprocess.run(["/usr/bin/convert", gif, "-depth", "8", "rgb:-"], capture_output=True)
    if rgb.returncode != 0:
        return "convert failed: %r" % rgb.stderr
    want = b"".join(palette[3 * i:3 * i + 3] for i in expected)
    if rgb.stdout != want:
        if len(rgb.stdout) != len(want):
            return "ImageMagick gives %d bytes, expected %d" % (len(rgb.stdout), len(want))
        first = next(i for i in range(len(want)) if rgb.stdout[i] != want[i]) // 3
        return "ImageMagick colour at (%d, %d)" % (first % width, first // width)
    return None


def main(args):
    failed = False
    for k in range(0, len(args), 5):
        gif, indexes, palette, width, height = args[k:k + 5]
        reason = check(gif, indexes, palette, int(width), int(height))
        if reason:
            failed = True
            print("FAIL %s: %s" % (gif, reason))
        else:
            print("ok %s" % gif)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
