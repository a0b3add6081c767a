#pragma once

// The one function through which a compilation is started: program text,
// instrument model, its options (one per line), the AWG core index and the
// keyword arguments of the Python call as JSON text in; the ELF image and a
// JSON summary out. It runs wholly on the caller's thread, touches no Python
// object and writes no file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "compiler/image_buffer_request.hpp"

namespace tarvek {

// first: the ELF image, padded with zero bytes to a multiple of 4.
// second: compact JSON {"messages": the compile report, "maxelfsize": the
// largest image the target accepts, "wavemem": the waveform memory summary}.
//
// Argument faults are Exception (invalid argument) with the keyword's
// message (see readCompileArguments); an index above 2147483647 is
// gsl::narrowing_error. A failed compilation is Exception "Compilation
// failed: " followed by the compile report, or by the compiler's text when
// the report is empty. Running out of memory and the exceptions of libraries
// become Exception "Compilation failed: " with the compiler's words for them;
// other exceptions pass through.
std::pair<std::string, std::string> compileTesk(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargsJson);

// What a benchmark may change of a compilation beyond the keyword arguments,
// so that programs larger than any instrument holds still get their image.
// The Python module never sets it.
struct CompileEntryLimits {
    // Replaces the target's instruction limit when set.
    std::optional<std::uint64_t> maxInstructions;
    // Replaces the compiler's bound on the bytes of samples all waveforms of
    // a program hold when set.
    std::optional<std::uint64_t> maxProgramSampleBytes;
};

std::pair<std::string, std::string> compileTesk(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargsJson,
                                                const CompileEntryLimits& limits);

// The same with the image written straight into the one buffer `image`
// hands out once the image's padded size is known (nothing is asked for when
// the compilation fails first); returns the JSON summary. The program text is
// read where it is, never copied: it must stay unchanged until the call
// returns.
std::string compileTesk(std::string_view code, std::string devtype, std::string options,
                        std::size_t index, const std::string& kwargsJson,
                        const CompileEntryLimits& limits, const ImageBufferRequest& image);

}  // namespace tarvek
