"""No program can exhaust the process that compiles it.

Each program runs through compile_tesk in a child process under a 4 GB
address-space limit. It must end within a few seconds of processor time with
a compiler error at its line (or compile), keep its peak memory well below
the limit, and never hand the user a text that names a library type. The
machine may be busy, so the wall-clock limit is only a guard against a hang.
"""

import json
import os
import resource
import subprocess
import sys

import pytest

ADDRESS_SPACE = 4 << 30
PEAK_LIMIT_KB = 1536 * 1024
CPU_LIMIT = 5.0
HANG_LIMIT = 60.0

CHILD = r"""
import json, resource, sys
resource.setrlimit(resource.RLIMIT_AS, (%d, %d))
import _tesk_compiler
code, devtype, kwargs = json.loads(sys.stdin.read())
try:
    _tesk_compiler.compile_tesk(code, devtype, **kwargs)
    outcome = {"result": "compiled"}
except Exception as error:
    outcome = {"result": type(error).__name__, "text": str(error)}
usage = resource.getrusage(resource.RUSAGE_SELF)
outcome["peak_kb"] = usage.ru_maxrss
outcome["cpu"] = usage.ru_utime + usage.ru_stime
print(json.dumps(outcome))
""" % (ADDRESS_SPACE, ADDRESS_SPACE)


