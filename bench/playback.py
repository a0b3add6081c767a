"""Waveform playback through the compile entry: a generated program that
declares and plays distinct generated waveforms between statements of
arithmetic, compiled for a FIFO kind, beside the same figures for the first
half of the program.

Usage: /usr/bin/python3 bench/playback.py [--build-dir build/release]
           [--lines 10000] [--waves 1000] [--samples 1024] [--device TAVIK8]
           [--json results.json]

Each program runs in a fresh process, so that its first compilation is a cold
one and its peak memory is its own. Figures:
- cold: the first compilation; warm: the median of the following ones (at
  least five, and at least a second of them), processor time of the
  compiling thread, which a loaded machine does not inflate;
- full / half: warm of the whole program over warm of its first half (near 2
  when the time grows linearly);
- peak: the process's peak resident memory after the compilations less its
  peak before the first one, against 4 x the image's size + 50 MB.

The instruction limit of the target is raised (through the benchmark's own
module, _tesk_compiler_bench), so the program is assembled and written to an
image whatever its length.
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import time

RAISED_LIMIT = 1 << 31
KWARGS = {"TAVIK8": {"samplerate": 2.4e9}, "KELONO": {"sequencer": "sg"}}


def program(lines, waves, samples):
    """About `lines` lines; one distinct waveform declared and played per
    block of lines/waves lines, the rest run-time arithmetic."""
    block = max(lines // waves, 3)
    out = ["var v = 1;"]
    for i in range(waves):
        out.append(f"wave w{i} = sine({samples}, 1.0, {i % 360} / 360.0, {i % 7 + 1});")
        out.append(f"playWave(w{i});")
        for j in range(block - 2):
            out.append(f"v = v + {(i + j) % 1000};")
    return "\n".join(out) + "\n"


def first_half(text):
    lines = text.splitlines(keepends=True)
    return "".join(lines[: len(lines) // 2])


def peak_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def thread_seconds(run):
    began = time.thread_time()
    run()
    return time.thread_time() - began


def worker(args):
    sys.path.insert(0, os.path.join(args.build_dir, "bench"))
    import _tesk_compiler_bench as bench

    text = program(args.lines, args.waves, args.samples)
    if args.worker_half:
        text = first_half(text)
    kwargs = json.dumps(KWARGS.get(args.device, {}))
    image = {}

    def compile_tesk():
        elf, _ = bench.compile_tesk(text, args.device, kwargs, RAISED_LIMIT)
        if not elf:
            raise RuntimeError("no image")
        image["size"] = len(elf)

    before = peak_kib()
    cold = thread_seconds(compile_tesk)
    times = []
    while len(times) < 5 or (sum(times) < 1.0 and len(times) < 50):
        times.append(thread_seconds(compile_tesk))
    print(json.dumps({
        "lines": text.count("\n"),
        "cold": cold,
        "warm": statistics.median(times),
        "runs": len(times),
        "peak_kib": peak_kib() - before,
        "image": image["size"],
    }))


def run_worker(args, half):
    command = [sys.executable, os.path.abspath(__file__), "--build-dir", args.build_dir,
               "--device", args.device, "--lines", str(args.lines), "--waves", str(args.waves),
               "--samples", str(args.samples), "--worker"]
    if half:
        command.append("--worker-half")
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        print(f"{'half' if half else 'full'}: failed\n{done.stderr[-2000:]}", file=sys.stderr)
        return None
    return json.loads(done.stdout.strip().splitlines()[-1])


def ms(seconds):
    return f"{seconds * 1e3:9.1f}"


def main():
    parser = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--build-dir", default=os.path.join(root, "build", "release"))
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--waves", type=int, default=1000)
    parser.add_argument("--samples", type=int, default=1024)
    parser.add_argument("--device", default="TAVIK8")
    parser.add_argument("--json")
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--worker-half", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.build_dir = os.path.abspath(args.build_dir)
    if args.worker:
        worker(args)
        return 0

    print(f"{os.cpu_count()} processors, load {os.getloadavg()[0]:.1f}; {args.device}, "
          f"{args.waves} waveforms of {args.samples} samples played; thread processor ms")
    print(f"{'program':8} {'lines':>7} {'cold':>9} {'warm':>9} {'image MB':>9} "
          f"{'peak MB':>8} {'limit MB':>9}")
    results = {}
    for name, half in (("full", False), ("half", True)):
        r = run_worker(args, half)
        if r is None:
            return 1
        results[name] = r
        limit = (4 * r["image"] + 50 * 2**20) / 2**20
        print(f"{name:8} {r['lines']:7d} {ms(r['cold'])} {ms(r['warm'])} "
              f"{r['image'] / 2**20:9.2f} {r['peak_kib'] / 1024:8.1f} {limit:9.1f}")
    print(f"full / half warm: {results['full']['warm'] / results['half']['warm']:.2f}")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
