"""Images and extra results of successful compilations: their shape, the
image limit per model and option form, the padding, the waveform files a
call lists, and that a compilation creates no file."""

import io
import json
import os
import struct

import numpy
import pytest
from elftools.elf.elffile import ELFFile

from tesk_programs import program

CODE = program(1, lines=8)
SMALL = 268435456
LARGE = 2147483648

# One model of each of the nine kinds, with the keywords it needs.
KINDS = [
    ("DORVKA", {}),
    ("TAVIK8", {"samplerate": 2.4e9}),
    ("DORVRE", {}),
    ("KELORE4", {}),
    ("KELOVI4", {}),
    ("KELONO", {"sequencer": "sg"}),
    ("KELOKA", {}),
    ("JARNKA", {}),
    ("PIRELKA", {}),
]


def elf_end(image):
    """Where the ELF file proper ends: after its last section or table."""
    elf = ELFFile(io.BytesIO(image))
    h = elf.header
    end = max(h["e_shoff"] + h["e_shnum"] * h["e_shentsize"],
              h["e_phoff"] + h["e_phnum"] * h["e_phentsize"])
    for section in elf.iter_sections():
        if section["sh_type"] != "SHT_NOBITS":
            end = max(end, section["sh_offset"] + section["sh_size"])
    for segment in elf.iter_segments():
        end = max(end, segment["p_offset"] + segment["p_filesz"])
    return end


def section(image, name):
    found = ELFFile(io.BytesIO(image)).get_section_by_name(name)
    assert found is not None, name
    return found.data()


@pytest.mark.parametrize("devtype, kwargs", KINDS, ids=[k[0] for k in KINDS])
def test_result_shape_and_padding(tc, devtype, kwargs):
    # File names of every length modulo 4 move the sections after the name.
    for filename in ("a", "ab", "abc", "abcd"):
        elf, extra = tc.compile_tesk(CODE, devtype, filename=filename, **kwargs)
        assert type(elf) is bytes
        assert len(elf) % 4 == 0
        end = elf_end(elf)
        assert end <= len(elf) < end + 4
        assert elf[end:] == bytes(len(elf) - end)
        assert section(elf, ".filename").rstrip(b"\0") == filename.encode()
        assert type(extra) is dict
        assert list(extra) == ["messages", "maxelfsize", "wavemem"]
        assert type(extra["messages"]) is str
        assert type(extra["maxelfsize"]) is int
        assert list(extra["wavemem"]) == ["exceedsFpgaMemory", "fpgaMemoryUsed"]


@pytest.mark.parametrize("devtype, kwargs", KINDS, ids=[k[0] for k in KINDS])
def test_node_list_of_a_program_without_node_access(tc, devtype, kwargs):
    elf, _ = tc.compile_tesk(CODE, devtype, **kwargs)
    names = {s.name for s in ELFFile(io.BytesIO(elf)).iter_sections()}
    if devtype in ("DORVKA", "DORVRE"):
        assert ".nodes_json" not in names
        assert section(elf, ".nodes") == b""
    else:
        assert ".nodes" not in names
        assert json.loads(section(elf, ".nodes_json")) == {"nodes": []}


ME_FORMS = [
    "ME",
    "me",
    "PC\nME\n",
    ["ME"],
    ("PC", "ME"),
    [b"ME"],
    numpy.array(["PC", "ME"]),
]
NO_ME_FORMS = ["", [], "PC", ["MEX"], "M E", numpy.array(["PC"])]


@pytest.mark.parametrize(
    "devtype, kwargs, options, maxelfsize",
    [(d, k, "", LARGE if d not in ("DORVKA", "TAVIK8", "DORVRE") else SMALL) for d, k in KINDS]
    + [("TAVIK8", {"samplerate": 2.4e9}, o, LARGE) for o in ME_FORMS]
    + [("TAVIK4", {"samplerate": 2.0e9}, o, SMALL) for o in NO_ME_FORMS]
    + [("DORVKA", {}, "ME", SMALL), ("KELOVI4", {}, "ME", LARGE)],
)
def test_maxelfsize_per_model_and_option_form(tc, devtype, kwargs, options, maxelfsize):
    _, extra = tc.compile_tesk(CODE, devtype, options, **kwargs)
    assert extra["maxelfsize"] == maxelfsize


def waves_listed(image):
    waves = json.loads(section(image, ".arguments"))["waves"]
    return [] if waves == "" else waves


def test_waveform_lists(tc, tmp_path, default_wave_dir, capfd):
    wavepath = tmp_path / "waves"
    wavepath.mkdir()
    (wavepath / "one.csv").write_text("0.5\n0.25\n")
    (wavepath / "two.wave").write_bytes(struct.pack("<2H", 0x7FFF, 0x8001))
    w = str(wavepath)
    d = str(default_wave_dir)

    def listed(**kwargs):
        elf, _ = tc.compile_tesk(CODE, "KELOVI4", **kwargs)
        return waves_listed(elf)

    assert listed() == []
    assert listed(waveforms="") == []
    assert listed(wavepath=w, waveforms="one.csv;;/two.wave") == [
        w + "/one.csv", w + "/", w + "/two.wave"]
    assert listed(wavepath=w, waveforms=None) == [w]
    assert listed(waveforms="one.csv") == [d + "/one.csv"]
    # Null without "wavepath": the default directory once it exists.
    assert listed(waveforms=None) == []
    default_wave_dir.mkdir(parents=True)
    assert listed(waveforms=None) == [d]
    capfd.readouterr()
    # A missing file is a warning on standard error, not a failure.
    assert listed(wavepath=w, waveforms="missing.csv") == [w + "/missing.csv"]
    assert capfd.readouterr().err == f"Warning: waveform '{w}/missing.csv' does not exist\n"


