#pragma once

// Test support: seeded random programs in the shapes lowering produces:
// constants, expressions through temporaries, register copies, if/else,
// counted loops, while loops with breaks, bursts of many live constants,
// variables set again on one branch, and registers that a loop reads before
// or without writing them on every round. Every other read is of a register
// that is assigned on every path to it.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "backend/testing/program_builder.hpp"

namespace tarvek::testing {

// Which control flow a random program may have.
enum class ProgramShape { straightLine, branching, looping };

class RandomProgram {
    // Per register number: assigned on every path to the current point.
    using Assigned = std::vector<char>;

  public:
    // `statements` bounds the size.
    RandomProgram(std::uint32_t seed, ProgramShape shape, int statements = 40)
        : rng_(seed),
          branches_(shape != ProgramShape::straightLine),
          loops_(shape == ProgramShape::looping),
          budget_(statements) {
        // Entry ids from 0, so a seed gives the same program every time.
        AsmList::Asm::createUniqueID(true);
        program_.reserve(static_cast<std::size_t>(statements) * 8);
        Assigned assigned;
        for (int i = 0; i < 3; ++i) {
            assignConstant(newVariable(), assigned);
        }
        while (budget_ > 0) {
            statement(0, assigned);
        }
        program_.end();
    }

    const AsmList& list() const { return program_.list(); }
    // The first register number not used by the program.
    int nextRegister() const { return nextRegister_; }

  private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    int fresh() { return nextRegister_++; }
    int newVariable() {
        variables_.push_back(fresh());
        return variables_.back();
    }
    std::string newLabel(const char* prefix) { return prefix + std::to_string(nextLabel_++); }
    static void assign(Assigned& assigned, int v) {
        if (assigned.size() <= static_cast<std::size_t>(v)) {
            assigned.resize(static_cast<std::size_t>(v) + 1, 0);
        }
        assigned[static_cast<std::size_t>(v)] = 1;
    }
    static bool isAssigned(const Assigned& assigned, int v) {
        return static_cast<std::size_t>(v) < assigned.size() &&
               assigned[static_cast<std::size_t>(v)];
    }
    int anyAssigned(const Assigned& assigned) {
        candidates_.clear();
        for (const int v : variables_) {
            if (isAssigned(assigned, v)) {
                candidates_.push_back(v);
            }
        }
        return candidates_[static_cast<std::size_t>(pick(static_cast<int>(candidates_.size())))];
    }
    int anyVariable() {
        return variables_[static_cast<std::size_t>(pick(static_cast<int>(variables_.size())))];
    }

    void assignConstant(int v, Assigned& assigned) {
        switch (pick(4)) {
            case 0:  // a large constant in two steps
                program_.addi(v, 0, pick(4096)).addiu(v, v, 1 + pick(100));
                break;
            case 1:  // zeroing followed by the upper bits
                program_.addi(v, 0, 0).addiu(v, v, 1 + pick(100));
                break;
            default:
                program_.addi(v, 0, pick(1000) - 500);
                break;
        }
        assign(assigned, v);
    }

    // t = a + k (+ b ...), then stored, or copied into a variable.
    void expression(Assigned& assigned) {
        const int t = fresh();
        program_.addi(t, anyAssigned(assigned), pick(50));
        for (int n = pick(4); n > 0; --n) {
            if (chance(50)) {
                program_.addr(t, anyAssigned(assigned));
            } else {
                program_.subr(t, anyAssigned(assigned));
            }
        }
        if (chance(50)) {
            const int v = chance(30) ? newVariable() : anyVariable();
            program_.addi(v, t, 0);
            assign(assigned, v);
        } else {
            program_.st(t);
        }
    }

    void use(Assigned& assigned) {
        if (chance(70)) {
            program_.st(anyAssigned(assigned));
        } else {
            program_.wvf(anyAssigned(assigned), anyAssigned(assigned));
        }
    }

    // Many constants live at once, used after a stretch of other work.
    void burst(int depth, Assigned& assigned) {
        std::vector<int> constants;
        for (int n = 4 + pick(12); n > 0; --n) {
            constants.push_back(newVariable());
            assignConstant(constants.back(), assigned);
        }
        for (int n = 2 + pick(4); n > 0 && budget_ > 0; --n) {
            statement(depth + 1, assigned);
        }
        for (const int c : constants) {
            if (chance(80)) {
                program_.st(c);
            }
        }
    }

    void ifElse(int depth, Assigned& assigned) {
        const int c = fresh();
        const std::string otherwise = newLabel("else");
        program_.ld(c).brz(c, otherwise);
        Assigned then = assigned;
        block(depth + 1, then);
        if (chance(50)) {
            const std::string done = newLabel("endif");
            program_.jmp(done).label(otherwise);
            Assigned other = assigned;
            block(depth + 1, other);
            program_.label(done);
            for (const int v : variables_) {
                if (isAssigned(then, v) && isAssigned(other, v)) {
                    assign(assigned, v);
                }
            }
        } else {
            program_.label(otherwise);
        }
    }

