"""Times Pillow's GIF save of a 1600 x 1200 palette picture like the one the
snapshot benchmark writes (a smooth ramp of indices 32-202), for comparison
with drawing_table_bench's Snapshot. Prints the mean time of one save."""
import io
import time

from PIL import Image

WIDTH, HEIGHT = 1600, 1200
pixels = bytes(32 + (170 * x // WIDTH + 170 * y // HEIGHT) // 2 for y in range(HEIGHT)
               for x in range(WIDTH))
image = Image.frombytes("P", (WIDTH, HEIGHT), pixels)
image.putpalette(bytes(range(256)) * 3)
runs = 10
start = time.perf_counter()
for _ in range(runs):
    image.save(io.BytesIO(), format="GIF")
print("Pillow GIF save 1600x1200: %.1f ms" % ((time.perf_counter() - start) / runs * 1000))
