#pragma once

// Test support: an independent check of register allocation, written apart
// from the allocator and sharing none of its code. It knows the machine only
// through the register-use classes of the instruction set.
//
// - checkRenaming(before, after): `after` is `before` with every virtual
//   register renamed consistently onto r1 .. r(registerCount - 1), entry for
//   entry, and no two values that a data-flow liveness analysis of `before`
//   finds live at the same point share a register (a register is live only
//   where a write of it may have happened before).
// - checkSameReads(original, optimized): both programs run in an interpreter
//   on the same stream of loaded values; every instruction of the original
//   that still exists in the optimised program (by entry id) reads the same
//   values, in the same order. A loaded value depends on the seed, the entry
//   and how often that entry ran. Reads of never-written registers are not
//   compared.
//
// Each returns an empty text on success, else a description of the first
// problem.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "asm/asm_list.hpp"

namespace tarvek::testing {
namespace checker {

using C = Assembler::Command;

inline bool producesNothing(C c) {
    return c == C::NONE || c == C::LABEL || c == C::COMMENT;
}

inline bool isJump(C c) {
    return c == C::BRZ || c == C::BRNZ || c == C::BRGZ || c == C::JMP;
}

// Registers an instruction reads and writes, by its register-use class.
struct Access {
    int reads[2] = {0, 0};  // 0: none
    int writes[2] = {0, 0};
};

inline Access accessOf(const Assembler& in) {
    Access a;
    if (producesNothing(in.command)) {
        return a;
    }
    const unsigned use = Assembler::getCmdType(in.command);
    const auto add = [](int(&to)[2], const AsmRegister& r) {
        if (r.isValid() && r.index != 0 && to[0] != r.index) {
            (to[0] == 0 ? to[0] : to[1]) = r.index;
        }
    };
    if (use == 1 || use == 3 || use == 7) {
        add(a.reads, in.source);
    }
    if (use == 1 || use == 7) {
        add(a.reads, in.third);
    }
    if (use == 2 || use == 3 || use == 7) {
        add(a.writes, in.destination);
    }
    if (use == 7) {
        add(a.writes, in.third);
    }
    return a;
}

inline std::map<std::string, std::size_t> labelPositions(const AsmList& list) {
    std::map<std::string, std::size_t> labels;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].instruction.command == C::LABEL) {
            labels[list[i].instruction.label] = i;
        }
    }
    return labels;
}

// Control-flow successors of every position: up to two, -1 for none.
struct Successors {
    std::int64_t to[2] = {-1, -1};
};

inline std::vector<Successors> successors(const AsmList& list) {
    const auto labels = labelPositions(list);
    std::vector<Successors> next(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& in = list[i].instruction;
        const bool always =
            in.command == C::JMP || (in.command == C::BRZ && in.source == AsmRegister(0));
        if (isJump(in.command)) {
            const auto target = labels.find(in.label);
            if (target != labels.end()) {
                next[i].to[0] = static_cast<std::int64_t>(target->second);
            }
        }
        if (!always && in.command != C::END && i + 1 < list.size()) {
            next[i].to[1] = static_cast<std::int64_t>(i + 1);
        }
    }
    return next;
}

inline std::string where(const AsmList& list, std::size_t i) {
    std::ostringstream out;
    out << "entry " << i << " (line " << list[i].line << ", id " << list[i].id << ":"
        << list[i].instruction.str(false) << ")";
    return out.str();
}

}  // namespace checker

