#!/usr/bin/python3
"""Side-by-side reference for bench_kbf's BM_LoadFromFile_1M: the same table, 1,000,000 records of
ten float64 fields and one 20-byte text field (about 100 MB), saved as a .npy file and read back
whole with np.load into fresh memory each time. With the benchmark program's path it runs both on
one core in paired rounds and prints the medians (wall-clock time) and their ratio:
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE taskset -c 3 /usr/bin/python3 bench/kbf_numpy.py build/bench/bench_kbf
"""
import os
import statistics
import sys
import tempfile
import time

import numpy as np

from benchrun import benchmark_ms

ROUNDS = 7
RECORDS = 1_000_000

dtype = np.dtype([(f"X{c}", "<f8") for c in range(10)] + [("Batch", "S20")])
rng = np.random.default_rng(42)
table = np.empty(RECORDS, dtype=dtype)
for c in range(10):
    table[f"X{c}"] = rng.uniform(0.0, 1.0, RECORDS)
table["Batch"] = np.char.add(b"batch-", (np.arange(RECORDS) % 977).astype("S3"))

fd, path = tempfile.mkstemp(suffix=".npy")
os.close(fd)
np.save(path, table)
del table


def numpy_ms():
    times = []
    for _ in range(10):
        t = time.perf_counter()
        loaded = np.load(path)
        records = len(loaded)
        del loaded  # freed as the benchmark frees each loaded document: the next load gets fresh memory
        times.append(time.perf_counter() - t)
        assert records == RECORDS
    return statistics.median(times) * 1e3


try:
    ours, theirs = [], []
    for _ in range(ROUNDS if len(sys.argv) > 1 else 1):
        theirs.append(numpy_ms())
        if len(sys.argv) > 1:
            ours.append(benchmark_ms(sys.argv[1], "BM_LoadFromFile_1M", 1))
finally:
    os.remove(path)
print(f"numpy np.load of the table: {statistics.median(theirs):.2f} ms")
if ours:
    print(f"BM_LoadFromFile_1M:         {statistics.median(ours):.2f} ms")
    print(f"ratio: {statistics.median(ours) / statistics.median(theirs):.2f}")
