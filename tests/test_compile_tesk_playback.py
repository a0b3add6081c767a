"""Programs that play generated and CSV waveforms, compiled through
compile_tesk on the FIFO kind and on every non-FIFO kind that plays, read back
with pyelftools: the waveform list, the waveform sections and their load
segments, the channel use and the waveform memory summary."""

import io
import json
import struct

import pytest
from elftools.elf.elffile import ELFFile

# One model of each kind that plays waveforms, with the keywords it needs.
PLAYING = [
    ("DORVKA", {}),
    ("TAVIK8", {"samplerate": 2.4e9}),
    ("DORVRE", {}),
    ("KELOVI4", {}),
    ("KELONO", {"sequencer": "sg"}),
    ("KELOKA", {}),
    ("JARNKA", {}),
    ("PIRELKA", {}),
]
IDS = [k[0] for k in PLAYING]

# Program, then the channel counts of the waveforms it writes (a play of two
# waveforms at once writes one two-channel waveform), and whether it plays
# the CSV waveform "c".
PROGRAMS = {
    "one channel": ('wave g = sine(256, 1.0, 0, 2);\nplayWave(g);\nplayWave("c");\n', [1, 1]),
    "two channels": ("wave g = sine(256, 1.0, 0, 2);\nwave h = ramp(256, 0, 1);\n"
                     "playWave(g, h);\n", [2]),
    "loop and branch": ('wave g = sine(256, 1.0, 0, 2);\nwave h = ramp(256, 0, 1);\n'
                        "var n = 3;\nvar c = 1;\nrepeat (n) {\n  playWave(g);\n  if (c) {\n"
                        '    playWave(h);\n  } else {\n    playWave("c");\n  }\n}\n'
                        "playWave(g);\n", [1, 1, 1]),
    "indexed": ("wave g = sine(1024, 1.0, 0, 2);\nvar i = 0;\nplayWaveIndexed(g, i, 256);\n",
                [1]),
}
# The models on which the built-in of a program is refused (not the back
# end's concern).
REFUSED_BUILTIN = {"indexed": {"TAVIK8", "KELOVI4", "KELONO", "KELOKA", "JARNKA", "PIRELKA"}}


class Image:
    def __init__(self, data):
        self.elf = ELFFile(io.BytesIO(data))

    def data(self, name):
        section = self.elf.get_section_by_name(name)
        assert section is not None, name
        return section.data()

    def waveforms(self):
        listed = json.loads(self.data(".waveforms"))["waveforms"]
        return {} if listed == "" else {w["name"]: w for w in listed}

    def channels(self):
        return struct.unpack("<2i", self.data(".channels"))

    def listing(self):
        return self.data(".asm").decode()

    def wave_sections(self):
        return {s.name[4:]: s for s in self.elf.iter_sections() if s.name.startswith(".wf_")}

    def segment_of(self, section):
        for segment in self.elf.iter_segments():
            if segment["p_type"] == "PT_LOAD" and segment.section_in_segment(section):
                return segment
        return None


@pytest.fixture
def wavepath(tmp_path):
    path = tmp_path / "waves"
    path.mkdir()
    # Four samples: padded like any waveform.
    (path / "c.csv").write_text("0.5\n0.25\n-0.25\n-0.5\n")
    return path


def compile_image(tc, devtype, kwargs, code, wavepath):
    elf, extra = tc.compile_tesk(code, devtype, wavepath=str(wavepath), waveforms="c.csv",
                                 **kwargs)
    assert "Error" not in extra["messages"], extra["messages"]
    return Image(elf), extra


@pytest.mark.parametrize("devtype, kwargs", PLAYING, ids=IDS)
@pytest.mark.parametrize("shape", PROGRAMS)
def test_played_waveforms_in_the_image(tc, wavepath, devtype, kwargs, shape):
    if devtype in REFUSED_BUILTIN.get(shape, ()):
        pytest.skip("the built-in is refused on this model")
    code, channels = PROGRAMS[shape]
    image, extra = compile_image(tc, devtype, kwargs, code, wavepath)
    listed = image.waveforms()
    sections = image.wave_sections()
    assert sorted(int(w["channels"]) for w in listed.values()) == channels
    assert ("c" in listed) == ('"c"' in code)
    assert set(sections) == set(listed)
    for name, wave in listed.items():
        section = sections[name]
        # Every waveform in a load segment of its own, ending with it.
        segment = image.segment_of(section)
        assert segment is not None, name
        assert section["sh_addr"] + section["sh_size"] == segment["p_vaddr"] + segment["p_memsz"]
        assert section["sh_size"] == int(wave["length"]) * int(wave["channels"]) * 2
    # Every output the plays use, and every bit from 14 up.
    used, four = image.channels()
    assert bin(used & 0x3FFF).count("1") == max(channels) and (used | 0x3FFF) == -1
    assert four == 0
    assert list(extra["wavemem"]) == ["exceedsFpgaMemory", "fpgaMemoryUsed"]
    assert extra["wavemem"]["exceedsFpgaMemory"] is False
    assert 0 < extra["wavemem"]["fpgaMemoryUsed"] <= 1
    listing = image.listing()
    assert "prf" in listing and "wvf" in listing


@pytest.mark.parametrize("devtype, kwargs", PLAYING, ids=IDS)
def test_csv_waveforms_are_aligned_like_generated_ones(tc, wavepath, devtype, kwargs):
    code = 'wave g = ramp(4, 0, 1);\nplayWave(g);\nplayWave("c");\n'
    image, _ = compile_image(tc, devtype, kwargs, code, wavepath)
    listed = image.waveforms()
    [generated] = [name for name in listed if name != "c"]
    assert listed["c"]["length"] == listed[generated]["length"]
    assert int(listed["c"]["length"]) % 16 == 0
    sections = image.wave_sections()
    assert sections["c"]["sh_size"] == sections[generated]["sh_size"]


def test_a_program_without_playback_uses_no_channel(tc):
    elf, _ = tc.compile_tesk("var a = 1;\n", "KELOVI4")
    assert Image(elf).channels() == (0, 0)


# Waveforms larger than the waveform memory of every kind (1 MiB at most).
LARGE = "wave big = sine(600000, 1.0, 0, 50);\nvar n = 2;\nrepeat (n) {\n  playWave(big);\n}\n"
# Kinds that must hold every waveform at once.
LARGE_REFUSED = {"KELOVI4", "KELONO"}
# Kinds that stream a waveform larger than its share through a double buffer.
STREAMED = {"DORVKA", "DORVRE"}


@pytest.mark.parametrize("devtype, kwargs", PLAYING, ids=IDS)
def test_waveforms_larger_than_the_memory(tc, wavepath, devtype, kwargs):
    if devtype in LARGE_REFUSED:
        with pytest.raises(RuntimeError, match="waveforms are not fitting into wave memory"):
            tc.compile_tesk(LARGE, devtype, **kwargs)
        return
    image, extra = compile_image(tc, devtype, kwargs, LARGE, wavepath)
    [wave] = image.waveforms().values()
    assert wave["length"] == "600000"
    listing = image.listing()
    if devtype in STREAMED:
        assert extra["messages"] == (
            "Warning (line: 4): waveforms are not fitting into cache memory, gapless playback "
            "is not guaranteed\n")
        # A loop of plays and prefetches switching halves, then the last part.
        assert listing.count("\twvf") == 2 and "xnori" in listing
        assert listing.count("\tprf") == 2
    else:
        # Loaded at the start, played whole with its length from a register.
        assert extra["messages"] == ""
        assert listing.count("\twvf") == 1
