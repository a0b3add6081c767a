#pragma once

// The compiler driver: one compilation target, its waveform files, its
// compile pipeline and assembler, and everything the image writer and the
// reports read after a compilation. After the pipeline it builds the
// assembly listing, assembles the machine words, checks the target's
// instruction, waveform-count and waveform-memory limits and summarises the
// waveform memory use.
//
// The image is built in memory and written to the stream the caller gives;
// nothing is written to a file unless a caller asks for it (writeToFile,
// writeAssemblerToFile) or a dump option of the configuration names one.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "asm/awg_assembler.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "compilation/compiler_message.hpp"
#include "compilation/host_callbacks.hpp"
#include "compiler/assembly_listing.hpp"
#include "compiler/compiler.hpp"
#include "compiler/image_buffer_request.hpp"
#include "compiler/line_map.hpp"
#include "compiler/program_lowering.hpp"
#include "device/device_constants.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "waveform/table/wavetable_ir.hpp"

namespace tarvek {

class ElfWriter;

class AWGCompilerImpl {
  public:
    // Keeps a copy of `config`. Throws RIZUZCompilerException for an
    // unsupported kind.
    explicit AWGCompilerImpl(const AWGCompilerConfig& config,
                             ProgramLowering lowering = lowerProgram);
    AWGCompilerImpl(const AWGCompilerImpl&) = delete;
    AWGCompilerImpl& operator=(const AWGCompilerImpl&) = delete;

    // Reads the program file and compiles it. Throws RIZUZCompilerException
    // "Input file '<path>' does not exist" for a missing file and "no such
    // file or directory: '<path>'" when it cannot be read.
    void compileFile(const std::string& path);
    // Throws RIZUZCompilerException on every failure; the messages recorded
    // up to the failure are in the compile report.
    void compileString(const std::string& text);
    // The same with `text` lent: it must stay alive and unchanged until the
    // image is written or the next compilation starts.
    void compileLentString(std::string_view text);
    void addWaveforms(std::vector<std::string> paths);

    // The ELF image of the last successful compilation. Throws
    // RIZUZCompilerException "nothing to write, empty input" when there is
    // none (no compilation, a failed one, or no machine words).
    void writeToStream(std::ostream& out, const std::string& filename);
    void writeToFile(const std::string& path);
    // The same image padded to whole 32-bit words, written into the one
    // buffer `request` hands out once its size is known.
    void writeImage(const std::string& filename, const ImageBufferRequest& request);
    // The listing file: header, listing, a final line feed.
    void writeAssemblerToFile(const std::string& path);

    void setCancelCallback(std::weak_ptr<CancelCallback> callback);
    void setProgressCallback(std::weak_ptr<ProgressCallback> callback);
    // Where the debug prints of the configuration's flags go: standard
    // output unless set. The stream must outlive the compilations.
    void setDebugStream(std::ostream& out);
    // Replaces the target's instruction limit for the compilations that
    // follow (benchmarks compile programs larger than any instrument holds).
    void setInstructionLimit(std::uint64_t maxInstructions) {
        deviceConstants_.maxInstructions = maxInstructions;
    }
    // Replaces the bound on the bytes of samples that the waveforms of the
    // next compilation may hold together (benchmarks generate more waveforms
    // than a program may).
    void setProgramSampleLimit(std::uint64_t bytes);

    // The messages, one a line, then the assembler's report.
    std::string getCompileReport() const;
    boost::json::object getJsonWaveformMemoryInfo() const { return waveMemoryInfo_; }

    // The description sections' JSON and binary forms.
    std::string getJsonArguments(const std::string& filename) const;
    std::string getJsonVersion() const;
    std::array<std::uint32_t, 4> getBinVersion() const;
    std::string getAssemblerHeader(const std::string& path) const;

    // The assembled machine words and the listing of the last compilation.
    const std::vector<std::uint32_t>& machineWords() const { return assembler_.getOpcode(); }
    std::string_view listing() const { return listing_; }
    const Compiler& compiler() const { return compiler_; }

  private:
    // Throws RIZUZCompilerException 220 or 221 when the configuration's
    // FIFO play mode does not match the target's.
    void checkFifoPlayMode() const;
    // compileString on `text` (FIFO play mode checked), which sourceText_
    // keeps.
    void compileSource(std::string_view text);
    std::uint64_t updateWaveformMemoryInfo();
    void checkLimits(std::size_t words);
    [[noreturn]] void limitExceeded(const std::string& message, const char* failure);
    // Refuses to write when the last compilation did not succeed.
    void requireCompiledProgram() const;
    void writeWaveforms(ElfWriter& writer) const;
    // The image's writer with every segment and section added. It borrows
    // the program text and the listing: write it before anything else
    // changes this object.
    ElfWriter imageWriter(const std::string& filename);

    const AWGCompilerConfig config_;
    DeviceConstants deviceConstants_;
    std::shared_ptr<WavetableFront> wavetableFront_;
    std::shared_ptr<WavetableIR> wavetableIR_;
    Compiler compiler_;
    std::string sourcePath_;
    // The program text of the last compilation: ownedSource_ for
    // compileString, the caller's text for compileLentString.
    std::string ownedSource_;
    std::string_view sourceText_;
    ListingText listing_;
    // The ".linenr" rows of the last compilation, kept when its program list
    // goes after assembly.
    LineMapRows lineRows_;
    std::vector<CompilerMessage> messages_;
    boost::json::object waveMemoryInfo_;
    AWGAssembler assembler_;
    std::vector<std::string> waveFiles_;
    std::weak_ptr<CancelCallback> cancelCallback_;
    std::weak_ptr<ProgressCallback> progressCallback_;
    // Set when a compilation ran to its end; cleared when the next starts.
    bool compiled_ = false;
};

}  // namespace tarvek
