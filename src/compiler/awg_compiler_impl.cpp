/*
 * Takes one program text through to machine words and keeps what the image, the listing and the
 * reports read afterwards. The three compile functions check the FIFO play mode and meet in
 * compileSource, which clears the previous results, runs the pipeline, builds the listing,
 * assembles, lets the program list go and checks the limits. A compilation counts as written out
 * only if it reached the end of that path, which compiled_ records. Messages gathered before a
 * failure stay in messages_, so the report can still be read after the exception.
 */
#include "compiler/awg_compiler_impl.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>

#include "compiler/assembly_listing.hpp"
#include "compiler/description_sections.hpp"
#include "compiler/dump_file.hpp"
#include "elf/elf_writer.hpp"
#include "compiler/wave_memory_info.hpp"
#include "compiler/waveform_file_loading.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"

namespace tarvek {

namespace {

// Shared by the write paths, so that a failed compilation and an empty listing are refused with
// the same message.
[[noreturn]] void nothingToWrite() {
    BOOST_THROW_EXCEPTION(RIZUZCompilerException(errMsg[ErrorMessageT::MSG_43]));
}

}  // namespace

// Members are built in the order the class declares them: config_ and deviceConstants_ come first
// because the wavetable front and the pipeline are made from them. The driver and the pipeline
// share one wavetable front, the one addWaveforms loads files into.
AWGCompilerImpl::AWGCompilerImpl(const AWGCompilerConfig& config, ProgramLowering lowering)
    : config_(config),
      deviceConstants_(getDeviceConstants(config.deviceType)),
      wavetableFront_(
          std::make_shared<WavetableFront>(deviceConstants_, Address32(config.memoryOffset),
                                           config.waveCacheSize, config.waveCacheDirectory)),
      compiler_(config_, deviceConstants_, wavetableFront_, std::move(lowering)),
      assembler_(deviceConstants_) {}

void AWGCompilerImpl::compileFile(const std::string& path) {
    if (!boost::filesystem::exists(path)) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_113, path)));
    }
    // A directory or a file that cannot be read must not compile as an empty
    // or cut program.
    const auto unreadable = [&path] {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_114, path)));
    };
    if (boost::filesystem::is_directory(path)) {
        unreadable();
    }
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
        unreadable();
    }
    std::string text;
    std::array<char, 65536> buffer;
    // The read that meets the end of the file fails but may still have delivered bytes, hence the
    // test of gcount. A file of 70000 bytes gives 65536 in the first pass and 4464 in the second;
    // the third read gets none and ends the loop.
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(file.gcount()));
    }
    // The plain end of a file sets the eof and fail bits but not the bad bit, so this singles out
    // a real read error.
    if (file.bad()) {
        unreadable();
    }
    sourcePath_ = path;
    checkFifoPlayMode();
    // The text moves into the member before compiling because sourceText_ keeps a view of it; a
    // view of the local string would dangle after the return.
    ownedSource_ = std::move(text);
    compileSource(ownedSource_);
}

// The bound counts from what is already used: with 1000 bytes in use and `bytes` 500, the new
// total is 1500, so waveforms loaded earlier do not eat into the allowance.
void AWGCompilerImpl::setProgramSampleLimit(std::uint64_t bytes) {
    const SampleBudget& budget = wavetableFront_->sampleBudget();
    wavetableFront_->setSampleBudget(
        SampleBudget(budget.waveformEntries() * kSampleEntryBytes, budget.usedBytes() + bytes));
}

void AWGCompilerImpl::compileString(const std::string& text) {
    // Checked before the last program's text is replaced: a refusal leaves
    // the last compilation as it was, its text included.
    checkFifoPlayMode();
    ownedSource_ = text;
    compileSource(ownedSource_);
}

void AWGCompilerImpl::compileLentString(std::string_view text) {
    checkFifoPlayMode();
    // Swapping with an empty string gives back the old copy's memory, which clear() may keep.
    // sourceText_ may view that copy until compileSource replaces it in the next step.
    std::string().swap(ownedSource_);
    compileSource(text);
}

