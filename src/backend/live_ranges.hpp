#pragma once

// Live ranges of the virtual registers of a program list, as the register
// allocation packs them. A register's range runs from its first use to its
// last use, counting every register slot of every instruction (empty entries,
// labels and command-4 entries are no uses). Around a loop (a branch back to
// an earlier label) a value that the next round may still need must survive
// to the backward branch, so its range is extended to that branch when
//   - its first access inside the loop (label to branch) is a read, or
//   - it was set before the loop and its first access inside the loop is a
//     write that not every round reaches before anything else happens: a
//     label or a branch lies between the loop's label and that write (the
//     body writes it conditionally, so a round that skips the write still
//     reads the value of an earlier round).
// A value first written at the very start of the loop body is not extended.
// Nested loops extend further, their backward branches coming later.
// A register first used inside a loop whose first use is a read, or that a
// read may find not yet written in the round (the write is on one branch,
// or follows the read), holds a value of an earlier round: its range covers
// the outermost loop around its first use, label to backward branch.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "asm/asm_list.hpp"
#include "backend/register_positions.hpp"

namespace tarvek {

class LiveRanges {
  public:
    explicit LiveRanges(const AsmList& list);

    // Registers by id, ascending in number (r0 is never one of them).
    std::size_t size() const { return uses_.size(); }
    std::int32_t number(std::size_t id) const { return uses_.number(id); }
    std::int64_t idOf(std::int32_t number) const { return uses_.idOf(number); }
    // The instruction positions using the register, ascending.
    std::span<const std::int32_t> uses(std::size_t id) const { return uses_.positions(id); }
    std::int32_t first(std::size_t id) const { return first_[id]; }
    // The last use, or the backward branch the value must survive to.
    std::int32_t last(std::size_t id) const { return last_[id]; }

  private:
    RegisterPositions uses_;
    LargeBufferVector<std::int32_t> first_;
    LargeBufferVector<std::int32_t> last_;
};

}  // namespace tarvek
