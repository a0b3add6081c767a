#!/usr/bin/python3
"""Reference words of the node value converters, computed with numpy's
single-precision arithmetic and Python's exact integers, independently of the
compiler's own code.

    node_converters_reference.py REQUEST.json

REQUEST holds {"cases": [{"converter": NAME, "args": [NUMBER, ...]}, ...]} with
NAME one of "toFrequency" (frequency, clock), "toPhase" (degrees),
"toPhaseUnsignedLi" (degrees) and "toGainLi" (gain); the degrees and the gain
are taken as single-precision numbers, as the converters take them.
Prints {"results": [WORD, ...]}: the frequency word and the gain word as
signed integers, the phase words as unsigned 32-bit integers.
"""

import json
import math
import sys

import numpy as np


def round_half_away(x):
    """x (a float) rounded to the nearest integer, halves away from zero."""
    return int(math.copysign(math.floor(abs(x) + 0.5), x))


def to_frequency(frequency, clock):
    return math.trunc(frequency * 2.0**48 / clock)


def fold_phase(word):
    word &= 0xFFFFFFFF
    if word == 0x400000:
        return word
    if word & 0x400000:
        return word | 0xFFC00000
    return word & 0x3FFFFF


def to_phase(degrees):
    scaled = np.float32(degrees) * np.float32(2.0**23 / 360.0)
    return fold_phase(round_half_away(float(scaled)))


def to_phase_unsigned_li(degrees):
    wrapped = math.fmod(float(np.float32(degrees)), 360.0)
    if wrapped < 0:
        wrapped += 360.0
    return round_half_away(wrapped * (2.0**27 / 360.0))


def to_gain_li(gain):
    gain = np.float32(gain)
    if gain < np.float32(-1.0):
        return -131072
    limited = min(gain, np.float32(1.0 - 2.0**-17))
    return round_half_away(float(np.float32(limited) * np.float32(131072.0)))


CONVERTERS = {
    "toFrequency": to_frequency,
    "toPhase": to_phase,
    "toPhaseUnsignedLi": to_phase_unsigned_li,
    "toGainLi": to_gain_li,
}


def main():
    with open(sys.argv[1]) as request:
        cases = json.load(request)["cases"]
    results = [CONVERTERS[case["converter"]](*case["args"]) for case in cases]
    json.dump({"results": results}, sys.stdout)


if __name__ == "__main__":
    main()
