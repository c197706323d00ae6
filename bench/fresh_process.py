#!/usr/bin/python3
"""A benchmark's first run in a fresh process against its warmed figure: runs the program's one
benchmark in ROUNDS paired rounds, once as a single iteration in a new process (its memory all
fresh) and once for two seconds (the figure of the later iterations), and prints the medians of
their wall-clock times and the ratio:
    taskset -c 3 /usr/bin/python3 bench/fresh_process.py build/bench/bench_import_text BM_CsvToDataSet
    taskset -c 3 /usr/bin/python3 bench/fresh_process.py build/bench/bench_pca BM_PCA_Scores_1M_x50
"""
import statistics
import sys

from benchrun import benchmark_ms

ROUNDS = 5


def run_ms(program, name, min_time, warmup):
    return benchmark_ms(program, name, min_time, extra=[f"--benchmark_min_warmup_time={warmup}"])


program, name = sys.argv[1], sys.argv[2]
fresh, warmed = [], []
for _ in range(ROUNDS):
    fresh.append(run_ms(program, name, 1e-9, 0))
    warmed.append(run_ms(program, name, 2, 0.5))
print(f"{name} first run, fresh process: {statistics.median(fresh):.1f}  ({', '.join(f'{t:.0f}' for t in fresh)})")
print(f"{name} warmed:                   {statistics.median(warmed):.1f}  ({', '.join(f'{t:.0f}' for t in warmed)})")
print(f"ratio: {statistics.median(fresh) / statistics.median(warmed):.2f}")
