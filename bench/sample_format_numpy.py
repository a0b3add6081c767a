#!/usr/bin/python3
"""Times the numpy form of the 16-bit sample conversion on the waveform size of
sample_format_bench (10 million samples on two channels, 20 million entries),
so that the two rates can be compared."""

import time

import numpy as np

ENTRIES = 10_000_000 * 2
REPEATS = 5


def main():
    x = np.random.default_rng(1).uniform(-1.0, 1.0, ENTRIES)
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        words = np.round(x * 32767).astype(np.int16)
        best = min(best, time.perf_counter() - start)
    assert words.size == ENTRIES
    print(f"numpy: {best * 1e3:.1f} ms per conversion, "
          f"{ENTRIES / best / 1e6:.1f} M samples/s (best of {REPEATS})")


if __name__ == "__main__":
    main()
