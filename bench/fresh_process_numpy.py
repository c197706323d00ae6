#!/usr/bin/python3
"""The same first-run-against-warmed measure as fresh_process.py, for numpy doing comparable
work, so that the cost this machine charges for memory a fresh process touches first can be told
apart from the program's own: each round runs one new process that times the first call and then
the median of later calls.
    /usr/bin/python3 bench/fresh_process_numpy.py scores      # 1,000,000 x 50 standardised scores
    /usr/bin/python3 bench/fresh_process_numpy.py fill 400    # 400 MB of fresh memory filled
    /usr/bin/python3 bench/fresh_process_numpy.py loadtxt FILE  # np.loadtxt of a CSV file
(bench_import_text writes its CSV where KORB_IMPORT_CSV names and keeps it.)
"""
import statistics
import subprocess
import sys

ROUNDS = 5

CHILD = r'''
import statistics, sys, time
import numpy as np
what, arg = sys.argv[1], sys.argv[2]
if what == "scores":
    rng = np.random.default_rng(42)
    x = rng.standard_normal((1_000_000, 50)) + np.arange(50) * 10.0
    mean, sd = x.mean(axis=0), x.std(axis=0, ddof=1)
    v = np.linalg.eigh(np.corrcoef(x, rowvar=False))[1]
    work = lambda: ((x - mean) / sd) @ v
elif what == "fill":
    n = int(arg) * (1 << 20) // 8
    work = lambda: np.full(n, 1.5)
else:
    work = lambda: np.loadtxt(arg, delimiter=",", skiprows=1)
times = []
for _ in range(6):
    t = time.perf_counter()
    r = work()
    times.append((time.perf_counter() - t) * 1e3)
    del r
print(times[0], statistics.median(times[1:]))
'''

what = sys.argv[1]
arg = sys.argv[2] if len(sys.argv) > 2 else "400"
first, warmed = [], []
for _ in range(ROUNDS):
    out = subprocess.run([sys.executable, "-c", CHILD, what, arg], check=True, capture_output=True, text=True)
    a, b = map(float, out.stdout.split())
    first.append(a)
    warmed.append(b)
print(f"numpy {what} first call, fresh process: {statistics.median(first):.1f}  ({', '.join(f'{t:.0f}' for t in first)})")
print(f"numpy {what} warmed:                    {statistics.median(warmed):.1f}  ({', '.join(f'{t:.0f}' for t in warmed)})")
print(f"ratio: {statistics.median(first) / statistics.median(warmed):.2f}")
