/*
 * Places waveforms one after another in the image, tracking where the last one ended. For each
 * waveform, add derives the padding from that end, writes the segment, then moves the end forward
 * for the next call.
 */
#include "compiler/absolute_placement.hpp"

#include <sstream>

#include <boost/throw_exception.hpp>

#include "compiler/waveform_segment.hpp"
#include "elf/elf_exception.hpp"

namespace tarvek {

Address32 absolutePlacementPadding(const std::string& name, Address32 globalAddress,
                                   std::uint64_t previousEnd, std::uint32_t alignment) {
    // Checked before the subtraction, which is unsigned and would wrap to a huge gap.
    if (globalAddress < previousEnd) {
        std::ostringstream message;
        message << std::hex << "waveform '" << name << "' at 0x" << globalAddress.value()
                << " starts below the end 0x" << previousEnd << " of the previous waveform";
        BOOST_THROW_EXCEPTION(ElfException(message.str()));
    }
    const std::uint64_t gap = globalAddress - previousEnd;
    const std::uint64_t unit = alignment == 0 ? 1 : alignment;
    // With a gap of 70 and an alignment of 32, the remainder 6 is taken off and the padding is 64.
    return Address32(static_cast<std::uint32_t>(gap - gap % unit));
}

AbsoluteWaveformPlacement::AbsoluteWaveformPlacement(ElfWriter& writer,
                                                     Address32 firstWaveformOffset)
    : writer_(writer), end_(firstWaveformOffset) {}

std::unique_ptr<RawWave> AbsoluteWaveformPlacement::add(const WaveformIR& waveform,
                                                        SampleFormat format) {
    const auto padding =
        absolutePlacementPadding(waveform.name, waveform.globalAddress, end_, waveform.alignment);
    auto words = addWaveformToImage(writer_, waveform, format, false, padding);
    // The sum is made in 64 bits, so an end beyond the 32-bit range does not wrap and the next
    // overlap check still holds. If adding the segment throws, the end keeps its old value.
    end_ = std::uint64_t{waveform.globalAddress} + words->size();
    return words;
}

}  // namespace tarvek
