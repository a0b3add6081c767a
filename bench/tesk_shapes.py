"""The program shapes of the compile-entry benchmark: each as a Tesk program of
about `lines` lines and the equivalent Python program, statement for
statement, so that CPython's compile() of the one can be set against the
compilation of the other.

- arith:    declarations and arithmetic on compile-time and run-time values;
- calls:    user functions and their calls;
- control:  if/else and while over run-time (var) conditions;
- waves:    distinct generated waveforms, none of them played.
"""


def _arith(lines):
    tesk = ["const c0 = 3;", "var v0 = 1;"]
    py = ["c0 = 3", "v0 = 1"]
    i = 1
    while len(tesk) + 4 <= lines:
        tesk += [
            f"const c{i} = (c{i - 1} * 3 + {i}) % 1000;",
            f"var v{i} = v{i - 1} + c{i};",
            f"v{i} = v{i} - {i % 13};",
            f"v{i} = v{i} | {i % 256};",
        ]
        py += [
            f"c{i} = (c{i - 1} * 3 + {i}) % 1000",
            f"v{i} = v{i - 1} + c{i}",
            f"v{i} = v{i} - {i % 13}",
            f"v{i} = v{i} | {i % 256}",
        ]
        i += 1
    return tesk, py


def _calls(lines):
    # Every call is inlined, and a program may add at most 131072 inlined or
    # unrolled instructions: one call per ten lines stays below that at
    # 100,000 lines.
    tesk = ["var v = 1;"]
    py = ["v = 1"]
    k = 0
    while len(tesk) + 10 <= lines:
        # Each function writes the global var v (in Python a local of the
        # same name, which costs compile() the same).
        tesk += [
            f"void f{k}(var a) {{",
            f"  var t = a + {k % 1000};",
            "  v = t - 1;",
            "}",
            f"f{k}(v);",
        ]
        py += [
            f"def f{k}(a):",
            f"    t = a + {k % 1000}",
            "    v = t - 1",
            "",
            f"f{k}(v)",
        ]
        for j in range(5):
            tesk.append(f"v = v + {(k + j) % 1000};")
            py.append(f"v = v + {(k + j) % 1000}")
        k += 1
    return tesk, py


def _control(lines):
    tesk = ["var c = 5;", "var d = 0;"]
    py = ["c = 5", "d = 0"]
    i = 0
    while len(tesk) + 6 <= lines:
        tesk += [
            f"if (c == {i % 1000}) {{",
            f"  d = d + {i % 1000};",
            "} else {",
            "  c = c + 1;",
            "}",
            f"while (c > {i % 1000}) {{ c = c - 1; }}",
        ]
        py += [
            f"if c == {i % 1000}:",
            f"    d = d + {i % 1000}",
            "else:",
            "    c = c + 1",
            "",
            f"while c > {i % 1000}: c = c - 1",
        ]
        i += 1
    return tesk, py


def _waves(lines):
    tesk, py = [], []
    for i in range(lines):
        # Distinct arguments: equal generator calls would share one waveform.
        position = 256 + i % 512
        sigma = 50 + i // 512
        tesk.append(f"wave w{i} = gauss(1024, 0.5, {position}, {sigma});")
        py.append(f"w{i} = gauss(1024, 0.5, {position}, {sigma})")
    return tesk, py


SHAPES = {"arith": _arith, "calls": _calls, "control": _control, "waves": _waves}


def shape(name, lines):
    """The Tesk program and the Python program of shape `name`, each of about
    `lines` lines."""
    tesk, py = SHAPES[name](lines)
    return "\n".join(tesk) + "\n", "\n".join(py) + "\n"
