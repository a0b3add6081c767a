/*
 * Runs the optimiser's passes over one working list and supplies the scans and edits that deal
 * with its registers and labels. Each entry point moves the program into `asmList`, lets the
 * passes enabled in `flags` edit it there, and moves it out again, so the member holds the program
 * only during a call unless an exception escapes. The scans walk entries in list order and don't
 * follow branches, so a loop's next round is invisible to them. New register numbers come from a
 * counter shared by reference with the owner of the compilation.
 */
#include "backend/asm_optimize.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include <boost/throw_exception.hpp>

#include "backend/list_vocabulary.hpp"
#include "backend/optimization_flags.hpp"
#include "backend/optimize_exception.hpp"
#include "foundation/error_messages.hpp"

namespace tarvek {

AsmList AsmOptimize::optimizePreWaveform(AsmList list) {
    asmList = std::move(list);
    if (flags & optimization::deadCode) {
        deadCodeElimination();
    }
    // Without the move, returning a member would copy the whole list.
    return std::move(asmList);
}

AsmList AsmOptimize::optimizePostWaveform(AsmList list) {
    asmList = std::move(list);
    if (flags & optimization::oneStepJumps) {
        oneStepJumpElimination();
    }
    // Runs after the jump pass because a jump emptied there no longer counts as a use of its
    // label.
    if (flags & optimization::labels) {
        removeUnusedLabels();
        mergeLabels();
    }
    if (flags & optimization::registerZeroing) {
        mergeRegisterZeroing();
    }
    if (flags & optimization::registers) {
        const auto bound = static_cast<unsigned long>(removeUnusedRegs());
        // A failed allocation leaves the list as it was, so the retry starts
        // from the same list.
        try {
            registerAllocation(bound);
        } catch (const OptimizeException&) {
            // A second failure is thrown from inside the handler, so it reaches the caller and the
            // user messages below are not reported.
            registerAllocation(splitConstRegisters(bound));
        }
    }
    reportUserMessages();
    return std::move(asmList);
}

// Class 1 reads source and third, class 3 only the source. Class 7 reads both and also writes
// third, so for ADDR with third 3 and source 1, register 3 counts as read and as written.
bool AsmOptimize::isRead(const Assembler& instruction, const AsmRegister& reg) {
    const unsigned use = Assembler::getCmdType(instruction.command);
    const bool readsSource = use == 1 || use == 3 || use == 7;
    const bool readsThird = use == 1 || use == 7;
    return (readsSource && instruction.source == reg) || (readsThird && instruction.third == reg);
}

bool AsmOptimize::isWritten(const Assembler& instruction, const AsmRegister& reg) {
    const unsigned use = Assembler::getCmdType(instruction.command);
    const bool writesDestination = use == 2 || use == 3 || use == 7;
    const bool writesThird = use == 7;
    return (writesDestination && instruction.destination == reg) ||
           (writesThird && instruction.third == reg);
}

bool AsmOptimize::isLabelCalled(const std::string& label, std::size_t position) const {
    // The entry at `position` itself is excluded, and a position past the end means the whole
    // list.
    const std::size_t end = std::min(position, asmList.size());
    for (std::size_t i = 0; i < end; ++i) {
        const auto& instruction = asmList[i].instruction;
        if (listing::isBranch(instruction.command) && instruction.label == label) {
            return true;
        }
    }
    return false;
}

int AsmOptimize::getNextActionForReg(std::size_t position, const AsmRegister& reg) const {
    bool read = false;
    bool written = false;
    for (std::size_t i = position; i < asmList.size(); ++i) {
        const auto& instruction = asmList[i].instruction;
        if (listing::isEmpty(instruction.command)) {
            continue;
        }
        if (instruction.source == reg) {
            if (listing::isBranch(instruction.command)) {
                return 3;
            }
            read = true;
        }
        if (instruction.destination == reg) {
            written = true;
        }
        // One instruction can set both flags: ADDI 5, 5, 1 reads and writes register 5, which
        // gives 3 at once.
        if (instruction.third == reg || (read && written)) {
            return 3;
        }
    }
    return read ? 1 : (written ? 2 : 0);
}

// Const still allows the update, since the counter is a reference to an outside variable. With
// highest register 4 and counter 1, the counter becomes 5; a counter already above the highest
// stays.
void AsmOptimize::prepareResources(const AsmList& list) const {
    const std::int64_t highest = list.maxRegister();
    if (registerCounter_ <= highest) {
        // Checked before adding one, which would not fit the 32-bit counter.
        if (highest >= std::numeric_limits<std::int32_t>::max()) {
            BOOST_THROW_EXCEPTION(OptimizeException(errMsg[ErrorMessageT::MSG_172]));
        }
        registerCounter_ = static_cast<std::int32_t>(highest + 1);
    }
}

// `from` is passed by value, so rewriting a slot can't change the register being compared against.
void AsmOptimize::registerUpdate(const std::vector<int>& positions, AsmRegister from,
                                 AsmRegister to) {
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        if (*it == -1) {
            continue;
        }
        // Entries at positions handled before the throw keep their new register.
        if (*it < 0 || static_cast<std::size_t>(*it) >= asmList.size()) {
            throw std::out_of_range("vector");
        }
        auto& instruction = asmList[static_cast<std::size_t>(*it)].instruction;
        for (AsmRegister* slot :
             {&instruction.source, &instruction.destination, &instruction.third}) {
            if (*slot == from) {
                *slot = to;
            }
        }
    }
}

bool AsmOptimize::registerIsNeverWritten(const AsmList& list, const AsmRegister& reg,
                                         std::size_t from, std::size_t except) {
    for (std::size_t i = from + 1; i < list.size(); ++i) {
        if (i != except && isWritten(list[i].instruction, reg)) {
            return false;
        }
    }
    return true;
}

// A missing callback counts as no request, and a false answer leaves an earlier cancellation
// recorded.
bool AsmOptimize::cancelRequested(const std::shared_ptr<CancelCallback>& callback) {
    if (callback && callback->shouldCancel()) {
        cancelled_ = true;
        return true;
    }
    return false;
}

AsmRegister AsmOptimize::newRegister(std::int32_t line) {
    // The numbers stop below the marker register's number.
    if (registerCounter_ < 1 || registerCounter_ >= AsmRegister::magicSkipRegister().index) {
        BOOST_THROW_EXCEPTION(OptimizeException(errMsg[ErrorMessageT::MSG_172], line));
    }
    return AsmRegister(registerCounter_++);
}

}  // namespace tarvek
