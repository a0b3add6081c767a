// Constant reloads, the retry of a failed register allocation. A register that
// only ever holds one constant (loaded by ADDI R, r0, k, alone or followed by
// ADDIU R, R, k2, or by the ADDIU R, r0, k2 that register zeroing leaves) need
// not stay live from its load to far uses: every use with at least 10
// instructions between it and the load gets its own reload of the constant
// into a new register right in front of it, and when no use stays near, the
// first load becomes an empty entry.
//
// A register counts as constant only when its load is its only write in the
// whole list: a second load of the same register, even one after the uses
// (a loop) or on another branch, keeps it as it is. The first load is kept
// when any entry before it reads the register (the value of an earlier round
// of a loop). Uses before the load keep the register.
//
// The rewritten list has the reloads in front of their uses (two entries
// each for a two-instruction constant); an instruction reading two reloaded
// constants has both reloads in front of it.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "backend/asm_optimize.hpp"
#include "backend/list_vocabulary.hpp"
#include "backend/register_positions.hpp"

namespace tarvek {
namespace {

// Instructions between a load and a use from which on the use is far.
constexpr std::int32_t kFarUse = 10;

// Instructions that the splitting itself adds or empties, by position, so
// that the distance between a load and a use counts the list as it is at that
// moment: reloads made for earlier constants count where they stand (in front
// of their use), emptied loads no longer count.
class InstructionDelta {
  public:
    explicit InstructionDelta(std::size_t size) : tree_(size + 1, 0) {}
    void add(std::size_t position, std::int32_t delta) {
        for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) {
            tree_[i] += delta;
        }
    }
    // The sum over positions [0, end).
    std::int32_t before(std::size_t end) const {
        std::int32_t sum = 0;
        for (std::size_t i = end; i > 0; i -= i & (~i + 1)) {
            sum += tree_[i];
        }
        return sum;
    }

  private:
    std::vector<std::int32_t> tree_;
};

struct Reload {
    std::size_t before;  // position of the use
    AsmList::Asm entry;
};

AsmList::Asm reloadEntry(const Assembler& copied, std::int32_t line) {
    const auto command = copied.command;
    const bool noOptimize =
        command == Assembler::MSG || command == Assembler::COMMENT || command == Assembler::ERR;
    return AsmList::Asm(AsmList::Asm::createUniqueID(false), copied, line, nullptr, noOptimize);
}

}  // namespace

