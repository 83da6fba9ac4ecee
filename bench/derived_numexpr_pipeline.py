"""The numexpr peer of bench/derived_batch_bench: each frame of U and V read
from a plain netCDF file, its wind speed evaluated into one reused array and
written as a frame of a new netCDF file.

Usage: /usr/bin/python3 derived_numexpr_pipeline.py <source.nc> <target.nc> <threads>
(threads 0: numexpr's one thread per core).
"""
import sys

import netCDF4 as nc
import numexpr as ne
import numpy as np

source, target, threads = sys.argv[1], sys.argv[2], int(sys.argv[3])
ne.set_num_threads(threads if threads > 0 else ne.detect_number_of_cores())
i = nc.Dataset(source)
i.set_auto_mask(False)
o = nc.Dataset(target, 'w', format='NETCDF3_64BIT_OFFSET')
for name, dim in i.dimensions.items():
    o.createDimension(name, None if dim.isunlimited() else len(dim))
time = o.createVariable('time', 'f8', ('time',))
speed = o.createVariable('Speed', 'f4', ('time', 'z', 'y', 'x'))
U, V, T = i['U'], i['V'], i['time']
out = np.empty(U.shape[1:], np.float32)
for f in range(U.shape[0]):
    u, v = U[f], V[f]
    ne.evaluate('sqrt(u*u + v*v)', out=out)
    speed[f] = out
    time[f] = T[f]
o.close()
