"""The compile entry on whole programs: time and memory of compile_tesk for the
four program shapes of tesk_shapes.py at several sizes, against CPython's
compile() of the equivalent Python program measured in the same run.

Usage: /usr/bin/python3 bench/compile_entry.py [--build-dir build/release]
           [--lines 1000,10000,100000] [--shapes arith,calls,control,waves]
           [--device KELOVI4] [--json results.json] [--no-gauss] [--cpu P[,Q]]

Every shape and size runs in a fresh process, so that its first compilation
is a cold one (the first call in the process) and its peak memory is its own.
Every such process runs on one processor P, the same for all (--cpu; by
default the one the benchmark starts on; -1 for none): on a virtual machine
one processor may run much slower than another for a while, and the figures
of two sizes, or of the main thread and a new one, would otherwise compare
processors rather than compilations. Of two compilations at once, one runs on
P and the other on Q (by default the next processor the benchmark may use).
Figures:
- cold: the first compilation; warm: the median of the following ones (at
  least five, and at least a second of them; two when one takes more than
  two seconds); the processor time of the
  compiling thread, which a loaded machine does not inflate;
- py: CPython's compile() of the equivalent Python program, cold and warm the
  same way, and the ratio warm / py warm;
- peak/line: the process's peak resident memory after the compilations less
  its peak before the first one, less the same figure of the one-line
  "empty" program (what a first compilation sets up once, shown on its own
  row in bytes), per line;
- 2nd thread: the median of compilations each on a new thread, against the
  median of main-thread compilations taken in turn with them;
- 2 threads: wall time of two compilations on two threads at once against
  the same two one after the other (best of several rounds).
The 10,000,000-sample gauss row sets its compilation against the generation
of its samples alone.

The instruction limit of the target and the bound on the samples of all
waveforms of a program are raised for these programs (through a module of the
benchmark's own, _tesk_compiler_bench), so even the largest shapes are
assembled and written to an image.
"""

import argparse
import json
import os
import resource
import statistics
import subprocess
import sys
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "bench"))

from tesk_shapes import SHAPES, shape  # noqa: E402

RAISED_LIMIT = 1 << 31
# 100,000 generated waveforms of 1,024 samples hold more samples than a
# program may: the bound is raised like the instruction limit.
RAISED_SAMPLE_BYTES = 4 << 30
GAUSS_LENGTH = 10_000_000
GAUSS_PROGRAM = f"wave w = gauss({GAUSS_LENGTH}, 0.5, {GAUSS_LENGTH // 2}, {GAUSS_LENGTH // 10});\n"


def peak_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def timed(run):
    """(thread processor seconds, wall seconds) of run()."""
    cpu, wall = time.thread_time(), time.perf_counter()
    run()
    return time.thread_time() - cpu, time.perf_counter() - wall


def warm_median(run, min_runs=5, min_seconds=1.0, max_runs=50):
    times = []
    while len(times) < max_runs and (len(times) < min_runs or sum(times) < min_seconds):
        times.append(timed(run)[0])
    return statistics.median(times), len(times)


def on_new_thread(run):
    """Thread processor seconds of run() on a thread of its own."""
    out = {}

    def body():
        out["t"] = timed(run)[0]

    thread = threading.Thread(target=body)
    thread.start()
    thread.join()
    return out["t"]


def thread_against_main(run, rounds):
    """Medians of run() on a new thread each and on the main thread, taken in
    turn, so that a change in the machine's load falls on both alike."""
    on_thread, on_main = [], []
    for _ in range(rounds):
        on_main.append(timed(run)[0])
        on_thread.append(on_new_thread(run))
    return statistics.median(on_thread), statistics.median(on_main)


def current_processor():
    """The processor the calling thread runs on (Linux), or None."""
    try:
        with open("/proc/thread-self/stat") as stat:
            # The fields after the command's closing parenthesis start at the
            # third; the processor is the 39th.
            return int(stat.read().rsplit(")", 1)[1].split()[36])
    except (OSError, IndexError, ValueError):
        return None


def processors(option):
    """(P, Q) of the --cpu option "P[,Q]"; -1 for any processor."""
    parts = [int(p) for p in option.split(",")] if option else []
    first = parts[0] if parts else current_processor()
    if first is None or first < 0:
        return -1, -1
    if len(parts) > 1:
        return first, parts[1]
    allowed = sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else []
    later = [p for p in allowed if p > first] or [p for p in allowed if p != first]
    return first, later[0] if later else -1


def run_on(processors):
    """Lets the calling thread (and the threads it starts from now on) run on
    `processors` only, where the platform allows it."""
    if processors and hasattr(os, "sched_setaffinity"):
        os.sched_setaffinity(0, processors)


def two_at_once(run, rounds, others=None):
    """Best wall seconds of two runs on two threads at once, and of the same
    two one after the other. The two in turn run on the caller's processors,
    the two at once on those and on `others` (when given), one each."""
    own = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else None
    best_parallel = best_serial = float("inf")
    for _ in range(rounds):
        began = time.perf_counter()
        run()
        run()
        best_serial = min(best_serial, time.perf_counter() - began)
        barrier = threading.Barrier(3)

        def body(processors):
            run_on(processors)
            barrier.wait()
            run()

        threads = [threading.Thread(target=body, args=(where,)) for where in (own, others)]
        for thread in threads:
            thread.start()
        began = time.perf_counter()
        barrier.wait()
        for thread in threads:
            thread.join()
        best_parallel = min(best_parallel, time.perf_counter() - began)
    return best_parallel, best_serial


