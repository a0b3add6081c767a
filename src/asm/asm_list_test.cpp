/*
 * Exercises the program list through its public calls: entry ids, the default optimiser flag, the
 * debug listing, the highest register, and splicing by insert, append and erase. Entries built
 * from an instruction and a line draw their id from a counter that lives as long as the thread, so
 * tests that predict such ids reset it first. Where ids only serve as labels, as in the listing
 * and buffer tests, they are passed in explicitly. The last test runs a table of sizes and
 * capacities through the moving append and compares buffer addresses before and after.
 */
#include "asm/asm_list.hpp"

#include <iomanip>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "asm/node.hpp"

namespace tarvek {
namespace {

using Asm = AsmList::Asm;

Assembler instruction(Assembler::Command command, int destination = -1, int source = -1) {
    Assembler a(command);
    a.destination = AsmRegister(destination);
    a.source = AsmRegister(source);
    return a;
}

TEST(AsmList, EntryIdsPerThread) {
    // The reset does not use up the 0 it returns, so the next plain call yields 0 again.
    EXPECT_EQ(Asm::createUniqueID(true), 0);
    EXPECT_EQ(Asm::createUniqueID(false), 0);
    EXPECT_EQ(Asm::createUniqueID(false), 1);
    const Asm a(instruction(Assembler::NOP), 3);
    const Asm b(instruction(Assembler::NOP), 3);
    EXPECT_EQ(a.id, 2);
    EXPECT_EQ(b.id, 3);
    // Copying keeps the id; only the constructor without an id parameter draws a new one.
    const Asm copy = a;
    EXPECT_EQ(copy.id, a.id);

    int otherThreadFirst = -1;
    // The new thread starts with its own counter at 0. Joining before the check makes its write to
    // the captured variable visible here.
    std::thread([&] { otherThreadFirst = Asm::createUniqueID(false); }).join();
    EXPECT_EQ(otherThreadFirst, 0);
    // Two direct draws took 0 and 1 and two entries took 2 and 3; neither the copy nor the other
    // thread advanced this counter.
    EXPECT_EQ(Asm::createUniqueID(false), 4);
}

TEST(AsmList, NoOptimizeForMessagesAndComments) {
    // Both neighbours of the range 3 to 5 are included, and values below 3 because the check
    // subtracts 3 unsigned: 2 wraps to 4294967295, which is not below 3.
    for (int command : {-1, 0, 1, 2, 3, 4, 5, 6, static_cast<int>(Assembler::ADDI)}) {
        const Asm entry(instruction(static_cast<Assembler::Command>(command)), 1);
        EXPECT_EQ(entry.noOptimize, command >= 3 && command <= 5) << command;
        EXPECT_EQ(entry.node, nullptr);
        EXPECT_EQ(entry.line, 1);
    }
}

TEST(AsmList, Listing) {
    Asm::createUniqueID(true);
    AsmList list;
    Assembler addi = instruction(Assembler::ADDI, 3, 0);
    addi.trailingImmediates = {5};
    addi.comment = "x = 5";
    list.append(Asm(7, addi, 5, nullptr, false));
    // Both numbers exceed the three-character column and must be printed whole, not cut.
    list.append(Asm(12345, instruction(Assembler::END), 1234, nullptr, false));
    list.append(Asm(8, Assembler(), 6, std::make_shared<Node>(Node::NodeType::play, 8, 1), false));
    list.append(Asm(9, Assembler(), 6, nullptr, false));
    Assembler label(Assembler::LABEL);
    label.label = "end1";
    list.append(Asm(10, label, 0, nullptr, false));

    std::ostringstream withIds;
    list.print(false, withIds, true);
    EXPECT_EQ(withIds.str(), "  5 (  7): \taddi R3, R0, 5" + std::string(10, ' ') +
                                 "// x = 5\n"
                                 "1234 (12345): \tend\n"
                                 "  6 (  8): \n"
                                 "  6 (  9): \n"
                                 "  0 ( 10): end1:\n");

    std::ostringstream placeholders;
    placeholders << std::left << std::setfill('*');  // the listing ignores stream settings
    list.print(true, placeholders, false);
    EXPECT_EQ(placeholders.str(), "\taddi R3, R0, 5" + std::string(10, ' ') +
                                      "// x = 5\n"
                                      "\tend\n"
                                      "// placeholder: Node (asm id 8, type play)\n"
                                      "// <empty command>\n"
                                      "end1:\n");

    std::ostringstream empty;
    AsmList().print(true, empty, true);
    EXPECT_EQ(empty.str(), "");
}

TEST(AsmList, MaxRegister) {
    AsmList list;
    EXPECT_EQ(list.maxRegister(), 0);
    list.append(Asm(instruction(Assembler::ADDI, 0, 0), 1));
    // Register 0 in use gives the same result as an empty list.
    EXPECT_EQ(list.maxRegister(), 0);
    list.append(Asm(instruction(Assembler::ADDI, 4, 9), 1));
    Assembler third(Assembler::ADDR);
    third.third = AsmRegister(11);
    list.append(Asm(third, 1));
    // Lower registers after the maximum: the result must stay 11 and not follow the last entry.
    list.append(Asm(instruction(Assembler::ADDI, 2, 0), 1));
    EXPECT_EQ(list.maxRegister(), 11);
}

TEST(AsmList, EntriesShareNodesAndSplice) {
    Asm::createUniqueID(true);
    const Asm placeholder(Assembler(), 4);
    Asm withNode = placeholder;
    withNode.node = std::make_shared<Node>(Node::NodeType::loop, withNode.id, 1);
    AsmList list;
    list.append(withNode);
    EXPECT_EQ(list[0].node, withNode.node);
    EXPECT_EQ(list[0].node->asmId, withNode.id);

    AsmList run{Asm(instruction(Assembler::NOP), 1), Asm(instruction(Assembler::END), 1)};
    // Passing the run as an lvalue selects the copying insert, so its two entries are still there
    // for the moving append below.
    list.insert(list.begin(), run);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].node, withNode.node);
    list.append(std::move(run));
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(list.back().instruction.command, Assembler::END);
    list.erase(list.begin());
    EXPECT_EQ(list.front().instruction.command, Assembler::END);
}

