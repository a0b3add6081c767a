#pragma once

// Test support: an independent check of register allocation, written apart
// from the allocator and sharing none of its code. It knows the machine only
// through the register-use classes of the instruction set.
//
// - checkRenaming(before, after): `after` is `before` with every virtual
//   register renamed consistently onto r1 .. r(registerCount - 1), entry for
//   entry, and no two values that a data-flow liveness analysis of `before`
//   finds live at the same point share a register.
// - checkSameReads(original, optimized): both programs run in an interpreter
//   on the same stream of loaded values; every instruction of the original
//   that still exists in the optimised program (by entry id) reads the same
//   values, in the same order. Reads of never-written registers are not
//   compared.
//
// Each returns an empty text on success, else a description of the first
// problem.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
    std::vector<int> reads;
    std::vector<int> writes;
};

inline Access accessOf(const Assembler& in) {
    Access a;
    if (producesNothing(in.command)) {
        return a;
    }
    const unsigned use = Assembler::getCmdType(in.command);
    const auto add = [](std::vector<int>& to, const AsmRegister& r) {
        if (r.isValid() && r.index != 0 && std::find(to.begin(), to.end(), r.index) == to.end()) {
            to.push_back(r.index);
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

// Control-flow successors of every position.
inline std::vector<std::vector<std::size_t>> successors(const AsmList& list) {
    const auto labels = labelPositions(list);
    std::vector<std::vector<std::size_t>> next(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& in = list[i].instruction;
        const bool always =
            in.command == C::JMP || (in.command == C::BRZ && in.source == AsmRegister(0));
        if (isJump(in.command)) {
            const auto target = labels.find(in.label);
            if (target != labels.end()) {
                next[i].push_back(target->second);
            }
        }
        if (!always && in.command != C::END && i + 1 < list.size()) {
            next[i].push_back(i + 1);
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
    std::unordered_map<int, int> physical;  // virtual to sequencer register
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
            const auto [it, inserted] = physical.emplace(v.index, p.index);
            if (!inserted && it->second != p.index) {
                return "register " + std::to_string(v.index) + " renamed two ways at " +
                       where(after, i);
            }
        }
    }

    // Liveness of the virtual registers of `before`, to a fixed point.
    std::vector<int> numbers;
    for (const auto& [v, p] : physical) {
        numbers.push_back(v);
    }
    std::sort(numbers.begin(), numbers.end());
    std::unordered_map<int, std::size_t> bit;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        bit[numbers[k]] = k;
    }
    const std::size_t n = before.size();
    const auto next = successors(before);
    std::vector<Access> access(n);
    for (std::size_t i = 0; i < n; ++i) {
        access[i] = accessOf(before[i].instruction);
    }
    using Set = std::vector<bool>;
    std::vector<Set> liveIn(n, Set(numbers.size(), false));
    std::vector<Set> liveOut(n, Set(numbers.size(), false));
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = n; i-- > 0;) {
            Set out(numbers.size(), false);
            for (const std::size_t s : next[i]) {
                for (std::size_t k = 0; k < numbers.size(); ++k) {
                    out[k] = out[k] || liveIn[s][k];
                }
            }
            Set in = out;
            for (const int w : access[i].writes) {
                in[bit.at(w)] = false;
            }
            for (const int r : access[i].reads) {
                in[bit.at(r)] = true;
            }
            if (in != liveIn[i] || out != liveOut[i]) {
                liveIn[i] = std::move(in);
                liveOut[i] = std::move(out);
                changed = true;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Values live together in front of the entry.
        std::unordered_map<int, int> holder;  // sequencer register to virtual
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            if (liveIn[i][k]) {
                const int p = physical.at(numbers[k]);
                const auto [it, inserted] = holder.emplace(p, numbers[k]);
                if (!inserted) {
                    return "registers " + std::to_string(it->second) + " and " +
                           std::to_string(numbers[k]) + " are live together in r" +
                           std::to_string(p) + " before " + where(after, i);
                }
            }
        }
        // A write must not hit the register of another value live after it.
        for (const int w : access[i].writes) {
            for (std::size_t k = 0; k < numbers.size(); ++k) {
                if (liveOut[i][k] && numbers[k] != w && physical.at(numbers[k]) == physical.at(w)) {
                    return "the write of register " + std::to_string(w) +
                           " clobbers live register " + std::to_string(numbers[k]) + " in r" +
                           std::to_string(physical.at(w)) + " at " + where(after, i);
                }
            }
        }
    }
    return {};
}

namespace checker {

struct Read {
    std::int32_t id;
    std::vector<std::optional<std::uint32_t>> values;  // empty optional: never written
};

struct Run {
    std::vector<Read> reads;
    bool finished = false;  // reached the end, not the step limit
};

// Runs the program on the loaded values of `seed`; records the reads of the
// instructions whose ids are in `ids`.
inline Run run(const AsmList& list, std::uint32_t seed, const std::unordered_set<std::int32_t>& ids,
               std::size_t stepLimit) {
    const auto labels = labelPositions(list);
    std::mt19937 loads(seed);
    std::unordered_map<int, std::uint32_t> regs;
    const auto value = [&](const AsmRegister& r) -> std::optional<std::uint32_t> {
        if (!r.isValid() || r.index == 0) {
            return 0u;
        }
        const auto it = regs.find(r.index);
        return it == regs.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
    };
    const auto get = [&](const AsmRegister& r) { return value(r).value_or(0u); };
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
        const auto& entry = list[pc];
        const auto& in = entry.instruction;
        ++pc;
        if (producesNothing(in.command) || in.command == C::MSG || in.command == C::ERR) {
            continue;
        }
        if (ids.contains(entry.id)) {
            Read read{entry.id, {}};
            const unsigned use = Assembler::getCmdType(in.command);
            if (use == 1 || use == 3 || use == 7) {
                read.values.push_back(value(in.source));
            }
            if (use == 1 || use == 7) {
                read.values.push_back(value(in.third));
            }
            result.reads.push_back(std::move(read));
        }
        const auto setReg = [&](const AsmRegister& r, std::uint32_t v) {
            if (r.isValid() && r.index != 0) {
                regs[r.index] = v;
            }
        };
        const auto jump = [&] {
            const auto target = labels.find(in.label);
            if (target != labels.end()) {
                pc = target->second;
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
                // Small values, zero often, so loops end.
                setReg(in.destination, loads() % 4);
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
                // Any other instruction only reads (or its class writes
                // nothing this checker models).
                break;
        }
    }
    return result;
}

}  // namespace checker

inline std::string checkSameReads(const AsmList& original, const AsmList& optimized,
                                  std::uint32_t seed, std::size_t stepLimit = 4000) {
    using namespace checker;
    std::unordered_set<std::int32_t> before;
    for (const auto& e : original) {
        if (!producesNothing(e.instruction.command)) {
            before.insert(e.id);
        }
    }
    std::unordered_set<std::int32_t> common;
    for (const auto& e : optimized) {
        if (!producesNothing(e.instruction.command) && before.contains(e.id)) {
            common.insert(e.id);
        }
    }
    const Run a = run(original, seed, common, stepLimit);
    const Run b = run(optimized, seed, common, stepLimit);
    const std::size_t n = std::min(a.reads.size(), b.reads.size());
    for (std::size_t k = 0; k < n; ++k) {
        if (a.reads[k].id != b.reads[k].id) {
            return "read " + std::to_string(k) + ": the programs took different paths (entry id " +
                   std::to_string(a.reads[k].id) + " against " + std::to_string(b.reads[k].id) +
                   ")";
        }
        for (std::size_t v = 0; v < a.reads[k].values.size(); ++v) {
            const auto& expected = a.reads[k].values[v];
            const auto& seen = b.reads[k].values[v];
            if (expected && (!seen || *seen != *expected)) {
                return "read " + std::to_string(k) + " of entry id " +
                       std::to_string(a.reads[k].id) + ": operand " + std::to_string(v) +
                       " reads " + (seen ? std::to_string(*seen) : std::string("nothing")) +
                       " instead of " + std::to_string(*expected);
            }
        }
    }
    if (a.finished && b.finished && a.reads.size() != b.reads.size()) {
        return "the programs ran different numbers of instructions";
    }
    return {};
}

}  // namespace tarvek::testing
