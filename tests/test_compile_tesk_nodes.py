"""Programs that write instrument nodes and drive oscillators, compiled
through the module: the words their code stores (followed through the image's
assembly listing), the node lists of ".nodes" and ".nodes_json" (read back
with pyelftools, struct and json), and the refusals of values that have no
device word."""

import io
import json
import re
import struct

import pytest
from elftools.elf.elffile import ELFFile

# The addresses node writes and the oscillator built-ins store to.
MAILBOX = {0, 16, 17, 18, 19, 20, 22, 23, 24, 25, 95, 105, 110, 112, 113,
           114, 115, 116, 120, 122, 140, 141, 142, 143, 144, 145}


def elf_file(image):
    return ELFFile(io.BytesIO(image))


def section(image, name):
    found = elf_file(image).get_section_by_name(name)
    assert found is not None, name
    return found.data()


def stores(image):
    """The stores to the node and oscillator addresses, in program order, as
    "<address>=0x<word>" ("<address>=ld" for a word loaded from the
    sequencer), and each "trap". Constant loads (addi, addiu) are followed
    through the registers of the listing."""
    regs = {"R0": 0}
    out = []
    for line in section(image, ".asm").decode().splitlines():
        m = re.match(r"\s*(?:\w+:)?\s*([a-z]+)\s*(.*)$", line)
        if not m:
            continue
        op, rest = m.group(1), m.group(2).split("//")[0]
        operands = [x.strip() for x in rest.split(",") if x.strip()]
        if op in ("addi", "addiu"):
            d, s, imm = operands
            imm = int(imm, 0) & 0xFFFFFFFF
            base = regs.get(s)
            add = imm if op == "addi" else imm << 12
            regs[d] = None if base is None else (base + add) & 0xFFFFFFFF
        elif op == "ld":
            regs[operands[0]] = "ld"
        elif op == "st":
            reg, address = operands[0], int(operands[1], 0)
            if address in MAILBOX:
                word = regs.get(reg)
                out.append(f"{address}=" + (word if isinstance(word, str)
                                            else f"0x{word:X}" if word is not None else reg))
        elif op == "trap":
            out.append("trap")
        elif operands and operands[0] in regs:
            regs[operands[0]] = None
    return out


def nodes_json(image):
    text = section(image, ".nodes_json").decode()
    return json.loads(text)


def nodes_words(image):
    data = section(image, ".nodes")
    fmt = "<" if elf_file(image).little_endian else ">"
    words = struct.unpack(f"{fmt}{len(data) // 4}I", data)
    return [words[i:i + 2] for i in range(0, len(words), 2)]


def test_dorvka_request_and_fast_writes(tc):
    code = "\n".join([
        'setInt("sigouts/0/on", 1);',
        'setDouble("pids/0/center", 0.5, 2);',
        'setInt("demods/1/oscselect", 3);',
        'setInt("sigouts/0/on", 0);',
    ])
    elf, _ = tc.compile_tesk(code, "DORVKA")
    # Each node once, in order of first access: register address, words.
    words = nodes_words(elf)
    assert [size for _, size in words] == [1, 2, 1]
    assert words[0][0] == 0x1E00
    pid_center = words[1][0]
    assert stores(elf) == [
        "16=0x1", "17=0x1E00", "18=0x1", "20=0x3F800000", "trap",
        "16=0x4", f"17=0x{pid_center:X}", "18=0x0", "19=0x3FE00000", "20=0x40000000", "trap",
        "23=0x3", "22=0x30000044",
        "16=0x1", "17=0x1E00", "18=0x0", "20=0x3F800000", "trap",
    ]
    assert ".nodes_json" not in {s.name for s in elf_file(elf).iter_sections()}


def test_dorvre_nodes_section(tc):
    elf, _ = tc.compile_tesk('setInt("qas/0/integration/length", 4096);\n'
                             'setDouble("oscs/0/freq", 1e6);\nresetOscPhase();', "DORVRE")
    assert nodes_words(elf) == [(0x673C, 1), (0x1400, 2)]
    assert stores(elf)[-2:] == ["95=0x1", "95=0x0"]


def test_tavik_node_list_and_modes(tc):
    code = "\n".join([
        'setDouble("oscs/1/freq", 10e6);',
        "resetOscPhase();",
        "setSinePhase(1, 90);",
        'setInt("sines/0/enables/1", 1);',
        'setDouble("sines/0/phaseshift", 45);',
        "incrementSinePhase(0, 45);",
        'setDouble("oscs/1/freq", 20e6);',
    ])
    elf, _ = tc.compile_tesk(code, "TAVIK8", samplerate=2.4e9)
    assert stores(elf) == [
        "23=0x11111111", "25=0x111", "24=0x8",
        "23=0x1", "22=0x88", "105=0x5",
        "113=0x200000",
        "16=0x1", "17=0x3", "18=0x1", "20=0x3F800000", "0=ld", "trap",
        "23=0x100000", "22=0xA0",
        "114=0x100000",
        "23=0x22222222", "25=0x222", "24=0x8",
    ]
    listed = nodes_json(elf)
    assert listed == {"nodes": [
        {"name": "OSCFREQ", "index": [1], "size": 2, "modes": ["direct"]},
        {"name": "OSCPHASERST", "index": [], "size": 1, "modes": ["direct"]},
        {"name": "SINEPHASE", "index": [1], "size": 1, "modes": ["custom"]},
        {"name": "SINEENABLE", "index": [0, 1], "size": 1, "modes": ["soft"]},
        {"name": "SINEPHASE", "index": [0], "size": 1, "modes": ["direct", "custom"]},
    ]}
    assert list(listed["nodes"][0]) == ["name", "index", "size", "modes"]
    assert ".nodes" not in {s.name for s in elf_file(elf).iter_sections()}


