/*
 * Holds the help texts as two namespace-scope strings built during static initialization, the
 * second by appending to a copy of the first. Static initializers in other source files must not
 * read them, since the order between files is not fixed. The header's extern declarations give
 * these const strings external linkage; without the include they would be local to this file.
 */
#include "python/docstring.hpp"

namespace tarvek {

// The raw literal keeps quotes and line breaks as typed and ends at the first closing parenthesis
// directly followed by a double quote, so the text must not contain that pair.
const std::string docstring = R"(Compile the sequencer code.

This function is purely static and does not need a connection to a data
server.

.. versionadded:: 22.08

Args:
    code: Tesk input.
    devtype: Target device type, e.g. "TAVIK8" or "KELONO".
    options: Device options, either as a list of option names or as one
        text with one option name per line, as the instrument's setting
        "/dev.../features/options" returns it.
    index: Index of the AWG core.
    samplerate: Target sample rate of the sequencer. Mandatory and only
        respected for the Tavik family. Should match the value of the
        instrument's setting "/dev.../system/clocks/sampleclock/freq".
    sequencer: One of 'qa', 'sg' or 'auto'. Mandatory for Kelono.
    wavepath: Directory of the waveform files. By default the directory
        that the Pendra user interface or the AWG module uses.
    waveforms: CSV waveform files separated by ';'. By default none;
        `None` includes every CSV file of the directory.
    filename: File name embedded in the ELF image.
    pipeliner: `True` when the program will be loaded into the AWG
        pipeliner, which imposes a smaller waveform memory limit: the
        compilation fails when the waveform memory use exceeds it.
        Default `False`.

Returns:
    A tuple `(elf, extra)` of the binary ELF data and a dictionary with
    the compiler output.
)";

// Must stay below docstring, because strings in one file are initialized in order of definition.
// The base text ends with a line break and this literal starts with one, which leaves the blank
// line that sets off the Note section.
const std::string docstringWithNote = docstring + R"(
Note:
    The same function exists in the separately installed package
    "tarvek-tesk-compiler". "tarvek.core.compile_tesk" forwards the call to
    "tarvek.tesk_compiler.compile_tesk" when a compatible version of that
    package is installed. A version is compatible when the major and minor
    versions are equal and the patch level of the package is greater than
    or equal to that of the core package. A warning is issued when the
    versions do not match.
)";

}  // namespace tarvek
