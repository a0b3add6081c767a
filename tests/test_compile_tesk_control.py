"""The sequencer control built-ins through compile_tesk: programs that wait,
trigger, synchronise and use the user registers and the pseudo-random
generator compile on every kind that has them, the trigger source reaches
the image's version description, and refusals reach Python at their lines."""

import io
import json

import pytest
from elftools.elf.elffile import ELFFile

KINDS = {
    "DORVKA": {},
    "TAVIK8": {"samplerate": 2.4e9},
    "DORVRE": {},
    "KELORE4": {},
    "KELOVI4": {},
    "KELONO": {"sequencer": "sg"},
    "KELOKA": {},
    "JARNKA": {},
    "PIRELKA": {},
}

# Calls and the models that run them (None: every model).
CALLS = [
    ("wait(10);", None),
    ("var n = 3;\nwait(n);", None),
    ("setUserReg(2, 5);", None),
    ("var u = getUserReg(2);", None),
    ("var d = getDigTrigger(1);", None),
    ("waitDigTrigger(1);", ["TAVIK8", "KELORE4", "KELOVI4", "KELONO", "KELOKA", "JARNKA", "PIRELKA"]),
    ("waitDigTrigger(1, 1);", ["DORVKA", "DORVRE"]),
    ("setTrigger(1);", ["DORVKA", "TAVIK8", "DORVRE", "KELORE4", "KELOVI4", "KELONO"]),
    ("setInternalTrigger(1);", ["KELOKA", "JARNKA", "PIRELKA"]),
    ("at(1000);\nnow();", ["DORVKA", "DORVRE"]),
    ("waitDemodOscPhase(2);\nwaitDemodSample(1);", ["DORVKA"]),
    ("var c = getCnt(1);\nwaitCntTrigger(0);", ["TAVIK8"]),
    ("setPRNGSeed(7);\nsetPRNGRange(1, 10);\nvar p = getPRNGValue();",
     ["TAVIK8", "KELOVI4", "KELONO", "KELOKA", "JARNKA", "PIRELKA"]),
    ("waitOnGrid();\nwaitOnSync();", ["KELOKA", "JARNKA", "PIRELKA"]),
    ("sync();", ["DORVKA", "TAVIK8", "DORVRE", "KELOVI4", "KELONO", "KELOKA", "JARNKA", "PIRELKA"]),
]


def section(image, name):
    found = ELFFile(io.BytesIO(image)).get_section_by_name(name)
    assert found is not None, name
    return found.data()


@pytest.mark.parametrize("devtype", list(KINDS))
def test_control_programs_compile_on_every_kind(tc, devtype):
    code = "\n".join(call for call, models in CALLS if models is None or devtype in models)
    elf, extra = tc.compile_tesk(code, devtype, **KINDS[devtype])
    assert extra["messages"] == ""
    assert len(section(elf, ".text")) > 0


@pytest.mark.parametrize(
    "code, source",
    [("wait(1);", None), ("waitDIOTrigger();", "dio"), ("waitTelarTrigger();", "telar")],
)
def test_trigger_source_in_the_version_description(tc, code, source):
    elf, _ = tc.compile_tesk(code, "TAVIK8", samplerate=2.4e9)
    version = json.loads(section(elf, ".version_json").rstrip(b"\0"))
    assert version.get("external_triggering") == source


@pytest.mark.parametrize(
    "devtype, code, report",
    [
        ("TAVIK8", "wait(1);\nwait(-1);", "Compiler Error (line: 2): wait expects a positive argument\n"),
        ("KELOVI4", "wait(3e9);",
         "Compiler Error (line: 1): wait expects a cycle count from 0 to 2147483647, "
         "3000000000 given\n"),
        ("TAVIK8", "getDigTrigger(5);",
         "Compiler Error (line: 1): 'getDigTrigger' index must be 1 or 2\n"),
        ("DORVKA", "waitDIOTrigger();\nwaitTelarTrigger();",
         "Compiler Error (line: 2): function 'waitTelarTrigger' not supported on DORVKA devices\n"),
        ("KELOVI4", "waitDIOTrigger();\nwaitTelarTrigger();",
         "Compiler Error (line: 2): DIO and Telar external triggering can't be mixed in the "
         "same program\n"),
        ("DORVKA", "setUserReg(16, 1);",
         "Compiler Error (line: 1): setUserReg register must be in the range of 0 to 15\n"),
        ("DORVKA", "const r = 20;\ngetUserReg(r);",
         "Compiler Error (line: 2): getUserReg register arguments must be in the range of 0 to 15\n"),
        ("KELOKA", "setPRNGSeed(0);", "Compiler Error (line: 1): PRNG seed equal to zero is not valid\n"),
    ],
)
def test_refusals_at_their_lines(tc, devtype, code, report):
    with pytest.raises(RuntimeError) as error:
        tc.compile_tesk(code, devtype, **KINDS[devtype])
    assert str(error.value) == "Compilation failed: " + report


def test_warnings_reach_the_report(tc):
    _, extra = tc.compile_tesk("wait(true);\nsetUser(1, 2);", "DORVKA")
    assert extra["messages"] == (
        "Warning (line: 1): function 'wait' called with logical value instead of cycle count\n"
        "Warning (line: 2): function 'setUser' is deprecated, please use 'setUserReg'\n"
    )
