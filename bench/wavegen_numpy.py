#!/usr/bin/python3
"""Times numpy computing the waveforms that bench/wavegen_bench computes (a
10-million-sample gauss pulse and sine, the same formulas), and, when given
the path of the built wavegen_bench program, runs it and prints both rates.

    bench/wavegen_numpy.py [build/release/bench/wavegen_bench]
"""

import json
import math
import subprocess
import sys
import time

import numpy as np

N = 10_000_000
REPEATS = 5


def gauss():
    a, position, sigma = 0.9, N / 2.0, N / 8.0
    return a * np.exp(-(np.arange(N) - position) ** 2 / (2 * sigma * sigma))


def sine():
    a, phase, periods = 0.9, 0.1, 3.0
    return a * np.sin(np.arange(N) * (2 * np.pi * periods) / N + phase)


def best_seconds(function):
    best = math.inf
    for _ in range(REPEATS):
        start = time.perf_counter()
        samples = function()
        best = min(best, time.perf_counter() - start)
    assert samples.size == N
    return best


def main():
    numpy_rates = {}
    for name, function in (("Gauss10M", gauss), ("Sine10M", sine)):
        seconds = best_seconds(function)
        numpy_rates[name] = N / seconds / 1e6
        print("numpy %s: %.1f ms, %.1f M samples/s (best of %d)"
              % (name, seconds * 1e3, numpy_rates[name], REPEATS))
    if len(sys.argv) > 1:
        out = subprocess.run([sys.argv[1], "--benchmark_format=json"], check=True,
                             capture_output=True, text=True).stdout
        for bench in json.loads(out)["benchmarks"]:
            name = bench["name"].removeprefix("BM_")
            rate = bench["items_per_second"] / 1e6
            reference = numpy_rates.get(name, numpy_rates["Sine10M"])
            print("tarvek %s: %.1f M samples/s (%.1f x numpy)" % (name, rate, rate / reference))


if __name__ == "__main__":
    main()
