// The text form of the program list: what is written, and what comes back.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json.hpp>

#include "asm/asm_commands.hpp"
#include "asm/asm_list.hpp"
#include "asm/awg_assembler.hpp"
#include "asm/node.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "device/device_constants.hpp"
#include "foundation/exception.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {
namespace {

using Asm = AsmList::Asm;
using C = Assembler::Command;
using T = Node::NodeType;

// A register left at -1 is the invalid register, so a caller names only the operands its command
// uses. `label` is the jump target of a branch such as `brnz`. A LABEL entry keeps its own name in
// the same field.
Assembler instruction(C command, int destination = -1, int source = -1,
                      std::vector<Immediate> trailing = {}, std::string label = {}) {
    Assembler a(command);
    a.destination = AsmRegister(destination);
    a.source = AsmRegister(source);
    a.trailingImmediates = std::move(trailing);
    a.label = std::move(label);
    return a;
}

// The 7 is only a filler: it appears nowhere in the text that WrittenText expects. RoundTrip in
// turn expects `line` to come back as the index of the entry.
Asm entry(std::int32_t id, Assembler a, bool noOptimize = false, Node::Ptr node = nullptr) {
    return Asm(id, std::move(a), 7, std::move(node), noOptimize);
}

// A default `Assembler` has the command NONE. With a node, such an entry is written as a
// `placeholder` line; without one it is skipped when writing.
Asm placeholder(std::int32_t id, const Node::Ptr& node) {
    return Asm(id, Assembler(), 7, node, false);
}

// `asmId` has to be the id of the entry that carries the node, because `serialize` looks it up
// among the entries of the list. The node number comes from a global counter, so tests that depend
// on it call `Node::resetIdCounter` first.
Node::Ptr node(T type, std::int32_t asmId, std::int32_t devices = 1) {
    return std::make_shared<Node>(type, asmId, devices);
}

// Reads `text` back as the compile pipeline does: with the entry-id counter
// at 0; anything printed is returned in `console`.
AsmList readBack(const std::string& text, std::string* console = nullptr) {
    // Restarting the counter makes the ids of the entries read equal to their positions, which the
    // tests below rely on.
    Asm::createUniqueID(true);
    testing::internal::CaptureStdout();
    AsmList list;
    try {
        list = AsmList::deserialize(text);
    } catch (...) {
        // GoogleTest allows one stdout capture at a time, so the capture has to end on the
        // throwing path too. Otherwise the next `readBack` after an expected exception would abort
        // the test program.
        testing::internal::GetCapturedStdout();
        throw;
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    if (console != nullptr) {
        *console = printed;
    }
    return list;
}

// An expired link gives -1, just as a null one does. The text form writes -1 for both, so lists
// taken before and after a round trip can be compared directly.
std::vector<std::int32_t> ids(const std::vector<Node::WeakPtr>& links) {
    std::vector<std::int32_t> out;
    for (const auto& link : links) {
        const auto target = link.lock();
        out.push_back(target ? target->nodeId : -1);
    }
    return out;
}

// This overload serves the owning links in `branches`, while the one above serves the weak links
// in `play`. A null branch keeps its place as -1, so a shifted position shows up as a difference.
std::vector<std::int32_t> ids(const std::vector<Node::Ptr>& links) {
    std::vector<std::int32_t> out;
    for (const auto& link : links) {
        out.push_back(link ? link->nodeId : -1);
    }
    return out;
}

std::int32_t id(const Node::Ptr& link) {
    return link ? link->nodeId : -1;
}

// Every field of the two nodes is the same, links compared by node number,
// except asmId, which the caller checks.
void expectSameNode(const Node& a, const Node& b, const std::string& where) {
    // Reading builds new node objects, so pointers from the two sides would never match and only
    // the numbers can. These 21 comparisons plus `asmId` cover the 22 keys counted in
    // NodeJsonOfOneEntry; a new node field needs a line here as well.
    EXPECT_EQ(a.nodeId, b.nodeId) << where;
    EXPECT_EQ(a.wavesPerDev, b.wavesPerDev) << where;
    EXPECT_EQ(a.deviceIndex, b.deviceIndex) << where;
    EXPECT_EQ(a.type, b.type) << where;
    EXPECT_EQ(a.config, b.config) << where;
    EXPECT_EQ(a.currentCwvf, b.currentCwvf) << where;
    EXPECT_EQ(a.incomingCwvf, b.incomingCwvf) << where;
    EXPECT_EQ(a.indexOffsetReg, b.indexOffsetReg) << where;
    EXPECT_EQ(a.length, b.length) << where;
    EXPECT_EQ(a.lengthReg, b.lengthReg) << where;
    EXPECT_EQ(a.tableIndex, b.tableIndex) << where;
    EXPECT_EQ(ids(a.play), ids(b.play)) << where;
    EXPECT_EQ(id(a.next), id(b.next)) << where;
    EXPECT_EQ(ids(a.branches), ids(b.branches)) << where;
    EXPECT_EQ(id(a.loop), id(b.loop)) << where;
    EXPECT_EQ(id(a.parent.lock()), id(b.parent.lock())) << where;
    EXPECT_EQ(a.globalRate, b.globalRate) << where;
    EXPECT_EQ(a.defaultPrecompFlags, b.defaultPrecompFlags) << where;
    EXPECT_EQ(a.loopBodyRunsAtLeastOnce, b.loopBodyRunsAtLeastOnce) << where;
    EXPECT_EQ(a.branchMaySkipAllBodies, b.branchMaySkipAllBodies) << where;
    EXPECT_EQ(a.trig, b.trig) << where;
}

TEST(AsmListText, EmptyList) {
    EXPECT_EQ(AsmList().serialize(), "");
    const auto [list, report] = AsmList::parseStringToAsmList("");
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(report, "");
}

TEST(AsmListText, WrittenText) {
    // With the counter at 0 the play node gets number 0, which the expected text contains as
    // `"nodeId":0`.
    Node::resetIdCounter(0);
    // Entry id 22 is written as `"asmId":3`. The writer numbers entries by their place among the
    // written ones: 20 becomes 0, 21 becomes 1, 25 becomes 2, the empty 23 takes no number, and 22
    // becomes 3. The order of the ids themselves does not matter.
    const auto play = node(T::play, 22);
    const AsmList list{
        entry(20,
              [] {
                  Assembler a(C::LABEL);
                  a.label = "start";
                  return a;
              }()),
        entry(21, instruction(C::ADDI, 3, 0, {5}), true),
        entry(25, instruction(C::MSG, -1, -1, {"hello"}), true),
        Asm(23, Assembler(), 7, nullptr, false),  // empty: not written
        placeholder(22, play),
        entry(24, instruction(C::LD, 1, -1, {Address32(34)})),
    };
    // This is the text of a default play configuration, used for all three configurations of the
    // node. The channel mask has all 32 bits set and is written as an unsigned number, not as -1.
    const std::string config =
        "{\"channelMask\":4294967295,\"rate\":0,\"suppress\":0,\"is4Channel\":false,"
        "\"markerBits\":0,\"trigger\":0,\"precompFlags\":0,\"now\":false,\"hold\":false,"
        "\"dummy\":false}";
    // Both the `addi` and the `msg` entry are marked noOptimize, but only the `addi` line gets
    // `#disableOpt`. The reader sets the flag for a `msg` line by itself, as
    // ReadingHandWrittenText checks. The missing wave name of the single device is written as an
    // empty string.
    EXPECT_EQ(list.serialize(),
              "start:\n"
              "\taddi R3, R0, 5 #disableOpt\n"
              "\tmsg hello\n"
              "placeholder # {\"nodeId\":0,\"asmId\":3,\"wavesPerDev\":[\"\"],\"deviceIndex\":-1,"
              "\"type\":\"play\",\"length\":0,\"lengthReg\":-1,\"indexOffsetReg\":-1,"
              "\"tableIndex\":-1,\"play\":[],\"next\":-1,\"branches\":[],\"loop\":-1,"
              "\"parent\":-1,\"globalRate\":-1,\"defaultPrecompFlags\":0,"
              "\"loopBodyRunsAtLeastOnce\":false,\"branchMaySkipAllBodies\":false,\"trig\":0,"
              "\"config\":" +
                  config + ",\"currentCwvf\":" + config + ",\"incomingCwvf\":" + config +
                  "}\n"
                  "\tld R1, 34\n");

    // A node whose entry is not in the list cannot be written.
    const AsmList orphan{placeholder(1, node(T::play, 2))};
    // The list numbers only entry 1, while the node refers to entry 2, so the lookup of its
    // `asmId` throws.
    EXPECT_THROW(orphan.serialize(), std::out_of_range);
}

// A list with labels, instructions, messages, comments and placeholders
// whose nodes form a tree comes back with equal entries and nodes.
TEST(AsmListText, RoundTrip) {
    Asm::createUniqueID(true);
    // From here the nodes are numbered in the order they are made: load 0, first 1, loop 2, body
    // 3, branch 4. These numbers are what the links become in the text.
    Node::resetIdCounter(0);
    const auto load = node(T::load, 101, 2);
    const auto first = node(T::play, 102, 2);
    const auto loop = node(T::loop, 103, 2);
    const auto body = node(T::play, 104, 2);
    const auto branch = node(T::branch, 105, 2);
    // The node was made for two devices and gets one slot for each. The empty slot has to come
    // back as no name at all, not as an empty name.
    first->wavesPerDev = {std::nullopt, "w"};
    first->deviceIndex = 1;
    first->config.rate = -1;
    first->config.markerBits = 5;
    first->config.precompFlags = 3;
    first->config.hold = true;
    first->currentCwvf.channelMask = 3;
    first->incomingCwvf.is4Channel = true;
    first->indexOffsetReg = AsmRegister(7);
    first->lengthReg = AsmRegister::magicSkipRegister();
    first->length = 1024;
    first->next = loop;
    loop->parent = first;
    loop->loop = body;
    loop->loopBodyRunsAtLeastOnce = true;
    body->parent = loop;
    // These names hold characters that mean something elsewhere in a listing: `#`, `//`, quotes, a
    // backslash and a line break. They have to pass through the JSON unchanged, and the line break
    // must not split the placeholder line.
    body->wavesPerDev = {"a#1//x", "b\"q\\\n"};
    body->trig = 3;
    loop->next = branch;
    branch->parent = loop;
    // The null branch checks that an empty slot keeps its position. `body` is now reached from the
    // loop, from this branch and from the play list of `load`, yet its parent stays the loop, so
    // each link has to be restored on its own.
    branch->branches = {nullptr, body};
    branch->branchMaySkipAllBodies = true;
    branch->globalRate = 4;
    // This value does not fit a signed 32-bit integer, so it comes back unchanged only if the
    // field is written and read as unsigned.
    branch->defaultPrecompFlags = 0xFFFFFFFF;
    branch->tableIndex = 9;
    load->play = {first, body};
    {
        // `gone` is the only owner, and the play list holds weak links, so the node dies at the
        // closing brace. The play list of `load` then reads as 1, 3, -1.
        const auto gone = node(T::play, 105);
        load->play.push_back(gone);  // expires
    }

    Assembler label(C::LABEL);
    label.label = "start";
    Assembler commented = instruction(C::ADDI, 3, 0, {-5});
    // Line breaks and backslashes in comments are escaped on their line.
    commented.comment = "x = -5\nnext \\n \\ line\r";
    Assembler comment(C::COMMENT);
    comment.comment = "a note\n";
    Assembler wvfs = instruction(C::WVFS, -1, 2, {5});
    wvfs.leadingImmediates = {1};
    // Which operand fields are filled depends on the command: ADDR uses `third` and `source`, ST
    // below only `source`, and WVFS has an immediate in front of its register. The comparison at
    // the end holds only if the reader puts each operand back in its own field.
    Assembler addr(C::ADDR);
    addr.third = AsmRegister(4);
    addr.source = AsmRegister(5);
    const AsmList original{
        entry(100, label),
        entry(110, instruction(C::MSG, -1, -1, {"two words, \"quoted\" // and #more\n"}), true),
        placeholder(101, load),
        entry(111, commented, true),
        entry(112, instruction(C::ERR, -1, -1, {"R1"}), true),
        placeholder(102, first),
        entry(113, comment, true),
        Asm(114, Assembler(), 7, nullptr, false),
        placeholder(103, loop),
        entry(115, instruction(C::BRNZ, -1, 1, {}, "start"), true),
        placeholder(104, body),
        entry(116, wvfs),
        entry(117, addr),
        entry(118, instruction(C::ST, -1, 9, {Address32(1023)})),
        placeholder(105, branch),
        entry(119, instruction(C::MSG, -1, -1, {"plain"}), true),
        entry(120, instruction(C::END)),
    };

    // The list has 17 entries and the empty one is not written, which leaves 16 lines. A raw line
    // break let through from a message, a comment or a wave name would raise the count.
    const std::string text = original.serialize();
    // One line per written entry.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16) << text;
    std::string console;
    const AsmList read = readBack(text, &console);
    EXPECT_EQ(console, "");  // the expired link was written as -1
    // This has to stop the test on failure, since the loop below indexes `read` without checking
    // the size.
    ASSERT_EQ(read.size(), original.size() - 1) << text;

    // `r` counts entries in the list read back and moves on only for entries that were written.
    // The empty entry 114 is passed over, so the two lists stay in step after it.
    std::size_t r = 0;
    for (const auto& before : original) {
        if (before.instruction.command == C::NONE && !before.node) {
            continue;
        }
        const auto& after = read[r];
        const std::string where =
            "entry " + std::to_string(r) + ": " + before.instruction.str(true);
        // The original ids are not kept. Entry 100 comes back as 0, entry 110 as 1 and the
        // placeholder 101 as 2.
        EXPECT_EQ(after.id, static_cast<std::int32_t>(r)) << where;
        EXPECT_EQ(after.line, static_cast<std::int32_t>(r)) << where;
        EXPECT_EQ(after.noOptimize, before.noOptimize) << where;
        // Numbers come back as integers, comments after the blank that
        // followed "//".
        Assembler expected = before.instruction;
        for (auto* immediates : {&expected.leadingImmediates, &expected.trailingImmediates}) {
            for (auto& immediate : *immediates) {
                // The text does not say what type a number had. `Address32(1023)` is written as
                // 1023 and read as the integer 1023, so the expected side is converted before
                // comparing; strings and signed numbers stay as they are.
                if (immediate.holdsUnsigned()) {
                    immediate = Immediate(immediate.toInt());
                }
            }
        }
        if (!expected.comment.empty() || expected.command == C::COMMENT) {
            expected.comment = " " + expected.comment;
        }
        EXPECT_EQ(after.instruction, expected) << where << "\n" << after.instruction.str(true);
        ASSERT_EQ(after.node == nullptr, before.node == nullptr) << where;
        if (after.node) {
            expectSameNode(*after.node, *before.node, where);
            // The node has to follow its entry to the new id: `load` had 101 and now has 2.
            // `expectSameNode` leaves this field out for that reason.
            EXPECT_EQ(after.node->asmId, after.id) << where;
        }
        ++r;
    }
}

TEST(AsmListText, MessageCommentsStayOnTheirLine) {
    Assembler noted = instruction(C::MSG, -1, -1, {"m"});
    noted.comment = "a\nb";
    const std::string text = AsmList{entry(1, noted, true)}.serialize();
    // The first line break being the last character proves that the whole entry takes a single
    // line.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_NE(text.find("// a\\nb"), std::string::npos) << text;
}

TEST(AsmListText, ReadingHandWrittenText) {
    // The `"asmId":3` in the text is the position of the placeholder among the entries, not its
    // line: the label is 0, `addi` 1, `msg` 2, the placeholder 3 and `brnz` 4. Were the label not
    // counted as an entry of its own, the number would not match.
    std::string console;
    // A label in front of an instruction gives two entries; a msg entry
    // before a placeholder keeps the numbering.
    const AsmList read = readBack(
        "loop: addi R1, R1, 1\n"
        "msg hi\n"
        "placeholder # {\"nodeId\":4,\"asmId\":3,\"wavesPerDev\":[\"\",\"w\"],\"deviceIndex\":0,"
        "\"type\":\"play\",\"length\":2,\"lengthReg\":3,\"indexOffsetReg\":-1,\"tableIndex\":-1,"
        "\"play\":[],\"next\":7,\"branches\":[-1],\"loop\":-1,\"parent\":-1,\"globalRate\":-1,"
        "\"defaultPrecompFlags\":2.0,\"loopBodyRunsAtLeastOnce\":false,"
        "\"branchMaySkipAllBodies\":false,\"trig\":0,"
        "\"config\":{\"channelMask\":3,\"rate\":-1,\"suppress\":0,\"is4Channel\":false,"
        "\"markerBits\":0,\"trigger\":1e0,\"precompFlags\":0,\"now\":true,\"hold\":false,"
        "\"dummy\":false},"
        "\"currentCwvf\":{\"channelMask\":3,\"rate\":0,\"suppress\":0,\"is4Channel\":false,"
        "\"markerBits\":0,\"trigger\":0,\"precompFlags\":0,\"now\":false,\"hold\":false,"
        "\"dummy\":false}}\n"
        "  brnz r1 , loop // back\n",
        &console);
    // A link to a node that is not in the text is no error: the reader prints this message and
    // leaves the link null. The -1 links mean "no node" and print nothing, which the comparison of
    // the whole output checks.
    EXPECT_EQ(console, "attempting to install ptr to  node 7 which is not present.\n");
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[0].instruction.command, C::LABEL);
    EXPECT_EQ(read[0].instruction.label, "loop");
    EXPECT_EQ(read[1].instruction, instruction(C::ADDI, 1, 1, {1}));
    EXPECT_FALSE(read[1].noOptimize);
    EXPECT_EQ(read[2].instruction.trailingImmediates, (std::vector<Immediate>{"hi"}));
    // The `msg` line carries no `#disableOpt`, yet its entry is kept from optimisation, unlike the
    // `addi` above.
    EXPECT_TRUE(read[2].noOptimize);
    ASSERT_TRUE(read[3].node);
    const Node& n = *read[3].node;
    EXPECT_EQ(n.asmId, read[3].id);
    EXPECT_EQ(n.nodeId, 4);
    EXPECT_EQ(n.wavesPerDev, (std::vector<std::optional<std::string>>{std::nullopt, "w"}));
    EXPECT_EQ(n.lengthReg, AsmRegister(3));
    EXPECT_FALSE(n.indexOffsetReg.isValid());
    EXPECT_EQ(n.next, nullptr);
    EXPECT_EQ(n.branches, (std::vector<Node::Ptr>{nullptr}));
    // A number written as 2.0 or 1e0 is accepted for an integer field because its value is whole.
    // ReadingRefusesBrokenNodes shows that 0.5 is refused.
    EXPECT_EQ(n.defaultPrecompFlags, 2u);
    EXPECT_EQ(n.config.trigger, 1u);
    EXPECT_TRUE(n.config.now);
    EXPECT_EQ(n.incomingCwvf, PlayConfig{});  // not in the text: the default
    // A lower-case register and blanks around the comma read the same as the form the writer
    // produces. The comment keeps the blank after `//`.
    EXPECT_EQ(read[4].instruction, [] {
        Assembler a = instruction(C::BRNZ, -1, 1, {}, "loop");
        a.comment = " back";
        return a;
    }());
}

TEST(AsmListText, ReadingRefusesBrokenNodes) {
    Node::resetIdCounter(0);
    const auto n = node(T::play, 0);
    const AsmList list{placeholder(0, n)};
    const std::string good = list.serialize();
    // The node read takes its number from the text, so reading must not use up a number of the
    // global counter.
    const std::int32_t before = Node::idCounter();
    EXPECT_EQ(readBack(good).size(), 1u);
    EXPECT_EQ(Node::idCounter(), before);

    const auto edited = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        // Without this check a misspelt fragment could go unnoticed: `replace` at `npos` throws
        // `std::out_of_range`, which is just what some of the expectations below wait for. Only
        // the first match is replaced.
        EXPECT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        return text;
    };
    EXPECT_THROW(readBack(edited("{", "{{")), std::exception);
    // A missing `trig` is refused, whereas a missing `incomingCwvf` falls back to its default in
    // ReadingHandWrittenText.
    EXPECT_THROW(readBack(edited("\"trig\":0,", "")), std::exception);
    EXPECT_THROW(readBack(edited("\"trig\":0", "\"trig\":\"0\"")), std::exception);
    // The comma in the fragment makes it match the value of `type`; the key `"play"` is followed
    // by a colon.
    EXPECT_THROW(readBack(edited("\"play\",", "\"unknown\",")), std::out_of_range);
    EXPECT_THROW(readBack(edited("\"defaultPrecompFlags\":0", "\"defaultPrecompFlags\":-1")),
                 std::exception);
    EXPECT_THROW(readBack(edited("\"defaultPrecompFlags\":0", "\"defaultPrecompFlags\":0.5")),
                 std::exception);
    EXPECT_THROW(readBack(edited("\"wavesPerDev\":[\"\"]", "\"wavesPerDev\":[0]")), std::exception);
    // A node that follows itself is refused, and nothing is left behind.
    EXPECT_THROW(readBack(edited("\"next\":-1", "\"next\":0")), RIZUZCompilerException);
    EXPECT_THROW(readBack(edited("\"branches\":[]", "\"branches\":[0]")), RIZUZCompilerException);
    // A line the reader cannot read fails the whole text.
    EXPECT_THROW(readBack(good + "placeholder # {} # {}\n"), RIZUZCompilerException);
    EXPECT_THROW(readBack("\taddi R1,, 1\n"), RIZUZCompilerException);
}

