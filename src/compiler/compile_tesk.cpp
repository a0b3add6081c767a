#include "compiler/compile_tesk.hpp"

#include <sstream>

#include <boost/json/object.hpp>

#include "compiler/awg_compiler.hpp"
#include "compiler/compile_arguments.hpp"
#include "compiler/failure_text.hpp"
#include "compiler/image_padding.hpp"
#include "foundation/exception.hpp"
#include "foundation/text/compact_json.hpp"

namespace tarvek {

std::pair<std::string, std::string> compileTesk(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargsJson) {
    return compileTesk(code, std::move(devtype), std::move(options), index, kwargsJson,
                       CompileEntryLimits{});
}

std::pair<std::string, std::string> compileTesk(const std::string& code, std::string devtype,
                                                std::string options, std::size_t index,
                                                const std::string& kwargsJson,
                                                const CompileEntryLimits& limits) {
    const CompileArguments arguments =
        readCompileArguments(std::move(devtype), std::move(options), index, kwargsJson);
    AWGCompiler compiler(arguments.config);
    if (limits.maxInstructions) {
        compiler.setInstructionLimit(*limits.maxInstructions);
    }
    if (limits.maxProgramSampleBytes) {
        compiler.setProgramSampleLimit(*limits.maxProgramSampleBytes);
    }
    try {
        std::ostringstream image(std::ios::out | std::ios::binary);
        compiler.addWaveforms(arguments.waveforms);
        compiler.compileString(code);
        compiler.writeToStream(image, arguments.filename);
        padImageToWords(image);
        if (!image) {
            // A short image must never pass for a complete one.
            BOOST_THROW_EXCEPTION(
                Exception(KQ_ERROR_GENERAL, "Compilation failed: the image could not be written"));
        }
        const boost::json::object extra{
            {"messages", compiler.getCompileReport()},
            {"maxelfsize", static_cast<std::uint64_t>(arguments.props.maxElfSize)},
            {"wavemem", compiler.getJsonWaveformMemoryInfo()},
        };
        return {std::move(image).str(), compactJson(extra)};
    } catch (const RIZUZCompilerException& e) {
        std::string report = compiler.getCompileReport();
        if (report.empty()) {
            report = e.what();
        }
        BOOST_THROW_EXCEPTION(Exception(KQ_ERROR_GENERAL, "Compilation failed: " + report));
    } catch (const Exception&) {
        throw;
    } catch (...) {
        // Memory and the libraries fail in the compiler's words.
        const StageFailure failure = describeFailure(std::current_exception(), "compiling");
        if (failure.own) {
            throw;
        }
        BOOST_THROW_EXCEPTION(Exception(KQ_ERROR_GENERAL, "Compilation failed: " + failure.text));
    }
}

}  // namespace tarvek
