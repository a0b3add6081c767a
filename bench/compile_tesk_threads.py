"""What compiling on several Python threads gains over compiling one program
after another: compile_tesk releases the interpreter lock, so the
compilations of different programs run at once.

Usage: /usr/bin/python3 bench/compile_tesk_threads.py [--threads 8] [--lines 4000]
           [--rounds 3] [--build-dir build/release]
Prints the time of the sequential run, of the threaded run (best of the
rounds each) and the speed-up, and checks that both gave the same images.
"""

import argparse
import os
import sys
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests"))

from tesk_programs import program  # noqa: E402


def sequential(tc, jobs):
    return [tc.compile_tesk(code, "KELOVI4") for code in jobs]


def threaded(tc, jobs):
    results = [None] * len(jobs)
    start = threading.Barrier(len(jobs) + 1)

    def run(k):
        start.wait()
        results[k] = tc.compile_tesk(jobs[k], "KELOVI4")

    threads = [threading.Thread(target=run, args=(k,)) for k in range(len(jobs))]
    for thread in threads:
        thread.start()
    start.wait()
    for thread in threads:
        thread.join()
    return results


def best_time(run, tc, jobs, rounds):
    best, result = float("inf"), None
    for _ in range(rounds):
        began = time.perf_counter()
        result = run(tc, jobs)
        best = min(best, time.perf_counter() - began)
    return best, result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--lines", type=int, default=4000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--build-dir", default=os.path.join(root, "build", "release"))
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build_dir, "src", "python"))
    import _tesk_compiler as tc

    jobs = [program(seed, lines=args.lines) for seed in range(args.threads)]
    lines = sum(code.count("\n") for code in jobs)
    one_by_one, expected = best_time(sequential, tc, jobs, args.rounds)
    at_once, results = best_time(threaded, tc, jobs, args.rounds)
    if results != expected:
        print("threaded images differ from the sequential ones", file=sys.stderr)
        return 1
    print(f"{args.threads} programs, {lines} lines in all, {os.cpu_count()} processors")
    print(f"sequential: {one_by_one * 1e3:8.1f} ms ({lines / one_by_one:,.0f} lines/s)")
    print(f"{args.threads} threads: {at_once * 1e3:8.1f} ms ({lines / at_once:,.0f} lines/s)")
    print(f"speed-up:   {one_by_one / at_once:8.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
