/*
 * Walks the used waveforms in address order and gathers the highest occupied end, the sum of the
 * leading blocks and the cache lines those blocks touch. A leading block is the start of an
 * allocation, cut to one block. Once the walk is over, the lines of blocks that are not prefetched
 * are checked against the merged lines of the prefetched ones. A separate lookup gives the memory
 * limit of one device type.
 */
#include "compiler/wave_memory_info.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace tarvek {

namespace {

using LineRange = std::pair<std::uint64_t, std::uint64_t>;  // first and last line, inclusive

// Whether every line of `ranges` lies in some range of `cover`.
bool covered(std::vector<LineRange> ranges, std::vector<LineRange> cover) {
    // Sorted by first line, so the merge below needs to look only at the last merged range.
    std::sort(cover.begin(), cover.end());
    std::vector<LineRange> merged;
    for (const auto& range : cover) {
        if (!merged.empty() && range.first <= merged.back().second + 1) {
            // The maximum matters when a range lies inside the previous one: 0-5 followed by 1-2
            // must stay 0-5.
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    for (const auto& range : ranges) {
        // The merged range that could hold range.first: the last one starting
        // at or before it.
        auto it = std::upper_bound(
            merged.begin(), merged.end(), range,
            [](const LineRange& a, const LineRange& b) { return a.first < b.first; });
        // Merged ranges have gaps between them, so a range is covered only if one of them holds it
        // whole.
        if (it == merged.begin() || std::prev(it)->second < range.second) {
            return false;
        }
    }
    return true;
}

std::uint64_t alignedLength(std::uint64_t length, const DeviceConstants& constants) {
    // At least 1, because the rounding below divides by it.
    const auto granularity = static_cast<std::uint64_t>(std::max(constants.lengthGranularity, 1));
    const auto filler = static_cast<std::uint64_t>(std::max(constants.fillerWaveLength, 0));
    // Rounds up to a multiple: with granularity 8, length 10 gives 16 and length 100 gives 104.
    const std::uint64_t rounded = (length + granularity - 1) / granularity * granularity;
    return std::max(filler, rounded);
}

}  // namespace

WaveMemoryInfo waveMemoryInfo(const WavetableIR& table, const DeviceConstants& constants,
                              const AWGCompilerConfig& config) {
    const std::uint32_t line = constants.cacheLineBytes;
    const bool fifo = config.fifoAllocation && config.fifoPlayMode;
    const std::uint32_t block = line * (fifo ? constants.linesPerBlock : constants.loadBlockLines);

    std::uint64_t used = 0;
    std::uint64_t blockSum = 0;
    std::vector<LineRange> prefetched;
    std::vector<LineRange> notPrefetched;
    table.forEachUsedWaveform(
        [&](const std::shared_ptr<WaveformIR>& wave) {
            const std::uint32_t allocation = wave->allocationSize;
            if (allocation == 0) {
                return;
            }
            const std::uint32_t address = wave->globalAddress;
            if (wave->load && wave->signal.length != 0) {
                const std::uint64_t bits = alignedLength(wave->signal.length, constants) *
                                           wave->signal.channels *
                                           static_cast<std::uint64_t>(constants.bitsPerSample);
                const std::uint64_t bytes = bits / 8 + (bits % 8 != 0 ? 1 : 0);
                const std::uint64_t end = std::uint64_t{address - config.memoryOffset} + bytes;
                used = std::max(used, end);
            }
            const std::uint32_t leading = std::min(block, allocation);
            blockSum += leading;
            // A line size of 0 would divide by zero, and an empty block has no last byte.
            if (line != 0 && leading != 0) {
                const LineRange lines{address / line,
                                      (std::uint64_t{address} + leading - 1) / line};
                (wave->preloaded ? prefetched : notPrefetched).push_back(lines);
            }
        },
        WaveOrder::globalAddress);

    WaveMemoryInfo info;
    info.usedBytes = used;
    info.json["exceedsFpgaMemory"] = !covered(std::move(notPrefetched), std::move(prefetched));
    info.json["fpgaMemoryUsed"] =
        static_cast<double>(blockSum) / static_cast<double>(constants.waveformMemoryBytes);
    return info;
}

std::optional<std::uint64_t> waveformMemoryLimit(const AWGCompilerConfig& config) {
    if (config.deviceType != AwgDeviceType::quensa) {
        return std::nullopt;
    }
    const auto& options = config.deviceOptions;
    const bool memoryExtension = std::find(options.begin(), options.end(), "ME") != options.end();
    if (config.pipeliner) {
        return memoryExtension ? 0x180000 : 0x40000;
    }
    return memoryExtension ? 0x7D000000 : 0x10000000;
}

}  // namespace tarvek
