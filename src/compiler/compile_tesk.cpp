/*
 * Runs one compilation from program text to ELF image and JSON summary. The two overloads
 * returning a pair forward to the last one, which does the work: it reads the arguments, sets up a
 * compiler, feeds it waveforms and then the program, and has it write the image into memory the
 * caller supplies. Failures inside that sequence are turned into a single exception form there, so
 * the forwarding overloads handle none themselves.
 */
#include "compiler/compile_tesk.hpp"

#include <boost/json/object.hpp>

#include "compiler/awg_compiler.hpp"
#include "compiler/compile_arguments.hpp"
#include "compiler/failure_text.hpp"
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
    std::string image;
    std::string extra = compileTesk(code, std::move(devtype), std::move(options), index,
                                    kwargsJson, limits, [&image](std::size_t bytes) {
                                        // Growing the string here gives the writer storage that
                                        // stays put, because nothing touches it again until the
                                        // call returns.
                                        image.resize(bytes);
                                        return image.data();
                                    });
    return {std::move(image), std::move(extra)};
}

std::string compileTesk(std::string_view code, std::string devtype, std::string options,
                        std::size_t index, const std::string& kwargsJson,
                        const CompileEntryLimits& limits, const ImageBufferRequest& image) {
    // Stays outside the try block, so argument faults keep their own message without the
    // "Compilation failed: " prefix.
    const CompileArguments arguments =
        readCompileArguments(std::move(devtype), std::move(options), index, kwargsJson);
    // Declared before the try block because the handler below still reads its report.
    AWGCompiler compiler(arguments.config);
    // Tests presence, not value: a limit of 0 is still passed on.
    if (limits.maxInstructions) {
        compiler.setInstructionLimit(*limits.maxInstructions);
    }
    if (limits.maxProgramSampleBytes) {
        compiler.setProgramSampleLimit(*limits.maxProgramSampleBytes);
    }
    try {
        compiler.addWaveforms(arguments.waveforms);
        compiler.compileLentString(code);
        compiler.writeImage(arguments.filename, image);
        // Built after the image is written, so a failure here still throws with the caller's
        // buffer already filled.
        const boost::json::object extra{
            {"messages", compiler.getCompileReport()},
            {"maxelfsize", static_cast<std::uint64_t>(arguments.props.maxElfSize)},
            {"wavemem", compiler.getJsonWaveformMemoryInfo()},
        };
        return compactJson(extra);
    } catch (const RIZUZCompilerException& e) {
        std::string report = compiler.getCompileReport();
        if (report.empty()) {
            report = e.what();
        }
        BOOST_THROW_EXCEPTION(Exception(KQ_ERROR_GENERAL, "Compilation failed: " + report));
    } catch (const Exception&) {
        // Rethrown here so that the catch-all below does not reword it.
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
