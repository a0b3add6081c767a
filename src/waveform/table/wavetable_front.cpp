/*
 * Holds the waveforms of the front end, leaving records, names and lookups to manager_ and adding
 * the rules around them. Sample data handed in or copied is charged to sampleBudget_ before the
 * manager sees it, so a refusal leaves no record behind; CSV files registered by path are charged
 * when loaded. Explicit wave indices pass through tracker_, and generated signals with all-zero
 * markers share buffers through zeroMarkers_.
 */
#include "waveform/table/wavetable_front.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "foundation/error_messages.hpp"
#include "foundation/logging.hpp"
#include "waveform/table/csv_loading.hpp"
#include "waveform/table/waveform_sizes.hpp"
#include "waveform/table/wavetable_exception.hpp"

namespace tarvek {

namespace {

int tableSizeOf(const DeviceConstants& constants) {
    // The tracker takes an int, so a larger waveform count is capped at INT_MAX instead of turning
    // negative.
    return static_cast<int>(std::min<uint64_t>(constants.maxWaveforms, INT_MAX));
}

}  // namespace

// The warning callback starts out as dummyWarning, so a warning raised early is logged rather than
// sent to an unset callback.
WavetableFront::WavetableFront(const DeviceConstants& constants, Address32 baseAddress,
                               std::size_t cacheSize, const boost::filesystem::path& cacheDir)
    : constants_(constants),
      baseAddress_(baseAddress),
      csv_(cacheSize, cacheDir),
      warningCallback_(&WavetableFront::dummyWarning),
      tracker_(tableSizeOf(constants)),
      sampleBudget_(constants.kind) {}

// Counts entries over all channels, not the length: 16 samples on 2 channels are 32 entries. The
// budget returns a text only when it refuses, and that text completes the message.
void WavetableFront::chargeSamples(std::uint64_t entries, const std::string& maker) {
    if (const auto refused = sampleBudget_.charge(entries)) {
        throw WavetableException("the waveform of '" + maker + "' holds " + *refused);
    }
}

void WavetableFront::dummyWarning(const std::string& text, int) {
    logging::detail::LogRecord(logging::Severity::warning) << "Warning not tracked: " << text;
}

std::shared_ptr<WaveformFront> WavetableFront::newEmptyWaveform(const std::string& baseName) {
    return manager_.newEmptyWaveform(baseName, constants_);
}

std::string WavetableFront::reserveEmptyWaveform(const std::string& baseName) {
    return manager_.reserveEmptyWaveform(baseName, constants_);
}

std::shared_ptr<WaveformFront> WavetableFront::newWaveformFromFile(const std::string& name,
                                                                   const std::string& path,
                                                                   Waveform::File::Type type) {
    // Nothing is charged here because no samples exist yet; loadWaveform passes the budget on to
    // the reader.
    return manager_.newWaveformFromFile(name, path, type, constants_);
}

std::shared_ptr<WaveformFront> WavetableFront::newWaveformFromFile(const std::string& name,
                                                                   const Signal& signal,
                                                                   const std::string& path,
                                                                   Waveform::File::Type type) {
    if (const auto refused = sampleBudget_.charge(signal.samples.size())) {
        throw WavetableException("the waveform file '" + path + "' holds " + *refused);
    }
    return manager_.newWaveformFromFile(name, signal, baseAddress_, path, type, constants_);
}

// Keeps one zero buffer per marker count and lets later signals of that count use it. A marker
// buffer with a set bit is neither stored nor replaced.
void WavetableFront::shareZeroMarkers(Signal& signal) {
    const std::size_t count = signal.marker.size();
    if (count == 0 || signal.marker.shared()) {
        return;
    }
    const std::uint8_t* bytes = std::as_const(signal.marker).data();
    const auto known = zeroMarkers_.find(count);
    if (known != zeroMarkers_.end()) {
        // The stored buffer is all zeros, so equality means this signal's markers are zero too and
        // its own buffer can be dropped.
        if (std::memcmp(bytes, std::as_const(known->second).data(), count) == 0) {
            signal.marker = known->second;
        }
        return;
    }
    // The first all-zero buffer of a given count becomes the one later signals share.
    if (std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == 0; })) {
        zeroMarkers_.emplace(count, signal.marker);
    }
}

std::shared_ptr<WaveformFront> WavetableFront::newWaveform(const std::string& name, Signal signal,
                                                           const std::string& genFunc,
                                                           const std::vector<Value>& args) {
    // The charge and the marker sharing both need the signal, so they come before it is moved
    // away.
    chargeSamples(signal.samples.size(), genFunc);
    shareZeroMarkers(signal);
    return manager_.newWaveform(name, std::move(signal), genFunc, args, constants_);
}

