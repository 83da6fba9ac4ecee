"""Decodes a GIF with Pillow and with ImageMagick for the drawing-layer tests.

Arguments: GIF file and output prefix, for each GIF (several pairs may be
given). Prints a line "VERSION WIDTH HEIGHT" for each GIF as Pillow reads
them and writes PREFIX.idx (the colour indices, top row first), PREFIX.pal
(768 bytes of the colour table), PREFIX.rgb (Pillow's colours, 3 bytes a
pixel) and PREFIX.magick (ImageMagick's colours, 3 bytes a pixel).
"""
import subprocess
import sys

from PIL import Image


def decode(gif, prefix):
    with open(gif, "rb") as f:
        version = f.read(6).decode("ascii", "replace")
    with Image.open(gif) as image:
        image.load()
        width, height = image.size
        open(prefix + ".idx", "wb").write(image.tobytes())
        open(prefix + ".pal", "wb").write(bytes(image.getpalette()[:768]).ljust(768, b"\0"))
        open(prefix + ".rgb", "wb").write(image.convert("RGB").tobytes())
    magick = subprocess.run(["/usr/bin/convert", gif, "-depth", "8", "rgb:-"],
                            capture_output=True)
    if magick.returncode != 0:
        sys.exit("convert failed: %r" % magick.stderr)
    open(prefix + ".magick", "wb").write(magick.stdout)
    print(version, width, height)


arguments = sys.argv[1:]
if not arguments or len(arguments) % 2 != 0:
    sys.exit("usage: picture_probe.py GIF PREFIX [GIF PREFIX ...]")
for k in range(0, len(arguments), 2):
    decode(arguments[k], arguments[k + 1])
