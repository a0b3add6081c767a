"""Short programs with the faults a user makes while typing (a misspelt name
in a loop header, a step without effect) end quickly: the release build
spends well under two seconds of processor time on any of them, and the
report names each fault once instead of once per unrolled iteration."""

import time

import pytest

# Processor seconds one short program may take in the release build; the
# sanitizer build does not run these tests.
CPU_LIMIT = 2.0

BODY = (
    "  repeat (100) {\n"
    "    setTrigger(1);\n"
    "    wait(10);\n"
    "    setTrigger(0);\n"
    "  }\n"
)

UNKNOWN_M = "Compiler Error (line: 2): tried to access unknown variable 'm'"

PROGRAMS = [
    # name, device, keyword arguments, program, the first error of the report
    (
        "misspelt name in the step",
        "KELOVI4",
        {},
        "cvar i;\nfor (i = 0; i < 100; i = m + 1) {\n  var x = 1;\n}\n",
        UNKNOWN_M,
    ),
    (
        "misspelt name in the step, repeat and calls in the body",
        "KELOVI4",
        {},
        "cvar i;\nfor (i = 0; i < 100; i = m + 1) {\n" + BODY + "}\n",
        UNKNOWN_M,
    ),
    (
        "misspelt name in the condition, repeat and calls in the body",
        "KELOVI4",
        {},
        "cvar i;\nfor (i = 0; m < 100; i++) {\n" + BODY + "}\n",
        UNKNOWN_M,
    ),
    (
        "misspelt name in a while condition",
        "DORVKA",
        {},
        "cvar i = 0;\nwhile (i < 100 + m) {\n" + BODY + "  i++;\n}\n",
        UNKNOWN_M,
    ),
    (
        "step without effect around var arithmetic",
        "TAVIK8",
        {"samplerate": 1.8e9},
        "var x = 0;\nfor (cvar i = 0; i < 4; +#i) { x += 2; } p;\n",
        None,
    ),
    (
        "step without effect around repeat and calls",
        "KELOVI4",
        {},
        "cvar i;\nfor (i = 0; i < 100; i + 1) {\n" + BODY + "}\n",
        None,
    ),
]


@pytest.mark.parametrize("name, device, kwargs, code, error", PROGRAMS,
                         ids=[p[0] for p in PROGRAMS])
def test_short_program_with_a_fault_ends_quickly(tc, name, device, kwargs, code, error):
    assert len(code) < 1024
    start = time.thread_time()
    with pytest.raises(RuntimeError) as failure:
        tc.compile_tesk(code, device, **kwargs)
    spent = time.thread_time() - start
    assert spent < CPU_LIMIT, f"{spent:.2f} s of processor time"
    report = str(failure.value)
    lines = report.removeprefix("Compilation failed: ").splitlines()
    errors = [line for line in lines if line.startswith("Compiler Error")]
    # No message is repeated for every iteration.
    assert len(lines) == len(set(lines)), report[:2000]
    # The error of the header once, with what follows from it, and no more.
    assert 1 <= len(errors) <= 4, report[:2000]
    if error is not None:
        assert errors[0] == error, report[:2000]
