"""A map file read by GDAL's OGR in this process, as the map readers of the
server read it: every feature with its geometry, the points counted.

Usage: /usr/bin/python3 bench/map_peers.py <map file>

Prints two lines, `gdal <fresh|warm> <seconds> <points>`: processor seconds
of the first read in this process (after the library is loaded) and the best
of three reads after it.
"""

import sys
import time

from osgeo import ogr

clock = time.process_time


def read(path):
    source = ogr.Open(path)
    points = 0
    for layer in source:
        for feature in layer:
            geometry = feature.GetGeometryRef()
            if geometry is not None:
                points += geometry.GetPointCount()
    return points


def main(path):
    ogr.UseExceptions()
    start = clock()
    points = read(path)
    fresh = clock() - start
    warm = None
    for _ in range(3):
        start = clock()
        read(path)
        elapsed = clock() - start
        warm = elapsed if warm is None else min(warm, elapsed)
    print("gdal", "fresh", f"{fresh:.6f}", points, flush=True)
    print("gdal", "warm", f"{warm:.6f}", points, flush=True)


if __name__ == "__main__":
    main(sys.argv[1])