    void countedLoop(int depth, Assigned& assigned) {
        const int counter = fresh();
        const std::string head = newLabel("loop");
        const std::string done = newLabel("endloop");
        program_.addi(counter, 0, 1 + pick(3)).label(head);
        exits_.push_back(done);
        breaks_.push_back(false);
        Assigned body = assigned;
        block(depth + 1, body);
        program_.addi(counter, counter, -1).brnz(counter, head).label(done);
        if (!breaks_.back()) {
            assigned = body;  // the body runs at least once
        }
        exits_.pop_back();
        breaks_.pop_back();
    }

    void whileLoop(int depth, Assigned& assigned) {
        const int c = fresh();
        const std::string head = newLabel("while");
        const std::string done = newLabel("endwhile");
        program_.label(head).ld(c).brz(c, done);
        exits_.push_back(done);
        breaks_.push_back(false);
        Assigned body = assigned;
        block(depth + 1, body);
        program_.jmp(head).label(done);
        exits_.pop_back();
        breaks_.pop_back();
    }

    // A variable set through a copy, then read at the top of a loop and set
    // again further down, on every round or only on some.
    void loopCarried(int depth, Assigned& assigned) {
        const int t = fresh();
        const int v = newVariable();
        program_.addi(t, anyAssigned(assigned), pick(50)).addi(v, t, 0);
        assign(assigned, v);
        const int counter = fresh();
        const std::string head = newLabel("carry");
        program_.addi(counter, 0, 2 + pick(2)).label(head).st(v);
        Assigned body = assigned;
        if (chance(50) && budget_ > 0) {
            statement(depth + 1, body);
        }
        if (chance(50)) {
            const int c = fresh();
            const std::string skip = newLabel("keep");
            program_.ld(c).brz(c, skip).addi(v, 0, pick(100)).label(skip);
        } else {
            program_.addi(v, v, 1 + pick(9));
        }
        if (chance(50)) {
            const int temporary = fresh();
            program_.addi(temporary, 0, pick(100)).st(temporary);
        }
        program_.addi(counter, counter, -1).brnz(counter, head);
    }

    // A register first written inside a loop, on some rounds only, and read
    // further down on every round: a round that skips the write reads the
    // value of an earlier one (or none yet, which is not compared).
    void writtenOnSomeRounds(int depth, Assigned& assigned) {
        const int v = fresh();
        const int counter = fresh();
        const int c = fresh();
        const std::string head = newLabel("some");
        const std::string skip = newLabel("skip");
        program_.addi(counter, 0, 2 + pick(3)).label(head);
        program_.ld(c).brz(c, skip).addi(v, 0, pick(100)).label(skip);
        Assigned body = assigned;
        if (chance(70) && budget_ > 0) {
            statement(depth + 1, body);
        }
        expression(body);
        program_.st(v);
        program_.addi(counter, counter, -1).brnz(counter, head);
    }

    // A register read at the top of a loop and written only at its end
    // through a temporary (a for loop's step): the read sees the value of
    // the round before.
    void writtenAtTheEnd(int depth, Assigned& assigned) {
        const int v = fresh();
        const int counter = fresh();
        const std::string head = newLabel("step");
        program_.addi(counter, 0, 2 + pick(3)).label(head).st(v);
        Assigned body = assigned;
        if (chance(70) && budget_ > 0) {
            statement(depth + 1, body);
        }
        const int t = fresh();
        program_.addi(t, anyAssigned(body), pick(50)).addi(v, t, 0);
        program_.addi(counter, counter, -1).brnz(counter, head);
    }

    void block(int depth, Assigned& assigned) {
        for (int n = 1 + pick(4); n > 0 && budget_ > 0; --n) {
            statement(depth, assigned);
        }
    }

    void statement(int depth, Assigned& assigned) {
        --budget_;
        const int kind = pick(100);
        if (kind < 18) {
            assignConstant(chance(25) ? newVariable() : anyVariable(), assigned);
        } else if (kind < 40) {
            expression(assigned);
        } else if (kind < 55) {
            use(assigned);
        } else if (kind < 67 && depth < 3 && branches_) {
            ifElse(depth, assigned);
        } else if (kind < 75 && depth < 3 && loops_) {
            countedLoop(depth, assigned);
        } else if (kind < 81 && depth < 3 && loops_) {
            whileLoop(depth, assigned);
        } else if (kind < 85 && !exits_.empty()) {
            const int c = fresh();
            program_.ld(c).brnz(c, exits_.back());
            breaks_.back() = true;
        } else if (kind < 90 && depth < 2) {
            burst(depth, assigned);
        } else if (kind < 91 && depth < 3 && loops_) {
            loopCarried(depth, assigned);
        } else if (kind < 93 && depth < 3 && loops_) {
            writtenOnSomeRounds(depth, assigned);
        } else if (kind < 95 && depth < 3 && loops_) {
            writtenAtTheEnd(depth, assigned);
        } else {
            // Copies and far uses of an assigned value.
            const int v = anyAssigned(assigned);
            const int copy = fresh();
            program_.addi(copy, v, 0).st(copy);
            if (chance(50)) {
                use(assigned);
            }
        }
    }

    std::mt19937 rng_;
    bool branches_;
    bool loops_;
    int budget_;
    Program program_;
    int nextRegister_ = 1;
    int nextLabel_ = 0;
    std::vector<int> variables_;
    std::vector<int> candidates_;
    std::vector<std::string> exits_;
    std::vector<bool> breaks_;
};

}  // namespace tarvek::testing
