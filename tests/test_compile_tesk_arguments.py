"""The keyword arguments of compile_tesk: each fault with its own message, in
the order the checks run, and what passes them.

A call that passes every check reaches the compiler; the empty program then
fails there with "Compilation failed: nothing to write, empty input", which
is how these tests tell that the arguments were accepted.
"""

import math

import pytest

ACCEPTED = "Compilation failed: nothing to write, empty input"
JSON = "Sequencer keyword arguments must be a valid JSON object."
SEQUENCER = "'sequencer' must be one of 'qa', 'sg', or 'auto'."
RATE_MISSING = "'samplerate' is mandatory for TAVIK."
RATE_NOT_FLOAT = "'samplerate' must be a floating point value."
RATE_NOT_TAVIK = "'samplerate' is relevant for TAVIK only."
FILENAME = "'filename' must be a valid string."
WAVEPATH = "'wavepath' must be a string."
PIPELINER = "'pipeliner' must be a boolean."
WAVEFORMS = "'waveforms' must be a string."
# The system reads a path only up to a NUL: "dir\0" would name "dir".
WAVEPATH_NUL = "'wavepath' must not contain a NUL character."
WAVEFORMS_NUL = "'waveforms' must not contain a NUL character."


def unsupported(model, choice="auto"):
    return f"Unsupported device or sequencer type ({model}, sequencer: {choice})."


def deeply_nested(depth):
    value = 1
    for _ in range(depth):
        value = [value]
    return value


def outcome(tc, devtype, kwargs, index=0, options=""):
    with pytest.raises(RuntimeError) as error:
        tc.compile_tesk("", devtype, options, index, **kwargs)
    return str(error.value)


RATE = {"samplerate": 2.4e9}

# (model, keyword arguments, message)
CASES = [
    # The keyword object as JSON: strict, at most 32 levels deep.
    ("KELOVI4", {"samplerate": math.nan}, JSON),
    ("TAVIK8", {"samplerate": math.inf}, JSON),
    ("KELOVI4", {"other": deeply_nested(32)}, JSON),
    ("KELOVI4", {"other": deeply_nested(31)}, ACCEPTED),
    # sequencer
    ("KELOVI4", {"sequencer": "x"}, SEQUENCER),
    ("KELOVI4", {"sequencer": " qa"}, SEQUENCER),
    ("KELOVI4", {"sequencer": None}, SEQUENCER),
    ("KELOVI4", {"sequencer": 1}, SEQUENCER),
    ("KELOVI4", {"sequencer": "Auto"}, ACCEPTED),
    # model and sequencer
    ("KELONO", {}, unsupported("KELONO")),
    ("kelono", {"sequencer": "AUTO"}, unsupported("KELONO")),
    ("KELONO", {"sequencer": "Sg"}, ACCEPTED),
    ("KELONO", {"sequencer": "qa"}, ACCEPTED),
    ("TAVIK", RATE, unsupported("TAVIK")),
    ("NOSUCHMODEL", {}, unsupported("unknown")),
    ("", {}, unsupported("")),
    ("TAVIK8", {"sequencer": "qa", **RATE}, ACCEPTED),
    ("tavik8", RATE, ACCEPTED),
    # samplerate
    ("TAVIK8", {}, RATE_MISSING),
    ("TAVIK4", {"samplerate": 2400000000}, RATE_NOT_FLOAT),
    ("TAVIK8", {"samplerate": None}, RATE_NOT_FLOAT),
    ("TAVIK8", {"samplerate": "2.4e9"}, RATE_NOT_FLOAT),
    ("TAVIK8", {"samplerate": 2**70}, RATE_NOT_FLOAT),
    ("TAVIK8", {"samplerate": 10**400}, RATE_NOT_FLOAT),
    ("TAVIK8", {"samplerate": True}, RATE_NOT_FLOAT),
    ("TAVIK8", {"samplerate": 0.0}, ACCEPTED),
    ("KELOVI4", {"samplerate": 1.0}, RATE_NOT_TAVIK),
    ("DORVKA", {"samplerate": 1}, RATE_NOT_TAVIK),
    ("KELOVI4", {"samplerate": None}, ACCEPTED),
    # filename
    ("KELOVI4", {"filename": 1}, FILENAME),
    ("KELOVI4", {"filename": None}, FILENAME),
    ("KELOVI4", {"filename": ""}, ACCEPTED),
    # wavepath
    ("KELOVI4", {"wavepath": 1}, WAVEPATH),
    ("KELOVI4", {"wavepath": None}, WAVEPATH),
    ("KELOVI4", {"wavepath": "/no/such/dir"}, ACCEPTED),
    ("KELOVI4", {"wavepath": "/tmp\x00"}, WAVEPATH_NUL),
    ("KELOVI4", {"wavepath": "\x00", "waveforms": None}, WAVEPATH_NUL),
    # pipeliner
    ("KELOVI4", {"pipeliner": 1}, PIPELINER),
    ("KELOVI4", {"pipeliner": "true"}, PIPELINER),
    ("KELOVI4", {"pipeliner": None}, ACCEPTED),
    ("TAVIK8", {"pipeliner": True, **RATE}, ACCEPTED),
    # waveforms
    ("KELOVI4", {"waveforms": ["a.csv"]}, WAVEFORMS),
    ("KELOVI4", {"waveforms": 3}, WAVEFORMS),
    ("KELOVI4", {"waveforms": None}, ACCEPTED),
    ("KELOVI4", {"waveforms": ""}, ACCEPTED),
    ("KELOVI4", {"waveforms": "a.csv\x00.bin"}, WAVEFORMS_NUL),
    # Keywords of any other name are ignored.
    ("KELOVI4", {"Sequencer": 5, "other": [1, {"a": None}]}, ACCEPTED),
]


