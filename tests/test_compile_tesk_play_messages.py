"""The messages of the play built-ins reach Python at their lines."""

import pytest

WAVES = "wave a = ones(64);\n"


@pytest.mark.parametrize(
    "device, kwargs, code, report",
    [
        (
            "KELORE4",
            {},
            "playWave(a);",
            "Compiler Error (line: 2): function 'playWave' not supported on KELORE devices\n",
        ),
        (
            "DORVKA",
            {},
            "playWave(a, a, a);",
            "Compiler Error (line: 2): can't play channel 3, valid values for channel are "
            "from 1 to 2\n",
        ),
        (
            "DORVKA",
            {},
            "playWaveIndexed(a, -8, 16);",
            "Compiler Error (line: 2): playWaveIndexed expects an offset within the waveform, "
            "-8 given\n",
        ),
        (
            "DORVRE",
            {},
            "playAuxWave(a, 6);",
            "Compiler Error (line: 2): playAuxWave sample rate can not be greater than 14.0 MHz\n",
        ),
        (
            "TAVIK8",
            {"samplerate": 2.4e9},
            "playWaveDigTrigger(1, a);",
            "Compiler Error (line: 2): minimal waveform length for playWaveDigTrigger() command "
            "is 128 samples\n",
        ),
        (
            "DORVKA",
            {},
            "assignWaveIndex(a, -5);",
            "Compiler Error (line: 2): waveform index exceeds wavetable size\n",
        ),
    ],
)
def test_play_messages(tc, device, kwargs, code, report):
    with pytest.raises(RuntimeError) as error:
        tc.compile_tesk(WAVES + code, device, **kwargs)
    assert str(error.value) == "Compilation failed: " + report


def test_play_warning_of_a_compiled_program(tc):
    _, extra = tc.compile_tesk(WAVES + "playZero(40);\nplayWave(a);", "KELOVI4")
    assert extra["messages"] == (
        "Warning (line: 2): play length 40 is not aligned to 16 samples and will be "
        "extended to 48 samples\n"
    )
