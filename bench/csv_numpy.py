#!/usr/bin/python3
"""Times numpy.loadtxt on the waveform file that bench/csv_bench reads.

Writes the 1,000,000-row two-channel float file (the same text csv_bench
generates), times numpy.loadtxt on it, and, when given the path of the built
csv_bench program, runs that on the same file and prints both throughputs.

    bench/csv_numpy.py [build/release/bench/csv_bench]
"""

import math
import os
import subprocess
import sys
import tempfile
import time

import numpy

ROWS = 1_000_000


def write_file(path):
    with open(path, "w") as f:
        f.write("".join("%.8f,%.8f\n" % (math.sin(i / 1000.0), math.cos(i / 1000.0))
                        for i in range(ROWS)))


def time_numpy(path, repeats=3):
    best = math.inf
    for _ in range(repeats):
        start = time.perf_counter()
        data = numpy.loadtxt(path, delimiter=",", dtype=numpy.float64)
        best = min(best, time.perf_counter() - start)
    assert data.shape == (ROWS, 2)
    return best


def main():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "wave.csv")
        write_file(path)
        size = os.path.getsize(path)
        seconds = time_numpy(path)
        numpy_rate = size / seconds / 1e6
        print("file: %d bytes, %d rows" % (size, ROWS))
        print("numpy.loadtxt: %.3f s, %.1f MB/s" % (seconds, numpy_rate))
        if len(sys.argv) > 1:
            env = dict(os.environ, TARVEK_CSV_BENCH_FILE=path)
            out = subprocess.run([sys.argv[1], "--benchmark_format=json"], env=env, check=True,
                                 capture_output=True, text=True).stdout
            import json
            for bench in json.loads(out)["benchmarks"]:
                rate = bench["bytes_per_second"] / 1e6
                print("%s: %.1f MB/s (%.1f x numpy)" % (bench["name"], rate, rate / numpy_rate))


if __name__ == "__main__":
    main()