std::shared_ptr<WaveformFront> WavetableFront::newWaveform(Signal signal,
                                                           const std::string& genFunc,
                                                           const std::vector<Value>& args) {
    // Charging comes before nextUniqueName, so a refused waveform does not use up a number of the
    // name counter.
    chargeSamples(signal.samples.size(), genFunc);
    shareZeroMarkers(signal);
    return manager_.newWaveform(manager_.nextUniqueName(genFunc), std::move(signal), genFunc, args,
                                constants_);
}

std::shared_ptr<WaveformFront> WavetableFront::getWaveformByFunDescr(
    const std::string& genFunc, const std::vector<Value>& args) const {
    return manager_.getWaveformForFront(genFunc, args);
}

std::shared_ptr<WaveformFront> WavetableFront::copyWaveform(
    const std::shared_ptr<WaveformFront>& source) {
    // A copy counts in full against the budget, under the source's name. A null source is not
    // charged and goes to the manager as it is.
    if (source) {
        chargeSamples(source->signal.samples.size(), source->name);
    }
    return manager_.copyWaveform(source);
}

void WavetableFront::updateWave(std::shared_ptr<WaveformFront> wave, const std::string& newName) {
    manager_.updateWave(wave, newName);
}

std::shared_ptr<WaveformFront> WavetableFront::getWaveformByName(
    const std::optional<std::string>& name) {
    return name ? manager_.findByName(*name) : nullptr;
}

bool WavetableFront::waveformExists(const std::string& name) const {
    return manager_.contains(name);
}

void WavetableFront::loadWaveform(std::shared_ptr<WaveformFront> wave) {
    loadCsvWaveform(csv_, constants_.kind, wave, sampleBudget_);
}

// Tells an unknown name from one that is declared but has no content, meaning neither a file nor a
// generating function. Each gets its own message, so callers receive a waveform that is not null.
std::shared_ptr<WaveformFront> WavetableFront::checkedWaveform(const std::string& name) {
    auto wave = manager_.findByName(name);
    if (!wave) {
        throw WavetableException(ErrorMessages::format(ErrorMessageT::MSG_235, name));
    }
    if (!wave->file && wave->genFunc.empty()) {
        throw WavetableException(ErrorMessages::format(ErrorMessageT::MSG_236));
    }
    return wave;
}

void WavetableFront::checkWaveformInitialized(const std::string& name) {
    checkedWaveform(name);
}

std::size_t WavetableFront::getWaveformSampleLength(const std::string& name) {
    // A CSV waveform that has not been loaded passes the check and reports length 0.
    return checkedWaveform(name)->signal.length;
}

void WavetableFront::assignWaveIndex(std::shared_ptr<WaveformFront> wave, int index) {
    // A negative index is never valid, even for a waveform that has none.
    if (index < 0) {
        throw WavetableException(ErrorMessages::format(ErrorMessageT::MSG_253));
    }
    // Repeating the current index is accepted, so this test has to come before the one that
    // refuses a second index.
    if (wave->waveIndex == index) {
        return;
    }
    if (wave->waveIndex != -1) {
        throw WavetableException(ErrorMessages::format(ErrorMessageT::MSG_251, wave->name));
    }
    // The tracker throws for an index that is taken or too large. It is asked first, so a refused
    // waveform keeps -1.
    tracker_.assign(index);
    wave->waveIndex = index;
}

// Frees only the sample and marker data. The length and channel count are not touched here, so
// sizes can still be computed afterwards.
void WavetableFront::releaseSamples() {
    for (const auto& wave : manager_.waveforms) {
        if (wave) {
            wave->signal.samples.clear();
            wave->signal.marker.clear();
        }
    }
}

// A key's earlier value is replaced, which is why the total is summed afresh on each call. The
// result is true only while the total stays below the memory size; filling it exactly gives false.
bool WavetableFront::updateDioTableUsage(std::size_t key, uint64_t bytes) {
    dioTableUsage_[key] = bytes;
    uint64_t total = 0;
    for (const auto& [k, used] : dioTableUsage_) {
        // Saturates, because a wrapped sum could look small enough to fit.
        total = used > UINT64_MAX - total ? UINT64_MAX : total + used;
    }
    return total < constants_.waveformMemoryBytes;
}

// Sums the payloads of waveforms marked for loading, without the rounding to 64 bytes that
// allocationBytes applies.
std::size_t WavetableFront::getMemorySize() const {
    uint64_t total = 0;
    for (const auto& wave : manager_.waveforms) {
        if (wave->load) {
            const uint64_t bytes = payloadBytes(*wave);
            total = bytes > UINT64_MAX - total ? UINT64_MAX : total + bytes;
        }
    }
    return total;
}

std::string WavetableFront::toString() const {
    std::string text;
    for (const auto& wave : manager_.waveforms) {
        text += wave->toString();
    }
    return text;
}

}  // namespace tarvek
