"""Runs one benchmark of a bench_* program and gives its time, for the side-by-side scripts."""
import subprocess


def benchmark_ms(program, name, min_time, column="real_time", extra=()):
    """The benchmark's time in its unit (ms for the programs here): real_time or cpu_time. A name
    stands also for its /real_time form."""
    out = subprocess.run([program, f"--benchmark_filter=^{name}(/real_time)?$", f"--benchmark_min_time={min_time}",
                          "--benchmark_format=csv", *extra],
                         check=True, capture_output=True, text=True).stdout
    lines = out.splitlines()
    header = [line for line in lines if line.startswith("name,")][0].split(",")
    row = [line for line in lines if line.startswith((f'"{name}"', f'"{name}/real_time"'))][0].split(",")
    return float(row[header.index(column)])
