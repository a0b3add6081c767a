// The JSON readers of waveforms: the dump's text (standard JSON and the bare
// tokens NaN, Infinity and -Infinity) read into a signal, a waveform record
// or a whole back-end waveform table, as the first byte chooses; the rest is
// the text. What was read is written again, read again, described in the
// image's waveform index and converted to device words.
//
// A text is refused with the JSON library's error, the system's Exception
// (a signal whose arrays do not fit its channels and length) or
// std::out_of_range (an unknown waveform type); nothing else.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <boost/json.hpp>
#include <boost/system/system_error.hpp>

#include "compiler/json_text.hpp"
#include "device/awg_device_type.hpp"
#include "device/device_constants.hpp"
#include "foundation/exception.hpp"
#include "fuzz_support.hpp"
#include "waveform/signal.hpp"
#include "waveform/table/wavetable_ir.hpp"
#include "waveform/waveform.hpp"
#include "waveform/waveform_ir.hpp"

namespace {

using tarvek::SampleFormat;

void useSignal(const tarvek::Signal& signal) {
    signal.getRawData(SampleFormat::baltor);
    signal.getRawData(SampleFormat::quensa);
}

void readSignal(const boost::json::value& json) {
    const tarvek::Signal signal = tarvek::Signal::fromJson(json);
    const tarvek::Signal again = tarvek::Signal::fromJson(signal.toJson());
    if (again.length != signal.length || again.samples.size() != signal.samples.size()) {
        std::abort();
    }
    useSignal(signal);
}

void readWaveform(const boost::json::value& json, const tarvek::DeviceConstants& constants) {
    const auto record =
        std::make_shared<tarvek::Waveform>(tarvek::Waveform::fromJson(json, constants));
    tarvek::Waveform::fromJson(record->toJson(), constants);
    const tarvek::WaveformIR ir(record);
    ir.toJsonElement(SampleFormat::quensa);
    useSignal(record->signal);
}

void readTable(const boost::json::value& json, const tarvek::DeviceConstants& constants) {
    const auto table = tarvek::WavetableIR::fromJson(json, constants, tarvek::Address32(0),
                                                     std::size_t{0}, {}, {});
    const auto again = tarvek::WavetableIR::fromJson(table->toJson(), constants,
                                                     tarvek::Address32(0), std::size_t{0}, {}, {});
    if (again->size() != table->size()) {
        std::abort();
    }
    table->getJsonIndex(SampleFormat::quensa);
    for (const auto& wave : *table) {
        useSignal(wave->signal);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarvek::fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvek::fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    const std::string text = input.rest();
    const tarvek::DeviceConstants constants =
        tarvek::getDeviceConstants(tarvek::AwgDeviceType::vardel_qa);
    try {
        const boost::json::value json = tarvek::parseJsonWithNonFinite(text);
        switch (choice % 3) {
            case 0:
                readSignal(json);
                break;
            case 1:
                readWaveform(json, constants);
                break;
            default:
                readTable(json, constants);
                break;
        }
    } catch (const boost::system::system_error&) {
    } catch (const tarvek::Exception&) {
    } catch (const std::out_of_range&) {
    }
    return 0;
}
