"""The numexpr peer of bench/derived_evaluation_bench: the same formulas on
the same arrays in memory, read from the bench's data file with netCDF4.

Usage: /usr/bin/python3 derived_numexpr_evaluation.py <data file> <threads>
Prints one line per formula and thread count: name, 1 (one thread) or 0 (the
given threads), and the median seconds of one evaluation.
"""
import sys
import timeit

import netCDF4 as nc
import numexpr as ne
import numpy as np

d = nc.Dataset(sys.argv[1])
d.set_auto_mask(False)
U, V, T = (np.array(d.variables[n][:]) for n in ('U', 'V', 'T'))
T0, T1, T2, T3 = T[0], T[1], T[2], T[3]
u, v = U[0], V[0]
formulas = {'WindSpeed': 'sqrt(u**2 + v**2)', 'Anomaly': 'T0 - (T0 + T1 + T2 + T3) / 4'}
for threads in (1, int(sys.argv[2])):
    ne.set_num_threads(threads)
    for name, formula in formulas.items():
        ne.evaluate(formula)
        runs = sorted(timeit.repeat(lambda: ne.evaluate(formula), number=5, repeat=5))
        print(name, 1 if threads == 1 else 0, runs[len(runs) // 2] / 5)
