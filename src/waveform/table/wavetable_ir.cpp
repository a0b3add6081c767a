/*
 * Turns a front-end table, a manager or its JSON form into back-end WaveformIR records, then runs
 * passes over the list handed to setUsedWaveforms. That list and manager_ point at the same
 * records, so an index, length or allocation size set by a pass is seen through both. tracker_ is
 * seeded at construction with the indices already taken and decides which ones the automatic step
 * may hand out. Aligning belongs before the allocation sizes, which are computed from the signal
 * as it stands and are not refreshed when a length changes later.
 */
#include "waveform/table/wavetable_ir.hpp"

#include <algorithm>
#include <climits>
#include <sstream>

#include <boost/json.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "foundation/text/compact_json.hpp"
#include "waveform/table/csv_loading.hpp"
#include "waveform/table/waveform_sizes.hpp"
#include "waveform/table/wavetable_exception.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {

namespace {

// Wave indices are ints, so a larger limit is capped at INT_MAX; a plain cast could turn it
// negative.
int tableSizeOf(const DeviceConstants& constants) {
    return static_cast<int>(std::min<uint64_t>(constants.maxWaveforms, INT_MAX));
}

[[noreturn]] void notMarkedForLoad(const WaveformIR& wave) {
    throw WavetableException(ErrorMessages::format(ErrorMessageT::MSG_249, wave.name));
}

}  // namespace

// tracker_ is seeded from the front end's manager because manager_ is still empty while the
// initializers run. constants_ is a reference, so the caller's DeviceConstants must outlive the
// table.
WavetableIR::WavetableIR(const WavetableFront& front, const DeviceConstants& constants,
                         Address32 baseAddress, std::size_t cacheSize,
                         const boost::filesystem::path& cacheDir,
                         std::weak_ptr<CancelCallback> cancel)
    : constants_(constants),
      nextSegmentAddress_(baseAddress),
      firstWaveformOffset_(baseAddress),
      csv_(cacheSize, cacheDir),
      tracker_(tableSizeOf(constants), front.manager()),
      cancelCallback_(std::move(cancel)),
      sampleBudget_(front.sampleBudget()) {
    manager_.lineNr = front.manager().lineNr;
    manager_.waveIndex = front.manager().waveIndex;
    manager_.reserve(front.manager().waveforms.size());
    for (const auto& wave : front.manager().waveforms) {
        // A new record per waveform keeps later index and length changes away from the front end,
        // while sample buffers and file records stay shared.
        manager_.insertWaveform(makeCompilationShared<WaveformIR>(wave));
    }
}

WavetableIR::WavetableIR(const detail::WavetableManager<WaveformIR>& manager,
                         const DeviceConstants& constants, Address32 baseAddress,
                         std::size_t cacheSize, const boost::filesystem::path& cacheDir,
                         std::weak_ptr<CancelCallback> cancel)
    : constants_(constants),
      nextSegmentAddress_(baseAddress),
      firstWaveformOffset_(baseAddress),
      csv_(cacheSize, cacheDir),
      manager_(manager),
      tracker_(tableSizeOf(constants), manager),
      cancelCallback_(std::move(cancel)),
      sampleBudget_(constants.kind) {}

// The used list is not part of the JSON, so setUsedWaveforms must be called on the result before
// the passes have anything to work on.
std::shared_ptr<WavetableIR> WavetableIR::fromJson(const boost::json::value& json,
                                                   const DeviceConstants& constants,
                                                   Address32 baseAddress, std::size_t cacheSize,
                                                   const boost::filesystem::path& cacheDir,
                                                   std::weak_ptr<CancelCallback> cancel) {
    if (!json.is_object()) {
        BOOST_THROW_EXCEPTION(boost::system::system_error(
            boost::json::make_error_code(boost::json::error::not_object)));
    }
    const boost::json::value* manager = json.get_object().if_contains("wavetableManager");
    if (manager == nullptr) {
        BOOST_THROW_EXCEPTION(boost::system::system_error(
            boost::json::make_error_code(boost::json::error::not_found)));
    }
    return std::make_shared<WavetableIR>(
        detail::WavetableManager<WaveformIR>::fromJson(*manager, constants), constants, baseAddress,
        cacheSize, cacheDir, std::move(cancel));
}

boost::json::value WavetableIR::toJson() const {
    boost::json::object o;
    o["wavetableManager"] = manager_.toJson();
    return o;
}

bool WavetableIR::operator==(const WavetableIR& other) const {
    return nextSegmentAddress_ == other.nextSegmentAddress_ &&
           firstWaveformOffset_ == other.firstWaveformOffset_ && manager_ == other.manager_;
}

// No name gives a null pointer without a lookup.
std::shared_ptr<WaveformIR> WavetableIR::getWaveformByName(
    const std::optional<std::string>& name) const {
    return name ? manager_.findByName(*name) : nullptr;
}

// Replaces the previous list, including fillers appended to it; the fillers stay in manager_.
void WavetableIR::setUsedWaveforms(const std::vector<std::shared_ptr<WaveformIR>>& used) {
    used_ = used;
}