def run_child(code, devtype="KELOVI4", timeout=HANG_LIMIT, **kwargs):
    """(outcome dict, the child's peak resident kB, its processor seconds) of
    one compilation with the keyword arguments `kwargs`."""
    process = subprocess.Popen(
        [sys.executable, "-c", CHILD],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        env=os.environ,
    )
    try:
        out, err = process.communicate(json.dumps([code, devtype, kwargs]).encode(),
                                         timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        pytest.fail(f"compilation still running after {timeout} s")
    assert process.returncode == 0, err.decode(errors="replace")
    outcome = json.loads(out.decode().strip().splitlines()[-1])
    return outcome, outcome["peak_kb"], outcome["cpu"]


LIBRARY_WORDS = ("std::", "boost", "bad_alloc", "bad numeric", "bad_format", "MemoryError")


def nested_ifs(depth, condition="1"):
    return "if (%s) { " % condition * depth + "}" * depth


PROGRAMS = [
    # name, program, error expected in the report (None: compiles)
    (
        "nested ifs in an endless compile-time loop",
        "cvar i = 0;\nwhile (i < 1) { " + nested_ifs(50) + " }\n",
        "Compiler Error (line: 2)",
    ),
    (
        "long unrolled loop around nested ifs",
        "cvar i;\nfor (i = 0; i < 100000; i++) { " + nested_ifs(10, "i > 0") + " }\n",
        None,
    ),
    (
        "built-in calls in a loop that never advances",
        "cvar i;\nfor (i = 0; i < 1; i = i) { " + "setTrigger(0); " * 12 + "}\n",
        "Compiler Error (line: 2)",
    ),
    (
        "calls in a loop that never advances",
        "cvar i;\nfor (i = 0; i < 1; i = i) { " + "sqrt(4); " * 12 + "}\n",
        "Compiler Error (line: 2)",
    ),
    (
        "filter whose cost is a product",
        "wave w = filter(ones(100000), vect(1.0), ones(1000000));\n",
        "Compiler Error (line: 1)",
    ),
    (
        "string doubled in a loop",
        'string s = "a";\ncvar i;\nfor (i = 0; i < 40; i++) {\n  s = s + s;\n}\n',
        "Compiler Error (line: 4)",
    ),
    (
        "message output in a loop",
        'cvar i;\nfor (i = 0; i < 131072; i++) {\n  info("%10000d", i);\n}\n',
        "Compiler Error (line: 3)",
    ),
    (
        "waveform at the former per-waveform limit",
        "wave w = ones(268435456);\n",
        "Compiler Error (line: 1)",
    ),
    (
        "long waveform never played",
        "\nwave w = drag(214748364, 1, 1);\n",
        "Compiler Error (line: 2)",
    ),
    (
        "many waveforms of a program",
        "cvar i;\nfor (i = 0; i < 64; i++) {\n  wave w = ones(20000000 + i);\n}\n",
        "Compiler Error (line: 3)",
    ),
    ("complement beyond 32 bits", "\nconst c = ~1e10;\n", "Compiler Error (line: 2)"),
    ("ill-formed format text", '\n\ninfo("%");\n', "Compiler Error (line: 3)"),
    # The width after "%1%" escaped the check on widths: gigabytes of text.
    ("width after a numbered argument", '\ninfo("%1%%1$2000000000d", 1);\n', "Compiler Error (line: 2)"),
    # The format engine matches every argument with every directive.
    (
        "message of twenty thousand directives in a loop",
        'cvar i;\nfor (i = 0; i < 400; i++) {\n  info("' + "%d" * 20000 + '", '
        + ", ".join(["1"] * 20000) + ");\n}\n",
        "Compiler Error (line: 3)",
    ),
    ("case outside a switch", "var x;\ncase 1: x = 2;\n", "Compiler Error (line: 2)"),
    # Found by fuzzing: the stray character leaves a step without effect, so
    # the loop runs until a bound stops it.
    (
        "compile-time loop whose step has no effect",
        "var x = 0;\nfor (cvar i = 0; i < 4; +#i) { x += 2; } p;\n",
        "Compiler Error (line: 2)",
    ),
    # A comparison of two numbers is a compile-time value, so this do-while
    # unrolls until a bound stops it.
    (
        "do-while on a constant comparison",
        "var x = 0;\nvar y;\ndo { y = x; } while (9 != 0);\n",
        "Compiler Error (line: 3)",
    ),
    # Every scope's name held the names of all scopes above it, and every
    # call looked for a user function of its name in each of them: under
    # 1,990 nested loops the trial runs of the loop bodies took minutes.
    (
        "built-in calls under deeply nested loops",
        "repeat (2) { " * 1990 + "wait(1);" + " }" * 1990 + "\n",
        "Compiler Error (line: 1)",
    ),
    # Reading a name there walks every scope up to its declaration.
    (
        "variable read under deeply nested loops",
        "var a = 0;\n" + "repeat (2) { " * 1990 + "a = a + 1;" + " }" * 1990 + "\n",
        "Compiler Error (line: 2)",
    ),
    # Matching a call against the overloads of its name rewrote both type
    # lists for every candidate, in time quadratic in their width: this
    # took 40 s.
    (
        "calls among hundreds of wide overloads",
        "".join(
            "const f(%s) { return p0 + %d; }\n" % (", ".join("const p%d" % i for i in range(k + 1)), k)
            for k in range(300)
        )
        + "cvar y = 0;\ncvar i;\nfor (i = 0; i < 10000; i++) { y = y + f(%s); }\n"
        % ", ".join(["1"] * 300),
        None,
    ),
    # Each copy of a waveform is named after the one it copies: a played
    # waveform changed in a loop got ever longer names, 17 s and 3.7 GB for
    # 16,000 changes.
    (
        "waveform copied again and again in a loop",
        "wave w = zeros(32);\ncvar i;\nfor (i = 0; i < 16000; i++) {\n"
        "  wave c = w;\n  c[i % 32] = 0.5;\n  w = c;\n}\nplayWave(w);\n",
        "Compiler Error (line: 5)",
    ),
    # Every declaration copies the string a few times, in fresh pages: a
    # loop copying a string of a megabyte took over a minute.
    (
        "string of a megabyte copied in a loop",
        'string s = "0123456789abcdef";\ncvar k;\nfor (k = 0; k < 16; k++) { s = s + s; }\n'
        "cvar i;\nfor (i = 0; i < 10000; i++) {\n  string t = s;\n}\n",
        "Compiler Error (line: 5)",
    ),
    # add and multiply make one pass over the result per input: one long
    # waveform named thousands of times took minutes.
    (
        "add of one long waveform named thousands of times",
        "wave w = ones(1000000);\nwave s = add(" + ", ".join(["w"] * 2000) + ");\n",
        "Compiler Error (line: 2)",
    ),
    # The waveform planner repeats each var assignment at the head of every
    # loop body around it: nested run-time loops full of assignments made
    # millions of copies (11,705 lines: 10 s and 1.4 GB).
    (
        "var assignments in hundreds of nested run-time loops",
        "var x = getUserReg(0);\nvar y = 0;\nwave w = ones(64);\n"
        + "".join(
            "while (x > %d) {\n" % d + "".join("  y = y + %d;\n" % k for k in range(10))
            + "  x = x - 1;\n"
            for d in range(500)
        )
        + "playWave(w);\n"
        + "}\n" * 500,
        "program too large for the waveform planner",
    ),
    # Every node of the syntax costs memory before anything is evaluated:
    # 26 MB of long sums took 946 MB just to report a syntax error at the end.
    (
        "syntax of more than eight million nodes",
        "var a;\n" + ("a = " + "+".join(["1"] * 1000) + ";\n") * 4100 + "a = ;\n",
        "program too large (more than 8000000 nodes in its syntax tree)",
    ),
    # Found by fuzzing: the scanner read the text a few kilobytes at a time
    # and scanned a token that outgrew its buffer again after every read, so
    # one long token took time quadratic in its length (a minute for these).
    ("name of 16 MiB", "var " + "a" * (16 << 20) + ";\n", None),
    ("word of 16 MiB in a comment", "// " + "x" * (16 << 20) + "\nvar a;\n", None),
]


def check_outcome(outcome, peak_kb, cpu, error):
    assert cpu < CPU_LIMIT
    assert peak_kb < PEAK_LIMIT_KB, f"peak {peak_kb // 1024} MB"
    if error is None:
        assert outcome["result"] in ("compiled", "RuntimeError"), outcome
        if outcome["result"] == "RuntimeError":
            assert "Compiler Error (line: " in outcome["text"], outcome
    else:
        assert outcome["result"] == "RuntimeError", outcome
        assert error in outcome["text"], outcome["text"][:2000]
    for word in LIBRARY_WORDS:
        assert word not in outcome.get("text", ""), outcome["text"][:2000]


@pytest.mark.parametrize("name, code, error", PROGRAMS, ids=[p[0] for p in PROGRAMS])
def test_program_ends_quickly_with_an_error_at_its_line(name, code, error):
    check_outcome(*run_child(code), error)


def test_waveform_files_count_against_the_program_samples(tmp_path):
    # 10,000,000 samples of a file on top of 50,000,000 generated ones cross
    # the program's bound at the line that first uses the file.
    (tmp_path / "long.csv").write_text("0\n" * 10_000_000)
    code = 'wave w = ones(25000000);\nwave v = ones(25000001);\nplayWave("long");\n'
    outcome, peak_kb, cpu = run_child(code, wavepath=str(tmp_path), waveforms=None)
    check_outcome(outcome, peak_kb, cpu, "Compiler Error (line: 3)")
    assert "waveform file" in outcome["text"], outcome["text"][:2000]


def test_locks_never_unlocked_end_quickly():
    # Each lock of a waveform searched everything after it for the
    # waveform's plays: without unlocks, 50,000 locks took a minute.
    code = "wave a = ones(64);\n" + "lock(a);\nplayWave(a);\n" * 12000
    check_outcome(*run_child(code, "DORV"), "program too large for the waveform planner")
