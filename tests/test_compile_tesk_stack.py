"""Deeply nested programs end in a compiler error, never in a crash of the
interpreter, whatever stack the compiling thread has: Python worker threads
and embedded interpreters run with 256 KiB to 1 MiB. Each case runs in a
child interpreter, so a crash fails the case instead of ending the test run."""

import json
import os
import resource
import subprocess
import sys

import pytest

DEPTH = 1900
TOO_COMPLEX = "program too complex"
# The innermost statement of the deep programs: an error of its own, so that
# a thread with stack enough for the whole program ends in it instead.
INNER_ERROR = "undeclared"


def nest(count, open_, inner, close):
    return open_ * count + inner + close * count


PROGRAMS = {
    "recursive function": "void f() { f(); }\nf();\n",
    "nested ifs": nest(DEPTH, "if (1) {\n", "undeclared = 1;\n", "}\n"),
    "nested parentheses": "var y = " + nest(DEPTH, "(", "undeclared", ")") + ";\n",
    "nested sums": "var y = " + nest(DEPTH, "1 + (", "undeclared", ")") + ";\n",
}

KIB = 1024
STACKS = [256 * KIB, 512 * KIB, 768 * KIB, 1024 * KIB, 8192 * KIB]

CHILD = r"""
import json, sys, threading
import _tesk_compiler

code = sys.stdin.read()
stack = int(sys.argv[1])
outcome = {}

def run():
    try:
        _tesk_compiler.compile_tesk(code, "KELOVI4")
        outcome["text"] = None
    except RuntimeError as error:
        outcome["text"] = str(error)

if stack:
    threading.stack_size(stack)
    worker = threading.Thread(target=run)
    worker.start()
    worker.join()
else:
    run()
print(json.dumps(outcome))
"""


def compile_in_child(code, stack, limit_main_stack=None):
    """The text of the compiler error of `code` compiled in a child
    interpreter on a thread of `stack` bytes (0: its main thread, whose stack
    `limit_main_stack` limits); None when it compiled."""

    def limit():
        if limit_main_stack is not None:
            hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
            resource.setrlimit(resource.RLIMIT_STACK, (limit_main_stack, hard))

    child = subprocess.run(
        [sys.executable, "-c", CHILD, str(stack)],
        input=code,
        capture_output=True,
        text=True,
        env=os.environ.copy(),
        preexec_fn=limit,
        timeout=120,
    )
    assert child.returncode == 0, f"the child ended with {child.returncode}: {child.stderr[-2000:]}"
    return json.loads(child.stdout)["text"]


@pytest.mark.parametrize("stack", STACKS, ids=[f"{s // KIB} KiB" for s in STACKS])
@pytest.mark.parametrize("name", list(PROGRAMS))
def test_deep_programs_end_in_a_compiler_error_on_any_thread(name, stack):
    text = compile_in_child(PROGRAMS[name], stack)
    assert text is not None and text.startswith("Compilation failed: "), text
    # The smallest stack holds none of the deep evaluations; the default
    # thread's holds all but the endless recursion, which the level bound
    # stops. In between either error is right.
    if name == "recursive function" or (stack == STACKS[0] and name != "nested parentheses"):
        assert TOO_COMPLEX in text
    elif stack == STACKS[-1]:
        assert TOO_COMPLEX not in text and INNER_ERROR in text
    else:
        assert TOO_COMPLEX in text or INNER_ERROR in text


def test_an_ordinary_program_compiles_on_the_smallest_stack():
    code = "var x = 1;\nvoid step(var n) {\n  var t = n + 1;\n}\n"
    code += nest(30, "if (x) {\n", "step(x);\n", "}\n")
    assert compile_in_child(code, STACKS[0]) is None


def test_recursion_on_a_main_thread_with_a_small_stack_limit_is_an_error():
    text = compile_in_child(PROGRAMS["recursive function"], 0, limit_main_stack=512 * KIB)
    assert text is not None and TOO_COMPLEX in text
