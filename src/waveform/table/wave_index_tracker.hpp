#pragma once

#include <set>

namespace tarvek {

namespace detail {
template <class W>
class WavetableManager;
}

// Bookkeeping of wave-table indices: which are taken, and where the search
// for the next automatic index starts. Valid indices are 0 to tableSize - 1.
class WaveIndexTracker {
  public:
    explicit WaveIndexTracker(int tableSize) : tableSize_(tableSize) {}

    // Seeded with every index other than -1 that the manager's waveforms
    // already hold, unchecked.
    template <class W>
    WaveIndexTracker(int tableSize, const detail::WavetableManager<W>& manager)
        : tableSize_(tableSize) {
        for (const auto& wave : manager.waveforms) {
            if (wave->waveIndex != -1) {
                usedIndices_.insert(wave->waveIndex);
            }
        }
    }

    // An explicit index: restarts the automatic search at 0, then claims it.
    int assign(int index);

    // Claims `index`. Throws WavetableException: 252 when it is taken, 253
    // when it lies outside the table (at or above its size, or negative).
    int assignAuto(int index);

    const std::set<int>& usedWaveIndices() const { return usedIndices_; }

    // The smallest free index not below the current start; becomes the new
    // start but is not claimed.
    int getNextAutoIndex();

    // Whether a taken index lies above the current start.
    bool hasGaps() const;

    int tableSize() const { return tableSize_; }

  private:
    int tableSize_;
    std::set<int> usedIndices_;
    int nextAutoIndex_ = 0;
};

}  // namespace tarvek
