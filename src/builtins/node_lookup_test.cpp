// Node lookup and the node access record of the built-in registry.

#include <cmath>
#include <string>
#include <vector>

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "builtins/builtins_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// The names follow the set's own order, which is by AccessMode value, so a test can compare them
// with a fixed sequence whatever the order of recording.
std::vector<std::string> modeNames(const std::set<AccessMode>& modes) {
    std::vector<std::string> names;
    for (const auto mode : modes) {
        names.push_back(toString(mode));
    }
    return names;
}

TEST(NodeLookup, FindsExactPathsOnly) {
    BuiltinsCompilation c({.kind = AwgDeviceType::baltor});
    EXPECT_FALSE(c.functions->state.nodeMap);  // built on first use
    const NodeMapItem item = c.functions->lookupNode("oscs/0/freq");
    ASSERT_TRUE(c.functions->state.nodeMap);
    EXPECT_EQ(item.directAddress(), 0x1400u);
    EXPECT_EQ(item.type, NodeMapType::Frequency);
    // The map is asked for the path as given: a leading slash, upper case or an index with no node
    // behind it all miss. lookupNode strips nothing; taking off a device prefix is left to
    // ownNodePath.
    for (const char* path : {"/oscs/0/freq", "OSCS/0/FREQ", "oscs/8/freq"}) {
        const auto thrown = thrownBy([&] { c.functions->lookupNode(path); });
        EXPECT_EQ(thrown.kind, "value") << path;
        EXPECT_EQ(thrown.text, std::string("node '") + path + "' doesn't exist");
        // missingNode passes index 0, the position of the path among a built-in's arguments.
        EXPECT_EQ(thrown.index, 0u);
    }
    // A failed lookup records nothing.
    EXPECT_TRUE(c.functions->nodeAccessRecords().empty());
}

TEST(NodeLookup, EachKindHasItsMap) {
    const std::pair<AwgDeviceType, const char*> cases[] = {
        {AwgDeviceType::baltor, "_/dios/0/output"},
        {AwgDeviceType::quensa, "oscs/phasereset"},
        {AwgDeviceType::fendral, "qas/0/integration/length"},
        {AwgDeviceType::vardel_qa, "qachannels/0/oscs/5/freq"},
        {AwgDeviceType::vardel_sg, "sgchannels/7/sines/0/phaseshift"},
        {AwgDeviceType::vardel_qc_sg, "sgchannels/0/oscs/7/freq"},
        {AwgDeviceType::vardel_li, "awg/gain"},
        {AwgDeviceType::palmevo, "generators/7/phaseshift"},
        {AwgDeviceType::duvrik, "oscs/7/freq"},
    };
    for (const auto& [kind, path] : cases) {
        BuiltinsCompilation c({.kind = kind});
        EXPECT_NO_THROW(c.functions->lookupNode(path)) << path;
        // The same compilation must also refuse a path, or a map that accepts everything would
        // pass.
        EXPECT_EQ(thrownBy([&] { c.functions->lookupNode("sines/0/enables/2"); }).kind, "value")
            << path;
    }
}

TEST(NodeLookup, RecordKeepsFirstAccessOrderAndModes) {
    BuiltinsCompilation c({.kind = AwgDeviceType::quensa});
    auto& functions = *c.functions;
    // Looked up before `a` and also recorded before it below; the numbers come from addNodeAccess
    // alone, since a lookup leaves the record untouched.
    const NodeMapItem b = functions.lookupNode("sines/3/phaseshift");
    const NodeMapItem a = functions.lookupNode("oscs/0/freq");
    // Not yet recorded: a symbolic node has no number.
    const auto thrown = thrownBy([&] { functions.getNodeAddress(b); });
    EXPECT_EQ(thrown.kind, "other");
    EXPECT_EQ(thrown.text, "unordered_map::at: key not found");
    EXPECT_EQ(thrownBy([&] { functions.getAccessModes(b); }).text,
              "unordered_map::at: key not found");

    functions.addNodeAccess(b, AccessMode::Custom);
    functions.addNodeAccess(a, AccessMode::Direct);
    // A fresh lookup gives a separate item that must count as the same key. The number offered is
    // the list size, here 2, but emplace finds the node present, so it keeps 0 and the list does
    // not grow; only the mode is added.
    functions.addNodeAccess(functions.lookupNode("sines/3/phaseshift"), AccessMode::Soft);
    functions.addNodeAccess(b, AccessMode::Custom);
    EXPECT_EQ(functions.getNodeAddress(b), 0u);
    EXPECT_EQ(functions.getNodeAddress(a), 1u);
    // Soft comes first although Custom was recorded first: the modes are a set and keep no order
    // of insertion.
    EXPECT_EQ(modeNames(functions.getAccessModes(b)), (std::vector<std::string>{"soft", "custom"}));

    const auto records = functions.nodeAccessRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(boost::json::serialize(records[0].json),
              R"({"name":"SINEPHASE","index":[3],"size":1})");
    EXPECT_EQ(records[0].modes, (std::vector<std::string>{"soft", "custom"}));
    EXPECT_EQ(boost::json::serialize(records[1].json),
              R"({"name":"OSCFREQ","index":[0],"size":2})");
    EXPECT_EQ(records[1].modes, (std::vector<std::string>{"direct"}));
}

