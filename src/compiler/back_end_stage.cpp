// The back end of the pipeline: from the program list with its placeholders
// to the program list with the instructions of every play-tree node, and the
// waveform table laid out in the waveform memory.

#include <boost/json/serialize.hpp>
#include <boost/throw_exception.hpp>

#include "compiler/compiler.hpp"
#include "compiler/dump_file.hpp"
#include "prefetch/playback_free_planner.hpp"
#include "foundation/exception.hpp"
#include "waveform/table/wavetable_exception.hpp"

namespace tarvek {

namespace {

std::int32_t placeholderLine(const AsmList& program, const Node& node) {
    for (const auto& entry : program) {
        if (entry.id == node.asmId) {
            return entry.line;
        }
    }
    return -1;
}

}  // namespace

std::pair<AsmList, std::shared_ptr<WavetableIR>> Compiler::runPrefetcher(
    std::shared_ptr<WavetableIR> table, const AsmList& program,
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
    PlaybackFreePlanner planner(config, asmCommands, placeholder.node, newRegister,
                                cancelCallback_);
    bool planned = true;
    if (const auto playback = planner.findPlayback()) {
        messages_.errorMessage(PlaybackFreePlanner::kPlaybackRefusal,
                               placeholderLine(program, *playback));
        planned = false;
    }

    try {
        table->setUsedWaveforms({});
        table->assignWaveIndexImplicit();
        table->alignWaveformSizes();
        table->assignWaveformAllocationSizes();
        table->updateWaveforms(config.fifoPlayMode && config.fifoAllocation,
                               constants.mappedWaveformPlacement);
    } catch (const WavetableException& e) {
        messages_.errorMessage(e.what());
        BOOST_THROW_EXCEPTION(CompilerException("Error updating waveforms"));
    }

    if (planned) {
        planner.placeStartNode();
    }
    if (config.debugPrintFlags & AWGCompilerConfig::printPlayTree) {
        *debugOut_ << "Generated Tree:\n"
                   << "-----------------------------------------------\n";
        planner.print(*debugOut_);
        debugOut_->flush();
    }

    AsmList filled = program;
    if (planned) {
        try {
            filled = planner.fillInPlaceholders(program);
        } catch (const RIZUZCompilerException& e) {
            throw CompilerException(e.what());
        }
        cancelled_ = cancelled_ || planner.cancelled();
    }
    usedChannels_ = planner.getUsedChannels();
    fourChannelMode_ = planner.getUsedFourChannelMode();
    return {std::move(filled), std::move(table)};
}

}  // namespace tarvek
