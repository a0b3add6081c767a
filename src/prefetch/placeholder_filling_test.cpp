// Placeholder filling: the sequences of loads, plays, table entries and
// synchronisation nodes in front of their placeholders, the configuration
// words, and the failures.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "prefetch/prefetch.hpp"
#include "prefetch/testing/play_tree_fixture.hpp"

namespace tarvek {
namespace {

using testing::PlayTree;
using Texts = std::vector<std::string>;

// The instructions of the list, as the listing writes them; a placeholder
// as "<id>".
Texts texts(const AsmList& list, bool placeholders = false) {
    Texts out;
    for (const auto& entry : list) {
        if (static_cast<int>(entry.instruction.command) == -1) {
            if (placeholders) {
                out.push_back("<" + std::to_string(entry.id) + ">");
            }
            continue;
        }
        std::string text = entry.instruction.str(false);
        if (!text.empty() && text.front() == '\t') {
            text.erase(0, 1);
        }
        out.push_back(text);
    }
    return out;
}

bool contains(const Texts& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Placed and filled; the filled program's instructions.
Texts fill(PlayTree& t, bool placeholders = false) {
    Prefetch& p = t.place();
    p.fillInPlaceholders(t.program);
    return texts(t.program, placeholders);
}

TEST(PlaceholderFilling, SequencesGoInFrontOfTheirPlaceholders) {
    // Two waveforms of 64 samples at the start: 128 bytes each, one after
    // the other. The loads borrow the root's placeholder (0), each play
    // stands in front of its own (1, 2).
    PlayTree t(AwgDeviceType::baltor);
    const auto a = t.play("a");
    const auto b = t.play("b");
    b->config.rate = 2;
    t.body({a, b});
    EXPECT_EQ(fill(t, true),
              (Texts{"cwvf 5242816", "addi R104, R0, 4096", "addi R102, R0, 0",
                     "prf R104, R102, 128", "wprf", "addi R105, R0, 4224", "addi R103, R0, 128",
                     "prf R105, R103, 128", "wprf", "<0>", "cwvf 1", "wvf R102, R0, 128", "<1>",
                     "cwvf 9", "wvf R103, R0, 128", "<2>"}));
}

TEST(PlaceholderFilling, OneSharedConfigurationIsWrittenOnceAtTheStart) {
    PlayTree t(AwgDeviceType::baltor);
    const auto a = t.play("a");
    const auto b = t.play("b");
    a->config.suppress = 0x3FF0;
    b->config.suppress = 0x3FF0;
    t.body({a, b});
    const Texts filled = fill(t);
    EXPECT_TRUE(t.prefetch->uniformPlayConfig());
    EXPECT_FALSE(contains(filled, "cwvf 5242816"));
    // The root load writes the shared word; no play writes one.
    EXPECT_EQ(filled.front(), "cwvf " + std::to_string(a->config.encodeCwvf(-1)));
    EXPECT_EQ(std::count_if(filled.begin(), filled.end(),
                            [](const std::string& s) { return s.rfind("cwvf", 0) == 0; }),
              1);
    EXPECT_EQ(t.prefetch->usedPlayConfigs().size(), 1u);
    EXPECT_EQ(t.prefetch->getUsedChannels(), static_cast<std::int32_t>(0xFFFFC00Fu));
    EXPECT_FALSE(t.prefetch->getUsedFourChannelMode());
}

TEST(PlaceholderFilling, ChannelSummaryOfNoPlay) {
    PlayTree t(AwgDeviceType::baltor);
    t.body({t.rate(2)});
    fill(t);
    EXPECT_EQ(t.prefetch->getUsedChannels(), 0);
    EXPECT_FALSE(t.prefetch->getUsedFourChannelMode());
}

TEST(PlaceholderFilling, SettingsBranchesAndLoopsGiveNothingAndTheLineEndsAtTheLastNode) {
    PlayTree t(AwgDeviceType::baltor);
    t.cmds->lineNr = 10;
    const auto rate = t.rate(2);
    const auto branch = t.branch({t.setvar(1), nullptr});
    const auto loop = t.loop(t.setprecomp(1));
    t.cmds->lineNr = 77;
    const auto last = t.setvar(3);
    t.body({rate, branch, loop, last});
    t.cmds->lineNr = 5;
    const Texts filled = fill(t, true);
    // The placeholders, and the configuration word at the start alone.
    ASSERT_FALSE(filled.empty());
    EXPECT_EQ(filled.front().rfind("cwvf ", 0), 0u);
    for (std::size_t i = 1; i < filled.size(); ++i) {
        EXPECT_EQ(filled[i].front(), '<') << filled[i];
    }
    // What the back end makes after the filling stands at the line of the
    // last node the walk meets.
    EXPECT_EQ(t.cmds->lineNr, 77);
}

TEST(PlaceholderFilling, WhichPlaysWriteTheirConfiguration) {
    struct Case {
        const char* name;
        std::int32_t rate;
        bool holdDiffers;
        bool hold;  // of the play, on a kind whose hold plays keep the configuration
        bool writes;
    };
    const std::vector<Case> cases = {
        {"equal at rate 0", 0, false, false, false},
        {"only hold differs at rate 0", 0, true, false, false},
        {"only hold differs at rate 3", 3, true, false, true},
        {"equal at rate 3", 3, false, false, false},
        {"transparent hold play", 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayTree t(AwgDeviceType::quensa);
        Node node(Node::NodeType::play, 1, 1);
        node.config.rate = c.rate;
        node.config.hold = c.hold;
        node.incomingCwvf = node.config;
        node.incomingCwvf.hold = c.holdDiffers ? !c.hold : c.hold;
        EXPECT_EQ(t.planner().needsNewCwvf(node), c.writes);
    }
}

TEST(PlaceholderFilling, WordsWithTheTopBitSetGoThroughARegister) {
    PlayTree t(AwgDeviceType::baltor);
    const auto a = t.play("a");
    const auto b = t.play("b");
    t.body({a, t.setprecomp(2), b});  // bit 31 of b's word
    const Texts filled = fill(t);
    const std::uint32_t word = b->config.encodeCwvf(-1);
    ASSERT_GE(word, 0x80000000u);
    const auto cwvfr = std::find_if(filled.begin(), filled.end(),
                                    [](const std::string& s) { return s.rfind("cwvfr", 0) == 0; });
    ASSERT_NE(cwvfr, filled.end());
    // The register load keeps all 32 bits: low 12 bits, then the rest.
    EXPECT_EQ(*(cwvfr - 2), "addi R106, R0, " + std::to_string(word & 0xFFF));
    EXPECT_EQ(*(cwvfr - 1), "addiu R106, R106, " + std::to_string(word >> 12));
    EXPECT_EQ(*cwvfr, "cwvfr R106");
}

TEST(PlaceholderFilling, AWaveformAsLargeAsTheMemory) {
    // 1024 samples, 2048 bytes, in a memory of 2048: fetched in two halves;
    // played in two halves except on the Tavik kind. The one shared
    // configuration is written by the root load.
    const auto fetchFrom = [](const std::string& address) {
        return Texts{"cwvf 1",
                     "addi R102, R0, " + address,
                     "addi R101, R0, 0",
                     "prf R102, R101, 1024",
                     "addi R103, R101, 1024",
                     "addi R104, R102, 1024",
                     "wprf",
                     "prf R104, R103, 1024",
                     "wprf"};
    };
    Texts baltor = fetchFrom("4096");
    baltor.insert(baltor.end(),
                  {"wvf R101, R0, 1024", "addi R105, R101, 1024", "wvf R105, R0, 1024"});
    Texts tavik = fetchFrom("0");
    tavik.insert(tavik.end(), {"st R0, 146", "wvfe R101, 2048"});
    for (const auto& [kind, expected] :
         {std::pair{AwgDeviceType::baltor, baltor}, std::pair{AwgDeviceType::quensa, tavik}}) {
        SCOPED_TRACE(static_cast<int>(kind));
        PlayTree t(kind);
        t.constants.waveformMemoryBytes = 2048;
        t.wave("a", 1024);
        t.body({t.play("a")});
        EXPECT_EQ(fill(t), expected);
    }
}

TEST(PlaceholderFilling, ALoadAtTheEndSetsNoCacheAddress) {
    PlayTree t(AwgDeviceType::baltor);
    t.body({t.load("x")});
    const Texts filled = fill(t);
    EXPECT_EQ(filled, (Texts{"cwvf 5242816", "addi R101, R0, 4096", "prf R101, R100, 128", "wprf"}));
}

TEST(PlaceholderFilling, TableEntries) {
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty);
        PlayTree t(AwgDeviceType::baltor);
        const auto entry = t.table("a", 5);
        t.body({entry});
        Prefetch& p = t.place();
        if (empty) {
            p.state(entry->loadNode.lock()).cachePointer->size = MemSize32{0};
        }
        p.fillInPlaceholders(t.program);
        // Slot 1029 the word, 5 the address register, 2053 the byte size;
        // a zero-size range leaves the last two out (and its load fetches
        // nothing).
        const Texts expected =
            empty ? Texts{"cwvf 5242816", "addi R103, R0, 1", "addi R102, R0, 1029",
                          "st R102, 98", "st R103, 99"}
                  : Texts{"cwvf 5242816", "addi R102, R0, 4096", "addi R101, R0, 0",
                          "prf R102, R101, 128", "wprf", "addi R104, R0, 1",
                          "addi R103, R0, 1029", "st R103, 98", "st R104, 99",
                          "addi R103, R0, 5", "st R103, 98", "st R101, 99",
                          "addi R104, R0, 128", "addi R103, R0, 2053", "st R103, 98",
                          "st R104, 99"};
        EXPECT_EQ(texts(t.program), expected);
        EXPECT_EQ(p.usedPlayConfigs().size(), 1u);
    }
}

TEST(PlaceholderFilling, SynchronisationOfADeviceGroupOnly) {
    for (const std::int32_t devices : {1, 2}) {
        SCOPED_TRACE(devices);
        PlayTree t(AwgDeviceType::baltor, devices);
        t.body({t.sync()});
        const Texts filled = fill(t);
        EXPECT_EQ(filled.size(), devices == 1 ? 1u : 1u + AsmCommands(t.config, t.front, {})
                                                           .syncBaltor(AsmRegister(1),
                                                                       AsmRegister(2), true)
                                                           .size());
    }
}

TEST(PlaceholderFilling, DummyPlays) {
    struct Case {
        AwgDeviceType kind;
        std::int32_t rate;
        Texts filled;
    };
    // 40 samples: 48 on the Tavik kind (granularity 16), 96 bytes, played
    // by WVFS in 16-bit words at rate 0, where the configuration stays;
    // 40 on Baltor, 80 bytes.
    const std::vector<Case> cases = {
        {AwgDeviceType::quensa, 0, {"cwvf 5242816", "st R0, 146", "wvfs 0, R0, 48"}},
        {AwgDeviceType::quensa, 2, {"cwvf 8388617", "st R0, 146", "wvfe R0, 96"}},
        {AwgDeviceType::baltor, 0, {"cwvf 8388609", "wvf R0, R0, 80"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind) * 10 + c.rate);
        PlayTree t(c.kind);
        const auto dummy = t.dummy(40);
        dummy->config.rate = c.rate;
        t.body({dummy});
        EXPECT_EQ(fill(t), c.filled);
    }
}

TEST(PlaceholderFilling, Failures) {
    {
        // A node whose placeholder is gone: message 163, the list unchanged.
        PlayTree t(AwgDeviceType::baltor);
        const auto a = t.play("a");
        t.body({a});
        Prefetch& p = t.place();
        a->asmId = 999;
        const Texts before = texts(t.program, true);
        try {
            p.fillInPlaceholders(t.program);
            ADD_FAILURE() << "no exception";
        } catch (const RIZUZCompilerException& e) {
            EXPECT_EQ(std::string(e.what()), errMsg[ErrorMessageT::MSG_163]);
        }
        EXPECT_EQ(texts(t.program, true), before);
    }
    {
        // A play of waveform data whose load holds no range would vanish.
        PlayTree t(AwgDeviceType::baltor);
        const auto a = t.play("a");
        t.body({a});
        Prefetch& p = t.place();
        p.state(a->loadNode.lock()).cachePointer.reset();
        EXPECT_THROW(p.fillInPlaceholders(t.program), RIZUZCompilerException);
    }
}

TEST(PlaceholderFilling, AResidentWaveformPlaysWhole) {
    // 40000 samples, 80000 bytes: more than the share of one of two paths
    // (65536), so the play is split in three; but every waveform fits and
    // is loaded whole at the start, so each play plays all of it.
    PlayTree t(AwgDeviceType::baltor);
    t.wave("a", 40000);
    t.body({t.branch({t.play("a"), t.play("a")})});
    const Texts filled = fill(t);
    ASSERT_TRUE(t.prefetch->loadsAtFront());
    EXPECT_EQ(std::count_if(filled.begin(), filled.end(),
                            [](const std::string& s) {
                                return s.rfind("wvf ", 0) == 0 &&
                                       s.find(", 80000") != std::string::npos;
                            }),
              2);
}

TEST(PlaceholderFilling, PlaysReadTheRegistersTheirLoadWrites) {
    // A play's own copy of its address register can be stale: moving the
    // loads to the program start gives every play the register of the load
    // that now serves it, after play sizing gave a split play one of its
    // own. The play reads the register its load's sequence sets.
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo);
        PlayTree t(AwgDeviceType::quensa, 1, fifo);
        const auto a = t.play("a");
        t.body({a});
        Prefetch& p = t.place();
        p.state(a).addressReg = AsmRegister(998);
        p.state(a).cacheAddressReg = AsmRegister(999);
        p.fillInPlaceholders(t.program);
        const Texts filled = texts(t.program);
        const auto play = std::find_if(filled.begin(), filled.end(), [](const std::string& s) {
            return s.rfind("wvfe ", 0) == 0;
        });
        ASSERT_NE(play, filled.end());
        const std::string reg = play->substr(5, play->find(',') - 5);
        EXPECT_NE(std::find_if(filled.begin(), play,
                               [&](const std::string& s) {
                                   return s.rfind("addi " + reg + ", R0, ", 0) == 0;
                               }),
                  play)
            << *play;
    }
}

