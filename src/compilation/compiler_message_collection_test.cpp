/*
 * Exercises the message collection together with the report text made from it. The cases cover how
 * lines are resolved and printed, which messages count as duplicates, what marks a compilation as
 * failed, what a reset keeps, and how callbacks and copies relate to their collection. One case
 * bounds the time for a large number of messages, which guards the hashed duplicate lookup.
 */
#include "compilation/compiler_message_collection.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "foundation/thread_cpu_time.hpp"

namespace tarvek {
namespace {

TEST(CompilerMessageCollection, ReportOfEveryKind) {
    CompilerMessageCollection c;
    c.setLineNr(12);
    c.errorMessage("undefined variable 'x'");
    c.warningMessage("waveform is shorter than 32 samples\n", 3);
    c.infoMessage("loop unrolled", 40);
    c.errorMessage("program is too large", 0);
    c.warningMessage("no line either", -5);  // the current line, 12
    // The parser path does not replace -1 by the current line, so this error prints without one.
    c.parserMessage(-1, "syntax error, unexpected ';'");
    EXPECT_TRUE(c.hadCompilerError());
    EXPECT_EQ(compileReport(c.messages()),
              "Compiler Error (line: 12): undefined variable 'x'\n"
              "Warning (line: 3): waveform is shorter than 32 samples\n"
              "Info (line: 40): loop unrolled\n"
              "Compiler Error: program is too large\n"
              "Warning (line: 12): no line either\n"
              "Compiler Error: syntax error, unexpected ';'\n");
    // The assembler's report is appended as it stands, with no separator or extra line feed.
    EXPECT_EQ(compileReport(c.messages(), "Assembler Error (line: 2): bad\n"),
              compileReport(c.messages()) + "Assembler Error (line: 2): bad\n");
    EXPECT_EQ(compileReport({}), "");
    EXPECT_EQ(compileReport({}, "Assembler Error (line: 1): x\n"),
              "Assembler Error (line: 1): x\n");
}

TEST(CompilerMessageCollection, TextForm) {
    const CompilerMessage warning{CompilerMessage::warning, 0, "w"};
    EXPECT_EQ(warning.str(false), "Warning: w");
    const CompilerMessage info{CompilerMessage::info, 1, "i"};
    EXPECT_EQ(info.str(false), "Info (line: 1): i");
    EXPECT_EQ(info.str(true), "Info: i");
    // The largest 32-bit line prints in full, and an empty text still leaves the separator ": " at
    // the end.
    const CompilerMessage error{CompilerMessage::error, 2147483647, ""};
    EXPECT_EQ(error.str(false), "Compiler Error (line: 2147483647): ");
    EXPECT_EQ(error.str(true), "Compiler Error: ");
}

TEST(CompilerMessageCollection, Duplicates) {
    CompilerMessageCollection c;
    c.warningMessage("a\n\n", 1);
    EXPECT_EQ(c.messages().back().text, "a\n");
    c.warningMessage("b\n", 1);
    c.warningMessage("b", 1);
    c.warningMessage("b", 2);
    c.errorMessage("b", 1);  // same line and text as the warning: dropped
    c.infoMessage("", 1);
    // The lone line feed is trimmed to an empty text, which repeats the message before it.
    c.infoMessage("\n", 1);
    ASSERT_EQ(c.messages().size(), 4u);
    EXPECT_EQ(c.messages()[1].type, CompilerMessage::warning);
    EXPECT_EQ(c.messages()[1].text, "b");
    EXPECT_EQ(c.messages()[2].line, 2);
    EXPECT_EQ(c.messages()[3].text, "");
    // The dropped error still fails the compilation.
    EXPECT_TRUE(c.hadCompilerError());
}

TEST(CompilerMessageCollection, LinesFlagAndReset) {
    CompilerMessageCollection c;
    EXPECT_EQ(c.lineNr(), 0);
    c.setLineNr(7);
    c.errorMessage("e");
    c.errorMessage("z", 0);
    EXPECT_EQ(c.messages()[0].line, 7);
    EXPECT_EQ(c.messages()[1].line, 0);
    c.reset();
    EXPECT_TRUE(c.messages().empty());
    EXPECT_FALSE(c.hadCompilerError());
    // The current line survives the reset, so the next message without a line is again placed at
    // 7.
    EXPECT_EQ(c.lineNr(), 7);
    // After a reset the same message is new again.
    c.errorMessage("e");
    EXPECT_EQ(c.messages().size(), 1u);

    c.reset();
    c.parserMessage(5, "syntax error");
    // A parser error is listed as an error yet leaves the flag alone, so the list and the flag can
    // disagree.
    EXPECT_FALSE(c.hadCompilerError());
    EXPECT_EQ(c.messages()[0].type, CompilerMessage::error);
    EXPECT_EQ(c.messages()[0].str(false), "Compiler Error (line: 5): syntax error");
    c.parserMessage(-3, "keeps its line");
    EXPECT_EQ(c.messages()[1].line, -3);
}

TEST(CompilerMessageCollection, BoundCallbacks) {
    CompilerMessageCollection c;
    c.setLineNr(9);
    const auto warn = c.warningCallback();
    const auto warnAt = c.warningWithLineCallback();
    const auto error = c.errorCallback();
    const auto info = c.infoCallback();
    const auto parser = c.parserCallback();
    warn("w");
    warnAt("w2", 4);
    info("i", -1);
    parser(2, "p");
    // The parser callback has already recorded an error here; only the error callback below sets
    // the flag.
    EXPECT_FALSE(c.hadCompilerError());
    error("e", 1);
    EXPECT_TRUE(c.hadCompilerError());
    EXPECT_EQ(compileReport(c.messages()),
              "Warning (line: 9): w\nWarning (line: 4): w2\nInfo (line: 9): i\n"
              "Compiler Error (line: 2): p\nCompiler Error (line: 1): e\n");
}

TEST(CompilerMessageCollection, ManyMessagesStayLinear) {
    // 200000 distinct messages and as many duplicates: a scan per message
    // would take minutes.
    CompilerMessageCollection c;
    const auto start = threadCpuTime();
    for (int i = 0; i < 200000; ++i) {
        // The text is the same each time and only the line differs. If the hash left out the line,
        // all these messages would share one key and each lookup would walk all earlier ones.
        c.warningMessage("waveform too short", i);
    }
    for (int i = 0; i < 200000; ++i) {
        // The type is not part of the key, so these errors repeat the warnings above and the list
        // stays at 200000.
        c.errorMessage("waveform too short", i);
    }
    const auto elapsed = threadCpuTime() - start;
    EXPECT_EQ(c.messages().size(), 200000u);
    // The bound is loose on purpose of telling linear from quadratic growth, not of measuring
    // speed.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(CompilerMessageCollection, CopiesAreIndependent) {
    CompilerMessageCollection a;
    a.warningMessage("x", 1);
    CompilerMessageCollection b = a;
    b.warningMessage("x", 1);
    b.warningMessage("y", 1);
    EXPECT_EQ(a.messages().size(), 1u);
    EXPECT_EQ(b.messages().size(), 2u);
}

}  // namespace
}  // namespace tarvek
