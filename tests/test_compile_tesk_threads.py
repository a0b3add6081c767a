"""compile_tesk releases the interpreter lock: compilations on several
Python threads run at once and give the images they give one after another."""

import resource
import threading
import time

from tesk_programs import program

MODELS = [("KELOVI4", {}), ("TAVIK8", {"samplerate": 2.4e9}), ("DORVKA", {}), ("PIRELKA", {})]


def test_eight_threads_give_the_sequential_images(tc):
    jobs = [(program(seed, lines=300), *MODELS[seed % len(MODELS)]) for seed in range(8)]
    expected = [tc.compile_tesk(code, devtype, **kwargs) for code, devtype, kwargs in jobs]
    assert len({elf for elf, _ in expected}) == len(jobs), "the programs are not distinct"

    for _ in range(3):
        results = [None] * len(jobs)
        start = threading.Barrier(len(jobs))

        def run(k):
            code, devtype, kwargs = jobs[k]
            start.wait()
            results[k] = tc.compile_tesk(code, devtype, **kwargs)

        threads = [threading.Thread(target=run, args=(k,)) for k in range(len(jobs))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert results == expected


def test_other_threads_run_while_a_program_compiles(tc):
    code = program(5, lines=60000)
    done = threading.Event()
    span = []

    def compile_once():
        try:
            began = time.perf_counter()
            # Several compilations, so the span stays long enough to sample
            # however fast one of them is.
            for _ in range(4):
                tc.compile_tesk(code, "KELOVI4")
            span.extend([began, time.perf_counter()])
        finally:
            done.set()

    worker = threading.Thread(target=compile_once)
    ticks = []
    worker.start()
    while not done.is_set():
        now = time.perf_counter()
        # A sample every 0.1 ms is plenty and keeps the list small.
        if not ticks or now - ticks[-1] > 1e-4:
            ticks.append(now)
    worker.join()
    assert span, "the compilation failed"
    began, ended = span
    inside = [began] + [t for t in ticks if began <= t <= ended] + [ended]
    longest_pause = max(b - a for a, b in zip(inside, inside[1:]))
    # Holding the lock through the compilation would stop this thread for
    # all of it.
    assert ended - began > 0.05
    assert longest_pause < (ended - began) / 2


def _huge_pages_enabled():
    try:
        with open("/sys/kernel/mm/transparent_hugepage/enabled") as f:
            return "[never]" not in f.read()
    except OSError:
        return False


def test_generated_waveforms_on_a_new_thread_take_no_page_per_buffer(tc):
    # Thousands of distinct waveforms of 1,024 samples (8 KiB each), two of
    # them played: a new thread gives the image of the main thread, and its
    # samples do not fault in 4 KiB pages one by one (about 2.3 per waveform
    # on the heap of a new thread).
    count = 3000
    code = "".join(
        f"wave w{i} = gauss(1024, 0.5, {256 + i % 512}, {50 + i // 512});\n" for i in range(count)
    ) + f"playWave(w0);\nplayWave(w{count - 1});\n"

    def compile_counting_faults(out):
        before = resource.getrusage(resource.RUSAGE_THREAD).ru_minflt
        out.append(tc.compile_tesk(code, "KELOVI4"))
        out.append(resource.getrusage(resource.RUSAGE_THREAD).ru_minflt - before)

    on_main = []
    compile_counting_faults(on_main)
    on_thread = []
    worker = threading.Thread(target=compile_counting_faults, args=(on_thread,))
    worker.start()
    worker.join()
    assert on_thread[0] == on_main[0]
    if _huge_pages_enabled():
        assert on_thread[1] < count, f"{on_thread[1]} page faults for {count} waveforms"
