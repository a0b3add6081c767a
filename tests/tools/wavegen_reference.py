#!/usr/bin/python3
"""Reference samples of the language's waveform functions, computed with numpy
and scipy (and, for the random functions, with small reimplementations of the
generators) independently of the compiler's own code.

    wavegen_reference.py REQUEST.json

REQUEST holds {"cases": [{"function": NAME, "args": [NUMBER, ...]}, ...]}; the
functions that edit waveforms ("cut", "flip", "circshift", "filter") also take
"waves": [{"samples": [...], "channels": C}, ...], their waveform arguments in
order, followed by the numbers of "args".
Prints {"results": [{"samples": [...], "markers": [...]}, ...]}, one entry per
case in order; "markers" only where a function sets markers. The cases of
"randomGauss" and "randomUniform" draw, in order, from one 64-bit Mersenne
Twister seeded with 5489, as the calls of one compilation do.
"""

import json
import math
import pathlib
import sys

import numpy as np


def scipy_signal():
    """scipy.signal, imported on first use (the import takes seconds)."""
    try:
        import scipy.signal
    except ImportError:
        # scripts/setup unpacks Debian's python3-scipy here when apt cannot
        # install it.
        root = pathlib.Path(__file__).resolve().parents[2]
        sys.path.insert(0, str(root / "build/debian-python/usr/lib/python3/dist-packages"))
        import scipy.signal
    import scipy.signal.windows
    return scipy.signal


class Mt19937_64:
    """The 64-bit Mersenne Twister, from its published definition."""

    N, M = 312, 156
    MASK = (1 << 64) - 1
    UPPER, LOWER = 0xFFFFFFFF80000000, 0x7FFFFFFF

    def __init__(self, seed):
        self.mt = [seed & self.MASK]
        for i in range(1, self.N):
            prev = self.mt[-1]
            self.mt.append((6364136223846793005 * (prev ^ (prev >> 62)) + i) & self.MASK)
        self.index = self.N

    def _twist(self):
        mt = self.mt
        for i in range(self.N):
            x = (mt[i] & self.UPPER) | (mt[(i + 1) % self.N] & self.LOWER)
            xa = x >> 1
            if x & 1:
                xa ^= 0xB5026F5AA96619E9
            mt[i] = mt[(i + self.M) % self.N] ^ xa
        self.index = 0

    def __call__(self):
        if self.index >= self.N:
            self._twist()
        y = self.mt[self.index]
        self.index += 1
        y ^= (y >> 29) & 0x5555555555555555
        y ^= (y << 17) & 0x71D67FFFEDA60000
        y ^= (y << 37) & 0xFFF7EEE000000000
        y ^= y >> 43
        return y & self.MASK


class MinStd:
    """The minimal-standard generator, multiplier 48271, modulus 2^31 - 1."""

    def __init__(self, seed=1):
        self.state = seed

    def __call__(self):
        self.state = self.state * 48271 % 2147483647
        return self.state


def canonical_mt(engine):
    return float(engine()) * 2.0 ** -64


def canonical_minstd(engine):
    x1, x2 = float(engine()), float(engine())
    return ((x1 - 1.0) + (x2 - 1.0) * 2147483646.0) / (2147483646.0 * 2147483646.0)


def polar_normals(canonical, count, mean, deviation):
    out = []
    while len(out) < count:
        while True:
            c = canonical()
            u = c + c - 1.0
            c = canonical()
            v = c + c - 1.0
            s = u * u + v * v
            if not (s > 1.0 or s == 0.0):
                break
        f = math.sqrt(-2.0 * math.log(s) / s)
        out.append(u * f * deviation + mean)
        out.append(v * f * deviation + mean)
    return out[:count]


def split(args, short_count):
    """(length, amplitude, rest) of a function whose long form inserts the
    amplitude as its second argument."""
    n = int(args[0])
    if len(args) > short_count:
        return n, args[1], args[2:]
    return n, 1.0, args[1:]


def rrc(n, amplitude, position, beta, width):
    t = (np.arange(n) - position) * width
    out = np.empty(n)
    for k, tk in enumerate(t):
        if tk == 0.0:
            h = 1.0 - beta + 4.0 * beta / math.pi
        elif beta != 0.0 and abs(tk) == 1.0 / (4.0 * beta):
            h = beta / math.sqrt(2.0) * ((1.0 + 2.0 / math.pi) * math.sin(math.pi / (4.0 * beta)) +
                                         (1.0 - 2.0 / math.pi) * math.cos(math.pi / (4.0 * beta)))
        else:
            h = (math.sin(math.pi * tk * (1.0 - beta)) +
                 4.0 * beta * tk * math.cos(math.pi * tk * (1.0 + beta))) / (
                     math.pi * tk * (1.0 - (4.0 * beta * tk) ** 2))
        out[k] = h
    return amplitude * out


def lfsr(n, bit, polynomial, initial):
    state, markers = initial, []
    for _ in range(n):
        out = state & 1
        state >>= 1
        if out:
            state ^= polynomial
        markers.append(bit if out else 0)
    return markers


