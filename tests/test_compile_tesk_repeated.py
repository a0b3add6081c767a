"""A process that compiles the same program again and again keeps the memory
of one compilation, not of all of them: after the first few, neither its
resident memory between compilations nor its peak grows. The program is a
mid-size one whose image (above a megabyte) is large enough for the C
library to give it a mapping of its own, and its listing and machine words
large blocks of their own.

The measurement runs in a child process, so that the other tests' memory does
not move it; the slack is well below the growth of one image a compilation.
"""

import io
import json
import os
import subprocess
import sys

from elftools.elf.elffile import ELFFile

SLACK_KB = 768
RUNS = 8


def control_program(blocks=1600):
    """Branches and loops over run-time values: about six lines a block."""
    body = "".join(
        f"if (c == {i}) {{\n  d = d + {i};\n}} else {{\n  c = c + 1;\n}}\n"
        f"while (c > {i}) {{ c = c - 1; }}\n"
        for i in range(blocks)
    )
    return "var c = 5;\nvar d = 0;\n" + body


CHILD = r"""
import json, resource, sys
import _tesk_compiler

def resident_kb():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])

code, runs = json.loads(sys.stdin.read())
images, after = set(), []
for _ in range(runs):
    elf, extra = _tesk_compiler.compile_tesk(code, "KELOVI4")
    images.add(elf)
    after.append((resident_kb(), resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
print(json.dumps({"distinct_images": len(images), "image_bytes": len(elf), "after": after}))
"""


def test_repeated_compilations_keep_resident_memory_level():
    process = subprocess.run(
        [sys.executable, "-c", CHILD],
        input=json.dumps([control_program(), RUNS]).encode(),
        capture_output=True,
        env=os.environ,
        timeout=300,
    )
    assert process.returncode == 0, process.stderr.decode(errors="replace")
    outcome = json.loads(process.stdout.decode().strip().splitlines()[-1])
    assert outcome["distinct_images"] == 1
    assert outcome["image_bytes"] > 1 << 20
    after = outcome["after"]
    (resident_third, peak_third), (resident_last, peak_last) = after[2], after[-1]
    assert resident_last - resident_third <= SLACK_KB, after
    assert peak_last - peak_third <= SLACK_KB, after


def test_large_image_is_exactly_the_padded_file(tc):
    elf, _ = tc.compile_tesk(control_program(), "KELOVI4")
    assert type(elf) is bytes
    image = ELFFile(io.BytesIO(elf))
    end = image["e_shoff"] + image["e_shnum"] * image["e_shentsize"]
    for section in image.iter_sections():
        if section["sh_type"] != "SHT_NOBITS":
            end = max(end, section["sh_offset"] + section["sh_size"])
    assert len(elf) % 4 == 0
    assert end <= len(elf) < end + 4
    assert elf[end:] == bytes(len(elf) - end)
    listing = image.get_section_by_name(".asm").data().decode()
    assert listing.count("\n") > 10000
    assert listing.endswith("\tend\n")
