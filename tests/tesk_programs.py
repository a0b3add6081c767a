"""Tesk programs for the module-level tests and the benchmarks: programs
without waveform playback, distinct per seed."""


def program(seed, lines=40):
    """A program of about `lines` statements (declarations, a user function
    and its calls) that differs for every `seed`."""
    out = [f"// program {seed}"]
    out += [f"var s{i};" for i in range(seed + 1)]
    out.append("void step() {\n  var t;\n  var u;\n}")
    for i in range(lines):
        out.append("step();" if i % 8 == 7 else f"var v{i};")
    return "\n".join(out) + "\n"