TEST(NodeLookup, DirectNodesAreReachedByTheirAddress) {
    BuiltinsCompilation c({.kind = AwgDeviceType::baltor});
    auto& functions = *c.functions;
    const NodeMapItem osc = functions.lookupNode("oscs/3/freq");
    // getNodeAddress returns a direct address before it consults the recorded numbers, so this
    // works on a node that was never recorded, unlike the symbolic nodes above.
    EXPECT_EQ(functions.getNodeAddress(osc), 0x1418u);
    functions.addNodeAccess(functions.lookupNode("sigouts/0/on"), AccessMode::Soft);
    functions.addNodeAccess(osc, AccessMode::Direct);
    // The node is now second in the record and has number 1, yet the direct address still wins.
    EXPECT_EQ(functions.getNodeAddress(osc), 0x1418u);
    const auto records = functions.nodeAccessRecords();
    ASSERT_EQ(records.size(), 2u);
    // The records stay in order of first access, not of address: 0x1E00 precedes 0x1418.
    EXPECT_EQ(records[0].address, 0x1E00u);
    EXPECT_EQ(records[0].size, 1u);
    EXPECT_EQ(records[1].address, 0x1418u);
    EXPECT_EQ(records[1].size, 2u);
}

TEST(NodeLookup, OptionsAreMatchedExactlyAndRemembered) {
    BuiltinsCompilation c({.kind = AwgDeviceType::quensa, .deviceOptions = {"MF", "ME"}});
    auto& functions = *c.functions;
    EXPECT_TRUE(functions.optionAvailable("MF"));
    // Asking twice leaves a single entry, as usedOptions is a set.
    EXPECT_TRUE(functions.optionAvailable("MF"));
    EXPECT_FALSE(functions.optionAvailable("mf"));
    // "M" begins both installed options but equals neither; whole strings are compared.
    EXPECT_FALSE(functions.optionAvailable("M"));
    EXPECT_FALSE(functions.optionAvailable("PC"));
    // Refused options leave no trace, and "ME" is missing because it is installed but was never
    // asked for.
    EXPECT_EQ(functions.state.usedOptions, (std::set<std::string>{"MF"}));
}

TEST(NodeLookup, SampleClock) {
    struct Case {
        AwgDeviceType kind;
        double sampleRate;
        double clock;
    } cases[] = {
        {AwgDeviceType::quensa, 2.0e9, 2.0e9},
        {AwgDeviceType::quensa, NAN, getDeviceConstants(AwgDeviceType::quensa).sampleRate},
        {AwgDeviceType::vardel_sg, NAN, getDeviceConstants(AwgDeviceType::vardel_sg).sampleRate},
        {AwgDeviceType::baltor, NAN, getDeviceConstants(AwgDeviceType::baltor).sampleRate},
    };
    for (const Case& k : cases) {
        BuiltinsCompilation c({.kind = k.kind, .sampleRate = k.sampleRate});
        EXPECT_EQ(c.functions->getSampleClock(), k.clock);
        // The node built-ins' clock is no read of DEVICE_SAMPLE_RATE.
        EXPECT_FALSE(c.statics->sampleRateUsed);
        // Without static resources there is no variable to peek at, so even the 2.0e9 case falls
        // back to the device constant.
        c.functions->staticResources.reset();
        EXPECT_EQ(c.functions->getSampleClock(), getDeviceConstants(k.kind).sampleRate);
    }
    // Pins the constant, which shows that the 2.0e9 of the first case cannot have come from the
    // fallback.
    EXPECT_EQ(getDeviceConstants(AwgDeviceType::quensa).sampleRate, 2.4e9);
}

// ownNodePath has three outcomes: the path to look up, nothing for a node of another device, or an
// exception when the device number cannot be held. A path that does not split into device and
// rest, such as the one with a trailing slash, comes back unchanged.
TEST(NodeLookup, OwnNodePaths) {
    struct Case {
        std::int32_t deviceIndex;
        std::string path;
        std::optional<std::string> own;
    } cases[] = {
        {0, "sigouts/0/on", "sigouts/0/on"},
        {0, "/1/sigouts/0/on", std::nullopt},
        {1, "/1/sigouts/0/on", "sigouts/0/on"},
        {1, "/01/sigouts/0/on", "sigouts/0/on"},
        {0, "/1/sigouts/0/on/", "/1/sigouts/0/on/"},
        // 2^32 would wrap to device 0.
        {0, "/4294967296/sigouts/0/on", std::nullopt},
        {0, "/2147483648/sigouts/0/on", std::nullopt},
    };
    for (const Case& k : cases) {
        BuiltinsCompilation c({.kind = AwgDeviceType::baltor, .deviceCount = 2,
                               .deviceIndex = k.deviceIndex});
        // These rows expect the exception, so their `own` value is not compared. 2147483648 is one
        // more than the largest signed 32-bit number and is refused like 2^32.
        const bool beyond32Bits = k.path.starts_with("/4") || k.path.starts_with("/2");
        if (beyond32Bits) {
            const auto thrown = thrownBy([&] { c.functions->ownNodePath(k.path); });
            EXPECT_EQ(thrown.kind, "value") << k.path;
            EXPECT_EQ(thrown.text, "node '" + k.path + "' doesn't exist");
            continue;
        }
        EXPECT_EQ(c.functions->ownNodePath(k.path), k.own) << k.path;
    }
}

}  // namespace
}  // namespace tarvek
