// The ELF image of a compiled program: the waveforms as load segments at
// their addresses, the machine words as the code segment at the memory
// offset, then the description sections in their fixed order.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/filesystem/path.hpp>
#include <boost/json/serialize.hpp>
#include <boost/throw_exception.hpp>

#include "compiler/awg_compiler_impl.hpp"
#include "compiler/description_sections.hpp"
#include "compiler/image_padding.hpp"
#include "compiler/image_waveforms.hpp"
#include "compiler/source_compression.hpp"
#include "elf/elf_writer.hpp"
#include "foundation/compiler_limits.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "foundation/page_mapping.hpp"

namespace tarvek {

ElfWriter AWGCompilerImpl::imageWriter(const std::string& filename) {
    requireCompiledProgram();
    const auto& words = assembler_.getOpcode();
    if (words.empty()) {
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(errMsg[ErrorMessageT::MSG_43]));
    }

    ElfWriter writer(2);
    writer.setMemoryOffset(config_.memoryOffset);
    if (deviceConstants_.mappedWaveformPlacement) {
        writeWavesToElfMapped(config_, *wavetableIR_, writer);
    } else {
        writeWavesToElfAbsolute(config_, *wavetableIR_, writer);
    }
    // The words and the line map go straight into the image as it is
    // written: both live in this object until then.
    writer.addLentCode(words);

    // No section text is copied: each is taken over, and the program text
    // and the listing are lent by this object unless compressed.
    const auto addSection = [&writer](const std::string& name, std::string text) {
        auto owner = std::make_shared<const std::string>(std::move(text));
        writer.addData(SectionBytes::shared(owner, owner->data(), owner->size()), name);
    };
    const auto addSource = [&](const std::string& name, std::string_view text) {
        if (config_.compressSources) {
            addSection(name, compressSourceString(text, filename));
        } else {
            writer.addData(SectionBytes::shared(nullptr, text.data(), text.size()), name);
        }
    };
    addSection(".filename", boost::filesystem::path(filename).filename().string());
    addSource(".c", sourceText_);
    addSource(".asm", listing_);
    writer.addData(SectionBytes::generated(
                       lineNumberSectionSize(lineRows_),
                       [this](char* out) { writeLineNumberSection(lineRows_, out); }),
                   ".linenr");
    const bool fixedAddresses =
        config_.deviceType == AwgDeviceType::baltor || config_.deviceType == AwgDeviceType::fendral;
    if (fixedAddresses) {
        addSection(".nodes", nodesSection(compiler_.getNodeAccessList()));
    } else {
        addSection(".nodes_json", nodesJsonSection(compiler_.getNodeAccessList()));
    }
    const auto channels = compiler_.getChannelInfo();
    addSection(".channels", channelsSection(channels[0], channels[1] != 0));
    if (!std::isnan(config_.sampleRate) && compiler_.usedDeviceSampleRate()) {
        addSection(".required_sample_rate", sampleRateSection(config_.sampleRate));
    }
    addSection(".waveforms", wavetableIR_->getJsonIndex(config_.sampleFormat));
    addSection(".wavemem", boost::json::serialize(waveMemoryInfo_));
    addSection(".arguments", getJsonArguments(filename));
    addSection(".version_json", getJsonVersion());
    addSection(".version_bin", binVersionSection(getBinVersion()));
    return writer;
}

void AWGCompilerImpl::writeToStream(std::ostream& out, const std::string& filename) {
    if (!imageWriter(filename).writeFile(out)) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_148, filename)));
    }
}

void AWGCompilerImpl::writeImage(const std::string& filename, const ImageBufferRequest& request) {
    const ElfWriter writer = imageWriter(filename);
    const std::optional<std::uint64_t> size = writer.fileSize();
    const std::uint64_t padded = size ? paddedImageSize(*size) : 0;
    if (!size || padded > std::numeric_limits<std::size_t>::max()) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_148, filename)));
    }
    char* const bytes = request(static_cast<std::size_t>(padded));
    if (padded >= kPreparedImageBytes) {
        // The buffer is usually fresh memory of the caller's allocator:
        // written page by page, each first touch would fault on its own.
        detail::prepareForWriting(bytes, static_cast<std::size_t>(padded));
    }
    if (!writer.writeFile(bytes, *size)) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_148, filename)));
    }
    std::fill(bytes + *size, bytes + padded, '\0');
}

}  // namespace tarvek
