#pragma once

// The optimiser of the program list. The compile pipeline runs it twice on one
// object: optimizePreWaveform right after lowering (before the waveform
// planning) and optimizePostWaveform once the placeholders have their load
// and play instructions. Every pass is one forward sweep over the working list
// `asmList`, in a fixed order, each behind its bit of `flags`
// (optimization_flags.hpp). No pass erases an entry: a removed instruction
// becomes an empty entry (command -1) that keeps its other fields; only the
// constant reloads of the register allocation insert entries.
//
// Each pass lives in a file named after it; optimizePreWaveform and
// optimizePostWaveform (asm_optimize.cpp) are the one list of the passes in
// their order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asm/asm_list.hpp"
#include "asm/asm_register.hpp"
#include "asm/assembler.hpp"
#include "compilation/host_callbacks.hpp"

namespace tarvek {

class RegisterPositions;

class AsmOptimize {
  public:
    using MessageCallback = std::function<void(const std::string& text, std::int32_t line)>;
    using Iterator = AsmList::Entries::iterator;

    // `registerCounter` is the compilation's counter of virtual register
    // numbers: the number the next new register gets. Constant reloads draw
    // their registers from it.
    explicit AsmOptimize(std::int32_t& registerCounter) : registerCounter_(registerCounter) {}

    // Sequencer registers, r0 included.
    int registerCount = 16;
    std::uint64_t flags = 0;
    AsmList asmList;
    MessageCallback errorCallback;
    MessageCallback infoCallback;
    std::weak_ptr<CancelCallback> cancelCallback;

    // Both calls take the program over (a caller that keeps its list passes
    // a copy), edit it in place as `asmList` and hand it back: the program is
    // never copied on its way through the optimiser.
    //
    // Dead-code elimination (flag 4).
    AsmList optimizePreWaveform(AsmList list);
    // The passes after the waveform planning, register allocation and the
    // user's messages. Throws OptimizeException when the registers do not
    // suffice even after the constant reloads; `asmList` then holds the
    // program as the passes left it.
    AsmList optimizePostWaveform(AsmList list);

    // True once a pass has stopped early because the host asked to cancel.
    bool cancelled() const { return cancelled_; }

    // The passes, each editing `asmList` in place (one file each).
    void deadCodeElimination();
    void oneStepJumpElimination();
    void removeUnusedLabels();
    void mergeLabels();
    void mergeRegisterZeroing();
    // Drops dead first writes and folds register copies (with flag 8); returns
    // the highest register number of the instructions it passed.
    std::uint64_t removeUnusedRegs();
    // The copy rY = rX + 0 right after `write` (which writes rX) folded into
    // the write when rX is not read after the copy; true when it changed.
    bool simplifyAssign(Iterator write);
    // Maps the virtual registers onto r1 .. r(registerCount - 1). Throws
    // OptimizeException (catalogue message 172) at the line of the first use
    // of a register that finds no place, leaving the list unchanged.
    void registerAllocation(unsigned long bound);
    // Gives far uses of registers that only hold a constant their own reload;
    // returns the register bound of the rewritten list.
    unsigned long splitConstRegisters(unsigned long bound);
    void reportUserMessages();

    // Queries.
    // Whether the instruction reads / writes `reg` by its register-use class.
    static bool isRead(const Assembler& instruction, const AsmRegister& reg);
    static bool isWritten(const Assembler& instruction, const AsmRegister& reg);
    // Whether a branch before `position` names `label`.
    bool isLabelCalled(const std::string& label, std::size_t position) const;
    // What happens to `reg` from `position` on: 1 read, 2 written, 0 neither,
    // 3 a use that keeps its first write (a branch test, a third operand, or
    // both a read and a write).
    int getNextActionForReg(std::size_t position, const AsmRegister& reg) const;
    // Raises the register counter above every register number of `list`.
    void prepareResources(const AsmList& list) const;
    // Sets every slot holding `from` to `to` in the entries at `positions`
    // (last to first, -1 passed over); a position beyond the list throws
    // std::out_of_range.
    void registerUpdate(const std::vector<int>& positions, AsmRegister from, AsmRegister to);
    // True when no entry after `from`, other than `except`, writes `reg`.
    static bool registerIsNeverWritten(const AsmList& list, const AsmRegister& reg,
                                       std::size_t from, std::size_t except);

  private:
    // simplifyAssign at a position, finding later uses through `occurrences`
    // when given (a snapshot that is still true after `position + 1`).
    bool simplifyAssign(std::size_t position, const RegisterPositions* occurrences);
    // Asks the host once; remembers a true answer.
    bool cancelRequested(const std::shared_ptr<CancelCallback>& callback);
    // A new virtual register number from the counter; `line` is the line an
    // exhausted counter is reported at.
    AsmRegister newRegister(std::int32_t line);

    std::int32_t& registerCounter_;
    bool cancelled_ = false;
};

}  // namespace tarvek
