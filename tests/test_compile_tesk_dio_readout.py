"""Digital I/O, feedback data, command-table plays and the readout through
compile_tesk: the external trigger source named in the image's version
description, the node record of the DIO output, and the messages at their
lines."""

import io
import json

import pytest
from elftools.elf.elffile import ELFFile


def section(image, name):
    found = ELFFile(io.BytesIO(image)).get_section_by_name(name)
    return None if found is None else found.data()


@pytest.mark.parametrize(
    "device, kwargs, code, triggering",
    [
        ("DORVKA", {}, "setDIO(1);", "dio"),
        ("TAVIK8", {"samplerate": 2.4e9}, "var x = getDIOTriggered();\nsetDIO(x);", "dio"),
        ("KELOVI4", {}, "playWaveDIO();", "dio"),
        ("KELOVI4", {}, "var x = getFeedback(TELAR_DATA_PROCESSED_A);", "telar"),
        ("KELONO", {"sequencer": "sg"}, "playWaveTelar(TELAR_DATA_RAW, 12);", "telar"),
        ("DORVRE", {}, "var x = getTelarData(TELAR_DATA_RAW);", "telar"),
        ("KELORE4", {}, "startQA(1);\nsetDIO(0);", "dio"),
        ("JARNKA", {}, "executeTableEntry(3);\nsetID(2);", None),
    ],
)
def test_version_names_the_trigger_source(tc, device, kwargs, code, triggering):
    elf, _ = tc.compile_tesk(code, device, **kwargs)
    text = section(elf, ".version_json").decode()
    assert not text.endswith("\n")
    version = json.loads(text)
    assert version.get("external_triggering") == triggering
    assert list(version)[:3] == ["compiler", "target", "bitstream"]


def test_the_dio_output_node_is_recorded(tc):
    elf, _ = tc.compile_tesk("setDIO(1);\nsetDIO(3);", "TAVIK8", samplerate=2.4e9)
    nodes = json.loads(section(elf, ".nodes_json"))
    assert nodes == {
        "nodes": [{"name": "DIOOUTPUT", "index": [0], "size": 1, "modes": ["custom"]}]
    }
    elf, _ = tc.compile_tesk("setDIO(1);", "DORVKA")
    assert section(elf, ".nodes") == (7180).to_bytes(4, "little") + (1).to_bytes(4, "little")


@pytest.mark.parametrize(
    "device, kwargs, code, report",
    [
        (
            "TAVIK8",
            {"samplerate": 2.4e9},
            "var x = getDIO();\ngetFeedback(TELAR_DATA_RAW);",
            "Compiler Error (line: 2): DIO and Telar external triggering can't be mixed in "
            "the same program\n",
        ),
        (
            "TAVIK8",
            {"samplerate": 2.4e9},
            "executeTableEntry(1027);",
            "Compiler Error (line: 1): Invalid table index used for executeTableEntry\n",
        ),
        (
            "KELONO",
            {"sequencer": "sg"},
            "\nexecuteTableEntry(QA_DATA_RAW);",
            "Compiler Error (line: 2): Invalid constant argument used for executeTableEntry\n",
        ),
        (
            "PIRELKA",
            {},
            "getFeedback(4096);",
            "Compiler Error (line: 1): Invalid Feedback data_type provided\n",
        ),
        (
            "DORVRE",
            {},
            "startQA(1, 0, -1);",
            "Compiler Error (line: 1): invalid value for argument 3 of function startQA\n",
        ),
        (
            "KELOVI4",
            {},
            "configureFeedbackProcessing(TELAR_DATA_PROCESSED_A, 0, 17, 0);",
            "Compiler Error (line: 1): invalid value for argument 2 of function "
            "configureFeedbackProcessing\n",
        ),
        (
            "DORVKA",
            {},
            "setWaveDIO();",
            "Compiler Error (line: 1): setWaveDIO is unsupported. Please use the command table "
            "instead.\n",
        ),
        (
            "DORVKA",
            {},
            "wave w = ones(64);\nplayDIOWave(w);",
            "Compiler Error (line: 2): playDIOWave sample rate can not be greater than 450 MHz\n",
        ),
    ],
)
def test_messages(tc, device, kwargs, code, report):
    with pytest.raises(RuntimeError) as error:
        tc.compile_tesk(code, device, **kwargs)
    assert str(error.value) == "Compilation failed: " + report


def test_lock_in_warnings(tc):
    _, extra = tc.compile_tesk("setDIO(1);\nvar x = getDIO();\nsetID(x);", "KELOKA")
    assert extra["messages"] == (
        "Warning (line: 1): Executing setDIO on a LI device, which is not implemented and only "
        "present for debugging purposes\n"
        "Warning (line: 2): Executing getDIO on a LI device, which is not implemented and only "
        "present for debugging purposes\n"
        "Warning (line: 3): Executing setID on a LI device, which is not implemented and only "
        "present for debugging purposes\n"
    )
