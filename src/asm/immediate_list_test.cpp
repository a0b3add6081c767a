/*
 * Tests the one-word operand, the one-word operand list, the record text and the size limits they
 * serve. The number cases probe the boundaries of 32 bits in both kinds. The list cases run one
 * sequence of building, copying, moving, editing, clearing and refilling over several lengths, so
 * that each way of storing operands goes through the same steps. Plain vectors of operands serve
 * as the expected values.
 */
#include "asm/immediate_list.hpp"

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "asm/asm_list.hpp"
#include "asm/record_text.hpp"

namespace tarvek {
namespace {

// Every number keeps its kind and its 32 bits, whatever the top bit.
TEST(Immediate, NumbersKeepKindAndEveryBit) {
    struct Case {
        Immediate immediate;
        bool isUnsigned;
        std::int32_t asInt;
        std::uint32_t asUnsigned;
    };
    const Case cases[] = {
        {Immediate(), false, 0, 0u},
        {Immediate(INT_MIN), false, INT_MIN, 0x80000000u},
        {Immediate(INT_MAX), false, INT_MAX, 0x7FFFFFFFu},
        {Immediate(-1), false, -1, 0xFFFFFFFFu},
        {Immediate(0u), true, 0, 0u},
        {Immediate(0xFFFFFFFFu), true, -1, 0xFFFFFFFFu},
        {Immediate(Address32(0x80000000u)), true, INT_MIN, 0x80000000u},
    };
    // Both readings come from the same 32 bits: address 0x80000000 reads as INT_MIN through
    // toInt() and unchanged through toUnsigned().
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.immediate));
        EXPECT_EQ(c.immediate.holdsUnsigned(), c.isUnsigned);
        EXPECT_EQ(c.immediate.holdsInt(), !c.isUnsigned);
        EXPECT_FALSE(c.immediate.holdsText());
        EXPECT_EQ(c.immediate.toInt(), c.asInt);
        EXPECT_EQ(c.immediate.toUnsigned(), c.asUnsigned);
        EXPECT_EQ(c.immediate.text(), "");
    }
    // Equality includes the kind, so the integer 0, the address 0 and the text "0" all differ.
    EXPECT_FALSE(Immediate(0) == Immediate(0u));
    EXPECT_FALSE(Immediate(0) == Immediate("0"));
}

TEST(Immediate, TextsAreOwnedByEachCopy) {
    Immediate a(std::string(100, 'x'));
    Immediate b = a;
    // Replacing the text of a must leave b alone, which holds only if the copy made its own
    // string.
    a = Immediate("short");
    EXPECT_EQ(b.text(), std::string(100, 'x'));
    Immediate moved = std::move(b);
    EXPECT_EQ(moved.text(), std::string(100, 'x'));
    // b was moved from and holds the integer 0, so this assignment turns a number back into a
    // text.
    b = moved;
    EXPECT_TRUE(b == moved);
    EXPECT_TRUE(Immediate("") == Immediate(std::string()));
    EXPECT_TRUE(Immediate("").holdsText());
    a = a;  // NOLINT: self-assignment keeps the text
    EXPECT_EQ(a.text(), "short");
}

// A list reads like a vector whatever its length: empty, one operand held in
// place (number or text), or a run held out of line.
TEST(ImmediateList, ReadsLikeAVectorAtEveryLength) {
    // The lengths are 0, 1, 1, 2 and 5. A single operand appears once as a number and once as a
    // text because only the text owns memory.
    const std::vector<std::vector<Immediate>> cases = {
        {},
        {Immediate(5)},
        {Immediate("text")},
        {Immediate(0xFFFFFFFFu), Immediate(-7)},
        {Immediate("a"), Immediate(1), Immediate("b"), Immediate(2u), Immediate(3)},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.size());
        ImmediateList list;
        for (const Immediate& immediate : expected) {
            // Appending one by one takes the longer cases through every form: empty, in place,
            // then the run created by the second operand.
            list.emplace_back(immediate);
        }
        ASSERT_EQ(list.size(), expected.size());
        EXPECT_EQ(list.empty(), expected.empty());
        EXPECT_EQ(std::vector<Immediate>(list.begin(), list.end()), expected);

        const ImmediateList copy = list;
        EXPECT_TRUE(copy == list);
        ImmediateList moved = std::move(list);
        EXPECT_TRUE(moved == copy);
        EXPECT_TRUE(list.empty());  // NOLINT: a moved-from list is empty

        // Edits through the iterators reach only the list edited.
        for (Immediate& immediate : moved) {
            // For a single operand the iterator points into the list object itself; for a run it
            // points into the heap vector.
            immediate = Immediate("edited");
        }
        if (!expected.empty()) {
            // Holds because no case contains the text "edited".
            EXPECT_FALSE(moved == copy);
            EXPECT_EQ(moved.back().text(), "edited");
            EXPECT_EQ(copy.front(), expected.front());
        }
        moved.clear();
        EXPECT_TRUE(moved.empty());
        EXPECT_EQ(moved.begin(), moved.end());
        // A cleared run must accept operands again, starting in place with this one.
        moved.push_back(Immediate(9));
        EXPECT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].toInt(), 9);
    }
    EXPECT_FALSE(ImmediateList{1} == ImmediateList{1u});
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_FALSE(ImmediateList{1} == (ImmediateList{1, 2}));
    ImmediateList assigned = {Immediate("x"), Immediate(3)};
    // Replaces a run of two, one of them a text, with a single operand held in place.
    assigned = {Immediate(4)};
    EXPECT_TRUE(assigned == ImmediateList{4});
}

TEST(RecordText, EmptyHoldsNothingAndReadsAsAString) {
    RecordText text;
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.str(), "");
    text = "label";
    EXPECT_EQ(text, "label");
    EXPECT_EQ(text + ":", "label:");
    const RecordText copy = text;
    // The copy taken just before must keep "label" when the source is emptied.
    text = std::string();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(copy, std::string("label"));
    EXPECT_TRUE(text == RecordText(""));
    text = copy;
    text = text;  // NOLINT: self-assignment keeps the text
    EXPECT_EQ(text, copy);
    text.clear();
    EXPECT_EQ(text.size(), 0u);
}

// The record is small enough that long programs move few bytes.
TEST(AsmList, EntryIsCompact) {
    // An Immediate has one 64-bit word as its only field and a list has one Immediate, so another
    // field in either would break these limits.
    EXPECT_LE(sizeof(Immediate), 8u);
    EXPECT_LE(sizeof(ImmediateList), 8u);
    EXPECT_LE(sizeof(RecordText), 8u);
    EXPECT_LE(sizeof(AsmList::Asm), 88u);
}

}  // namespace
}  // namespace tarvek
