/*
 * Puts one waveform into the output image as a read-only load segment, checking its address range
 * before the writer is given anything. Real samples are written as a section that shares its
 * buffer with the caller, preceded by a section of zeros when padding is asked for. Placeholders
 * have no samples to write and become either a section without file bytes or a run of zeros.
 * addWaveformToImage makes that choice and returns the words in each case.
 */
#include "compiler/waveform_segment.hpp"

#include <elf.h>

#include <limits>
#include <utility>
#include <vector>

#include <boost/throw_exception.hpp>

#include "elf/elf_exception.hpp"

namespace tarvek {

namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

std::string hex(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    // A do loop, so that 0 still prints one digit, "0x0". The lowest digit comes out first, which
    // is why each is inserted at the front.
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + text;
}

// The segment's start, refused when the padding would start it below 0 or
// the waveform would reach past the 32-bit address space. A size beyond 32
// bits is left to the writer, which refuses it as a section too large for
// the image.
std::uint32_t segmentStart(const std::string& name, std::uint32_t globalAddress,
                           std::uint32_t padding, std::uint64_t start, std::uint64_t size) {
    // Tested first: with more padding than address the subtractions in the caller and below would
    // wrap.
    if (padding > globalAddress) {
        BOOST_THROW_EXCEPTION(ElfException("padding of " + std::to_string(padding) +
                                           " bytes before waveform '" + name + "' at " +
                                           hex(globalAddress) + " starts below address 0"));
    }
    // An end exactly at 2^32 is allowed: 0x100 bytes at 0xffffff00 pass, 0x101 do not. Limiting
    // size first also keeps the 64-bit sum from wrapping.
    if (size <= kMax32 && start + size > kMax32 + 1) {
        BOOST_THROW_EXCEPTION(ElfException("waveform '" + name + "' at " + hex(start) + " of " +
                                           std::to_string(size) +
                                           " bytes reaches past the 32-bit address space"));
    }
    return globalAddress - padding;
}

ElfWriter::Section waveformSection(const std::string& prefix, const std::string& name,
                                   std::uint32_t alignment, SectionBytes bytes) {
    ElfWriter::Section section;
    section.name = prefix + name;
    section.alignment = alignment;
    // Marks the section as occupying memory when the image is loaded.
    section.flags = SHF_ALLOC;
    section.bytes = std::move(bytes);
    return section;
}

// The device words handed back by addWaveform: a view of the buffer that the
// image keeps for writing, so the words exist once.
class SharedRawWave : public RawWave {
  public:
    explicit SharedRawWave(std::shared_ptr<const RawWave> words) : words_(std::move(words)) {}
    std::size_t size() const override { return words_->size(); }
    const std::uint8_t* ptr() const override { return words_->ptr(); }

  private:
    std::shared_ptr<const RawWave> words_;
};

}  // namespace

void addWaveformSegment(ElfWriter& writer, const std::string& name, std::uint32_t globalAddress,
                        std::uint32_t alignment, std::uint32_t padding, SectionBytes words) {
    // The range checked includes the padding: 0x100 bytes at 0x1000 with padding 0x10 start at
    // 0xff0 and take 0x110 bytes, which again end at 0x1100.
    const std::uint32_t start =
        segmentStart(name, globalAddress, padding, std::uint64_t{globalAddress} - padding,
                     std::uint64_t{padding} + words.size());
    std::vector<ElfWriter::Section> sections;
    // The padding section goes in first because its bytes lie before the words; without padding
    // the segment has a single section.
    if (padding != 0) {
        sections.push_back(waveformSection(".dd_", name, alignment, SectionBytes::zeros(padding)));
    }
    sections.push_back(waveformSection(".wf_", name, alignment, std::move(words)));
    writer.addLoadSegment({.address = start, .alignment = alignment, .flags = PF_R},
                          std::move(sections));
}

void addReservedWaveformSegment(ElfWriter& writer, const std::string& name,
                                std::uint32_t globalAddress, std::uint32_t alignment,
                                std::uint32_t padding, std::uint64_t size) {
    // Here the range check covers the waveform alone, from its own address; the padding only moves
    // the start of the segment.
    const std::uint32_t start = segmentStart(name, globalAddress, padding, globalAddress, size);
    ElfWriter::Section reserved =
        waveformSection(".wf_", name, alignment, SectionBytes::zeros(size));
    // No padding section stands before this one, so its address is set explicitly instead of
    // following from the segment start.
    reserved.address = globalAddress;
    // The section has a size but takes no bytes in the file.
    reserved.noBits = true;
    std::vector<ElfWriter::Section> sections;
    sections.push_back(std::move(reserved));
    writer.addLoadSegment(
        {.address = start, .alignment = alignment, .flags = PF_R, .memorySize = size},
        std::move(sections));
}

std::unique_ptr<RawWave> addWaveformToImage(ElfWriter& writer, const WaveformIR& waveform,
                                            SampleFormat format, bool reserveAsNobits,
                                            Address32 padding) {
    // For a placeholder only the size of this object is used here.
    auto words = waveform.signal.getRawData(format);
    if (waveform.signal.reserveOnly) {
        // Never ask a placeholder for its bytes: that would make its zeros.
        if (reserveAsNobits) {
            addReservedWaveformSegment(writer, waveform.name, waveform.globalAddress,
                                       waveform.alignment, padding, words->size());
        } else {
            addWaveformSegment(writer, waveform.name, waveform.globalAddress, waveform.alignment,
                               padding, SectionBytes::zeros(words->size()));
        }
        return words;
    }
    // Turns sole ownership into shared ownership, because both the image and the returned view
    // need the buffer and either may be released first.
    std::shared_ptr<const RawWave> shared(std::move(words));
    // Pointer and size are read while `shared` is still held; the section gets a copy of the owner
    // along with them, so the data stays valid until it is written.
    const auto* data = reinterpret_cast<const char*>(shared->ptr());
    const auto size = shared->size();
    addWaveformSegment(writer, waveform.name, waveform.globalAddress, waveform.alignment, padding,
                       SectionBytes::shared(shared, data, size));
    // The move comes last, after the section has taken its own share of the buffer.
    return std::make_unique<SharedRawWave>(std::move(shared));
}

}  // namespace tarvek
