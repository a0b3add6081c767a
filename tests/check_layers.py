#!/usr/bin/env python3
"""Checks that no room of src/ includes a header of a later room.

The rooms and their order are the list TARVEK_LAYERS of src/CMakeLists.txt,
lowest first; folders that src/CMakeLists.txt adds after that list (the
Python module) come after every layer, in the order they are added. A nested
room such as waveform/table is a room of its own: a file belongs to the
longest listed folder that holds it. A file may include headers of its own
room and of earlier rooms; an include written with a folder of src/ that
names a later room, or no room at all, is reported.

Usage: check_layers.py SRC_DIR     checks SRC_DIR (exit status 1 on a fault)
       check_layers.py --self-test SRC_DIR
                                   first proves on small fixture trees that
                                   an upward include is caught, then checks
                                   SRC_DIR
"""

import pathlib
import re
import sys
import tempfile

SOURCE_SUFFIXES = {".hpp", ".cpp", ".h", ".y", ".l", ".in"}
LAYERS_LIST = re.compile(r"set\(\s*TARVEK_LAYERS\s+([^)]*)\)", re.S)
ADDED_LATER = re.compile(r"^\s*add_subdirectory\(\s*([\w/]+)\s*\)", re.M)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.M)


def room_order(src):
    """The rooms of `src` from lowest to highest."""
    text = (src / "CMakeLists.txt").read_text()
    listed = LAYERS_LIST.search(text)
    if listed is None:
        raise SystemExit(f"{src / 'CMakeLists.txt'}: no TARVEK_LAYERS list")
    body = re.sub(r"#[^\n]*", "", listed.group(1))
    rooms = body.split()
    after = text[listed.end():]
    rooms += [name for name in ADDED_LATER.findall(after) if name not in rooms]
    return rooms


def room_of(path, rooms):
    """The longest room that holds `path` (relative to src, with '/'), or None."""
    best = None
    for room in rooms:
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best


def check(src):
    """Every fault of `src` as a line of text."""
    src = pathlib.Path(src)
    rooms = room_order(src)
    rank = {room: i for i, room in enumerate(rooms)}
    tops = {room.split("/")[0] for room in rooms}
    faults = []
    for file in sorted(src.rglob("*")):
        if not file.is_file() or file.suffix not in SOURCE_SUFFIXES:
            continue
        relative = file.relative_to(src).as_posix()
        here = room_of(relative.rsplit("/", 1)[0] if "/" in relative else "", rooms)
        if here is None:
            faults.append(f"{relative}: not inside any room of TARVEK_LAYERS")
            continue
        text = file.read_text(errors="replace")
        for match in INCLUDE.finditer(text):
            quote, target = match.groups()
            line = text.count("\n", 0, match.start()) + 1
            folder = target.rsplit("/", 1)[0] if "/" in target else ""
            if quote == "<" and folder.split("/")[0] not in tops:
                continue  # a library header
            there = room_of(folder, rooms)
            if there is None:
                faults.append(f"{relative}:{line}: includes \"{target}\", which is in no room")
            elif rank[there] > rank[here]:
                faults.append(
                    f"{relative}:{line}: room {here} includes \"{target}\" of the later room {there}"
                )
    return faults


def write_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def self_test():
    """The checker passes a tree that keeps the order and catches each kind of
    fault in trees that break it."""
    layers = "set(TARVEK_LAYERS\n  low\n  low/nested  # a nested room\n  high)\nadd_subdirectory(top)\n"
    good = {
        "CMakeLists.txt": layers,
        "low/a.hpp": "#pragma once\n#include <vector>\n",
        "low/nested/b.hpp": '#include "low/a.hpp"\n',
        "high/c.cpp": '#include "low/nested/b.hpp"\n#include "high/c.hpp"\n',
        "high/c.hpp": "#pragma once\n",
        "top/d.cpp": '#include "high/c.hpp"\n#include <low/a.hpp>\n',
    }
    bad = {
        "upward": {"low/a.hpp": '#pragma once\n\n#include "high/c.hpp"\n'},
        "into a nested room": {"low/a.hpp": '#include "low/nested/b.hpp"\n'},
        "angle brackets": {"low/nested/b.hpp": "#include <top/e.hpp>\n"},
        "no room": {"high/c.cpp": '#include "c.hpp"\n'},
        "file outside the rooms": {"other/f.cpp": "\n"},
    }
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch) / "good"
        write_tree(root, good)
        faults = check(root)
        if faults:
            raise SystemExit("self-test: a tree in order was refused:\n" + "\n".join(faults))
        for name, change in bad.items():
            root = pathlib.Path(scratch) / name.replace(" ", "_")
            write_tree(root, {**good, **change})
            faults = check(root)
            if len(faults) != 1:
                raise SystemExit(f"self-test: {name}: expected one fault, got {faults}")
        upward = check(pathlib.Path(scratch) / "upward")[0]
        expected = 'low/a.hpp:3: room low includes "high/c.hpp" of the later room high'
        if upward != expected:
            raise SystemExit(f"self-test: fault text {upward!r}, expected {expected!r}")
    print("self-test: upward includes are caught")


def main(argv):
    args = argv[1:]
    if args[:1] == ["--self-test"]:
        self_test()
        args = args[1:]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    faults = check(args[0])
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"layers: {args[0]} includes only its own and earlier rooms")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
