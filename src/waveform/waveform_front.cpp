/*
 * Builds front-end waveforms and describes them in text. Copying a waveform under a new name goes
 * through the record's own copy, so both keep pointing at one file record.
 */
#include "waveform/waveform_front.hpp"

namespace tarvek {

WaveformFront::WaveformFront(Waveform waveform, const std::vector<Value>& args_)
    : Waveform(std::move(waveform)),
      args(args_.begin(), args_.end(), compilationAllocator<Value>()) {}

// useCount and assigned are left out of the list, so they start from the class defaults again.
WaveformFront::WaveformFront(const std::shared_ptr<WaveformFront>& source, const std::string& name_)
    : Waveform(static_cast<const Waveform&>(*source)),
      notUnique(source->notUnique),
      args(source->args) {
    name = name_;
}

std::string WaveformFront::toString() const {
    // Stays UNDEF for a value outside the enum, where File::typeToStr would raise.
    const char* typeText = "UNDEF";
    switch (type) {
        case File::Type::csv:
            typeText = "CSV";
            break;
        case File::Type::raw:
            typeText = "RAW";
            break;
        case File::Type::gen:
            typeText = "GEN";
            break;
    }
    // The casts keep the low 32 bits: 4294967297 prints as 1.
    return "Name: " + name + " (" + typeText + ") " +
           std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(signal.length))) +
           " samples & " + std::to_string(signal.channels) + " channels";
}

}  // namespace tarvek