TEST(PlaceholderFilling, AnIndexedWaveformThroughADoubleBuffer) {
    // b takes nearly all of the memory, so a's load (made for its indexed
    // play, with the index register) comes after b's play and gets a double
    // buffer of 2048 bytes: after the playing waveform ends, the range is
    // fetched from the offset (below 4096 bytes, whole), then the split play
    // streams the 4096 bytes of the play in halves of 1024 from the same
    // offset.
    PlayTree t(AwgDeviceType::baltor);
    t.wave("b", 64000);
    t.wave("a", 2048);
    const auto b = t.play("b");
    const auto a = t.play("a", 2048, AsmRegister(7));
    t.body({b, a});
    Prefetch& p = t.place();
    ASSERT_FALSE(p.loadsAtFront());
    p.fillInPlaceholders(t.program);
    EXPECT_EQ(texts(t.program),
              (Texts{"cwvf 1", "addi R102, R0, 4096", "addi R100, R0, 0",
                     "prf R102, R100, 128000", "wprf", "wvf R100, R0, 128000",
                     // a's load
                     "addi R103, R0, 135168", "addi R101, R0, 128000", "wwvf",
                     "addi R104, R7, 0", "ssl R104, R104", "addr R103, R104", "wwvf",
                     "prf R103, R101, 2048", "wprf",
                     // a's split play: the end address from the offset, then the loop
                     "addi R105, R0, 139264", "addi R106, R7, 0", "ssl R106, R106",
                     "addr R105, R106", "addi R107, R101, 0", "addi R108, R103, 0", "play0:",
                     "wvf R107, R0, 1024", "xnori R107, R107, -3073", "addi R108, R108, 1024",
                     "addi R109, R108, 1", "subr R109, R105", "brgz R109, done2",
                     "prf R108, R107, 1024", "wprf", "brz R0, play0", "done2:"}));
}

}  // namespace
}  // namespace tarvek
