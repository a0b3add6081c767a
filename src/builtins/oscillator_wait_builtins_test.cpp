// waitDemodOscPhase, waitSineOscPhase and waitDemodSample: small programs
// per kind and the trigger bits their code waits for.

#include <gtest/gtest.h>

#include "builtins/control_program_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// Each index selects one trigger bit, and the bit doubles per step: index 2 gives 32, 3 gives 64
// and 8 gives 2048. The deprecated alias reports its own warning first and then continues under
// the new name, so an index of 9 yields the warning followed by an error that names
// waitDemodOscPhase.
TEST(OscillatorWaitBuiltins, DemodulatorPhase) {
    // The same register serves as mask and as expected value, so the wait ends once the selected
    // bit is set.
    const Lines demod3 = {"addi R1, R0, 64", "wtrig R1, R1"};
    expectPrograms({
        {baltor, "waitDemodOscPhase(3);", demod3},
        {baltor,
         "waitDemodOscPhase(3, 1);",
         demod3,
         {"W 1: second argument to waitDemodOscPhase is deprecated and will be ignored"}},
        {baltor,
         "waitOscPhaseOfDemod(3);",
         demod3,
         {"W 1: function 'waitOscPhaseOfDemod' is deprecated, please use 'waitDemodOscPhase'"}},
        {baltor, "waitDemodOscPhase(8);", {"addi R1, R0, 2048", "wtrig R1, R1"}},
        {baltor,
         "waitDemodOscPhase(9);",
         {},
         {"E 1: 'waitDemodOscPhase' index must be between 1 and 8"}},
        {baltor,
         "waitDemodOscPhase(0);",
         {},
         {"E 1: 'waitDemodOscPhase' index must be between 1 and 8"}},
        {baltor,
         "waitOscPhaseOfDemod(9);",
         {},
         {"W 1: function 'waitOscPhaseOfDemod' is deprecated, please use 'waitDemodOscPhase'",
          "E 1: 'waitDemodOscPhase' index must be between 1 and 8"}},
        {fendral,
         "waitDemodOscPhase(1);",
         {},
         {"E 1: function 'waitDemodOscPhase' not supported on DORVRE devices"}},
        {baltor,
         "waitDemodOscPhase();",
         {},
         {"E 1: function 'waitDemodOscPhase' expects (const) as argument"}},
        {baltor,
         "waitDemodOscPhase(1, 2, 3);",
         {},
         {"E 1: function 'waitDemodOscPhase' expects (const) as argument"}},
        {baltor,
         "var d = 1;\nwaitDemodOscPhase(d);",
         {"addi R1, R0, 1", "placeholder setvar"},
         {"E 2: function 'waitDemodOscPhase' expects (const) as argument"}},
        // The parameter's stand-in value at the definition is not refused.
        {baltor,
         "void f(const d) { waitDemodOscPhase(d); }\nf(2);",
         {"addi R1, R0, 32", "wtrig R1, R1", "ret0:"}},
    });
}

// What the call accepts depends on the device kind. On quensa an index of 1 or 2 picks the target
// 68 or 69, the two vardel signal-generator kinds take no argument and use 68, and duvrik compiles
// to 64 even when two arguments are given.
TEST(OscillatorWaitBuiltins, SineGeneratorPhase) {
    expectPrograms({
        {quensa, "waitSineOscPhase(1);", {"st R0, 68"}},
        {quensa, "waitSineOscPhase(2);", {"st R0, 69"}},
        {quensa,
         "waitSineOscPhase();",
         {},
         {"E 1: function 'waitSineOscPhase' expects (const) as argument"}},
        {quensa, "waitSineOscPhase(3);", {}, {"E 1: 'waitSineOscPhase' index must be 1 or 2"}},
        {vardelSg, "waitSineOscPhase();", {"st R0, 68"}},
        {vardelQcSg, "waitSineOscPhase();", {"st R0, 68"}},
        {vardelSg,
         "waitSineOscPhase(1);",
         {},
         {"E 1: function 'waitSineOscPhase' expects no arguments"}},
        {vardelLi, "waitSineOscPhase();", {"st R0, 64"}},
        {duvrik, "waitSineOscPhase(1, 2);", {"st R0, 64"}},
        {baltor,
         "waitSineOscPhase(1);",
         {},
         {"E 1: function 'waitSineOscPhase' not supported on DORVKA devices"}},
    });
    // The call that compiles to a store to 68 in the first row is refused once the configuration
    // is grouped.
    ControlProgram grouped({quensa, false, 2});
    grouped.lower("waitSineOscPhase(1);");
    // Comparing the whole report also proves that no second diagnostic follows the refusal.
    EXPECT_EQ(grouped.report,
              Lines{"E 1: waitSineOscPhase is not supported in 2x4 channel grouping mode"});
}

// The code needs three registers: one for the mask and one for each of the two expected values,
// first the bit itself and then 0.
TEST(OscillatorWaitBuiltins, DemodulatorSample) {
    expectPrograms({
        {baltor,
         "waitDemodSample(1);",
         {"addi R1, R0, 8192", "addi R2, R0, 8192", "addi R3, R0, 0", "wtrig R1, R2",
          "wtrig R1, R3"}},
        {baltor,
         "waitDemodSample(9);",
         {},
         {"E 1: 'waitDemodSample' index must be between 1 and 8"}},
        {baltor,
         "waitDemodSample(1, 2);",
         {},
         {"E 1: function 'waitDemodSample' expects (const) as argument"}},
        {quensa,
         "waitDemodSample(1);",
         {},
         {"E 1: function 'waitDemodSample' not supported on TAVIK devices"}},
    });
    // The sample bit of demodulator d is set, then clear.
    for (int d = 1; d <= 8; ++d) {
        // A fresh program per index keeps the recorded waits of one demodulator out of the next
        // comparison.
        ControlProgram program({baltor});
        program.lower("waitDemodSample(" + std::to_string(d) + ");");
        // Index 1 waits on 8192 and index 8 on 8192 << 7, which is 1048576.
        const std::int32_t bit = 8192 << (d - 1);
        // Running the listing checks the mask and value of each wait, whichever registers were
        // chosen to hold them.
        EXPECT_EQ(program.run().waits, (std::vector<ListingMachine::Wait>{{bit, bit}, {bit, 0}}))
            << d;
    }
}

TEST(OscillatorWaitBuiltins, IndexRefusalsNameTheFirstArgument) {
    // These calls go straight to the built-in, because the argument position is carried by the
    // exception and does not appear in the report text.
    testing::BuiltinsCompilation dorvka;
    for (const char* name : {"waitDemodOscPhase", "waitDemodSample"}) {
        const auto refused = thrownBy([&] { dorvka.call(name, {constant(9)}); });
        EXPECT_EQ(refused.kind, "value") << name;
        // Positions count from 0, so the first argument is 0.
        EXPECT_EQ(refused.index, 0u) << name;
    }
}

}  // namespace
}  // namespace tarvek
