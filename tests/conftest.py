"""Shared fixtures of the module-level tests.

The module is imported from PYTHONPATH (CTest points it at the build). Every
test runs with HOME set to a fresh temporary directory, so the default
waveform directory of the compile entry (below HOME) is the test's own.
"""

import pytest


@pytest.fixture(autouse=True)
def home(tmp_path, monkeypatch):
    path = tmp_path / "home"
    path.mkdir()
    monkeypatch.setenv("HOME", str(path))
    return path


@pytest.fixture(scope="session")
def tc():
    import _tesk_compiler

    return _tesk_compiler


@pytest.fixture
def default_wave_dir(home):
    """The default waveform directory below the test's HOME (not created)."""
    return home / "Morvane" / "Pendra" / "WebServer" / "awg" / "waves"
