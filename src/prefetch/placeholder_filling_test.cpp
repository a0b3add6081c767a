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
              (Texts{"cwvf 5242816", "addi R102, R0, 0", "addi R100, R0, 0", "prf R102, R100, 128",
                     "wprf", "addi R103, R0, 128", "addi R101, R0, 128", "prf R103, R101, 128",
                     "wprf", "<0>", "wvf R100, R0, 128", "<1>", "cwvf 8", "wvf R101, R0, 128",
                     "<2>"}));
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
    b->config.precompFlags = 2;  // bit 31 of the word
    t.body({a, b});
    const Texts filled = fill(t);
    const std::uint32_t word = b->config.encodeCwvf(-1);
    ASSERT_GE(word, 0x80000000u);
    const auto cwvfr = std::find_if(filled.begin(), filled.end(),
                                    [](const std::string& s) { return s.rfind("cwvfr", 0) == 0; });
    ASSERT_NE(cwvfr, filled.end());
    // The register load keeps all 32 bits: low 12 bits, then the rest.
    EXPECT_EQ(*(cwvfr - 2), "addi R104, R0, " + std::to_string(word & 0xFFF));
    EXPECT_EQ(*(cwvfr - 1),
              "addiu R104, R104, " + std::to_string(static_cast<std::int32_t>(word & ~0xFFFu)));
    EXPECT_EQ(*cwvfr, "cwvfr R104");
}

TEST(PlaceholderFilling, AWaveformAsLargeAsTheMemory) {
    // 1024 samples, 2048 bytes, in a memory of 2048: fetched in two halves;
    // played in two halves except on the Tavik kind.
    for (const auto kind : {AwgDeviceType::baltor, AwgDeviceType::quensa}) {
        SCOPED_TRACE(static_cast<int>(kind));
        PlayTree t(kind);
        t.constants.waveformMemoryBytes = 2048;
        t.wave("a", 1024);
        t.body({t.play("a")});
        const Texts filled = fill(t);
        const auto prf = std::find(filled.begin(), filled.end(), "prf R101, R100, 1024");
        ASSERT_NE(prf, filled.end());
        EXPECT_EQ(Texts(prf, prf + 6),
                  (Texts{"prf R101, R100, 1024", "addi R102, R100, 1024",
                         "addi R103, R101, 1024", "wprf", "prf R103, R102, 1024", "wprf"}));
        const bool tavik = kind == AwgDeviceType::quensa;
        EXPECT_EQ(contains(filled, tavik ? "wvfe R100, 2048" : "wvf R100, R0, 1024"), true);
        EXPECT_EQ(contains(filled, "addi R104, R100, 1024"), !tavik);
    }
}

TEST(PlaceholderFilling, ALoadAtTheEndSetsNoCacheAddress) {
    PlayTree t(AwgDeviceType::baltor);
    t.body({t.load("x")});
    const Texts filled = fill(t);
    EXPECT_EQ(filled, (Texts{"cwvf 5242816", "addi R100, R0, 0", "prf R100, R101, 128", "wprf"}));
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
        Texts slots;
        for (const auto& text : texts(t.program)) {
            if (text.rfind("addi R", 0) == 0 && text.find(", R0, ") != std::string::npos &&
                text.rfind("102", 5) != std::string::npos) {
                slots.push_back(text.substr(text.rfind(' ') + 1));
            }
        }
        EXPECT_EQ(slots, empty ? Texts{"1029"} : (Texts{"1029", "5", "2053"}));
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
        const char* play;
    };
    // 40 samples align to 48 (granularity 16), 96 bytes.
    const std::vector<Case> cases = {
        {AwgDeviceType::quensa, 0, "wvfs 0, R0, 48"},
        {AwgDeviceType::quensa, 2, "wvfe R0, 96"},
        {AwgDeviceType::baltor, 0, "wvf R0, R0, 96"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.play);
        PlayTree t(c.kind);
        const auto dummy = t.dummy(40);
        dummy->config.rate = c.rate;
        t.body({dummy});
        EXPECT_TRUE(contains(fill(t), c.play));
    }
}

TEST(PlaceholderFilling, APlayWithoutWaveformOnTheDeviceEmitsNothing) {
    PlayTree t(AwgDeviceType::baltor, 2);
    t.wave("a", 64);
    const auto other = t.playOn({"", "a"});  // device 1 only
    t.body({other});
    const Texts filled = fill(t);
    EXPECT_EQ(filled, (Texts{"cwvf 5242816"}));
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

}  // namespace
}  // namespace tarvek
