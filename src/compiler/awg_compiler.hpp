#pragma once

// The compiler as a caller sees it: one object per compilation target that is
// given waveform files, compiles a program text or file, and writes the ELF
// image, the assembly listing and the reports. Every operation forwards to
// the driver (AWGCompilerImpl).

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "compilation/awg_compiler_config.hpp"
#include "compilation/host_callbacks.hpp"
#include "compiler/image_buffer_request.hpp"

namespace tarvek {

class AWGCompilerImpl;
class BlockSource;

class AWGCompiler {
  public:
    // Keeps a copy of `config`.
    explicit AWGCompiler(const AWGCompilerConfig& config);
    ~AWGCompiler();
    AWGCompiler(const AWGCompiler&) = delete;
    AWGCompiler& operator=(const AWGCompiler&) = delete;

    void compileFile(const std::string& path);
    // Keeps a copy of `text` for the image's source section.
    void compileString(const std::string& text);
    // The same without a copy: the image's source section is read from
    // `text` itself, which must stay alive and unchanged until the image is
    // written or the next compilation starts.
    void compileLentString(std::string_view text);
    void addWaveforms(std::vector<std::string> paths);
    void writeToStream(std::ostream& out, const std::string& filename);
    void writeToFile(const std::string& path);
    // The image padded with zero bytes to whole 32-bit words, written
    // straight into the one buffer `request` hands out.
    void writeImage(const std::string& filename, const ImageBufferRequest& request);
    void writeAssemblerToFile(const std::string& path);
    void setCancelCallback(std::weak_ptr<CancelCallback> callback);
    void setProgressCallback(std::weak_ptr<ProgressCallback> callback);
    // Where the debug prints go (standard output unless set); the stream
    // must outlive the compilations.
    void setDebugStream(std::ostream& out);
    std::string getCompileReport() const;
    boost::json::object getJsonWaveformMemoryInfo() const;
    // Replaces the target's instruction limit (benchmarks only).
    void setInstructionLimit(std::uint64_t maxInstructions);
    // Replaces the bound on the bytes of samples of all waveforms of a
    // program (benchmarks only).
    void setProgramSampleLimit(std::uint64_t bytes);

  private:
    // The large blocks of this compilation; every operation runs with it as
    // the thread's current block source.
    std::shared_ptr<BlockSource> blocks_;
    std::unique_ptr<AWGCompilerImpl> impl_;
};

}  // namespace tarvek