@pytest.mark.parametrize("devtype, kwargs, message", CASES)
def test_keyword_checks(tc, devtype, kwargs, message):
    assert outcome(tc, devtype, kwargs) == message


# Two faults at once: the check that runs first is the one reported.
ORDER = [
    ("NOSUCHMODEL", {"sequencer": "x", "samplerate": math.nan}, JSON),
    ("NOSUCHMODEL", {"sequencer": "x"}, SEQUENCER),
    ("NOSUCHMODEL", {"filename": 1}, unsupported("unknown")),
    ("TAVIK8", {"filename": 1}, RATE_MISSING),
    ("KELOVI4", {"samplerate": 1.0, "filename": 1}, RATE_NOT_TAVIK),
    ("KELOVI4", {"filename": 1, "wavepath": 1}, FILENAME),
    ("KELOVI4", {"wavepath": 1, "pipeliner": 1}, WAVEPATH),
    ("KELOVI4", {"pipeliner": 1, "waveforms": 1}, PIPELINER),
    ("KELOVI4", {"waveforms": 1, "samplerate": 1.0}, RATE_NOT_TAVIK),
]


@pytest.mark.parametrize("devtype, kwargs, message", ORDER)
def test_check_order(tc, devtype, kwargs, message):
    assert outcome(tc, devtype, kwargs) == message


def test_index_is_narrowed_to_32_bits_after_the_keywords(tc):
    assert outcome(tc, "KELOVI4", {}, index=2**31 - 1) == ACCEPTED
    assert outcome(tc, "KELOVI4", {}, index=2**31) == "narrowing_error"
    assert outcome(tc, "KELOVI4", {"waveforms": 1}, index=2**31) == WAVEFORMS
    for index in (-1, 2**64, 1.5, "0"):
        with pytest.raises(TypeError):
            tc.compile_tesk("", "KELOVI4", "", index)


def test_defaults_of_options_and_index(tc):
    with pytest.raises(RuntimeError, match="^" + ACCEPTED + "$"):
        tc.compile_tesk("", "KELOVI4")
    with pytest.raises(RuntimeError, match="^" + ACCEPTED + "$"):
        tc.compile_tesk(code="", devtype="KELOVI4", sequencer="auto")


def test_texts_may_be_bytes(tc):
    with pytest.raises(RuntimeError, match="^" + ACCEPTED + "$"):
        tc.compile_tesk(b"", bytearray(b"KELOVI4"), b"ME\n")


def test_python_faults_of_conversion_pass_through(tc):
    # json.dumps cannot represent the value: its own error, before compiling.
    with pytest.raises(TypeError, match="not JSON serializable"):
        tc.compile_tesk("", "KELOVI4", other=object())
    # An options object that is neither text nor iterable.
    with pytest.raises(TypeError):
        tc.compile_tesk("", "KELOVI4", 5)
    # Options items must be texts.
    with pytest.raises(RuntimeError, match="Unable to cast"):
        tc.compile_tesk("", "KELOVI4", ["ME", 5])
    with pytest.raises(TypeError):
        tc.compile_tesk(5, "KELOVI4")