unsigned long AsmOptimize::splitConstRegisters(unsigned long bound) {
    // New registers come after every register of the list.
    prepareResources(asmList);
    const std::size_t size = asmList.size();

    // Instructions before each position, and the next entry that is neither
    // empty nor a command-4 entry.
    std::vector<std::int32_t> instructionsBefore(size + 1, 0);
    for (std::size_t i = 0; i < size; ++i) {
        instructionsBefore[i + 1] =
            instructionsBefore[i] +
            (listing::isInstruction(asmList[i].instruction.command) ? 1 : 0);
    }
    std::vector<std::size_t> nextSolid(size + 1, size);
    for (std::size_t i = size; i-- > 0;) {
        const auto command = asmList[i].instruction.command;
        nextSolid[i] =
            listing::isEmpty(command) || command == Assembler::COMMENT ? nextSolid[i + 1] : i;
    }

    // Writes and reads (without a write) of every register.
    std::vector<RegisterPositions::Occurrence> writes;
    std::vector<RegisterPositions::Occurrence> reads;
    for (std::size_t i = 0; i < size; ++i) {
        const auto& in = asmList[i].instruction;
        const auto position = static_cast<std::int32_t>(i);
        const AsmRegister* slots[] = {&in.source, &in.destination, &in.third};
        for (std::size_t s = 0; s < 3; ++s) {
            const AsmRegister& reg = *slots[s];
            if (!listing::isVirtual(reg) || (s > 0 && reg == in.source) ||
                (s > 1 && reg == in.destination)) {
                continue;
            }
            if (isWritten(in, reg)) {
                writes.push_back({reg.index, position});
            } else if (isRead(in, reg)) {
                reads.push_back({reg.index, position});
            }
        }
    }
    const RegisterPositions writers(writes);
    const RegisterPositions readers(reads);

    std::vector<Reload> reloads;
    InstructionDelta reloadsBefore(size);  // reloads in front of the use at a position
    InstructionDelta emptiedAt(size);      // loads emptied at a position
    const auto addReload = [&](std::size_t use, const Assembler& copied, std::int32_t line) {
        reloads.push_back({use, reloadEntry(copied, line)});
        if (listing::isInstruction(copied.command)) {
            reloadsBefore.add(use, 1);
        }
    };
    const auto emptyLoad = [&](std::size_t position) {
        if (listing::isInstruction(asmList[position].instruction.command)) {
            emptiedAt.add(position, 1);
        }
        listing::empty(asmList[position]);
    };
    for (std::size_t p = 0; p < size; ++p) {
        const auto& load = asmList[p].instruction;
        const bool isAddi = load.command == Assembler::ADDI;
        if ((!isAddi && !listing::isEmpty(load.command) && load.command != Assembler::COMMENT) ||
            load.source != listing::r0 || !listing::isVirtual(load.destination)) {
            continue;
        }
        const AsmRegister reg = load.destination;
        std::size_t q = nextSolid[p + 1];
        while (q < size && (listing::isEmpty(asmList[q].instruction.command) ||
                            asmList[q].instruction.command == Assembler::COMMENT)) {
            q = nextSolid[q + 1];  // emptied by an earlier split
        }
        const bool hasSecond = q < size && asmList[q].instruction.command == Assembler::ADDIU &&
                               asmList[q].instruction.destination == reg &&
                               asmList[q].instruction.source == (isAddi ? reg : listing::r0);
        if (!hasSecond && !isAddi) {
            continue;
        }
        // The load must be the register's only write.
        const auto written = writers.positionsOf(reg.index);
        const bool onlyWrite = std::all_of(written.begin(), written.end(), [&](std::int32_t w) {
            return static_cast<std::size_t>(w) == p ||
                   (hasSecond && static_cast<std::size_t>(w) == q);
        });
        if (!onlyWrite) {
            continue;
        }

        // splitReg: a reload in front of each far use.
        const auto uses = readers.positionsOf(reg.index);
        const auto firstAfter =
            std::upper_bound(uses.begin(), uses.end(), static_cast<std::int32_t>(p));
        bool allFar = true;
        bool changed = false;
        for (auto u = firstAfter; u != uses.end(); ++u) {
            const auto d = static_cast<std::size_t>(*u);
            const std::int32_t between = instructionsBefore[d] - instructionsBefore[p + 1] +
                                         reloadsBefore.before(d + 1) - reloadsBefore.before(p + 1) -
                                         emptiedAt.before(d) + emptiedAt.before(p + 1);
            if (between < kFarUse) {
                allFar = false;
                continue;
            }
            auto& use = asmList[d];
            const AsmRegister fresh = newRegister(use.line);
            Assembler first = load;
            first.destination = fresh;
            addReload(d, first, use.line);
            if (hasSecond) {
                Assembler second = asmList[q].instruction;
                second.destination = fresh;
                second.source = isAddi ? fresh : listing::r0;
                addReload(d, second, use.line);
            }
            if (use.instruction.source == reg) {
                use.instruction.source = fresh;
            }
            if (use.instruction.third == reg) {
                use.instruction.third = fresh;
            }
            changed = true;
        }
        const bool readBefore = firstAfter != uses.begin();
        if (allFar && changed && !readBefore) {
            emptyLoad(p);
            if (hasSecond) {
                emptyLoad(q);
            }
        }
    }

    if (!reloads.empty()) {
        // Reloads in front of their uses, in the order they were made.
        std::vector<std::pair<std::size_t, std::size_t>> order;  // (use, reload)
        order.reserve(reloads.size());
        for (std::size_t r = 0; r < reloads.size(); ++r) {
            order.emplace_back(reloads[r].before, r);
        }
        std::sort(order.begin(), order.end());
        // Rewritten in place from the back: the list grows by the reloads
        // (within the room its buffer usually has) and every entry moves at
        // most once, with no second buffer of the whole list.
        auto& entries = asmList.entries();
        entries.resize(size + reloads.size(),
                       AsmList::Asm(0, Assembler{}, 0, nullptr, false));
        std::size_t to = entries.size();
        auto next = order.rbegin();
        for (std::size_t i = size; i-- > 0;) {
            if (--to != i) {
                entries[to] = std::move(entries[i]);
            }
            for (; next != order.rend() && next->first == i; ++next) {
                entries[--to] = std::move(reloads[next->second].entry);
            }
        }
    }
    return std::max<unsigned long>(bound,
                                   static_cast<unsigned long>(std::max(0, asmList.maxRegister())));
}

}  // namespace tarvek