def edit(function, waves, args):
    frames = [np.array(w["samples"], dtype=float).reshape(-1, w["channels"]) for w in waves]
    if function == "cut":
        first, last = sorted(int(a) for a in args)
        stretch = frames[0][first:last + 1]
        return (stretch if int(args[0]) < int(args[1]) else np.flip(stretch, axis=0)).ravel()
    if function == "flip":
        return np.flip(frames[0], axis=0).ravel()
    if function == "circshift":
        return np.roll(frames[0], -int(args[0]), axis=0).ravel()
    if function == "filter":
        b, a, x = (f.ravel() for f in frames)
        return scipy_signal().lfilter(b, a, x)
    raise ValueError("no reference for " + function)


def compute(function, args, shared):
    if function in ("zeros", "ones"):
        n = int(args[0])
        return {"samples": (np.zeros(n) if function == "zeros" else np.ones(n))}
    if function in ("sine", "cosine"):
        n, a, (phase, periods) = split(args, 3)
        i = np.arange(n)
        f = np.sin if function == "sine" else np.cos
        return {"samples": a * f(2 * np.pi * periods * i / n + phase)}
    if function == "sinc":
        n, a, (position, beta) = split(args, 3)
        i = np.arange(n)
        return {"samples": a * np.sinc(2 * beta * (i - int(position)) / n)}
    if function == "ramp":
        n, start, end = int(args[0]), args[1], args[2]
        return {"samples": np.array([end]) if n == 1 else np.linspace(start, end, n)}
    if function in ("sawtooth", "triangle"):
        n, a, (phase, periods) = split(args, 3)
        period = n / periods
        t = 2 * np.pi * np.arange(n) / period + phase
        if function == "sawtooth":
            return {"samples": a * scipy_signal().sawtooth(t + np.pi, width=1.0)}
        return {"samples": a * scipy_signal().sawtooth(t + np.pi / 2, width=0.5)}
    if function == "gauss":
        n, a, (position, sigma) = split(args, 3)
        i = np.arange(n)
        return {"samples": a * np.exp(-(i - position) ** 2 / (2 * sigma ** 2))}
    if function == "drag":
        n, a, (position, sigma) = split(args, 3)
        x = position - np.arange(n)
        return {"samples": a * (x / sigma) * np.exp(0.5 - x ** 2 / (2 * sigma ** 2))}
    if function == "blackman":
        n, a, (alpha,) = split(args, 2)
        w = scipy_signal().windows.general_cosine(n, [(1 - alpha) / 2, 0.5, alpha / 2], sym=True)
        return {"samples": a * w}
    if function == "blackman_numpy":  # alpha 0.16 only
        n, a, _ = split(args, 2)
        return {"samples": a * np.blackman(n)}
    if function == "hamming":
        n, a, _ = split(args, 1)
        return {"samples": a * np.hamming(n)}
    if function == "hann":
        n, a, _ = split(args, 1)
        return {"samples": a * np.hanning(n)}
    if function == "rect":
        return {"samples": np.full(int(args[0]), args[1])}
    if function == "chirp":
        n = int(args[0])
        if len(args) == 5:
            a, f0, f1, phase = args[1:]
        else:
            a, f0, f1 = 1.0, args[1], args[2]
            phase = args[3] if len(args) == 4 else 0.0
        i = np.arange(n, dtype=float)
        s = a * scipy_signal().chirp(i, f0=f0, t1=n, f1=f1, method="linear",
                                   phi=np.degrees(phase) - 90.0)
        padded = -(-n // 16) * 16
        return {"samples": np.concatenate([s, np.zeros(padded - n)])}
    if function == "rrc":
        n, a, rest = split(args, 3) if len(args) <= 3 else (int(args[0]), args[1], args[2:])
        position, beta = rest[0], rest[1]
        width = rest[2] if len(rest) > 2 else 1.0
        return {"samples": rrc(n, a, position, beta, width)}
    if function in ("rand", "randomGauss"):
        n, a, (mean, deviation) = split(args, 3)
        if function == "rand":
            engine = MinStd(1)
            canonical = lambda: canonical_minstd(engine)
        else:
            canonical = lambda: canonical_mt(shared)
        return {"samples": [x * a for x in polar_normals(canonical, n, mean, deviation)]}
    if function == "randomUniform":
        n, a, _ = split(args, 1)
        return {"samples": [canonical_mt(shared) * (2.0 * a) + (-a) for _ in range(n)]}
    if function == "lfsrGaloisMarker":
        n, bit, polynomial, initial = (int(x) for x in args)
        return {"samples": np.zeros(n), "markers": lfsr(n, bit, polynomial, initial)}
    raise ValueError("no reference for " + function)


def self_check():
    # The standard's check value: the 10000th output from the default seed.
    engine = Mt19937_64(5489)
    for _ in range(9999):
        engine()
    assert engine() == 9981545732273789042, "Mersenne Twister reference is wrong"
    engine = MinStd(1)
    assert [engine(), engine()] == [48271, 182605794], "minimal-standard reference is wrong"


def main(path):
    self_check()
    with open(path) as f:
        cases = json.load(f)["cases"]
    shared = Mt19937_64(5489)
    results = []
    for case in cases:
        if "waves" in case:
            result = {"samples": edit(case["function"], case["waves"], case["args"])}
        else:
            result = compute(case["function"], case["args"], shared)
        entry = {"samples": [float(x) for x in result["samples"]]}
        if "markers" in result:
            entry["markers"] = [int(x) for x in result["markers"]]
        results.append(entry)
    json.dump({"results": results}, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