def worker(args):
    sys.path.insert(0, os.path.join(args.build_dir, "bench"))
    import _tesk_compiler_bench as bench

    kwargs = json.dumps({})
    everywhere = os.sched_getaffinity(0) if hasattr(os, "sched_getaffinity") else None
    if args.cpu >= 0:
        run_on({args.cpu})
    if args.worker_shape == "empty":
        tesk, py = "var a;\n", "a = 0\n"
    elif args.worker_shape == "gauss":
        tesk, py = GAUSS_PROGRAM, "w = gauss(10000000, 0.5, 5000000, 1000000)\n"
    else:
        tesk, py = shape(args.worker_shape, args.worker_lines)
    lines = tesk.count("\n")

    def compile_tesk():
        elf, extra = bench.compile_tesk(tesk, args.device, kwargs, RAISED_LIMIT,
                                        RAISED_SAMPLE_BYTES)
        if not elf:
            raise RuntimeError("no image")

    def compile_py():
        compile(py, "<shape>", "exec")

    before = peak_kib()
    cold, cold_wall = timed(compile_tesk)
    # Slow compilations get fewer repetitions, so that a run of the whole
    # table stays within minutes.
    slow = cold > 2.0
    warm, runs = warm_median(compile_tesk, min_runs=2 if slow else 5)
    peak = peak_kib() - before
    out = {
        "shape": args.worker_shape,
        "lines": lines,
        "cold": cold,
        "cold_wall": cold_wall,
        "warm": warm,
        "runs": runs,
        "peak_kib": peak,
    }
    out["py_cold"] = timed(compile_py)[0]
    out["py_warm"] = warm_median(compile_py)[0]
    out["thread"], out["thread_main"] = thread_against_main(
        compile_tesk, 2 if slow else max(3, min(runs, 9)))
    out["two_parallel"], out["two_serial"] = two_at_once(
        compile_tesk, 1 if slow else 3, {args.second_cpu} if args.second_cpu >= 0 else None)
    if args.worker_shape == "gauss":
        out["generation"] = min(bench.gauss_generation_seconds(GAUSS_LENGTH) for _ in range(5))
    print(json.dumps(out))


def run_worker(args, name, lines):
    command = [sys.executable, os.path.abspath(__file__), "--build-dir", args.build_dir,
               "--device", args.device, "--worker-shape", name, "--worker-lines", str(lines),
               f"--cpu={args.cpu},{args.second_cpu}"]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        print(f"{name} {lines}: failed\n{done.stderr[-2000:]}", file=sys.stderr)
        return None
    return json.loads(done.stdout.strip().splitlines()[-1])


def ms(seconds):
    return f"{seconds * 1e3:9.1f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(root, "build", "release"))
    parser.add_argument("--lines", default="1000,10000,100000")
    parser.add_argument("--shapes", default=",".join(SHAPES))
    parser.add_argument("--device", default="KELOVI4")
    parser.add_argument("--json")
    parser.add_argument("--no-gauss", action="store_true")
    parser.add_argument("--cpu", help="P[,Q]: the processor every compilation runs on (default: "
                        "the one the benchmark starts on; -1: any), and the second one of two "
                        "at once (default: the next one allowed)")
    parser.add_argument("--worker-shape", help=argparse.SUPPRESS)
    parser.add_argument("--worker-lines", type=int, default=0, help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.build_dir = os.path.abspath(args.build_dir)
    args.cpu, args.second_cpu = processors(args.cpu)
    if args.worker_shape:
        worker(args)
        return 0

    sizes = [int(n) for n in args.lines.split(",")]
    jobs = [("empty", 1)] + [(s, n) for s in args.shapes.split(",") for n in sizes]
    if not args.no_gauss:
        jobs.append(("gauss", 1))
    on = (f"compiling on processor {args.cpu} (two at once on {args.cpu} and {args.second_cpu})"
          if args.cpu >= 0 else "on any processor")
    print(f"{os.cpu_count()} processors, load {os.getloadavg()[0]:.1f}, {on}; times are "
          "thread processor ms unless marked wall")
    print(f"{'shape':8} {'lines':>7} {'cold':>9} {'warm':>9} {'py warm':>9} {'/py':>6} "
          f"{'x10':>6} {'B/line':>8} {'2nd thr':>7} {'2 thr':>6}")
    results = []
    previous = {}
    baseline_kib = 0
    for name, lines in jobs:
        r = run_worker(args, name, lines)
        if r is None:
            continue
        results.append(r)
        growth = ""
        if name in previous:
            growth = f"{r['warm'] / previous[name]:6.1f}"
        previous[name] = r["warm"]
        if name == "empty":
            baseline_kib = r["peak_kib"]
            per_line = r["peak_kib"] * 1024
        else:
            per_line = max(r["peak_kib"] - baseline_kib, 0) * 1024 / max(r["lines"], 1)
        print(f"{name:8} {r['lines']:7d} {ms(r['cold'])} {ms(r['warm'])} {ms(r['py_warm'])} "
              f"{r['warm'] / r['py_warm']:6.2f} {growth:>6} {per_line:8.0f} "
              f"{r['thread'] / r['thread_main']:7.2f} {r['two_parallel'] / r['two_serial']:6.2f}")
        if name == "gauss":
            print(f"         gauss generation alone {ms(r['generation'])} ms; "
                  f"compile / generation {r['warm'] / r['generation']:.2f}; "
                  f"peak {r['peak_kib'] / 1024:.0f} MiB for {GAUSS_LENGTH * 9 / 2**20:.0f} MiB "
                  "of samples and markers")
    print("/py: warm / CPython compile() warm; x10: warm / warm of the size before; "
          "B/line: peak memory per line above the empty program's; 2nd thr: a new thread's warm / the main thread's; "
          "2 thr: two at once / one after the other (wall)")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
