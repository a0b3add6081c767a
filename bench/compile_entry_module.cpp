// The compile entry for bench/compile_entry.py, as a module of its own: the
// same compileTesk the Python module calls (interpreter lock released,
// keyword arguments as JSON text), with the target's instruction limit
// raised so that the largest program shapes still get their image (and, when
// asked, the bound on the samples of all waveforms of a program, which the
// largest waveform shape passes); and the
// generation of one gauss pulse alone, to set a compilation against the
// work it cannot avoid.

#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>

#include <pybind11/pybind11.h>

#include "compiler/compile_tesk.hpp"
#include "device/device_constants.hpp"
#include "foundation/thread_cpu_time.hpp"
#include "python/bytes_image.hpp"
#include "python/program_text_argument.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "wavegen/waveform_generator.hpp"

namespace py = pybind11;

namespace {

py::tuple compileUnlimited(const tarvek::ProgramTextArgument& code, const std::string& devtype,
                           const std::string& kwargsJson, std::uint64_t maxInstructions,
                           std::uint64_t maxProgramSampleBytes) {
    // As the Python module does: the program text is read where Python keeps
    // it, and the image goes straight into a bytes object.
    tarvek::BytesImage image;
    const auto request = image.request();
    std::string extra;
    {
        py::gil_scoped_release unlocked;
        tarvek::CompileEntryLimits limits;
        limits.maxInstructions = maxInstructions;
        if (maxProgramSampleBytes != 0) {
            limits.maxProgramSampleBytes = maxProgramSampleBytes;
        }
        extra = tarvek::compileTesk(code.text(), devtype, "", 0, kwargsJson, limits, request);
    }
    return py::make_tuple(image.take(), py::str(extra));
}

// Seconds of the calling thread's processor time that gauss(length, 0.5,
// length / 2, length / 10) takes, the samples only (no waveform table).
double gaussGenerationSeconds(std::int32_t length) {
    py::gil_scoped_release unlocked;
    const tarvek::DeviceConstants constants =
        tarvek::getDeviceConstants(tarvek::AwgDeviceType::vardel_sg);
    tarvek::WaveformGenerator generator(
        std::make_shared<tarvek::WavetableFront>(constants, tarvek::Address32{0}, 0,
                                                 boost::filesystem::path{}),
        [](const std::string&) {}, std::make_shared<std::mt19937_64>(5489));
    const std::vector<tarvek::Value> args{tarvek::Value(length), tarvek::Value(0.5),
                                          tarvek::Value(length / 2.0),
                                          tarvek::Value(length / 10.0)};
    const auto start = tarvek::threadCpuTime();
    const tarvek::Signal signal = generator.gauss(args);
    const auto spent = tarvek::threadCpuTime() - start;
    if (signal.length != static_cast<std::uint64_t>(length)) {
        throw std::runtime_error("gauss gave a waveform of another length");
    }
    return std::chrono::duration<double>(spent).count();
}

}  // namespace

PYBIND11_MODULE(_tesk_compiler_bench, module) {
    module.def("compile_tesk", &compileUnlimited, py::arg("code"), py::arg("devtype"),
               py::arg("kwargs_json"), py::arg("max_instructions"),
               py::arg("max_program_sample_bytes") = 0);
    module.def("gauss_generation_seconds", &gaussGenerationSeconds, py::arg("length"));
}
