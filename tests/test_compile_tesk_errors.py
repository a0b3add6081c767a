"""Failures inside the compiler reach Python as exceptions carrying the
compiler's text; no input makes the interpreter crash."""

import os

import pytest


@pytest.mark.parametrize(
    "code, message",
    [
        ("var a = ;", "Compiler Error (line: 1): syntax error, unexpected ';'\n"),
        ("var a = 1;\nwhile (", "Compiler Error (line: 2): syntax error, unexpected $end\n"),
    ],
)
def test_compile_errors_carry_the_report(tc, code, message):
    with pytest.raises(RuntimeError) as error:
        tc.compile_tesk(code, "KELOVI4")
    assert str(error.value) == "Compilation failed: " + message


@pytest.mark.parametrize(
    "code",
    [
        "{" * 100000 + "}" * 100000,
        "var a = " + "(" * 100000 + "1" + ")" * 100000 + ";",
        "var a = " + "-" * 200000 + "1;",
        "}" * 1000,
    ],
    ids=["deep blocks", "deep parentheses", "long prefix chain", "stray braces"],
)
def test_pathological_programs_fail_cleanly(tc, code):
    with pytest.raises(RuntimeError, match="^Compilation failed: .+"):
        tc.compile_tesk(code, "KELOVI4")


def test_text_that_is_not_unicode_is_refused_by_the_conversion(tc):
    with pytest.raises(TypeError):
        tc.compile_tesk("\udcff", "KELOVI4")


def test_file_system_errors_reach_python_with_their_text(tc, home):
    # A link loop where the default waveform directory would be: the
    # existence test fails with a file-system error, not "missing".
    os.symlink(home / "Morvane", home / "Morvane")
    with pytest.raises(RuntimeError, match="Too many levels of symbolic links"):
        tc.compile_tesk("", "KELOVI4", waveforms=None)
