"""The module _tesk_compiler: its attributes and the registration of
compile_tesk."""

import re


def test_module_attributes(tc):
    assert tc.__doc__ == "Morvane Pendra Tesk Compiler."
    assert tc.__version__ == "26.07.2.5"
    assert re.fullmatch(r"[0-9a-f]{40}", tc.__commit_hash__)
    assert [name for name in dir(tc) if not name.startswith("__")] == ["compile_tesk"]


def test_compile_tesk_signature_and_docstring(tc):
    doc = tc.compile_tesk.__doc__
    signature, _, text = doc.partition("\n\n")
    assert signature == (
        "compile_tesk(code: str, devtype: str, options: object = '', index: int = 0, "
        "**kwargs) -> tuple"
    )
    assert text.startswith("Compile the sequencer code.\n")
    assert ".. versionadded:: 22.08" in text
    sections = re.findall(r"^(\w+):$", text, re.M)
    assert sections == ["Args", "Returns"]
    arguments = re.findall(r"^    (\w+): ", text, re.M)
    assert arguments == [
        "code", "devtype", "options", "index", "samplerate", "sequencer",
        "wavepath", "waveforms", "filename", "pipeliner",
    ]