// Both mismatches are refused, since the target either requires the mode or does not support it.
void AWGCompilerImpl::checkFifoPlayMode() const {
    const std::string kind = AWGCompilerConfig::getAwgDeviceTypeString(config_.deviceType);
    if (config_.fifoPlayMode && !deviceConstants_.fifoPlayMode) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_220, kind)));
    }
    if (!config_.fifoPlayMode && deviceConstants_.fifoPlayMode) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_221, kind)));
    }
}

// Results of the last run are dropped before the pipeline starts, so a failure cannot leave an
// older listing or older words behind.
void AWGCompilerImpl::compileSource(std::string_view text) {
    compiled_ = false;
    sourceText_ = text;
    messages_.clear();
    wavetableIR_.reset();
    waveMemoryInfo_ = boost::json::object();
    listing_.clear();
    lineRows_.clear();
    // A fresh assembler also discards the old words and the old assembler report.
    assembler_ = AWGAssembler(deviceConstants_);

    std::shared_ptr<WavetableIR> wavetable;
    try {
        wavetable = compiler_.compileProgram(text);
    } catch (const CompilerException& e) {
        // The recorded messages are fetched before throwing, as the normal path that fetches them
        // is not reached.
        const auto recorded = compiler_.getCompileMessages();
        messages_.insert(messages_.end(), recorded.begin(), recorded.end());
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(e.what()));
    }
    // The listing and the assembler read the instructions where the
    // pipeline left them, in its program list.
    wavetableIR_ = std::move(wavetable);
    // A reference into the pipeline's own list: the listing, the assembly and the line rows must
    // all be taken from it before releaseProgram.
    const AsmList& program = compiler_.program();
    listing_ = assemblyListing(program);
    const auto recorded = compiler_.getCompileMessages();
    messages_.insert(messages_.end(), recorded.begin(), recorded.end());

    const bool printsMachineCode =
        (config_.debugPrintFlags & AWGCompilerConfig::printMachineCode) != 0;
    assembler_.assembleProgram(program, printsMachineCode);
    const auto& words = assembler_.getOpcode();
    if (printsMachineCode) {
        std::ostream& out = compiler_.debugStream();
        out << "Generated machine code:\n" << std::string(47, '-') << "\n";
        assembler_.printOpcode(0, out);
        out.flush();
    }
    // The image needs no more of the program list than its line map: the
    // list and the play tree go before the image is written.
    lineRows_ = lineMapRows(program);
    compiler_.releaseProgram();
    // The limits come last, so an oversized program still has its listing and words, but compiled_
    // stays false.
    checkLimits(words.size());
    if (const auto progress = progressCallback_.lock()) {
        progress->setProgress(1.0);
    }
    compiled_ = true;
}

void AWGCompilerImpl::checkLimits(std::size_t words) {
    // A count equal to the limit passes; the first limit exceeded ends the checks.
    if (words > deviceConstants_.maxInstructions) {
        limitExceeded(
            ErrorMessages::format(ErrorMessageT::MSG_12, static_cast<std::uint64_t>(words),
                                  deviceConstants_.maxInstructions),
            "Compiler error while generating assembly");
    }
    std::uint64_t loaded = 0;
    for (const auto& wave : *wavetableIR_) {
        if (wave->load && wave->signal.length != 0) {
            ++loaded;
        }
    }
    if (loaded > deviceConstants_.maxWaveforms) {
        limitExceeded(
            ErrorMessages::format(ErrorMessageT::MSG_244, loaded, deviceConstants_.maxWaveforms),
            "Compiler error while generating assembly");
    }
    // Called for its effect as well: it fills the JSON summary even for a configuration without a
    // memory limit.
    const std::uint64_t used = updateWaveformMemoryInfo();
    if (const auto limit = waveformMemoryLimit(config_); limit && used > *limit) {
        limitExceeded(ErrorMessages::format(ErrorMessageT::MSG_243, used, *limit),
                      "Compiler error while checking waveform memory");
    }
}

