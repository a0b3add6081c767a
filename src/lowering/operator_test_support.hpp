#pragma once

// Test helpers for the operators: one statement lowered after a setup, with
// the code, values, messages and text of that statement alone, and the
// values written in one line each ("var R3/bool", "const int -6",
// "cvar/bool double 2.000000", "wave string <name>").

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/lowering_fixture.hpp"
#include "lowering/waveform_functions_stub.hpp"
#include "waveform/signal.hpp"

namespace tarvek::testing {

using Lines = std::vector<std::string>;

inline std::string describe(const EvalResultValue& value) {
    std::string text = str(value.type);
    if (value.subType != VarSubType::None) {
        text += "/" + str(value.subType);
    }
    if (value.reg.isValid()) {
        text += " R" + std::to_string(value.reg.index);
    }
    switch (value.value.type) {
        case Value::Type::Unspecified:
            break;
        case Value::Type::Int:
            text += " int " + value.value.toString();
            break;
        case Value::Type::Bool:
            text += " bool " + value.value.toString();
            break;
        case Value::Type::Double:
            text += " double " + value.value.toString();
            break;
        case Value::Type::String:
            text += " string " + value.value.toString();
            break;
    }
    return text;
}

inline Lines describe(const EvalResultValues& values) {
    Lines lines;
    for (const auto& value : values) {
        lines.push_back(describe(value));
    }
    return lines;
}

// Lowering with the stand-in waveform functions and two built-ins: "ones"
// (a waveform of n samples of 1.0; equal calls share one waveform, as the
// real waveform functions do), "nothing" (no value at all) and "nan" (a
// const NaN).
struct OperatorLowering : Lowering {
    OperatorLowering() {
        waves = std::make_shared<StubWaveforms>(table);
        generator = waves;
        builtin("ones", [this](const std::vector<EvalResultValue>& args) {
            std::vector<Value> values;
            for (const auto& arg : args) {
                values.push_back(arg.value);
            }
            auto wave = table->getWaveformByFunDescr("ones", values);
            if (wave) {
                ++wave->useCount;
            } else {
                wave = table->newWaveform(
                    Signal(static_cast<std::size_t>(values.at(0).toInt()), 1.0, 0, 1), "ones",
                    values);
            }
            auto result = std::make_shared<EvalResults>();
            result->setValue(VarType::Wave, Value(wave->name));
            result->waveform = wave;
            return result;
        });
        builtin("reserve", [this](const std::vector<EvalResultValue>& args) {
            return waves->eval("placeholder", {args.at(0).value});
        });
        builtin("nothing", [](const std::vector<EvalResultValue>&) {
            return std::make_shared<EvalResults>();
        });
        // A const NaN, as a math built-in gives it (pow(-1, 0.5)).
        builtin("nan", [](const std::vector<EvalResultValue>&) {
            auto result = std::make_shared<EvalResults>();
            result->setValue(std::numeric_limits<double>::quiet_NaN());
            return result;
        });
    }
    std::shared_ptr<StubWaveforms> waves;
};

// What one statement lowered to, after everything its setup lowered to.
struct Outcome {
    Lines code;
    Lines values;
    Lines report;
    std::string text;
};

// Lowers `setup` (one line) alone and then `setup` followed by `statement`
// on line 2, and keeps what the statement added. `lowering` is left with the
// whole program lowered, for tests that look further.
inline Outcome lowerStatement(OperatorLowering& lowering, const std::string& setup,
                              const std::string& statement) {
    // Without a setup a declaration that emits nothing keeps the statement
    // on line 2.
    const std::string first = setup.empty() ? "const zero = 0;" : setup;
    OperatorLowering before;
    const auto [beforeMain, beforeResult] = before.run(first);
    const auto [main, result] = lowering.run(first + "\n" + statement);
    Outcome outcome;
    const Lines code = listing(result->asmList);
    const Lines earlierCode = listing(beforeResult->asmList);
    outcome.code.assign(code.begin() + static_cast<std::ptrdiff_t>(earlierCode.size()), code.end());
    const Lines values = describe(result->values);
    outcome.values.assign(values.begin() + static_cast<std::ptrdiff_t>(beforeResult->values.size()),
                          values.end());
    const Lines report = lowering.report();
    outcome.report.assign(report.begin() + static_cast<std::ptrdiff_t>(before.report().size()),
                          report.end());
    outcome.text = result->text.substr(std::min(result->text.size(), beforeResult->text.size()));
    if (outcome.text.rfind(", ", 0) == 0) {
        outcome.text.erase(0, 2);
    }
    return outcome;
}

inline Outcome lowerStatement(const std::string& setup, const std::string& statement) {
    OperatorLowering lowering;
    return lowerStatement(lowering, setup, statement);
}

// One statement after a setup, with the values, messages and code that its
// lowering must give.
struct StatementCase {
    const char* setup;
    const char* statement;
    Lines values;
    Lines report = {};
    Lines code = {};
};

inline void check(const StatementCase& c) {
    const Outcome outcome = lowerStatement(c.setup, c.statement);
    const std::string name = std::string(c.setup) + " | " + c.statement;
    EXPECT_EQ(outcome.values, c.values) << name;
    EXPECT_EQ(outcome.report, c.report) << name;
    EXPECT_EQ(outcome.code, c.code) << name;
}

}  // namespace tarvek::testing
