#include "waveform/table/wave_index_tracker.hpp"

#include <climits>

#include "foundation/error_messages.hpp"
#include "waveform/table/wavetable_exception.hpp"

namespace tarvek {

int WaveIndexTracker::assign(int index) {
    nextAutoIndex_ = 0;
    return assignAuto(index);
}

int WaveIndexTracker::assignAuto(int index) {
    if (usedIndices_.count(index) != 0) {
        throw WavetableException(ErrorMessages::format(ErrorMessageT::MSG_252));
    }
    // A negative index would reach the play words and the filler search.
    if (index >= tableSize_ || index < 0) {
        throw WavetableException(ErrorMessages::format(ErrorMessageT::MSG_253));
    }
    usedIndices_.insert(index);
    return index;
}

int WaveIndexTracker::getNextAutoIndex() {
    int candidate = nextAutoIndex_;
    for (auto it = usedIndices_.lower_bound(candidate);
         it != usedIndices_.end() && *it == candidate; ++it) {
        if (candidate == INT_MAX) {
            break;  // every index up to the largest int is taken; claiming it fails
        }
        ++candidate;
    }
    nextAutoIndex_ = candidate;
    return candidate;
}

bool WaveIndexTracker::hasGaps() const {
    return !usedIndices_.empty() && nextAutoIndex_ < *usedIndices_.rbegin();
}

}  // namespace tarvek
