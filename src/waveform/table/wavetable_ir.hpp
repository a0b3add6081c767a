#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>
#include <boost/json/fwd.hpp>

#include "compilation/host_callbacks.hpp"
#include "device/device_constants.hpp"
#include "device/sample_format.hpp"
#include "waveform/address.hpp"
#include "waveform/files/csv_parser.hpp"
#include "waveform/table/sample_budget.hpp"
#include "waveform/table/wave_index_tracker.hpp"
#include "waveform/table/wave_order.hpp"
#include "waveform/table/wavetable_manager.hpp"
#include "waveform/waveform_ir.hpp"

namespace tarvek {

class WavetableFront;

// The back-end waveform table: a WaveformIR for every waveform of the
// front-end table and the list of waveforms the program uses. On the used
// waveforms it assigns the missing wave-table indices (closing gaps with
// reserve-only fillers), aligns lengths, computes allocation sizes and
// addresses, and writes the image's ".waveforms" text.
//
// Failures are WavetableExceptions; sizes and addresses that would not fit
// 32 bits are refused rather than wrapped.
class WavetableIR {
  public:
    using const_iterator = detail::WavetableManager<WaveformIR>::List::const_iterator;
    using WaveformVisitor = std::function<void(const std::shared_ptr<WaveformIR>&)>;

    // From the front-end table: the name counter continues the front end's;
    // the shared file records are reset.
    WavetableIR(const WavetableFront& front, const DeviceConstants& constants,
                Address32 baseAddress, std::size_t cacheSize,
                const boost::filesystem::path& cacheDir, std::weak_ptr<CancelCallback> cancel);
    // Shares the manager's records; no used waveforms.
    WavetableIR(const detail::WavetableManager<WaveformIR>& manager,
                const DeviceConstants& constants, Address32 baseAddress, std::size_t cacheSize,
                const boost::filesystem::path& cacheDir, std::weak_ptr<CancelCallback> cancel);
    // The cache size as the configuration holds it (signed): a negative size
    // keeps the waveform file cache off.
    template <std::signed_integral Size>
    WavetableIR(const WavetableFront& front, const DeviceConstants& constants,
                Address32 baseAddress, Size cacheSize, const boost::filesystem::path& cacheDir,
                std::weak_ptr<CancelCallback> cancel)
        : WavetableIR(front, constants, baseAddress, std::size_t{waveCacheLimit(cacheSize)},
                      cacheDir, std::move(cancel)) {}
    template <std::signed_integral Size>
    WavetableIR(const detail::WavetableManager<WaveformIR>& manager,
                const DeviceConstants& constants, Address32 baseAddress, Size cacheSize,
                const boost::filesystem::path& cacheDir, std::weak_ptr<CancelCallback> cancel)
        : WavetableIR(manager, constants, baseAddress, std::size_t{waveCacheLimit(cacheSize)},
                      cacheDir, std::move(cancel)) {}

    // {"wavetableManager": {"lineNr", "waveIndex", "waveforms"}}.
    static std::shared_ptr<WavetableIR> fromJson(const boost::json::value& json,
                                                 const DeviceConstants& constants,
                                                 Address32 baseAddress, std::size_t cacheSize,
                                                 const boost::filesystem::path& cacheDir,
                                                 std::weak_ptr<CancelCallback> cancel);
    template <std::signed_integral Size>
    static std::shared_ptr<WavetableIR> fromJson(const boost::json::value& json,
                                                 const DeviceConstants& constants,
                                                 Address32 baseAddress, Size cacheSize,
                                                 const boost::filesystem::path& cacheDir,
                                                 std::weak_ptr<CancelCallback> cancel) {
        return fromJson(json, constants, baseAddress, std::size_t{waveCacheLimit(cacheSize)},
                        cacheDir, std::move(cancel));
    }
    boost::json::value toJson() const;
    // Addresses and managers equal; used lists and trackers are not compared.
    bool operator==(const WavetableIR& other) const;

    const_iterator begin() const { return manager_.waveforms.begin(); }
    const_iterator end() const { return manager_.waveforms.end(); }
    std::size_t size() const { return manager_.waveforms.size(); }
    std::shared_ptr<WaveformIR> getWaveformByName(const std::optional<std::string>& name) const;

    Address32 getNextSegmentAddress() const { return nextSegmentAddress_; }
    Address32 getFirstWaveformOffset() const { return firstWaveformOffset_; }

    void setUsedWaveforms(const std::vector<std::shared_ptr<WaveformIR>>& used);
    const std::vector<std::shared_ptr<WaveformIR>>& usedWaveforms() const { return used_; }
    // Calls `visit` once per used waveform in `order`; the used list itself is
    // not reordered.
    void forEachUsedWaveform(const WaveformVisitor& visit, WaveOrder order) const;

    // Automatic indices in used-list order, then a filler for every index
    // below the largest taken one that nothing holds.
    void assignWaveIndexImplicit();
    // Lengths rounded up to the granularity and at least the minimum length.
    void alignWaveformSizes();
    // 249 for a used waveform not marked for load; CSV waveforms are read.
    void assignWaveformAllocationSizes();

    // Addresses of the used waveforms: FIFO or normal mode.
    void updateWaveforms(bool fifo, bool mapped);
    void allocateWaveforms(bool mapped);
    void allocateWaveformsForFifo();

    // Reads a CSV waveform's samples on first use; they count against the
    // sample budget the front-end table left.
    void loadWaveform(std::shared_ptr<WaveformIR> wave);

    // The ".waveforms" section text: a compact JSON object whose "waveforms"
    // lists the used waveforms marked for load with samples, by ascending
    // wave index, followed by a line break.
    std::string getJsonIndex(SampleFormat format) const;

    const detail::WavetableManager<WaveformIR>& manager() const { return manager_; }
    const WaveIndexTracker& tracker() const { return tracker_; }

  private:
    Address32 checkedAddress(uint64_t address, const WaveformIR& wave) const;

    const DeviceConstants& constants_;
    Address32 nextSegmentAddress_;
    Address32 firstWaveformOffset_;
    CsvParser csv_;
    detail::WavetableManager<WaveformIR> manager_;
    WaveIndexTracker tracker_;
    std::vector<std::shared_ptr<WaveformIR>> used_;
    std::weak_ptr<CancelCallback> cancelCallback_;
    // What the front end's waveforms hold already, and what CSV files read
    // only here may add.
    SampleBudget sampleBudget_;
};

}  // namespace tarvek
