/*
 * Turns waveform records into back-end waveforms and writes them as elements of the waveform
 * index. The two constructors that take a shared_ptr copy the record and then reset its file
 * record; the copy still shares that file record with the source, so the source sees the reset
 * too. The constructor from a value leaves the file record as it is.
 */
#include "waveform/waveform_ir.hpp"

#include <string>

#include "waveform/waveform_front.hpp"

namespace tarvek {
namespace {

// Does nothing for a waveform without a file. The path is kept.
void resetFileRecord(const std::shared_ptr<Waveform::File>& file) {
    if (file) {
        file->hash.clear();
        file->layout = 0;
        file->channelsInColumns = 1;
        file->integerWords = 1;
    }
}

}  // namespace

// The base is initialised first, so `constants` here is the member already moved in, not the
// emptied parameter.
WaveformIR::WaveformIR(Waveform waveform)
    : Waveform(std::move(waveform)),
      alignment(constants != nullptr ? constants->allocationAlignment : 0) {}

WaveformIR::WaveformIR(const std::shared_ptr<Waveform>& source) : WaveformIR(Waveform(*source)) {
    resetFileRecord(file);
}

WaveformIR::WaveformIR(const std::shared_ptr<WaveformFront>& source)
    : Waveform(static_cast<const Waveform&>(*source)),
      alignment(constants != nullptr ? constants->allocationAlignment : 0) {
    resetFileRecord(file);
}

boost::json::object WaveformIR::toJsonElement(SampleFormat) const {
    // The widest use over all channels decides one width for every channel. Bits {2, 1} give used
    // = 3 and "2;2"; {1, 0} give "1;1"; {4, 0} give "0;0", as only the low two bits count.
    unsigned used = 0;
    for (auto bits : signal.markerBits) {
        used |= bits & 3u;
    }
    const char* width = used == 0 ? "0" : (used == 1 ? "1" : "2");
    std::string markerBitsText;
    for (std::size_t c = 0; c < signal.channels; ++c) {
        if (c != 0) {
            markerBitsText += ';';
        }
        markerBitsText += width;
    }
    // Keeps the low 32 bits and reads them as signed, like WaveformFront::toString.
    const auto length32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(signal.length));

    // Keys in this order.
    boost::json::object element;
    element.reserve(8);
    auto add = [&element](const char* key, const std::string& value) {
        element.emplace(key, value);
    };
    add("name", name);
    add("filename", file ? file->path : std::string());
    add("function", functionArgs);
    add("channels", std::to_string(signal.channels));
    add("marker_bits", markerBitsText);
    add("length", std::to_string(length32));
    add("timestamp", "0000000000000000");
    add("play_config", std::to_string(playConfig));
    return element;
}

}  // namespace tarvek
