#!/usr/bin/env python3
"""Draws the pictures that the layout archives carry: the dial's bodies,
thumbs and thumb masks. Each picture is a PNG named as the program loads it.

Masks are black where their thumb is and white elsewhere, so that a body
ANDed with a mask gets a black hole that the thumb, ORed in, fills.
"""
import math
import os
import sys

from PIL import Image, ImageDraw

BODY = 81
CENTRE = 40


def shaded_disc(draw, centre, radius, light, dark):
    """A disc lit from the upper left: rings from dark to light."""
    steps = max(1, int(radius))
    for i in range(steps, 0, -1):
        t = i / steps
        shade = tuple(int(dark[c] + (light[c] - dark[c]) * (1 - t)) for c in range(3))
        offset = (1 - t) * radius * 0.25
        x, y = centre[0] - offset, centre[1] - offset
        draw.ellipse([x - i, y - i, x + i, y + i], fill=shade)


def body(fine):
    image = Image.new("RGB", (BODY, BODY), (192, 192, 192))
    draw = ImageDraw.Draw(image)
    # Outer ring with its shadow, then the centre button that switches the modes.
    draw.ellipse([3, 3, 79, 79], fill=(96, 96, 96))
    shaded_disc(draw, (CENTRE, CENTRE), 37, (236, 236, 236), (150, 150, 150))
    for tick in range(24):
        angle = tick / 24 * 2 * math.pi
        r0, r1 = (34, 37) if tick % 6 else (31, 37)
        draw.line([CENTRE + r0 * math.sin(angle), CENTRE - r0 * math.cos(angle),
                   CENTRE + r1 * math.sin(angle), CENTRE - r1 * math.cos(angle)],
                  fill=(70, 70, 70))
    if fine:
        # The inner ring of the fine mode: a sunken track between radius 13 and 23.
        draw.ellipse([CENTRE - 24, CENTRE - 24, CENTRE + 24, CENTRE + 24], fill=(120, 120, 120))
        shaded_disc(draw, (CENTRE, CENTRE), 23, (210, 210, 225), (140, 140, 160))
    draw.ellipse([CENTRE - 7, CENTRE - 7, CENTRE + 7, CENTRE + 7],
                 fill=(60, 90, 160) if fine else (160, 60, 60), outline=(30, 30, 30))
    return image


def thumb(size, colour):
    image = Image.new("RGB", (size, size), (0, 0, 0))
    draw = ImageDraw.Draw(image)
    shaded_disc(draw, ((size - 1) / 2, (size - 1) / 2), (size - 1) / 2,
                tuple(min(255, c + 90) for c in colour), colour)
    return image


def mask(size):
    image = Image.new("RGB", (size, size), (255, 255, 255))
    ImageDraw.Draw(image).ellipse([0, 0, size - 1, size - 1], fill=(0, 0, 0))
    return image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_pictures.py <output folder>")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "CoarseBodyShadow": body(fine=False),
        "FineBodyShadow": body(fine=True),
        "CoarseThumbShadow": thumb(17, (40, 40, 120)),
        "FineThumbShadow": thumb(11, (120, 30, 30)),
        "CoarseThumbMask": mask(17),
        "FineThumbMask": mask(11),
    }
    for name, image in pictures.items():
        image.save(os.path.join(folder, name + ".png"))


if __name__ == "__main__":
    main()
