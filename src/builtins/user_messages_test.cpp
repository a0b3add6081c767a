// error and info: the formatted text in a message entry at the call's line.

#include <gtest/gtest.h>

#include "builtins/builtins_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

TEST(UserMessages, TheTextTravelsInAMessageEntryAtTheCallsLine) {
    for (AwgDeviceType kind : allAwgDeviceTypes) {
        for (bool fifo : {false, true}) {
            BuiltinsCompilation compilation({kind, fifo});
            compilation.asmCommands->lineNr = 17;
            const auto error = compilation.call("error", {text("bad %1%"), constant(3)});
            const auto info = compilation.call("info", {text("ready")});
            for (const auto& results : {error, info}) {
                EXPECT_TRUE(results->values.empty());
                EXPECT_FALSE(results->node);
                ASSERT_EQ(results->asmList.size(), 1u);
                const auto& entry = *results->asmList.begin();
                EXPECT_EQ(entry.line, 17);
                EXPECT_TRUE(entry.noOptimize);
                ASSERT_EQ(entry.instruction.trailingImmediates.size(), 1u);
            }
            const auto& errorEntry = *error->asmList.begin();
            EXPECT_EQ(errorEntry.instruction.command, Assembler::ERR);
            EXPECT_EQ(errorEntry.instruction.trailingImmediates[0].text(), "bad 3");
            const auto& infoEntry = *info->asmList.begin();
            EXPECT_EQ(infoEntry.instruction.command, Assembler::MSG);
            EXPECT_EQ(infoEntry.instruction.trailingImmediates[0].text(), "ready");
        }
    }
}