def test_kelovi_frequency_mailbox(tc):
    code = "\n".join([
        "setOscFreq(0, 100e6);",
        "configFreqSweep(1, 100e6, -100e6);",
        "setSweepStep(1, 3);",
        "incrementSinePhase(45);",
        "resetOscPhase(0x81);",
    ])
    elf, _ = tc.compile_tesk(code, "KELOVI4", index=1)
    # 100 MHz at 2 GHz is 0x00000CCC_CCCCCCCC; -100 MHz its two's complement.
    assert stores(elf) == [
        "141=0x0", "142=0xCCCCCCCC", "143=0xCCC", "140=0x0", "105=0xA",
        "142=0xCCCCCCCC", "143=0xCCC", "144=0x33333334", "145=0xFFFFF333", "140=0x1",
        "105=0xA",
        "141=0x3", "140=0x1", "105=0xA",
        "114=0x100000",
        "120=0x81", "105=0x3",
    ]
    assert nodes_json(elf) == {"nodes": [
        {"name": "SGOSCFREQ", "index": [1, 0], "size": 2, "modes": ["custom"]},
        {"name": "SGOSCFREQ", "index": [1, 1], "size": 2, "modes": ["custom"]},
        {"name": "SGSINEPHASE", "index": [1, 0], "size": 1, "modes": ["custom"]},
    ]}


@pytest.mark.parametrize("devtype", ["KELOKA", "JARNKA", "PIRELKA"])
def test_lock_in_gain_and_generators(tc, devtype):
    code = "setWaveGain(0.5);\nsetSinePhase(3, -90);\nsetOscFreq(2, 0);\nsetWaveGain(-2);"
    elf, _ = tc.compile_tesk(code, devtype)
    assert stores(elf)[:3] == ["115=0x10000", "112=0x3", "113=0x6000000"]
    assert stores(elf)[-1] == "115=0xFFFE0000"
    assert nodes_json(elf) == {"nodes": [
        {"name": "LIAWGGAIN", "index": [0], "size": 1, "modes": ["custom"]},
        {"name": "LIGENPHASE", "index": [3], "size": 1, "modes": ["custom"]},
        {"name": "LIOSCFREQ", "index": [2], "size": 2, "modes": ["custom"]},
    ]}


@pytest.mark.parametrize(
    "devtype, kwargs, code, message",
    [
        ("KELOVI4", {}, "\n\nsetOscFreq(0, 1e30);",
         "(line: 3): invalid value for argument 1 of function setOscFreq: frequency 1e+30 Hz "
         "does not fit the 64-bit frequency word"),
        ("KELOVI4", {}, 'setSweepStep(0, "x");',
         "(line: 1): function 'setSweepStep' expects (const, var) as arguments"),
        ("DORVKA", {}, 'setInt("/4294967296/sigouts/0/on", 1);',
         "(line: 1): node '/4294967296/sigouts/0/on' doesn't exist"),
        ("DORVKA", {}, 'setDouble("pids/0/center", log(0));',
         "(line: 1): node 'pids/0/center': value -inf is not a finite number"),
        ("DORVKA", {}, 'setInt("sigouts/0/on", 5e9);',
         "(line: 1): node 'sigouts/0/on': value 5e+09 is out of range for 32 bits"),
        ("TAVIK8", {"samplerate": 2.4e9}, "setSinePhase(0, 1e6);",
         "invalid value for argument 1 of function setSinePhase: phase 1e+06 degrees is out of "
         "range"),
        ("TAVIK8", {"samplerate": 2.4e9}, "resetOscPhase(0x10);",
         "(line: 1): invalid resetOscPhase argument"),
        ("PIRELKA", {}, "setWaveGain(sqrt(-1));",
         "(line: 1): invalid value for argument 0 of function setWaveGain: value"),
        ("JARNKA", {}, "setSinePhase(0, 1e400);",
         "(line: 1): invalid value for argument 1 of function setSinePhase: value inf"),
    ],
)
def test_values_without_device_words_are_refused_at_their_line(tc, devtype, kwargs, code,
                                                               message):
    with pytest.raises(RuntimeError) as error:
        tc.compile_tesk(code, devtype, **kwargs)
    assert message in str(error.value)


def test_tavik_core_outside_the_grouping_resets_nothing(tc):
    elf, _ = tc.compile_tesk("resetOscPhase();", "TAVIK8", index=3, samplerate=2.4e9)
    assert stores(elf) == ["23=0x8", "22=0x88", "105=0x5"]
    for index in (4, 2147483647):
        with pytest.raises(RuntimeError) as error:
            tc.compile_tesk("resetOscPhase();", "TAVIK8", index=index, samplerate=2.4e9)
        assert str(error.value) == ("Compilation failed: Compiler Error (line: 1): "
                                    f"resetOscPhase: AWG core {index} has no oscillators of "
                                    "its own in this channel grouping\n")
