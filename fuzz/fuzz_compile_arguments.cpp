// The compile entry's inputs: the keyword arguments of the Python call (as
// the JSON text the binding makes of them), the model name, its options and
// the AWG core index. The input is the model, the options and the keyword
// text separated by NUL bytes, after one byte for the index. HOME is an
// empty scratch folder.
//
// The arguments are refused with the system's Exception naming the keyword
// (or gsl::narrowing_error for an index beyond 32 bits), or give a
// configuration of a supported kind.

#include <cstddef>
#include <cstdint>
#include <string>

#include <gsl/narrow>

#include "compiler/compile_arguments.hpp"
#include "foundation/exception.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarvek::fuzz::quietProcess();
    tarvek::fuzz::emptyHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvek::fuzz::Input input(data, size);
    const std::uint8_t indexByte = input.byte();
    // Small indices, and a few beyond 32 bits.
    const std::size_t index = indexByte < 0xF0 ? indexByte : (std::size_t{1} << 31) + indexByte;
    std::string devtype = input.field();
    std::string options = input.field();
    const std::string keywords = input.rest();
    try {
        const tarvek::CompileArguments arguments =
            tarvek::readCompileArguments(std::move(devtype), std::move(options), index, keywords);
        if (arguments.config.deviceType == tarvek::AwgDeviceType::unsupported) {
            std::abort();
        }
    } catch (const tarvek::Exception&) {
    } catch (const gsl::narrowing_error&) {
    }
    return 0;
}
