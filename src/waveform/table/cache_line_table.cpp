/*
 * Keeps two views of the preload cache lines, which change together in take: the address held by
 * each line, and a Fenwick tree of taken counts that answers a long range query with two prefix
 * sums.
 */
#include "waveform/table/cache_line_table.hpp"

#include <cassert>

namespace tarvek {

CacheLineTable::CacheLineTable(uint64_t lineCount)
    : entries_(lineCount, unusedCacheLine), taken_(lineCount + 1, 0), freeCount_(lineCount) {}

uint64_t CacheLineTable::takenBefore(uint64_t end) const {
    uint64_t sum = 0;
    for (uint64_t i = end; i > 0; i -= i & (~i + 1)) {
        sum += taken_[i];
    }
    return sum;
}

bool CacheLineTable::rangeFree(uint64_t first, uint64_t last) const {
    assert(first <= last && last < entries_.size());
    if (last - first < 8) {
        for (uint64_t line = first; line <= last; ++line) {
            if (entries_[line] != unusedCacheLine) {
                return false;
            }
        }
        return true;
    }
    return takenBefore(last + 1) == takenBefore(first);
}

void CacheLineTable::take(uint64_t first, uint64_t last, uint32_t lineStart, uint32_t lineBytes) {
    assert(first <= last && last < entries_.size());
    for (uint64_t line = first; line <= last; ++line) {
        assert(entries_[line] == unusedCacheLine);
        entries_[line] = lineStart + static_cast<uint32_t>(line - first) * lineBytes;
        // Tree indices start at 1, since index 0 has no set bit and would never advance.
        for (uint64_t i = line + 1; i < taken_.size(); i += i & (~i + 1)) {
            ++taken_[i];
        }
    }
    freeCount_ -= last - first + 1;
}

}  // namespace tarvek
