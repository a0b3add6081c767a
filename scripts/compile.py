"""Compiles one Tesk program with _tesk_compiler.compile_tesk and describes
the result: the compile report, the image's size and its sections (read back
with pyelftools), and the waveform memory summary. Run by scripts/compile,
which builds the module first; usable on its own with the module on
PYTHONPATH.
"""

import argparse
import io
import json
import sys

from elftools.elf.elffile import ELFFile


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="scripts/compile", description="Compile a Tesk program into an ELF image.")
    parser.add_argument("program", help="the Tesk program file")
    parser.add_argument("--device", required=True, help='instrument model, e.g. "KELOVI4"')
    parser.add_argument("-o", "--output", help="where to write the image (not written without)")
    parser.add_argument("--options", default="",
                        help="installed options, separated by blanks or commas")
    parser.add_argument("--index", type=int, default=0, help="AWG core index (default 0)")
    parser.add_argument("--samplerate", type=float,
                        help="sample rate in Hz (mandatory for the Tavik family only)")
    parser.add_argument("--sequencer", help="'qa', 'sg' or 'auto' (mandatory for Kelono)")
    parser.add_argument("--filename", help="file name recorded in the image")
    parser.add_argument("--wavepath", help="directory of the waveform files")
    parser.add_argument("--waveforms", help="waveform files separated by ';'")
    parser.add_argument("--pipeliner", action="store_true",
                        help="check the smaller waveform memory limit of the AWG pipeliner")
    return parser.parse_args(argv)


def keyword_arguments(args):
    kwargs = {}
    for name in ("samplerate", "sequencer", "filename", "wavepath", "waveforms"):
        value = getattr(args, name)
        if value is not None:
            kwargs[name] = value
    if args.pipeliner:
        kwargs["pipeliner"] = True
    return kwargs


def describe(elf, extra, out):
    report = extra["messages"].rstrip("\n")
    print("Report:", file=out)
    print("  " + report.replace("\n", "\n  ") if report else "  (no messages)", file=out)
    print(f"Image: {len(elf)} bytes (the target accepts up to {extra['maxelfsize']})", file=out)
    image = ELFFile(io.BytesIO(elf))
    text = image.get_section_by_name(".text")
    if text is not None:
        print(f"  {text['sh_size'] // 4} machine words", file=out)
    print(f"  entry point 0x{image.header['e_entry']:08x}, "
          f"{image.num_segments()} segments, {image.num_sections()} sections", file=out)
    print(f"  {'section':<24} {'type':<14} {'address':>10} {'size':>10}", file=out)
    for section in image.iter_sections():
        if not section.name:
            continue
        print(f"  {section.name:<24} {section['sh_type']:<14} "
              f"0x{section['sh_addr']:08x} {section['sh_size']:>10}", file=out)
    print("Waveform memory:", json.dumps(extra["wavemem"]), file=out)


def main(argv):
    args = parse_arguments(argv)
    import _tesk_compiler

    try:
        with open(args.program, encoding="utf-8") as f:
            code = f.read()
    except OSError as error:
        print(f"compile: {error}", file=sys.stderr)
        return 2
    options = [name for name in args.options.replace(",", " ").split() if name]
    try:
        elf, extra = _tesk_compiler.compile_tesk(
            code, args.device, options, args.index, **keyword_arguments(args))
    except RuntimeError as error:
        print(str(error).rstrip("\n"), file=sys.stderr)
        return 1
    describe(elf, extra, sys.stdout)
    if args.output:
        with open(args.output, "wb") as f:
            f.write(elf)
        print(f"Written to {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