def snapshot(*roots):
    files = {}
    for root in roots:
        for directory, _, names in os.walk(root):
            for name in names + [""]:
                path = os.path.join(directory, name)
                stat = os.lstat(path)
                files[path] = (stat.st_size, stat.st_mtime_ns)
    return files


def test_no_call_creates_a_file(tc, tmp_path, home, default_wave_dir, monkeypatch):
    default_wave_dir.mkdir(parents=True)
    (default_wave_dir / "w.csv").write_text("1\n0\n")
    work = tmp_path / "work"
    work.mkdir()
    monkeypatch.chdir(work)
    # A private temporary directory: the shared one sees other processes'
    # files come and go.
    temp = tmp_path / "temp"
    temp.mkdir()
    monkeypatch.setenv("TMPDIR", str(temp))
    before = snapshot(home, work)
    temp_before = set(os.listdir(temp))
    for devtype, kwargs in KINDS:
        tc.compile_tesk(CODE, devtype, waveforms=None, filename=str(work / "out.elf"), **kwargs)
    with pytest.raises(RuntimeError):
        tc.compile_tesk("var a = ;", "KELOVI4", waveforms=None)
    assert snapshot(home, work) == before
    assert set(os.listdir(temp)) - temp_before == set()


JSON_SECTIONS = (".nodes_json", ".waveforms", ".wavemem", ".arguments", ".version_json")


@pytest.mark.parametrize("devtype, kwargs", KINDS, ids=[k[0] for k in KINDS])
def test_json_sections_are_utf8_json_that_keeps_names(tc, tmp_path, capfd, devtype, kwargs):
    wavepath = tmp_path / "wav\u00e9s"
    wavepath.mkdir()
    waves = ["\u00fc\u20ac.csv", 'q"uote.csv', "back\\slash.csv", "tab\tnew\nline\x01.csv"]
    filename = "d\u00f6st/\"x\" \\ \t\x02\x7f.elf"
    elf, _ = tc.compile_tesk(CODE, devtype, filename=filename, wavepath=str(wavepath),
                             waveforms=";".join(waves), **kwargs)
    capfd.readouterr()  # the warnings about the missing files
    found = {}
    for name in JSON_SECTIONS:
        found_section = ELFFile(io.BytesIO(elf)).get_section_by_name(name)
        if found_section is not None:
            # Strict UTF-8, then strict JSON.
            found[name] = json.loads(found_section.data().decode("utf-8"))
    assert set(found) >= {".waveforms", ".wavemem", ".arguments", ".version_json"}
    assert found[".arguments"] == {
        "destination": filename,
        "waves": [str(wavepath) + "/" + w for w in waves],
    }
    # Every value of these sections stays a string.
    assert found[".waveforms"] == {"waveforms": ""}
    assert all(type(v) is str for v in found[".version_json"].values())
    # '/' keeps its escaped form in the sections that always had it.
    assert b'"d\\u00f6st\\/' not in section(elf, ".arguments")
    assert "d\u00f6st\\/".encode() in section(elf, ".arguments")




def test_played_waveform_file_keeps_its_non_ascii_name(tc, tmp_path):
    """A waveform file named with non-ASCII letters is played; ".waveforms"
    gives its name and path back as they were."""
    wavepath = tmp_path / "w\u00e4ves"
    wavepath.mkdir()
    name = "\u00fcber\u20ac_\u00e9"
    (wavepath / (name + ".csv")).write_text("0.5\n" * 64, encoding="utf-8")
    code = f'wave w = "{name}";\nplayWave(w);\n'
    elf, _ = tc.compile_tesk(code, "KELOVI4", wavepath=str(wavepath), waveforms=None)
    waves = json.loads(section(elf, ".waveforms").decode("utf-8"))["waveforms"]
    from_file = [w for w in waves if w["name"] == name]
    assert len(from_file) == 1, waves
    assert from_file[0]["filename"] == str(wavepath / (name + ".csv"))


class _Text(str):
    pass


def test_program_text_forms_give_one_image(tc):
    # A text several times the scanner's read piece, with non-ASCII text in a
    # comment and a string, and a long token: str (plain and subclass),
    # bytes and bytearray give the same image, whose ".c" section is the
    # text's UTF-8 bytes.
    body = "".join(f"var v{i} = {i}; // Größe {i}\n" for i in range(12000))
    text = ("string s = \"µs-" + "x" * 70000 + "\";\n" + body + "setUserReg(0, v1);\n"
            "wave w = ones(64);\nplayWave(w);\n")
    encoded = text.encode()
    assert len(encoded) > 4 * 65536
    images = [tc.compile_tesk(form, "KELOVI4")[0]
              for form in (text, _Text(text), encoded, bytearray(encoded))]
    assert all(image == images[0] for image in images[1:])
    assert section(images[0], ".c") == encoded


def test_program_text_that_is_not_utf8_text_is_refused(tc):
    # A lone surrogate has no UTF-8 form: refused by the argument conversion.
    with pytest.raises(TypeError):
        tc.compile_tesk("var a = 1; // \ud800\n", "KELOVI4")


def test_syntax_error_line_past_the_first_read_piece(tc):
    # The scanner reads the text in pieces: line numbers carry across them.
    lines = [f"var v{i} = {i};" for i in range(9000)] + ["var = ;"]
    with pytest.raises(RuntimeError, match=r"\(line: 9001\)"):
        tc.compile_tesk("\n".join(lines) + "\n", "KELOVI4")