// The order is fixed before the first visit, so a visitor may change indices or addresses, but it
// must not shrink used_. Equal keys keep their used-list order: indices 2, 0, 2, 1 are visited as
// positions 1, 3, 0, 2.
void WavetableIR::forEachUsedWaveform(const WaveformVisitor& visit, WaveOrder order) const {
    std::vector<std::size_t> positions;
    switch (order) {
        case WaveOrder::waveIndex:
            positions =
                stableOrder(used_.size(), [&](std::size_t i) { return used_[i]->waveIndex; });
            break;
        case WaveOrder::globalAddress:
            positions = stableOrder(used_.size(),
                                    [&](std::size_t i) { return used_[i]->globalAddress.value(); });
            break;
        // A constant key makes every position tie, which leaves the list order as it is.
        default:
            positions = stableOrder(used_.size(), [](std::size_t) { return 0; });
            break;
    }
    for (std::size_t i : positions) {
        visit(used_[i]);
    }
}

// Waveforms without an index are served first, so they fill gaps before any filler is made.
// Explicit 0 and 3 with two open waveforms gives those 1 and 2 and needs no filler; 0 and 5 alone
// gets fillers 1 to 4.
void WavetableIR::assignWaveIndexImplicit() {
    for (const auto& wave : used_) {
        if (wave->waveIndex == -1) {
            wave->waveIndex = tracker_.assignAuto(tracker_.getNextAutoIndex());
        }
    }
    // A negative length would become huge as an unsigned number, so it counts as zero.
    const uint64_t fillerLength =
        constants_.fillerWaveLength > 0 ? static_cast<uint64_t>(constants_.fillerWaveLength) : 0;
    int k = tracker_.getNextAutoIndex();
    // The set is ordered, so rbegin is the largest taken index; it must not be dereferenced on an
    // empty set. Indices of waveforms outside used_ count too.
    while (!tracker_.usedWaveIndices().empty() && k < *tracker_.usedWaveIndices().rbegin()) {
        const std::string name = manager_.nextUniqueName("filler");
        const Signal signal(Signal::ReserveOnly{}, fillerLength, MarkerBitsPerChannel{0});
        auto filler = manager_.newWaveform(name, signal, "filler", constants_);
        used_.push_back(filler);
        // Without this mark assignWaveformAllocationSizes would refuse the filler as a used
        // waveform that is not loaded.
        filler->load = true;
        filler->waveIndex = tracker_.assignAuto(k);
        k = tracker_.getNextAutoIndex();
    }
}

void WavetableIR::alignWaveformSizes() {
    for (const auto& wave : used_) {
        // A CSV waveform not read yet is read first, so its samples are
        // aligned like every other waveform's.
        if (wave->type == Waveform::File::Type::csv) {
            loadWaveform(wave);
        }
        const uint64_t length = wave->signal.length;
        // An empty waveform stays empty, even when it has a minimum length.
        if (length == 0) {
            continue;
        }
        const uint64_t minimum =
            wave->minLengthSamples > 0 ? static_cast<uint64_t>(wave->minLengthSamples) : 0;
        // With fillerWaveLength cleared, alignedLength only rounds to the granularity, and the
        // floor comes from the waveform itself. At granularity 16 and minimum 32, 10 samples round
        // to 16 and end at 32, while 1000 end at 1008.
        DeviceConstants noMinimum = constants_;
        noMinimum.fillerWaveLength = 0;
        const uint64_t target = std::max(minimum, alignedLength(length, noMinimum));
        if (target == length) {
            continue;
        }
        // Checked before resizing, so a refused waveform keeps its old length and no huge buffer
        // is requested.
        checkLengthFits(*wave, target);
        try {
            wave->signal.resizeSamples(target);
        } catch (const Exception& e) {
            throw WavetableException(e.what());
        }
    }
}

void WavetableIR::assignWaveformAllocationSizes() {
    // Locked once for the whole pass; if the callback is gone, the pass runs to its end.
    const auto cancel = cancelCallback_.lock();
    for (const auto& wave : used_) {
        if (cancel && cancel->shouldCancel()) {
            // Skipped waveforms keep their old allocationSize, and the callback is asked again for
            // the next one.
            continue;
        }
        if (!wave->load) {
            notMarkedForLoad(*wave);
        }
        if (wave->type == Waveform::File::Type::csv) {
            loadWaveform(wave);
        }
        wave->allocationSize = Address32{allocationBytes(*wave)};
    }
}

// Both the aligning and the allocation pass come through here, so either may be the first to need
// the samples.
void WavetableIR::loadWaveform(std::shared_ptr<WaveformIR> wave) {
    loadCsvWaveform(csv_, constants_.kind, wave, sampleBudget_);
}

std::string WavetableIR::getJsonIndex(SampleFormat format) const {
    boost::json::array list;
    forEachUsedWaveform(
        [&](const std::shared_ptr<WaveformIR>& wave) {
            // Fillers have a length and the load mark, so they are listed although they hold no
            // samples.
            if (wave->load && wave->signal.length != 0) {
                list.emplace_back(wave->toJsonElement(format));
            }
        },
        WaveOrder::waveIndex);
    // Readers of the index take an empty list as the empty string.
    boost::json::object root;
    if (list.empty()) {
        root["waveforms"] = "";
    } else {
        root["waveforms"] = std::move(list);
    }
    return compactJson(root, SlashEscape::yes) + "\n";
}

}  // namespace tarvek