// Appending a run moves its entries. A list with room for the run keeps its
// buffer (the program list, reserved for the whole program, is never moved
// to a buffer of the run's); otherwise a longer run with room keeps its own
// buffer (the short list moves in front), so the long program of an unrolled
// loop is not moved again into the list of the statements before it.
TEST(AsmList, AppendingARunKeepsOrderAndTheBufferWithRoom) {
    // Ids count up from `first`, so order can be checked by id alone. The expected buffers rely on
    // `reserve` giving exactly the room asked for.
    const auto numbered = [](int first, int count, std::size_t room) {
        AsmList list;
        list.reserve(room);
        for (int i = 0; i < count; ++i) {
            list.append(Asm(first + i, Assembler(), 0, nullptr, false));
        }
        return list;
    };
    enum class Keeps { runBuffer, listBuffer, neither };
    struct Case {
        const char* name;
        int head;
        std::size_t headRoom;
        int run;
        std::size_t runRoom;
        Keeps keeps;
    };
    // For example, head 2 of 2 and run 6 of 8: the list has no spare room, the run is longer and
    // its 2 spare places just fit the head, so the run's buffer stays. With head 3 only those 2
    // places are free, and a fresh buffer is needed.
    const Case cases[] = {
        {"empty list takes the run", 0, 0, 5, 5, Keeps::runBuffer},
        {"empty run", 3, 3, 0, 0, Keeps::listBuffer},
        {"longer run with room", 2, 2, 6, 8, Keeps::runBuffer},
        {"longer run without room", 3, 3, 6, 8, Keeps::neither},
        {"shorter run", 6, 6, 2, 16, Keeps::neither},
        {"runs of equal length", 4, 4, 4, 16, Keeps::neither},
        {"list with room for a longer run", 2, 64, 6, 8, Keeps::listBuffer},
        {"list with exactly the room", 2, 8, 6, 8, Keeps::listBuffer},
        {"empty list with room", 0, 16, 5, 5, Keeps::listBuffer},
    };
    for (const Case& c : cases) {
        AsmList list = numbered(0, c.head, c.headRoom);
        AsmList run = numbered(c.head, c.run, c.runRoom);
        // Taken before the append, since afterwards either list may hold the other's buffer.
        const Asm* listBuffer = list.entries().data();
        const Asm* runBuffer = run.entries().data();
        list.append(std::move(run));
        ASSERT_EQ(list.size(), static_cast<std::size_t>(c.head + c.run)) << c.name;
        for (int i = 0; i < c.head + c.run; ++i) {
            EXPECT_EQ(list[static_cast<std::size_t>(i)].id, i) << c.name;
        }
        EXPECT_TRUE(run.empty()) << c.name;
        const Asm* const now = list.entries().data();
        // A fresh buffer is allocated while both old ones still exist, so its address cannot match
        // either by chance.
        const Keeps kept = now == runBuffer    ? Keeps::runBuffer
                           : now == listBuffer ? Keeps::listBuffer
                                               : Keeps::neither;
        EXPECT_EQ(kept, c.keeps) << c.name;
    }
}

}  // namespace
}  // namespace tarvek