TEST(AsmListText, SharedNodeComesBackOncePerEntry) {
    Node::resetIdCounter(0);
    const auto shared = node(T::play, 1);
    const auto next = node(T::play, 2);
    shared->next = next;
    next->parent = shared;
    // The entry ids 1, 2, 1 stand at positions 0, 1, 2. Id 1 therefore gets number 0 first and
    // then 2, and both copies of the shared node are written with `"asmId":2`.
    const AsmList list{placeholder(1, shared), placeholder(2, next), placeholder(1, shared)};
    const AsmList read = readBack(list.serialize());
    ASSERT_EQ(read.size(), 3u);
    EXPECT_NE(read[0].node, read[2].node);
    EXPECT_EQ(read[0].node->nodeId, read[2].node->nodeId);
    // Both name the entry written last for that id; links go to the node
    // read last.
    EXPECT_EQ(read[0].node->asmId, 2);
    EXPECT_EQ(read[1].node->parent.lock(), read[2].node);
}

// A program made by the instruction builders survives the round trip, and
// its instructions assemble.
TEST(AsmListText, ProgramOfTheBuilders) {
    const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    AWGCompilerConfig config;
    config.deviceType = AwgDeviceType::quensa;
    config.deviceCount = 2;
    auto table =
        std::make_shared<WavetableFront>(constants, Address32{0}, 0, boost::filesystem::path{});
    AsmCommands cmds(config, table, [](const std::string&) {});
    std::int32_t scratch = 3;  // an allocated register, so that the words assemble
    cmds.scratchRegister = [&scratch] { return scratch++; };
    cmds.lineNr = 3;

    Asm::createUniqueID(true);
    AsmList program;
    program.append(cmds.asmLabel("top"));
    program.append(cmds.addi(AsmRegister(1), AsmRegister(0), 5));
    program.append(cmds.asmMessage("count is odd", false));
    // Both entries are made before either is appended, because their nodes refer to each other.
    // `next` owns its target while `parent` is weak, so the pair does not keep itself alive.
    const Asm loop = cmds.asmLoopNode();
    const Asm branch = cmds.asmBranchNode();
    loop.node->next = branch.node;
    branch.node->parent = loop.node;
    program.append(loop);
    program.append(cmds.andi(AsmRegister(2), AsmRegister(2), 0x12345678));
    program.append(branch);
    program.append(cmds.brnz(AsmRegister(1), "top", true));
    program.append(cmds.asmMessage("stop", true));
    program.append(cmds.end());

    const AsmList read = readBack(program.serialize());
    ASSERT_EQ(read.size(), program.size());
    std::vector<Assembler> records;
    for (std::size_t i = 0; i < read.size(); ++i) {
        const std::string where = program[i].instruction.str(true);
        // The printed instructions are compared, not the values, because an unsigned immediate
        // comes back as an integer; RoundTrip has to convert those first.
        EXPECT_EQ(read[i].instruction.str(false), program[i].instruction.str(false)) << where;
        EXPECT_EQ(read[i].noOptimize, program[i].noOptimize) << where;
        if (read[i].node) {
            EXPECT_EQ(read[i].node->asmId, read[i].id) << where;
            EXPECT_EQ(read[i].node->type, program[i].node->type) << where;
        }
        // Placeholders have the command NONE and hold no instruction, so only the other entries go
        // to the assembler.
        if (read[i].instruction.command != C::NONE) {
            records.push_back(read[i].instruction);
        }
    }
    std::vector<Node::Ptr> nodes;
    for (const auto& e : read) {
        if (e.node) {
            nodes.push_back(e.node);
        }
    }
    ASSERT_EQ(nodes.size(), 2u);
    // The links have to lead to the very objects held by the entries read, not to further copies
    // with the same number.
    EXPECT_EQ(nodes[0]->next, nodes[1]);
    EXPECT_EQ(nodes[1]->parent.lock(), nodes[0]);

    AWGAssembler assembler(constants);
    testing::internal::CaptureStdout();
    bool assembled = true;
    try {
        assembler.assembleAsmList(records);
    } catch (const RIZUZCompilerException&) {
        // The exception is turned into a flag so that the stdout capture ends before the result is
        // checked and the report is shown.
        assembled = false;
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(assembled) << assembler.getReport();
    EXPECT_EQ(assembler.getOpcode().front(), 0x41000005u);
    // The fuzz test expects the same last word, 0, for each text it assembles to at least one
    // word.
    EXPECT_EQ(assembler.getOpcode().back(), 0u);
}

TEST(AsmListText, NodeJsonOfOneEntry) {
    Node::resetIdCounter(5);
    const AsmList list{placeholder(40, node(T::rate, 40))};
    // This stands in for the numbering that `serialize` builds for a whole list: entry id 40 is
    // written as position 0.
    const Node::AsmIdNumbering numbering{{40, 0}};
    const auto json = boost::json::parse(list[0].serializeNodeToJsonString(numbering));
    EXPECT_EQ(json.at("nodeId").as_int64(), 5);
    EXPECT_EQ(json.at("type").as_string(), "rate");
    // The fixed counts of keys fail as soon as a field is added to the text form, a reminder to
    // extend the reader and the comparisons too.
    EXPECT_EQ(json.as_object().size(), 22u);
    EXPECT_EQ(json.at("config").as_object().size(), 10u);
    EXPECT_EQ(PlayConfig::fromJson(PlayConfig{}.toJson()), PlayConfig{});
}

}  // namespace
}  // namespace tarvek