inline std::string checkRenaming(const AsmList& before, const AsmList& after, int registerCount) {
    using namespace checker;
    if (before.size() != after.size()) {
        return "the allocation changed the number of entries";
    }
    std::vector<std::pair<int, int>> renamed;  // (virtual, sequencer) of every slot
    for (std::size_t i = 0; i < before.size(); ++i) {
        const auto& b = before[i].instruction;
        const auto& a = after[i].instruction;
        if (before[i].id != after[i].id || b.command != a.command || b.label != a.label ||
            !(b.trailingImmediates == a.trailingImmediates)) {
            return "the allocation changed more than registers at " + where(after, i);
        }
        const AsmRegister* bs[] = {&b.source, &b.destination, &b.third};
        const AsmRegister* as[] = {&a.source, &a.destination, &a.third};
        for (int s = 0; s < 3; ++s) {
            const AsmRegister& v = *bs[s];
            const AsmRegister& p = *as[s];
            if (producesNothing(b.command) || !v.isValid() || v.index == 0) {
                if (!(v == p)) {
                    return "a slot that holds no virtual register changed at " + where(after, i);
                }
                continue;
            }
            if (!p.isValid() || p.index < 1 || p.index >= registerCount) {
                return "register " + std::to_string(v.index) + " left outside r1..r" +
                       std::to_string(registerCount - 1) + " at " + where(after, i);
            }
            renamed.emplace_back(v.index, p.index);
        }
    }
    std::sort(renamed.begin(), renamed.end());
    renamed.erase(std::unique(renamed.begin(), renamed.end()), renamed.end());
    for (std::size_t k = 1; k < renamed.size(); ++k) {
        if (renamed[k].first == renamed[k - 1].first) {
            return "register " + std::to_string(renamed[k].first) + " renamed to r" +
                   std::to_string(renamed[k - 1].second) + " and r" +
                   std::to_string(renamed[k].second);
        }
    }

    // Liveness of the virtual registers of `before`, to a fixed point, one
    // bit per register.
    std::vector<int> numbers;
    std::vector<int> sequencer;
    for (const auto& [v, p] : renamed) {
        numbers.push_back(v);
        sequencer.push_back(p);
    }
    const auto bitOf = [&](int number) {
        return static_cast<std::size_t>(std::lower_bound(numbers.begin(), numbers.end(), number) -
                                        numbers.begin());
    };
    const std::size_t n = before.size();
    const std::size_t words = numbers.size() / 64 + 1;
    const auto next = successors(before);
    // Bits read and written per entry, kNone where there is none.
    constexpr std::size_t kNone = ~std::size_t{0};
    struct Bits {
        std::size_t reads[2] = {kNone, kNone};
        std::size_t writes[2] = {kNone, kNone};
    };
    std::vector<Bits> bits(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Access access = accessOf(before[i].instruction);
        for (int k = 0; k < 2; ++k) {
            if (access.reads[k] != 0) {
                bits[i].reads[k] = bitOf(access.reads[k]);
            }
            if (access.writes[k] != 0) {
                bits[i].writes[k] = bitOf(access.writes[k]);
            }
        }
    }
    std::vector<std::uint64_t> liveIn(n * words, 0), liveOut(n * words, 0);
    std::vector<std::uint64_t> out(words), in(words);
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = n; i-- > 0;) {
            std::fill(out.begin(), out.end(), 0);
            for (const std::int64_t s : next[i].to) {
                for (std::size_t w = 0; s >= 0 && w < words; ++w) {
                    out[w] |= liveIn[static_cast<std::size_t>(s) * words + w];
                }
            }
            in = out;
            for (const std::size_t k : bits[i].writes) {
                if (k != kNone) {
                    in[k / 64] &= ~(std::uint64_t{1} << (k % 64));
                }
            }
            for (const std::size_t k : bits[i].reads) {
                if (k != kNone) {
                    in[k / 64] |= std::uint64_t{1} << (k % 64);
                }
            }
            for (std::size_t w = 0; w < words; ++w) {
                changed = changed || in[w] != liveIn[i * words + w];
                liveIn[i * words + w] = in[w];
                liveOut[i * words + w] = out[w];
            }
        }
    }
    // A value counts from a write on that may reach the point: a register
    // read before any write holds nothing a write could clobber there.
    std::vector<std::uint64_t> writtenIn(n * words, 0), writtenOut(n * words, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t w = 0; w < words; ++w) {
                writtenOut[i * words + w] = writtenIn[i * words + w];
            }
            for (const std::size_t k : bits[i].writes) {
                if (k != kNone) {
                    writtenOut[i * words + k / 64] |= std::uint64_t{1} << (k % 64);
                }
            }
            for (const std::int64_t s : next[i].to) {
                for (std::size_t w = 0; s >= 0 && w < words; ++w) {
                    std::uint64_t& target = writtenIn[static_cast<std::size_t>(s) * words + w];
                    const std::uint64_t joined = target | writtenOut[i * words + w];
                    changed = changed || joined != target;
                    target = joined;
                }
            }
        }
    }
    for (std::size_t i = 0; i < n * words; ++i) {
        liveIn[i] &= writtenIn[i];
        liveOut[i] &= writtenOut[i];
    }
    // Calls `visit` with each register bit set in a set of entry i.
    const auto forEachLive = [&](const std::vector<std::uint64_t>& sets, std::size_t i,
                                 const auto& visit) -> std::string {
        for (std::size_t w = 0; w < words; ++w) {
            for (std::uint64_t word = sets[i * words + w]; word != 0; word &= word - 1) {
                std::string problem =
                    visit(w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
                if (!problem.empty()) {
                    return problem;
                }
            }
        }
        return {};
    };
    std::vector<int> holder(static_cast<std::size_t>(std::max(registerCount, 1)), -1);
    for (std::size_t i = 0; i < n; ++i) {
        // Values live together in front of the entry.
        std::fill(holder.begin(), holder.end(), -1);
        std::string problem = forEachLive(liveIn, i, [&](std::size_t k) -> std::string {
            int& h = holder[static_cast<std::size_t>(sequencer[k])];
            if (h >= 0) {
                return "registers " + std::to_string(h) + " and " + std::to_string(numbers[k]) +
                       " are live together in r" + std::to_string(sequencer[k]) + " before " +
                       where(after, i);
            }
            h = numbers[k];
            return {};
        });
        // A write must not hit the register of another value live after it.
        for (const std::size_t w : bits[i].writes) {
            if (w == kNone || !problem.empty()) {
                continue;
            }
            problem = forEachLive(liveOut, i, [&](std::size_t k) -> std::string {
                if (k != w && sequencer[k] == sequencer[w]) {
                    return "the write of register " + std::to_string(numbers[w]) +
                           " clobbers live register " + std::to_string(numbers[k]) + " in r" +
                           std::to_string(sequencer[w]) + " at " + where(after, i);
                }
                return {};
            });
        }
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

namespace checker {

// Reads of the recorded instructions, three numbers each: the entry id, then
// the values of up to two operands (kNotWritten for a register never
// written, kNoOperand where the instruction reads fewer).
inline constexpr std::int64_t kNotWritten = -1;
inline constexpr std::int64_t kNoOperand = -2;

struct Run {
    std::vector<std::int64_t> reads;
    bool finished = false;  // reached the end, not the step limit
};

// Runs the program on the loaded values of `seed`; records the reads of the
// instructions at the positions `record` marks.
inline Run run(const AsmList& list, std::uint32_t seed, const std::vector<bool>& record,
               std::size_t stepLimit) {
    const auto labels = labelPositions(list);
    std::vector<std::size_t> target(list.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto found = labels.find(list[i].instruction.label);
        if (isJump(list[i].instruction.command) && found != labels.end()) {
            target[i] = found->second;
        }
    }
    const std::size_t registers = static_cast<std::size_t>(std::max(list.maxRegister(), 0)) + 1;
    std::vector<std::uint32_t> regs(registers, 0);
    std::vector<bool> written(registers, false);
    // A load's value depends on the entry and on how often it ran, not on
    // the other loads, so dropping a dead load changes no other value.
    std::vector<std::uint64_t> loadsRun(list.size(), 0);  // by position: one id each
    const auto loaded = [&](std::size_t at) {
        const auto id = static_cast<std::uint32_t>(list[at].id);
        std::uint64_t x = (std::uint64_t{seed} << 40) ^ (std::uint64_t{id} << 20) ^ loadsRun[at]++;
        x += 0x9E3779B97F4A7C15ull;  // splitmix64
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::uint32_t>((x ^ (x >> 31)) % 4);
    };
    const auto value = [&](const AsmRegister& r) -> std::optional<std::uint32_t> {
        if (!r.isValid() || r.index == 0) {
            return 0u;
        }
        const auto k = static_cast<std::size_t>(r.index);
        return written[k] ? std::optional<std::uint32_t>(regs[k]) : std::nullopt;
    };
    const auto get = [&](const AsmRegister& r) { return value(r).value_or(0u); };
    const auto setReg = [&](const AsmRegister& r, std::uint32_t v) {
        if (r.isValid() && r.index != 0) {
            regs[static_cast<std::size_t>(r.index)] = v;
            written[static_cast<std::size_t>(r.index)] = true;
        }
    };
    const auto imm = [](const Assembler& in) {
        return in.trailingImmediates.empty()
                   ? 0u
                   : static_cast<std::uint32_t>(in.trailingImmediates.front().toInt());
    };
    Run result;
    std::size_t pc = 0;
    for (std::size_t steps = 0; steps < stepLimit; ++steps) {
        if (pc >= list.size()) {
            result.finished = true;
            return result;
        }
        const std::size_t at = pc++;
        const auto& entry = list[at];
        const auto& in = entry.instruction;
        if (producesNothing(in.command) || in.command == C::MSG || in.command == C::ERR) {
            continue;
        }
        if (record[at]) {
            const unsigned use = Assembler::getCmdType(in.command);
            const auto operand = [&](bool reads, const AsmRegister& r) -> std::int64_t {
                if (!reads) {
                    return kNoOperand;
                }
                const auto v = value(r);
                return v ? static_cast<std::int64_t>(*v) : kNotWritten;
            };
            result.reads.push_back(entry.id);
            result.reads.push_back(operand(use == 1 || use == 3 || use == 7, in.source));
            result.reads.push_back(operand(use == 1 || use == 7, in.third));
        }
        const auto jump = [&] {
            if (target[at] < list.size()) {
                pc = target[at];
            }
        };
        switch (in.command) {
            case C::END:
                result.finished = true;
                return result;
            case C::ADDI:
                setReg(in.destination, get(in.source) + imm(in));
                break;
            case C::ADDIU:
                setReg(in.destination, get(in.source) + (imm(in) << 12));
                break;
            case C::ANDI:
                setReg(in.destination, get(in.source) & imm(in));
                break;
            case C::ORI:
                setReg(in.destination, get(in.source) | imm(in));
                break;
            case C::XNORI:
                setReg(in.destination, ~(get(in.source) ^ imm(in)));
                break;
            case C::ADDR:
                setReg(in.third, get(in.third) + get(in.source));
                break;
            case C::SUBR:
                setReg(in.third, get(in.third) - get(in.source));
                break;
            case C::ANDR:
                setReg(in.third, get(in.third) & get(in.source));
                break;
            case C::ORR:
                setReg(in.third, get(in.third) | get(in.source));
                break;
            case C::XORR:
                setReg(in.third, get(in.third) ^ get(in.source));
                break;
            case C::LD:
                setReg(in.destination, loaded(at));
                break;
            case C::BRZ:
                if (get(in.source) == 0) {
                    jump();
                }
                break;
            case C::BRNZ:
                if (get(in.source) != 0) {
                    jump();
                }
                break;
            case C::BRGZ:
                if (static_cast<std::int32_t>(get(in.source)) > 0) {
                    jump();
                }
                break;
            case C::JMP:
                jump();
                break;
            default:
                // Any other instruction only reads (or writes nothing this
                // checker models).
                break;
        }
    }
    return result;
}

}  // namespace checker

namespace checker {

inline std::string compareRuns(const Run& a, const Run& b) {
    const std::size_t n = std::min(a.reads.size(), b.reads.size());
    for (std::size_t k = 0; k < n; k += 3) {
        const auto read = [k] { return "read " + std::to_string(k / 3); };
        if (a.reads[k] != b.reads[k]) {
            return read() + ": the programs took different paths (entry id " +
                   std::to_string(a.reads[k]) + " against " + std::to_string(b.reads[k]) + ")";
        }
        for (std::size_t v = 1; v <= 2; ++v) {
            const std::int64_t expected = a.reads[k + v];
            const std::int64_t seen = b.reads[k + v];
            if (expected >= 0 && seen != expected) {
                return read() + " of entry id " + std::to_string(a.reads[k]) + ": operand " +
                       std::to_string(v - 1) + " reads " +
                       (seen >= 0 ? std::to_string(seen) : std::string("nothing")) +
                       " instead of " + std::to_string(expected);
            }
        }
    }
    if (a.finished && b.finished && a.reads.size() != b.reads.size()) {
        return "the programs ran different numbers of instructions";
    }
    return {};
}

}  // namespace checker

inline std::string checkSameReads(const AsmList& original, const AsmList& optimized,
                                  std::uint32_t seed, std::uint32_t runs = 1,
                                  std::size_t stepLimit = 800) {
    using namespace checker;
    // Entry ids of instructions in both programs.
    std::vector<std::int32_t> before, common;
    for (const auto& e : original) {
        if (!producesNothing(e.instruction.command)) {
            before.push_back(e.id);
        }
    }
    std::sort(before.begin(), before.end());
    for (const auto& e : optimized) {
        if (!producesNothing(e.instruction.command) &&
            std::binary_search(before.begin(), before.end(), e.id)) {
            common.push_back(e.id);
        }
    }
    std::sort(common.begin(), common.end());
    const auto marks = [&](const AsmList& list) {
        std::vector<bool> record(list.size(), false);
        for (std::size_t i = 0; i < list.size(); ++i) {
            record[i] = !producesNothing(list[i].instruction.command) &&
                        std::binary_search(common.begin(), common.end(), list[i].id);
        }
        return record;
    };
    const std::vector<bool> recordOriginal = marks(original);
    const std::vector<bool> recordOptimized = marks(optimized);
    for (std::uint32_t r = 0; r < runs; ++r) {
        const Run a = run(original, seed + r, recordOriginal, stepLimit);
        const Run b = run(optimized, seed + r, recordOptimized, stepLimit);
        const std::string problem = compareRuns(a, b);
        if (!problem.empty()) {
            return "loads of seed " + std::to_string(seed + r) + ", " + problem;
        }
    }
    return {};
}

}  // namespace tarvek::testing
