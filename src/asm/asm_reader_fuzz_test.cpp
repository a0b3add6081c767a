// Random token soup, random bytes and edits of valid listings: the
// assembly-text reader reads, assembles or refuses every text without a
// crash, a leak or a word of undefined behaviour.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/log/core/core.hpp>

#include "asm/asm_list.hpp"
#include "asm/awg_assembler.hpp"
#include "asm/node.hpp"
#include "device/device_constants.hpp"
#include "foundation/exception.hpp"

namespace tarvek {
namespace {

// Logging off for the test: every rejected line would be logged.
class QuietLog {
  public:
    QuietLog() { boost::log::core::get()->set_logging_enabled(false); }
    // The destructor also runs when the test is left early, so later tests in the same process log
    // again.
    ~QuietLog() { boost::log::core::get()->set_logging_enabled(true); }
};

// Provides a listing with real node text, so that the random edits also hit the JSON of
// placeholders and not just instructions.
std::string serializedListing() {
    AsmList::Asm::createUniqueID(true);
    const auto play = std::make_shared<Node>(Node::NodeType::play, 1, 2);
    const auto loop = std::make_shared<Node>(Node::NodeType::loop, 2, 2);
    play->next = loop;
    loop->parent = play;
    // This node has no entry in the list, so its number is written as a link that leads nowhere.
    // Reading the listing back therefore takes the path where the target of a link is absent.
    loop->loop = std::make_shared<Node>(Node::NodeType::play, 2, 2);
    play->wavesPerDev = {std::nullopt, "w"};
    Assembler label(Assembler::LABEL);
    label.label = "top";
    Assembler addi(Assembler::ADDI);
    addi.destination = AsmRegister(1);
    addi.source = AsmRegister(0);
    addi.trailingImmediates = {5};
    addi.comment = "count";
    Assembler jump(Assembler::BRNZ);
    jump.source = AsmRegister(1);
    jump.label = "top";
    const AsmList list{
        AsmList::Asm(0, label, 0, nullptr, false),    AsmList::Asm(1, Assembler(), 1, play, false),
        AsmList::Asm(2, Assembler(), 2, loop, false), AsmList::Asm(3, addi, 3, nullptr, true),
        AsmList::Asm(4, jump, 4, nullptr, false),
    };
    return list.serialize();
}

TEST(AsmReaderFuzz, RandomTextsAreReadOrRefused) {
    const QuietLog quiet;
    // Several pieces sit at or beyond a limit: 4294967296 is one more than 32 bits can hold, and
    // 0xFFFFFFFFF needs 36 bits. The zero byte is built with a count because the literal "\0"
    // would give an empty string.
    const std::vector<std::string> pieces = {"addi",
                                             "brnz",
                                             "JMP",
                                             "wvfs",
                                             "st",
                                             "cwvf",
                                             "nop",
                                             "end",
                                             "msg",
                                             "R1",
                                             "r15",
                                             "R16",
                                             "R99999999999",
                                             "0x10",
                                             "0xFFFFFFFFF",
                                             "-5",
                                             "+0",
                                             "4294967296",
                                             ",",
                                             ":",
                                             "//",
                                             "/*",
                                             "*/",
                                             "#disableOpt",
                                             "#",
                                             "placeholder #",
                                             "placeholder # {}",
                                             "\"q\\\"\"",
                                             "\"",
                                             "label",
                                             "loop",
                                             "\n",
                                             "\r\n",
                                             "\t",
                                             "@",
                                             "\\",
                                             "\xff",
                                             std::string(1, '\0'),
                                             "{",
                                             "}"};
    const std::vector<std::string> listings = {
        "loop:\n\taddi R1, R1, 1\n\tbrnz R1, loop\n\tend\n",
        "NOP\na:\nb:\nJMP b // jump\n/* block\n comment */ st R1, 1023 #disableOpt\n",
        serializedListing()};
    const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    // The fixed seed gives the same rounds on each run, so a failure can be repeated.
    std::mt19937 random(13);
    // Returns a value from 0 to `size` - 1. `size` must not be 0, as the remainder would be
    // undefined.
    auto pick = [&random](std::size_t size) { return random() % size; };
    // One capture spans all rounds, because reading can print about absent link targets. Nothing
    // inside the loop may start a capture of its own.
    testing::internal::CaptureStdout();
    std::size_t accepted = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string soup;
        for (std::size_t i = pick(30); i > 0; --i) {
            // About one piece in three is joined to the next without a blank, so "addi" and "R1"
            // can also arrive as "addiR1". With zero pieces the text is empty.
            soup += pieces[pick(pieces.size())] + (pick(3) == 0 ? "" : " ");
        }
        std::string bytes(pick(80), '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(pick(256));
        }
        std::string edited = listings[pick(listings.size())];
        for (std::size_t i = 1 + pick(3); i > 0; --i) {
            // The extra 1 allows the position just past the end, where `insert` appends and
            // `erase` removes nothing. It also keeps `pick` from getting 0 once the edits have
            // emptied the text.
            const std::size_t at = pick(edited.size() + 1);
            if (pick(2) == 0) {
                edited.insert(at, pieces[pick(pieces.size())]);
            } else {
                edited.erase(at, 1 + pick(4));
            }
        }
        for (const std::string* text : {&soup, &bytes, &edited}) {
            // Each text gets a new assembler, so labels or an open block comment from one text
            // cannot affect the next.
            AWGAssembler assembler(constants);
            try {
                assembler.assembleString(*text);
                ++accepted;
                // A text without instructions may be accepted with no words at all; otherwise the
                // last word has to be 0.
                EXPECT_TRUE(assembler.getOpcode().empty() || assembler.getOpcode().back() == 0);
            } catch (const RIZUZCompilerException&) {
                // A refusal has to leave a reason in the report. An exception of another type is
                // not caught here and fails the test.
                EXPECT_FALSE(assembler.getReport().empty()) << *text;
            }
            AWGAssembler reader(constants);
            try {
                reader.assembleStringToExpressionsVec(*text);
            } catch (const RIZUZCompilerException&) {
                EXPECT_FALSE(reader.getReport().empty()) << *text;
            }
            try {
                // The catch is wider than the two above because broken node text can also end in
                // JSON errors or `std::out_of_range`.
                AsmList::deserialize(*text);
            } catch (const std::exception&) {
                // Refused: a reader error, or node text that is not a node.
            }
        }
    }
    testing::internal::GetCapturedStdout();
    // Of the 6000 texts, more than 50 have to assemble. Otherwise the check on accepted texts
    // could pass by hardly ever running.
    EXPECT_GT(accepted, 50u);  // the edits leave many listings valid
}

}  // namespace
}  // namespace tarvek
