#!/usr/bin/env python3
"""Side-by-side reference for bench_import_text (BM_CsvToDataSet): the same CSV file of
1,000,000 x 10 (two integer, eight float columns) read by pandas' read_csv and by Python's csv
module with each field converted to int or float. Reads the file the benchmark keeps when run as
KORB_IMPORT_CSV=PATH bench_import_text --benchmark_filter=Csv: the path given, else
KORB_IMPORT_CSV. Prints the median seconds of the runs (3 unless given after the path)."""
import csv
import os
import statistics
import sys
import time

import pandas as pd

path = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("KORB_IMPORT_CSV", "")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
if not path or not os.path.exists(path):
    sys.exit(f"'{path}' not found: run KORB_IMPORT_CSV=PATH bench_import_text "
             "--benchmark_filter=Csv first")


def median_seconds(read):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        rows = read()
        times.append(time.perf_counter() - t)
        if rows != 1_000_000:
            sys.exit(f"{rows} rows read, not 1000000")
    return statistics.median(times)


def with_pandas():
    frame = pd.read_csv(path)
    return len(frame)


def with_csv_module():
    with open(path, newline="") as f:
        reader = csv.reader(f)
        next(reader)  # the titles
        columns = [[] for _ in range(10)]
        for row in reader:
            for k in range(2):
                columns[k].append(int(row[k]))
            for k in range(2, 10):
                columns[k].append(float(row[k]))
    return len(columns[0])


print(f"file: {path} ({os.path.getsize(path) / 1e6:.1f} MB), median of {runs}")
print(f"pandas read_csv:           {median_seconds(with_pandas):.3f} s")
print(f"csv module, typed columns: {median_seconds(with_csv_module):.3f} s")
