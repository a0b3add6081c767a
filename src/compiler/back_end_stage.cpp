// The back end of the pipeline: from the program list with its placeholders
// to the program list with the load, wait, configuration and play
// instructions of every play-tree node, and the waveform table laid out in
// the waveform memory. The list is filled in place.

#include <boost/json/serialize.hpp>
#include <boost/throw_exception.hpp>

#include "compiler/compiler.hpp"
#include "compiler/dump_file.hpp"
#include "foundation/exception.hpp"
#include "prefetch/prefetch.hpp"
#include "waveform/table/wavetable_exception.hpp"

namespace tarvek {

std::shared_ptr<WavetableIR> Compiler::runPrefetcher(
    std::shared_ptr<WavetableIR> table, AsmList& program,
    std::shared_ptr<AsmCommands> asmCommands, AsmList::Asm placeholder,
    const DeviceConstants& constants, const AWGCompilerConfig& config) {
    if (config.wavetableDumpPath) {
        writeTextFile(*config.wavetableDumpPath, boost::json::serialize(table->toJson()));
    }
    if (config.roundTripTest) {
        table =
            WavetableIR::fromJson(table->toJson(), constants, Address32(config.memoryOffset),
                                  config.waveCacheSize, config.waveCacheDirectory, cancelCallback_);
    }

    const auto newRegister = [asmCommands] { return AsmRegister(asmCommands->scratchRegister()); };
    auto newLabel = labelSource_;
    if (!newLabel) {
        newLabel = [](const std::string& prefix) { return prefix; };
    }
    Prefetch planner(
        config, constants, asmCommands, placeholder.node, table,
        [this](const std::string& text) { messages_.warningMessage(text, -1); }, cancelCallback_,
        newRegister, newLabel);

    try {
        planner.preparePlays();
    } catch (const PlannerLimitException& e) {
        // The tree is left half prepared: nothing more is planned from it.
        messages_.errorMessage(e.what(), -1);
        BOOST_THROW_EXCEPTION(CompilerException(e.what()));
    } catch (const RIZUZCompilerException& e) {
        messages_.errorMessage(e.what(), -1);
    }

    try {
        table->setUsedWaveforms(
            planner.getUsedWavesForDevice(static_cast<std::size_t>(config.deviceIndex)));
        table->assignWaveIndexImplicit();
        table->alignWaveformSizes();
        table->assignWaveformAllocationSizes();
        if (config.fifoPlayMode) {
            planner.determineFixedWaves();
        }
        table->updateWaveforms(config.fifoPlayMode && config.fifoAllocation,
                               constants.mappedWaveformPlacement);
    } catch (const WavetableException& e) {
        const std::string text = e.what();
        messages_.errorMessage(text.empty() ? "Wavetable Exception" : text, -1);
        BOOST_THROW_EXCEPTION(CompilerException("Error updating waveforms"));
    }

    try {
        planner.placeLoads();
    } catch (const RIZUZCompilerException& e) {
        messages_.errorMessage(e.what(), -1);
    }

    if (config.debugPrintFlags & AWGCompilerConfig::printPlayTree) {
        *debugOut_ << "Generated Tree:\n"
                   << "-----------------------------------------------\n";
        planner.print(*debugOut_);
        debugOut_->flush();
    }

    // After a recorded planning error the compilation fails at its final
    // check; the placeholders are not filled from a plan that is not whole.
    if (!messages_.hadCompilerError()) {
        try {
            planner.fillInPlaceholders(program);
        } catch (const RIZUZCompilerException& e) {
            throw CompilerException(e.what());
        }
        cancelled_ = cancelled_ || planner.cancelled();
    }
    usedChannels_ = planner.getUsedChannels();
    fourChannelMode_ = planner.getUsedFourChannelMode();
    return table;
}

}  // namespace tarvek
