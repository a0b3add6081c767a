"""compile_tesk as the core package registers it: forwarded to the separately
installed compiler package when that is installed in a compatible version
(same year and month, patch not older), else the module's own."""

import sys
import textwrap
import warnings

import pytest

OWN_FAILURE = "Compilation failed: nothing to write, empty input"


@pytest.fixture
def core(tmp_path, monkeypatch):
    """The probe module and a way to install a fake compiler package."""
    import _tesk_compiler_core_probe as probe

    packages = tmp_path / "site"
    (packages / "tarvek" / "core").mkdir(parents=True)
    (packages / "tarvek" / "__init__.py").write_text("")
    (packages / "tarvek" / "core" / "__init__.py").write_text("")
    (packages / "tarvek" / "core" / "errors.py").write_text(textwrap.dedent("""
        class CoreError(Exception):
            def __init__(self, message, code):
                super().__init__(message, code)
                self.message, self.code = message, code
        """))
    monkeypatch.syspath_prepend(str(packages))

    def install(version, body="return ('forwarded', code, devtype, options, index, kwargs)"):
        (packages / "tarvek" / "tesk_compiler.py").write_text(textwrap.dedent(f"""
            __version__ = {version!r}
            def compile_tesk(code, devtype, options, index, **kwargs):
                {body}
            """))

    for name in [n for n in sys.modules if n == "tarvek" or n.startswith("tarvek.")]:
        monkeypatch.delitem(sys.modules, name)
    yield probe, install
    for name in [n for n in sys.modules if n == "tarvek" or n.startswith("tarvek.")]:
        del sys.modules[name]


@pytest.mark.parametrize("version", ["26.07.2", "26.7.9", "26.07.2.1"])
def test_a_compatible_package_gets_the_call(core, version):
    probe, install = core
    install(version)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert probe.compile_tesk("code", "KELOVI4", ["ME"], 1, sequencer="sg") == (
            "forwarded", "code", "KELOVI4", ["ME"], 1, {"sequencer": "sg"})


@pytest.mark.parametrize("version", ["26.07.1", "26.08.2", "25.07.2", "garbage"])
def test_an_incompatible_package_warns_and_the_own_compiler_runs(core, version):
    probe, install = core
    install(version)
    with pytest.warns(UserWarning, match="^Installed version of tarvek-tesk-compiler is not "
                      "compatible with this version of tarvek.core. Falling back to own version.$"):
        with pytest.raises(RuntimeError, match="^" + OWN_FAILURE + "$"):
            probe.compile_tesk("", "KELOVI4")


def test_without_the_package_the_own_compiler_runs(core):
    probe, _ = core
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeError, match="^" + OWN_FAILURE + "$"):
            probe.compile_tesk("", "KELOVI4")
        with pytest.raises(RuntimeError, match="^" + OWN_FAILURE + "$"):
            probe._compile_tesk("", "KELOVI4")


def test_errors_of_the_package(core):
    probe, install = core
    install("26.07.2", "raise RuntimeError('Compilation failed: out of luck')")
    from tarvek.core.errors import CoreError

    with pytest.raises(CoreError) as error:
        probe.compile_tesk("", "KELOVI4")
    assert (error.value.message, error.value.code) == ("Compilation failed: out of luck", 0x8000)

    install("26.07.2", "raise ValueError('bad value')")
    sys.modules.pop("tarvek.tesk_compiler")
    with pytest.raises(ValueError, match="bad value"):
        probe.compile_tesk("", "KELOVI4")


def test_docstrings(core):
    probe, _ = core
    assert "Note:" in probe.compile_tesk.__doc__
    assert "tarvek.tesk_compiler.compile_tesk" in probe.compile_tesk.__doc__
    assert "Note:" not in probe._compile_tesk.__doc__
