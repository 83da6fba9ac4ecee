#!/usr/bin/env python3
"""Draws the pictures that the layout archives carry: the dial's bodies,
thumbs and thumb masks, the control panel's button pictures and the tool
palette's icons. Each picture is a PNG named as the program loads it.

Masks are black where their thumb is and white elsewhere, so that a body
ANDed with a mask gets a black hole that the thumb, ORed in, fills.

Buttons with two looks have a second picture named with "Active" appended:
the panel's animation, step and rotation buttons show it while their mode is
on, the palette's tools while they are the current tool.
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
    image = Image.new("RGB", (BODY, BODY), (239, 239, 239))  # the dialogs' face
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


# ---- Button pictures ---------------------------------------------------------------------------

BUTTON = (24, 20)
TOOL = (30, 30)
FACE = (212, 208, 200)
ACTIVE_FACE = (120, 190, 120)
INK = (30, 30, 30)


def canvas(size, active):
    """A button face; the active look is green with a sunken edge."""
    image = Image.new("RGB", size, ACTIVE_FACE if active else FACE)
    draw = ImageDraw.Draw(image)
    w, h = size
    light, dark = ((70, 120, 70), (235, 255, 235)) if active else ((255, 255, 255), (110, 110, 110))
    draw.line([(0, h - 1), (0, 0), (w - 1, 0)], fill=light)
    draw.line([(0, h - 1), (w - 1, h - 1), (w - 1, 0)], fill=dark)
    return image, draw


def triangle(draw, x, y, w, h, right):
    """A play triangle in the box (x, y, w, h), pointing right or left."""
    if right:
        draw.polygon([(x, y), (x + w, y + h / 2), (x, y + h)], fill=INK)
    else:
        draw.polygon([(x + w, y), (x, y + h / 2), (x + w, y + h)], fill=INK)


def bar(draw, x, y, h):
    draw.rectangle([x, y, x + 1, y + h], fill=INK)


def animate(right, active):
    image, draw = canvas(BUTTON, active)
    triangle(draw, 5, 5, 7, 10, right)
    triangle(draw, 12, 5, 7, 10, right)
    return image


def step(right, active):
    image, draw = canvas(BUTTON, active)
    if right:
        triangle(draw, 7, 5, 8, 10, True)
        bar(draw, 16, 5, 10)
    else:
        bar(draw, 7, 5, 10)
        triangle(draw, 9, 5, 8, 10, False)
    return image


def stop(active):
    image, draw = canvas(BUTTON, active)
    draw.rectangle([7, 5, 16, 14], fill=INK)
    return image


def frame_reset(active):
    image, draw = canvas(BUTTON, active)
    bar(draw, 5, 5, 10)
    triangle(draw, 7, 5, 6, 10, False)
    triangle(draw, 13, 5, 6, 10, False)
    return image


def set_frame(active):
    """A small calendar page: the frame dialog."""
    image, draw = canvas(BUTTON, active)
    draw.rectangle([6, 4, 17, 15], fill=(255, 255, 255), outline=INK)
    draw.rectangle([6, 4, 17, 6], fill=(170, 40, 40))
    for row in range(2):
        for col in range(3):
            draw.point((8 + 3 * col, 9 + 3 * row), fill=INK)
    return image


def home_view(active):
    """A house: back to the home view."""
    image, draw = canvas(BUTTON, active)
    draw.polygon([(12, 3), (4, 10), (20, 10)], fill=INK)
    draw.rectangle([6, 10, 17, 16], fill=INK)
    draw.rectangle([11, 12, 13, 16], fill=FACE if not active else ACTIVE_FACE)
    return image


def spin(clockwise, active):
    """A circular arrow turning clockwise or counter-clockwise."""
    w, h = 48, 24
    image, draw = canvas((w, h), active)
    cx, cy, r = w / 2, h / 2, 8
    start, end = 320, 200  # the arc runs clockwise (screen angles) from start round to end
    draw.arc([cx - r, cy - r, cx + r, cy + r], start, end + 360, fill=INK, width=2)
    # The head sits at the end the arrow turns towards, along the circle's tangent.
    theta = math.radians(end if clockwise else start)
    tip = (cx + r * math.cos(theta), cy + r * math.sin(theta))
    sign = 1 if clockwise else -1
    tx, ty = -math.sin(theta) * sign, math.cos(theta) * sign  # direction of travel
    nx, ny = -ty, tx
    head = [(tip[0] + 7 * tx, tip[1] + 7 * ty), (tip[0] + 4 * nx, tip[1] + 4 * ny),
            (tip[0] - 4 * nx, tip[1] - 4 * ny)]
    draw.polygon(head, fill=INK)
    return image


def tool(kind, active):
    image, draw = canvas(TOOL, active)
    if kind == "CenterTool":
        draw.ellipse([8, 8, 22, 22], outline=INK, width=2)
        draw.line([15, 3, 15, 27], fill=INK)
        draw.line([3, 15, 27, 15], fill=INK)
    elif kind == "AnnotateTool":
        draw.line([8, 24, 15, 5, 22, 24], fill=INK, width=3)
        draw.line([11, 17, 19, 17], fill=INK, width=2)
    elif kind == "ColorBarTool":
        for i in range(6):
            shade = (40 * i, 90 + 25 * i, 255 - 40 * i)
            draw.rectangle([11, 4 + 4 * i, 19, 7 + 4 * i], fill=shade)
        draw.rectangle([11, 4, 19, 27], outline=INK)
    elif kind == "LocationTool":
        draw.line([6, 24, 24, 24], fill=INK, width=2)
        draw.line([6, 24, 6, 6], fill=INK, width=2)
        draw.ellipse([14, 8, 22, 16], fill=(200, 40, 40), outline=INK)
        draw.line([18, 16, 18, 24], fill=(200, 40, 40))
    elif kind == "SkewTool":
        # A sounding diagram: skewed isotherms and a temperature trace.
        for x in range(0, 24, 6):
            draw.line([4 + x, 26, 12 + x, 4], fill=(120, 120, 120))
        draw.line([10, 26, 14, 18, 13, 11, 17, 4], fill=(200, 30, 30), width=2)
    elif kind == "InspectTool":
        draw.ellipse([5, 5, 19, 19], outline=INK, width=2)
        draw.line([18, 18, 26, 26], fill=INK, width=3)
    return image


def button_pictures():
    pictures = {}
    for active in (False, True):
        suffix = "Active" if active else ""
        pictures["AnimateBack" + suffix] = animate(False, active)
        pictures["AnimateForward" + suffix] = animate(True, active)
        pictures["StepBack" + suffix] = step(False, active)
        pictures["StepForward" + suffix] = step(True, active)
        pictures["Stop" + suffix] = stop(active)
        pictures["FrameReset" + suffix] = frame_reset(active)
        pictures["SetFrame" + suffix] = set_frame(active)
        pictures["HomeView" + suffix] = home_view(active)
        pictures["AutoClockwise" + suffix] = spin(True, active)
        pictures["AutoCounter" + suffix] = spin(False, active)
        for kind in ("CenterTool", "AnnotateTool", "ColorBarTool", "LocationTool", "SkewTool",
                     "InspectTool"):
            pictures[kind + suffix] = tool(kind, active)
    return pictures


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
    pictures.update(button_pictures())
    for name, image in pictures.items():
        image.save(os.path.join(folder, name + ".png"))


if __name__ == "__main__":
    main()
