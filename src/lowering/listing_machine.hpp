#pragma once

// Test helper: a small interpreter of instruction listings (the text that
// testing::listing gives, one instruction or label per line). It runs the
// register code the compiler emits with the sequencer's 32-bit arithmetic,
// reads what a test puts at the load addresses, and records every store,
// every trigger wait (the mask and expected value it waits for), NOPs and
// TRAPs. Placeholders, labels and the waveform waits pass without effect.

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvek::testing {

class ListingMachine {
  public:
    struct Store {
        std::uint32_t address;
        std::int32_t value;
        friend bool operator==(const Store&, const Store&) = default;
    };
    struct Wait {
        std::int32_t mask;
        std::int32_t value;
        friend bool operator==(const Wait&, const Wait&) = default;
    };

    // What a load from an address reads (0 where nothing is set).
    std::map<std::uint32_t, std::int32_t> inputs;
    // Registers (r0 always reads 0).
    std::map<int, std::int32_t> registers;
    std::vector<Store> stores;
    std::vector<Wait> waits;
    int nops = 0;
    int traps = 0;

    std::int32_t value(int reg) const {
        const auto found = registers.find(reg);
        return reg == 0 || found == registers.end() ? 0 : found->second;
    }

    // Runs `lines` from the first; an instruction the machine does not know
    // fails the test.
    void run(const std::vector<std::string>& lines) {
        std::map<std::string, std::size_t> labels;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].empty() && lines[i].back() == ':') {
                labels[lines[i].substr(0, lines[i].size() - 1)] = i;
            }
        }
        std::size_t pc = 0;
        for (std::size_t steps = 0; pc < lines.size(); ++steps) {
            if (steps > 100000) {
                ADD_FAILURE() << "the code does not end";
                return;
            }
            std::string text = lines[pc++];
            if (text.empty() || text.back() == ':' || text.rfind("placeholder", 0) == 0) {
                continue;
            }
            for (char& c : text) {
                c = c == ',' ? ' ' : c;
            }
            std::istringstream in(text);
            std::string op, a, b, c;
            in >> op >> a >> b >> c;
            if (op == "nop") {
                ++nops;
                continue;
            }
            if (op == "trap") {
                ++traps;
                continue;
            }
            if (op == "wwvf" || op == "wwvfq") {
                continue;
            }
            if (op == "brz" || op == "brgz") {
                const std::int32_t v = read(a);
                if (op == "brz" ? v == 0 : v > 0) {
                    if (labels.count(b) == 0) {
                        ADD_FAILURE() << "no label " << b;
                        return;
                    }
                    pc = labels[b];
                }
                continue;
            }
            if (op == "wtrig") {
                waits.push_back({read(a), read(b)});
                continue;
            }
            if (op == "st") {
                stores.push_back({static_cast<std::uint32_t>(std::stoll(b)), read(a)});
                continue;
            }
            if (op == "ld") {
                const auto found = inputs.find(static_cast<std::uint32_t>(std::stoll(b)));
                write(a, found == inputs.end() ? 0 : found->second);
                continue;
            }
            const std::int32_t d = read(a);
            const std::int32_t s = read(b);
            std::int32_t result;
            if (op == "addi") {
                result = wrap(std::int64_t{s} + std::stoll(c));
            } else if (op == "addiu") {
                result = wrap(std::int64_t{s} + (std::stoll(c) << 12));
            } else if (op == "andi") {
                result = s & static_cast<std::int32_t>(std::stoll(c));
            } else if (op == "ori") {
                result = s | static_cast<std::int32_t>(std::stoll(c));
            } else if (op == "xnori") {
                result = ~(s ^ static_cast<std::int32_t>(std::stoll(c)));
            } else if (op == "addr") {
                result = wrap(std::int64_t{d} + s);
            } else if (op == "subr") {
                result = wrap(std::int64_t{d} - s);
            } else if (op == "andr") {
                result = d & s;
            } else if (op == "orr") {
                result = d | s;
            } else if (op == "ssl") {
                result = static_cast<std::int32_t>(static_cast<std::uint32_t>(d) << 1);
            } else if (op == "ssr") {
                result = d >> 1;
            } else {
                ADD_FAILURE() << "unknown instruction: " << lines[pc - 1];
                return;
            }
            write(a, result);
        }
    }

  private:
    static std::int32_t wrap(std::int64_t value) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    static int number(const std::string& reg) { return std::stoi(reg.substr(1)); }
    std::int32_t read(const std::string& reg) const { return value(number(reg)); }
    void write(const std::string& reg, std::int32_t v) { registers[number(reg)] = v; }
};

}  // namespace tarvek::testing
