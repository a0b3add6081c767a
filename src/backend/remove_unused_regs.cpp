// Unused registers. Computes the register bound that the allocation needs: the
// highest register number of every instruction the sweep passes. With the
// register-zeroing flag it also looks at the first write of each register in
// list order and follows that register forward: a value never read is dropped
// (the write becomes an empty entry with its destination cleared), and a value
// only copied away right after the write is written to the copy's register
// directly (simplifyAssign). A branch testing the register, a third-operand
// use, or a read and a later write keep the first write as it is. After such
// a fold the write is also the copy's register's first write, so a later
// write of that register (say at the end of a loop whose start reads it) is
// not examined as a first write. A first write that a loop around it leads
// back to an earlier use of the register (a for loop's step, read by the
// body in the next round) is kept as it is. The host may cancel before each entry; the
// bound then covers only what was passed.

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include <boost/throw_exception.hpp>

#include "backend/asm_optimize.hpp"
#include "backend/control_flow.hpp"
#include "backend/list_vocabulary.hpp"
#include "backend/optimization_flags.hpp"
#include "backend/optimize_exception.hpp"
#include "backend/register_positions.hpp"
#include "foundation/error_messages.hpp"

namespace tarvek {
namespace {

// Every register occurring in any slot of any entry, once per entry.
RegisterPositions occurrencesOfRegisters(const AsmList& list) {
    return RegisterPositions::collect(
        [&](const auto& emit) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                const auto& in = list[i].instruction;
                const auto position = static_cast<std::int32_t>(i);
                if (in.source.isValid()) {
                    emit(in.source.index, position, 0);
                }
                if (in.destination.isValid() && in.destination != in.source) {
                    emit(in.destination.index, position, 0);
                }
                if (in.third.isValid() && in.third != in.source &&
                    in.third != in.destination) {
                    emit(in.third.index, position, 0);
                }
            }
        },
        false);
}

}  // namespace

std::uint64_t AsmOptimize::removeUnusedRegs() {
    // Positions are 32-bit.
    if (asmList.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        BOOST_THROW_EXCEPTION(OptimizeException(errMsg[ErrorMessageT::MSG_172]));
    }
    const auto cancel = cancelCallback.lock();
    const bool dropDeadWrites = (flags & optimization::registerZeroing) != 0;
    const RegisterPositions occurrences =
        dropDeadWrites ? occurrencesOfRegisters(asmList) : RegisterPositions();
    // A first write may be read before it, in the next round of a loop
    // around both (say a for loop's step, read by its body); the loops are
    // found when the first such write is.
    std::optional<ListControlFlow> loops;
    std::vector<bool> examined(occurrences.size(), false);
    std::int32_t highest = 0;

    for (std::size_t i = 0; i < asmList.size(); ++i) {
        if (cancelRequested(cancel)) {
            break;
        }
        auto& write = asmList[i];
        if (!listing::isInstruction(write.instruction.command)) {
            continue;
        }
        if (const auto number = write.instruction.highestRegisterNumber()) {
            highest = std::max(highest, *number);
        }
        const unsigned use = Assembler::getCmdType(write.instruction.command);
        if (!dropDeadWrites || (use != 2 && use != 3 && use != 7)) {
            continue;
        }
        const AsmRegister written = listing::isVirtual(write.instruction.destination)
                                        ? write.instruction.destination
                                        : write.instruction.third;
        if (!listing::isVirtual(written)) {
            continue;
        }
        const auto id = static_cast<std::size_t>(occurrences.idOf(written.index));
        if (examined[id]) {
            continue;
        }
        examined[id] = true;

        const auto positions = occurrences.positions(id);
        if (positions.front() < static_cast<std::int32_t>(i)) {
            if (!loops) {
                loops.emplace(asmList);
            }
            if (loops->furthestBranch(0, positions.front()) >= static_cast<std::int32_t>(i)) {
                continue;
            }
        }
        bool read = false;
        bool overwritten = false;
        bool keep = false;
        for (auto p =
                 std::upper_bound(positions.begin(), positions.end(), static_cast<std::int32_t>(i));
             p != positions.end() && !keep; ++p) {
            const auto& later = asmList[static_cast<std::size_t>(*p)].instruction;
            if (listing::isEmpty(later.command)) {
                continue;
            }
            if (later.source == written) {
                if (listing::isBranch(later.command)) {
                    keep = true;
                    break;
                }
                read = true;
            }
            if (later.destination == written) {
                overwritten = true;
            }
            keep = later.third == written || (read && overwritten);
        }
        if (keep) {
            continue;
        }
        if (!read) {
            listing::empty(write);
            write.instruction.destination = AsmRegister();
        } else if (!overwritten && simplifyAssign(i, &occurrences)) {
            // The write now sets the copy's register: this is that register's
            // first write, and a later write of it must not be taken for one.
            const auto copyId = occurrences.idOf(write.instruction.destination.index);
            if (copyId >= 0) {
                examined[static_cast<std::size_t>(copyId)] = true;
            }
        }
    }
    return static_cast<std::uint64_t>(highest);
}

bool AsmOptimize::simplifyAssign(Iterator write) {
    return simplifyAssign(static_cast<std::size_t>(write - asmList.begin()), nullptr);
}

bool AsmOptimize::simplifyAssign(std::size_t position, const RegisterPositions* occurrences) {
    if (position + 1 >= asmList.size()) {
        return false;
    }
    auto& write = asmList[position].instruction;
    auto& copy = asmList[position + 1];
    const auto& c = copy.instruction;
    // Only a real register written through the destination slot can take the
    // copy's register.
    if (!listing::isVirtual(write.destination) || c.command != Assembler::ADDI ||
        c.trailingImmediates.empty() || !(c.trailingImmediates.front() == Immediate(0)) ||
        c.source != write.destination) {
        return false;
    }
    const AsmRegister value = write.destination;
    const auto usedLater = [&](std::size_t p) {
        const auto& in = asmList[p].instruction;
        return in.source == value || in.third == value;
    };
    if (occurrences) {
        const auto positions = occurrences->positionsOf(value.index);
        for (auto p = std::upper_bound(positions.begin(), positions.end(),
                                       static_cast<std::int32_t>(position + 1));
             p != positions.end(); ++p) {
            if (usedLater(static_cast<std::size_t>(*p))) {
                return false;
            }
        }
    } else {
        for (std::size_t p = position + 2; p < asmList.size(); ++p) {
            if (usedLater(p)) {
                return false;
            }
        }
    }
    write.destination = c.destination;
    listing::empty(copy);
    return true;
}

}  // namespace tarvek
