#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "asm/asm_list.hpp"
#include "compiler/assembly_listing.hpp"
#include "compiler/description_sections.hpp"
#include "compiler/line_map.hpp"
#include "compiler/source_line_comments.hpp"

namespace tarvek {
namespace {

Assembler label(const std::string& name) {
    Assembler a(Assembler::LABEL);
    a.label = name;
    return a;
}

Assembler instruction(Assembler::Command command, const std::string& comment = {}) {
    Assembler a(command);
    a.comment = comment;
    return a;
}

TEST(AssemblyListing, LabelColumn) {
    const std::vector<Assembler> records{
        label("ab"),
        Assembler(Assembler::NONE),  // a placeholder does not break the shared line
        instruction(Assembler::NOP),
        instruction(Assembler::WWVF, "why"),
        label("a_long_label"),
        instruction(Assembler::END),
        label("x"),
        label("y"),
        instruction(Assembler::NOP),
    };
    EXPECT_EQ(std::string_view(assemblyListing(records)),
              "ab:     \tnop\n"
              "        " +
                  instruction(Assembler::WWVF, "why").str(true) +
                  "\n"
                  "a_long_label:\tend\n"
                  "x:      y:      \tnop\n");
    EXPECT_EQ(assemblyListing(std::vector<Assembler>{}), "");
    // The same records in a program list, read in place, with a placeholder
    // at each end.
    AsmList program{AsmList::Asm(0, Assembler(), 0, nullptr, false)};
    for (const auto& record : records) {
        program.append(AsmList::Asm(0, record, 1, nullptr, false));
    }
    program.append(AsmList::Asm(0, Assembler(), 0, nullptr, false));
    EXPECT_EQ(assemblyListing(program), assemblyListing(records));
    EXPECT_EQ(assemblyListing(AsmList{}), "");
    // A label that is eight characters wide gets no padding.
    EXPECT_EQ(assemblyListing({label("abcdefg"), instruction(Assembler::NOP)}), "abcdefg:\tnop\n");
}

TEST(AssemblyListing, Header) {
    const std::string stars = "//" + std::string(78, '*') + "\n";
    const std::string expected = stars + "// out/prog.asm\n" + "//" + std::string(78, '-') +
                                 "\n//\n// This file was generated automatically, do not edit!\n"
                                 "//\n// Source file : prog.tesk\n"
                                 "// Compiler    : riZUZ Compiler Version 26.07.2.5\n"
                                 "// Created     : 2026/07/01 12:00:00\n//\n" +
                                 stars + "\n\n";
    EXPECT_EQ(assemblerHeader("out/prog.asm", "prog.tesk", "2026/07/01 12:00:00"), expected);
    const std::string noSource = assemblerHeader("p", "", "t");
    EXPECT_EQ(noSource.find("Source file"), std::string::npos);
    const std::string stamp = listingTimestamp();
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    EXPECT_EQ(stamp[4], '/');
    EXPECT_EQ(stamp[13], ':');
}

AsmList::Asm entry(Assembler instruction, std::int32_t line) {
    return AsmList::Asm(0, std::move(instruction), line, nullptr, false);
}

TEST(LineMap, CountsInstructionsAndPositions) {
    AsmList program{entry(label("l"), 0), entry(instruction(Assembler::NOP), 7),
                    entry(instruction(Assembler::END), 8), entry(Assembler(), 9)};
    EXPECT_EQ(lineMap(program, 0), (std::vector<std::int32_t>{0, 0, 2, 7, 1, 1, 3, 8}));
    EXPECT_EQ(lineMap(program, 100), (std::vector<std::int32_t>{100, 0, 2, 7, 101, 1, 3, 8}));
    // Without labels and placeholders the position is the number + 1.
    AsmList plain{entry(instruction(Assembler::NOP), 1), entry(Assembler(), 2),
                  entry(instruction(Assembler::NOP), 3)};
    EXPECT_EQ(lineMap(plain, 0), (std::vector<std::int32_t>{0, 0, 1, 1, 1, 1, 2, 3}));
    AsmList empty;
    EXPECT_TRUE(lineMap(empty, 0).empty());
    // The base wraps like the 32-bit field it fills.
    EXPECT_EQ(lineMap(plain, 2147483647)[4], -2147483647 - 1);
    // The image's section, written straight from the list, holds the map.
    for (const AsmList* list : {&program, &plain}) {
        EXPECT_EQ(lineNumberSectionOf(*list), lineNumberSection(lineMap(*list, 0)));
    }
    EXPECT_EQ(lineNumberSectionOf(program).size(), 32u);
    // The rows kept once the list is gone give the same section.
    for (const AsmList* list : {&program, &plain, &empty}) {
        const LineMapRows rows = lineMapRows(*list);
        std::string bytes(lineNumberSectionSize(rows), '\0');
        writeLineNumberSection(rows, bytes.data());
        EXPECT_EQ(bytes, lineNumberSectionOf(*list));
    }
}

TEST(SourceLineComments, FirstOfEachRun) {
    const std::vector<std::string> source{"var a = 1;", "", "a = a + 1; a = a + 2;", "wait(a);"};
    AsmList program{
        entry(label("start"), 0),
        entry(instruction(Assembler::ADDI, "old"), 1),
        entry(instruction(Assembler::ADDI), 3),
        entry(instruction(Assembler::ADDI), 3),  // same run: no comment
        entry(instruction(Assembler::NOP), 4),   // a no-op never gets one
        entry(Assembler(), 4),                   // nor a placeholder
        entry(instruction(Assembler::ST), 4),
        entry(instruction(Assembler::ST), 2),  // empty source line
        entry(instruction(Assembler::ST), 0),  // line 0 ends the run
        entry(instruction(Assembler::ST), 4),
        entry(instruction(Assembler::ST), -1),  // negative: unchanged, run kept
        entry(instruction(Assembler::ST), 4),
        entry(instruction(Assembler::END), 9),  // beyond the source: no text
    };
    addSourceLineComments(program, source);
    const std::vector<std::string> expected{"",
                                            "1: var a = 1;",
                                            "3: a = a + 1; a = a + 2;",
                                            "",
                                            "",
                                            "",
                                            "4: wait(a);",
                                            "",
                                            "",
                                            "4: wait(a);",
                                            "",
                                            "",
                                            ""};
    ASSERT_EQ(program.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(program[i].instruction.comment, expected[i]) << i;
    }
}

}  // namespace
}  // namespace tarvek