void AWGCompilerImpl::limitExceeded(const std::string& message, const char* failure) {
    messages_.push_back({CompilerMessage::error, 0, message});
    BOOST_THROW_EXCEPTION(RIZUZCompilerException(failure));
}

std::uint64_t AWGCompilerImpl::updateWaveformMemoryInfo() {
    waveMemoryInfo_ = boost::json::object();
    if (!wavetableIR_) {
        return 0;
    }
    WaveMemoryInfo info = waveMemoryInfo(*wavetableIR_, deviceConstants_, config_);
    waveMemoryInfo_ = std::move(info.json);
    return info.usedBytes;
}

// The cancel callback is handed over as it is now, so it has to be set before this call to take
// effect while files load.
void AWGCompilerImpl::addWaveforms(std::vector<std::string> paths) {
    waveFiles_.insert(waveFiles_.end(), paths.begin(), paths.end());
    loadWaveformFiles(paths, *wavetableFront_, config_.waveCacheDirectory, cancelCallback_,
                      std::cerr);
}

void AWGCompilerImpl::writeToFile(const std::string& path) {
    // The whole image first, so that a failure leaves no file behind.
    const ElfWriter writer = imageWriter(path);
    const std::optional<std::uint64_t> size = writer.fileSize();
    std::string bytes;
    // The size is 64 bits wide; the comparison keeps the narrowing cast from cutting it where
    // std::size_t is smaller.
    if (size && *size <= bytes.max_size()) {
        bytes.resize(static_cast<std::size_t>(*size));
    }
    if (!size || !writer.writeFile(bytes.data(), bytes.size())) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_148, path)));
    }
    std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_148, path)));
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may reach the file only on closing, so the stream is closed before its state
    // is tested; a full disk can show up here first.
    file.close();
    if (file.fail()) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_148, path)));
    }
}

void AWGCompilerImpl::writeAssemblerToFile(const std::string& path) {
    requireCompiledProgram();
    if (listing_.empty()) {
        nothingToWrite();
    }
    std::string text = getAssemblerHeader(path);
    text.append(listing_.data(), listing_.size());
    text += '\n';
    writeTextFile(path, text);
}

void AWGCompilerImpl::requireCompiledProgram() const {
    if (!compiled_ || compiler_.hadSyntaxError()) {
        nothingToWrite();
    }
}

// Held weakly in all three places: the caller keeps the callback alive.
void AWGCompilerImpl::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
    cancelCallback_ = callback;
    compiler_.setCancelCallback(callback);
    wavetableFront_->setCancelCallback(std::move(callback));
}

void AWGCompilerImpl::setProgressCallback(std::weak_ptr<ProgressCallback> callback) {
    progressCallback_ = callback;
    compiler_.setProgressCallback(std::move(callback));
}

void AWGCompilerImpl::setDebugStream(std::ostream& out) {
    compiler_.setDebugStream(out);
}

std::string AWGCompilerImpl::getCompileReport() const {
    return compileReport(messages_, assembler_.getReport());
}

std::string AWGCompilerImpl::getJsonArguments(const std::string& filename) const {
    return jsonArguments(filename, sourcePath_, waveFiles_);
}

std::string AWGCompilerImpl::getJsonVersion() const {
    return jsonVersion(config_.deviceType, deviceConstants_.versionWord,
                       compiler_.externalTriggering(), compiler_.requiredOptions());
}

std::array<std::uint32_t, 4> AWGCompilerImpl::getBinVersion() const {
    return binVersion(config_.deviceType, deviceConstants_.versionWord);
}

std::string AWGCompilerImpl::getAssemblerHeader(const std::string& path) const {
    return assemblerHeader(path, sourcePath_, listingTimestamp());
}

}  // namespace tarvek
