/*
 * Walks the used waveforms of a table and hands them to the image writer, by wave index for mapped
 * memory and by address for absolute placement.
 */
#include "compiler/image_waveforms.hpp"

#include "compiler/absolute_placement.hpp"
#include "compiler/waveform_segment.hpp"

namespace tarvek {

void writeWavesToElfMapped(const AWGCompilerConfig& config, const WavetableIR& table,
                           ElfWriter& writer) {
    table.forEachUsedWaveform(
        [&](const std::shared_ptr<WaveformIR>& wave) {
            addWaveformToImage(writer, *wave, config.sampleFormat, true, Address32(0));
        },
        WaveOrder::waveIndex);
}

void writeWavesToElfAbsolute(const AWGCompilerConfig& config, const WavetableIR& table,
                             ElfWriter& writer) {
    // One object serves the whole walk, because each gap is measured from the segment before.
    AbsoluteWaveformPlacement placement(writer, table.getFirstWaveformOffset());
    table.forEachUsedWaveform(
        [&](const std::shared_ptr<WaveformIR>& wave) {
            // Only absolute placement filters; the mapped writer passes on unloaded and empty
            // waveforms too.
            if (wave->load && wave->signal.length != 0) {
                placement.add(*wave, config.sampleFormat);
            }
        },
        WaveOrder::globalAddress);
}

}  // namespace tarvek
