// Register allocation. Maps the virtual registers onto the sequencer's
// registers r1 .. r(registerCount - 1) by packing live ranges
// (live_ranges.hpp): target registers are filled in ascending order, each
// from the waiting virtual registers in ascending number, a range going in
// where it overlaps no range already there (a shared position is an overlap).
// A virtual register that no lower target takes keeps its own number, which
// must then be below registerCount. When they do not fit, OptimizeException
// (catalogue message 172) names the line of the first use of the register
// that found no place, and the list is left as it was. The host may cancel
// before each target; the registers placed so far are then renamed.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include <boost/throw_exception.hpp>

#include "backend/asm_optimize.hpp"
#include "backend/list_vocabulary.hpp"
#include "backend/live_ranges.hpp"
#include "backend/optimize_exception.hpp"
#include "backend/position_set.hpp"
#include "foundation/large_buffer_allocator.hpp"
#include "foundation/error_messages.hpp"

namespace tarvek {
void AsmOptimize::registerAllocation(unsigned long bound) {
    if (asmList.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        BOOST_THROW_EXCEPTION(OptimizeException(errMsg[ErrorMessageT::MSG_172]));
    }
    const LiveRanges ranges(asmList);
    if (ranges.size() == 0) {
        return;
    }
    // Every register of the list takes part, also when the bound (from a
    // cancelled or hand-made bound) is lower.
    const std::int64_t highest = std::max<std::int64_t>(
        static_cast<std::int64_t>(std::min<unsigned long>(bound, 0x7FFFFFFF)),
        ranges.number(ranges.size() - 1));
    const std::int64_t limit = std::max(registerCount, 1);
    const auto cancel = cancelCallback.lock();
    const auto failAt = [&](std::size_t id) {
        const auto line = asmList[static_cast<std::size_t>(ranges.first(id))].line;
        BOOST_THROW_EXCEPTION(OptimizeException(errMsg[ErrorMessageT::MSG_172], line));
    };

    // Register ids and positions are 32-bit (the list is shorter than
    // 2^31 entries).
    LargeBufferVector<std::uint32_t> waiting(ranges.size());
    for (std::size_t id = 0; id < waiting.size(); ++id) {
        waiting[id] = static_cast<std::uint32_t>(id);
    }
    std::vector<bool> moved(ranges.size(), false);
    LargeBufferVector<std::int32_t> placedIn(ranges.size());  // the number each register ends up with
    for (std::size_t id = 0; id < placedIn.size(); ++id) {
        placedIn[id] = ranges.number(id);
    }
    PositionSet slot(asmList.size());
    LargeBufferVector<std::int32_t> endOf(asmList.size());
    LargeBufferVector<std::uint32_t> stillWaiting;
    stillWaiting.reserve(waiting.size());

    for (std::int64_t target = 1;; ++target) {
        if (cancelRequested(cancel)) {
            break;
        }
        const std::int64_t ownId = target <= std::numeric_limits<std::int32_t>::max()
                                       ? ranges.idOf(static_cast<std::int32_t>(target))
                                       : -1;
        const bool holdsOwn = ownId >= 0 && !moved[static_cast<std::size_t>(ownId)];
        if (target >= limit && holdsOwn) {
            failAt(static_cast<std::size_t>(ownId));
        }
        // Waiting registers above the target, ascending.
        const auto above = std::find_if(waiting.begin(), waiting.end(),
                                        [&](std::uint32_t id) { return ranges.number(id) > target; });
        waiting.erase(waiting.begin(), above);
        if (waiting.empty()) {
            break;
        }
        if (target == limit) {
            failAt(waiting.front());
        }
        slot.clear();
        if (holdsOwn) {
            const auto own = static_cast<std::size_t>(ownId);
            slot.insert(static_cast<std::size_t>(ranges.first(own)));
            endOf[static_cast<std::size_t>(ranges.first(own))] = ranges.last(own);
        }
        stillWaiting.clear();
        for (const std::uint32_t id : waiting) {
            const std::int32_t start = ranges.first(id);
            const std::int32_t end = ranges.last(id);
            const std::int64_t before = slot.predecessor(static_cast<std::size_t>(end));
            if (before >= 0 && endOf[static_cast<std::size_t>(before)] >= start) {
                stillWaiting.push_back(id);
                continue;
            }
            slot.insert(static_cast<std::size_t>(start));
            endOf[static_cast<std::size_t>(start)] = end;
            moved[id] = true;
            placedIn[id] = static_cast<std::int32_t>(target);
        }
        waiting.swap(stillWaiting);
        if (target >= highest) {
            break;
        }
    }
    // Every slot still holds its original number: one pass in list order
    // gives each its new one.
    for (auto& entry : asmList) {
        auto& in = entry.instruction;
        if (!listing::isInstruction(in.command)) {
            continue;
        }
        for (AsmRegister* slot : {&in.source, &in.destination, &in.third}) {
            if (listing::isVirtual(*slot)) {
                const std::int64_t id = ranges.idOf(slot->index);
                if (id >= 0) {
                    slot->index = placedIn[static_cast<std::size_t>(id)];
                }
            }
        }
    }
}

}  // namespace tarvek