TEST(UserMessages, Formatting) {
    BuiltinsCompilation compilation;
    struct Case {
        std::vector<EvalResultValue> args;
        const char* expected;
    };
    const Case cases[] = {
        {{text("x = %1%"), constant(3)}, "x = 3"},
        {{text("%1%"), constant(2.5)}, "2.5"},
        {{text("%1%"), constant(-2.0)}, "-2"},
        {{text("%1%"), cvar(7.0)}, "7"},
        {{text("%1%"), constant(0.1)}, "0.1"},
        {{text("ready")}, "ready"},
        {{text("%1% and %2%"), text("a"), constant(1)}, "a and 1"},
        {{text("%2%-%1%"), constant(1), constant(2)}, "2-1"},
        {{text("100%% done")}, "100% done"},
        {{text("%d items, %5.2f V"), constant(3), constant(2.5)}, "3 items,  2.50 V"},
        {{text("%1%"), constant(Value(true))}, "1"},
        // Whole numbers beyond 32 bits keep their value.
        {{text("%1%"), constant(3e9)}, "3000000000"},
        {{text("%1%"), constant(-1e15)}, "-1000000000000000"},
        {{text("%1%"), constant(1e20)}, "1e+20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(compilation.functions->printF(c.args, "info"), c.expected);
    }
}

// The format engine matches every argument against every directive: the
// product is counted against the program's bound before the text is
// formatted, and a message past it is refused at once.
TEST(UserMessages, DirectivesTimesArgumentsAreBounded) {
    BuiltinsCompilation compilation;
    const auto message = [](std::size_t count) {
        std::string format;
        for (std::size_t i = 0; i < count; ++i) {
            format += "%d";
        }
        std::vector<EvalResultValue> args{text(format)};
        args.resize(count + 1, constant(1));
        return args;
    };
    compilation.call("info", message(1000));
    // The smallest square past the bound, as one message.
    std::size_t n = 1;
    while (n * n <= kMaxMessageFormatWork) {
        n *= 2;
    }
    const auto thrown = thrownBy([&] { compilation.call("info", message(n)); });
    EXPECT_EQ(thrown.kind, "plain");
    EXPECT_EQ(thrown.text,
              "too much message formatting: the directives of 'info' and the other message "
              "functions, each matched with every argument, exceed " +
                  std::to_string(kMaxMessageFormatWork) + " in one program");
}

TEST(UserMessages, Refusals) {
    BuiltinsCompilation compilation;
    struct Case {
        std::vector<EvalResultValue> args;
        const char* kind;
        const char* text;
    };
    const Case cases[] = {
        {{text("%1%"), constant(1), constant(2)},
         "plain",
         "function 'info' expected less arguments with the given string"},
        {{text("done"), constant(1)},
         "plain",
         "function 'info' expected less arguments with the given string"},
        {{text("%1% %2%"), constant(1)},
         "plain",
         "function 'info' expected more arguments with the given string"},
        {{}, "plain", "function 'info' accepts a single argument"},
        {{constant(5)},
         "plain",
         "invalid argument type const in function 'info'; expects argument '1' to be string"},
        {{text("%1%"), var(4)},
         "plain",
         "invalid argument type var in function 'info'; expects argument '2' to be string"},
        {{text("%1% %2%"), constant(1), wave("w")},
         "plain",
         "invalid argument type wave in function 'info'; expects argument '3' to be string"},
        // A width that would make a text of gigabytes.
        {{text("%1$2000000000d"), constant(1)},
         "value",
         "function 'info' can't interpret the format of the given string"},
        {{text("%|1$99999999|"), constant(1)},
         "value",
         "function 'info' can't interpret the format of the given string"},
        {{text("%1$.100000f"), constant(2.5)},
         "value",
         "function 'info' can't interpret the format of the given string"},
        // The "%" that closes "%1%" is not the start of an escaped "%%": the
        // directive after it is checked too (its width overflowed the
        // engine's parse, or made gigabytes of text).
        {{text("%1%%99999999999999999999d"), constant(1), constant(2)},
         "value",
         "function 'info' can't interpret the format of the given string"},
        {{text("%1%%1$2000000000d"), constant(1)},
         "value",
         "function 'info' can't interpret the format of the given string"},
        {{text("%99999999999%"), constant(1)},
         "value",
         "function 'info' can't interpret the format of the given string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto thrown = thrownBy([&] { compilation.call("info", c.args); });
        EXPECT_EQ(thrown.kind, c.kind);
        EXPECT_EQ(thrown.text, c.text);
        EXPECT_EQ(thrown.index, 0u);
    }
    // error names itself.
    EXPECT_EQ(thrownBy([&] { compilation.call("error"); }).text,
              "function 'error' accepts a single argument");
    // A text the format engine cannot read is refused in the compiler's
    // words, not the engine's.
    // A tabulation whose fill is a percent sign made the engine write past
    // its table of directives (found by fuzzing).
    for (const char* unreadable : {"%1$", "%", "%T%%", "%T%%d", "%|5T%|%%", "x%hT%%%d"}) {
        const auto thrown = thrownBy([&] { compilation.call("info", {text(unreadable)}); });
        EXPECT_EQ(thrown.kind, "value") << unreadable;
        EXPECT_EQ(thrown.text, "function 'info' can't interpret the format of the given string")
            << unreadable;
    }
    // A format text that is a parameter of a user function checked at its
    // definition is not known yet: only the kinds of the values count.
    EXPECT_EQ(compilation.functions->printF({parameter(VarType::String), constant(1)}, "info"), "");
    EXPECT_EQ(thrownBy([&] {
                  compilation.call("info", {parameter(VarType::String), var(2)});
              }).text,
              "invalid argument type var in function 'info'; expects argument '2' to be string");
    // Tabulations with other fills, and "T%" outside a directive, are read.
    EXPECT_EQ(compilation.functions->printF({text("a%T.b T%% %d"), constant(7)}, "info"),
              "ab T% 7");
    // Moderate widths are fine.
    EXPECT_EQ(compilation.functions->printF({text("[%1$6d]"), constant(42)}, "info"), "[    42]");
}

}  // namespace
}  // namespace tarvek
