/*
 * Pins the node maps that buildNodeMap makes for the sequencer kinds, then the items, access mode
 * names and access records built on them. Tables of literal expectations fix entry counts and
 * single lookups, while other tests compare whole maps with each other or check that one map is
 * consistent in itself. The item tests build their own nodes through two small helpers, so they
 * need no map. Expected locations are compared as serialized JSON, where direct addresses appear
 * in decimal although other checks write them in hexadecimal.
 */
#include "nodes/node_map.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include "nodes/node_access_record.hpp"

namespace tarvek {
namespace {

constexpr auto baltor = AwgDeviceType::baltor;
constexpr auto quensa = AwgDeviceType::quensa;
constexpr auto fendral = AwgDeviceType::fendral;
constexpr auto vardelQa = AwgDeviceType::vardel_qa;
constexpr auto vardelSg = AwgDeviceType::vardel_sg;
constexpr auto vardelQcSg = AwgDeviceType::vardel_qc_sg;
constexpr auto vardelLi = AwgDeviceType::vardel_li;
constexpr auto palmevo = AwgDeviceType::palmevo;
constexpr auto duvrik = AwgDeviceType::duvrik;

// Comparing the serialized text makes the key order and the exact number form part of the
// expectation, not just the values.
std::string json(const NodeMapItem& item) { return boost::json::serialize(item.toJson()); }

TEST(NodeMaps, EntryCountsPerKind) {
    // Kinds are written as raw numbers so that combined values can be listed too: 48 is 16 + 32,
    // yet its map has 17 entries and not the 72 of either part.
    const std::pair<std::uint32_t, std::size_t> cases[] = {
        {1, 566}, {2, 186}, {4, 209}, {8, 24},  {16, 72}, {32, 72},
        {64, 17}, {128, 17}, {256, 17}, {48, 17}, {512, 17},
    };
    for (const auto& [kind, count] : cases) {
        const auto map = buildNodeMap(static_cast<AwgDeviceType>(kind));
        // The size is read through the pointer, so a null map has to end the test here.
        ASSERT_TRUE(map) << kind;
        EXPECT_EQ(map->size(), count) << kind;
    }
    // An unsupported kind gives a null pointer and not an empty map, so callers must test the
    // result before using it.
    EXPECT_EQ(buildNodeMap(AwgDeviceType::unsupported), nullptr);
}

// One lookup per row: the JSON form (empty when the path is absent), and
// the type and fast address of a present node.
struct Lookup {
    AwgDeviceType kind;
    std::string path;
    // Written with the keys in serialization order, since the comparison is by text.
    std::string json;
    // Compared for a present node even when a row leaves it out, so such a row asserts Integer.
    NodeMapType type = NodeMapType::Integer;
    // A row without this value asserts that the node has no fast address. That differs from 0,
    // which is the fast address of oscs/0/freq.
    std::optional<std::uint32_t> fast = std::nullopt;
};

TEST(NodeMaps, Lookups) {
    using T = NodeMapType;
    // Rows take the first and last instance of a group, and often the one just past it, to pin
    // base, stride and count together. Oscillator 3 is at 5120 + 3 × 8 = 5144 with fast address 3
    // × 8 = 0x18, and demodulator 3 selects its oscillator at 5392 + 3 × 128 = 5776. Fast steps
    // can differ within a group: 4 bytes per demodulator for oscselect, 64 for phaseshift. The
    // fast addresses of the sines rows fit the parity form: generator 4 has phase address 0xA0 and
    // generator 5 has 0xA0 + 0xC = 0xAC.
    const Lookup cases[] = {
        // Dorvka.
        {baltor, "oscs/0/freq", R"({"directAddress":5120,"size":2})", T::Frequency, 0},
        {baltor, "oscs/3/freq", R"({"directAddress":5144,"size":2})", T::Frequency, 0x18},
        {baltor, "oscs/7/freq", R"({"directAddress":5176,"size":2})", T::Frequency, 0x38},
        {baltor, "oscs/8/freq", ""},
        {baltor, "demods/0/oscselect", R"({"directAddress":5392,"size":1})", T::Integer,
         0x30000040},
        {baltor, "demods/3/oscselect", R"({"directAddress":5776,"size":1})", T::Integer,
         0x3000004C},
        {baltor, "demods/3/phaseshift", R"({"directAddress":5784,"size":1})", T::Integer,
         0x3000014C},
        {baltor, "demods/3/harmonic", R"({"directAddress":5780,"size":1})"},
        {baltor, "demods/7/phaseshift", R"({"directAddress":6296,"size":1})", T::Integer,
         0x3000024C},
        {baltor, "scopes/0/channels/1/limitupper", R"({"directAddress":6832,"size":1})", T::Float},
        {baltor, "scopes/1/enable", ""},
        {baltor, "_/dios/0/output", R"({"directAddress":7180,"size":1})"},
        {baltor, "sigins/1/scaling", R"({"directAddress":7620,"size":1})", T::Float},
        {baltor, "sigouts/1/amplitudes/7", R"({"directAddress":8316,"size":1})", T::Float},
        {baltor, "mods/1/sidebands/1/phaseshift", R"({"directAddress":9076,"size":1})", T::Float},
        {baltor, "mods/1/sideband1_gain", R"({"directAddress":9100,"size":1})", T::Float},
        {baltor, "outputpwas/0/samplecount", R"({"directAddress":17184,"size":2})", T::Long},
        {baltor, "inputpwas/1/samplecount", R"({"directAddress":17568,"size":2})", T::Long},
        {baltor, "inputpwas/0/progress", ""},
        {baltor, "pids/0/center", R"({"directAddress":18548,"size":2})", T::Double},
        {baltor, "pids/3/center", R"({"directAddress":19316,"size":2})", T::Double},
        {baltor, "pids/3/pll/automode", R"({"directAddress":19348,"size":1})"},
        {baltor, "awgs/0/userregs/15", R"({"directAddress":20636,"size":1})"},
        {baltor, "awgs/0/triggers/1/gate/inputselect", R"({"directAddress":21096,"size":1})"},
        {baltor, "awgs/1/enable", ""},
        {baltor, "auxouts/0/preoffset", R"({"directAddress":55040,"size":2})", T::Double},
        {baltor, "auxouts/3/preoffset", R"({"directAddress":55232,"size":2})", T::Double},
        {baltor, "triggers/out/3/delay", R"({"directAddress":55924,"size":1})", T::Float},
        {baltor, "aupolars/1/flags", R"({"directAddress":60020,"size":1})"},
        {baltor, "aupolars/1/ops/1/scale", R"({"directAddress":60012,"size":1})", T::Float},
        {baltor, "scopes/0/stream/rate", R"({"directAddress":60424,"size":1})"},
        {baltor, "qas/0/integration/length", ""},
        // Dorvre.
        {fendral, "oscs/0/freq", R"({"directAddress":5120,"size":2})", T::Frequency, 0},
        {fendral, "oscs/1/freq", ""},
        {fendral, "qas/0/integration/length", R"({"directAddress":26428,"size":1})",
         T::Integer, 0x34},
        {fendral, "auxouts/3/preoffset", R"({"directAddress":55232,"size":2})", T::Double},
        {fendral, "awgs/0/userregs/15", R"({"directAddress":20636,"size":1})"},
        {fendral, "awgs/1/enable", ""},
        {fendral, "scopes/0/channels/1/limitupper", R"({"directAddress":6832,"size":1})", T::Float},
        {fendral, "scopes/0/channels/1/bwlimit", R"({"directAddress":6708,"size":1})"},
        {fendral, "sigouts/1/amplitudes/7", R"({"directAddress":8316,"size":1})", T::Float},
        {fendral, "sigouts/1/enables/7", R"({"directAddress":8312,"size":1})"},
        {fendral, "triggers/in/2/level", R"({"directAddress":55620,"size":1})"},
        {fendral, "_/dios/0/output", ""},
        {fendral, "demods/0/oscselect", ""},
        // Tavik.
        {quensa, "oscs/15/freq", R"({"name":"OSCFREQ","index":[15],"size":2})", T::Frequency,
         0x78},
        {quensa, "oscs/16/freq", ""},
        {quensa, "oscs/phasereset", R"({"name":"OSCPHASERST","index":[],"size":1})", T::Integer,
         0x88},
        {quensa, "sines/4/oscselect", R"({"name":"SINEOSCSEL","index":[4],"size":1})",
         T::Integer, 0x9C},
        {quensa, "sines/4/phaseshift", R"({"name":"SINEPHASE","index":[4],"size":1})", T::Phase,
         0xA0},
        {quensa, "sines/5/phaseshift", R"({"name":"SINEPHASE","index":[5],"size":1})", T::Phase,
         0xAC},
        {quensa, "sines/7/harmonic", R"({"name":"SINEHARM","index":[7],"size":1})", T::Integer,
         0xB0},
        {quensa, "sines/3/amplitudes/1", R"({"name":"SINEAMPL","index":[3,1],"size":1})",
         T::Float},
        {quensa, "sines/7/enables/1", R"({"name":"SINEENABLE","index":[7,1],"size":1})"},
        {quensa, "awgs/3/outputs/1/gains/1", R"({"name":"AWGOUTGAIN","index":[3,1,1],"size":1})",
         T::Float},
        {quensa, "awgs/0/outputs/0/modulation/carriers/0/phaseshift",
         R"({"name":"AWGMODPHASE","index":[0,0,0],"size":1})", T::Float},
        {quensa, "awgs/2/outputs/1/modulation/carriers/3/oscselect",
         R"({"name":"AWGMODOSCSEL","index":[2,1,3],"size":1})"},
        {quensa, "_/dios/0/output", R"({"name":"DIOOUTPUT","index":[0],"size":1})"},
        {quensa, "dios/0/output", ""},
        {quensa, "oscs/01/freq", ""},
        {quensa, "/oscs/1/freq", ""},
        // Kelo and lock-in kinds.
        {vardelQa, "qachannels/3/oscs/5/freq", R"({"name":"QAOSCFREQ","index":[3,5],"size":2})",
         T::Frequency},
        {vardelQa, "qachannels/3/oscs/6/freq", ""},
        {vardelQa, "qachannels/4/oscs/0/freq", ""},
        {vardelSg, "sgchannels/7/oscs/7/freq", R"({"name":"SGOSCFREQ","index":[7,7],"size":2})",
         T::Frequency},
        {vardelSg, "sgchannels/7/sines/0/phaseshift",
         R"({"name":"SGSINEPHASE","index":[7,0],"size":1})", T::Phase},
        {vardelSg, "sgchannels/7/sines/1/phaseshift", ""},
        {vardelQcSg, "sgchannels/2/sines/0/phaseshift",
         R"({"name":"SGSINEPHASE","index":[2,0],"size":1})", T::Phase},
        {vardelLi, "generators/7/phaseshift", R"({"name":"LIGENPHASE","index":[7],"size":1})",
         T::Phase},
        {palmevo, "awg/gain", R"({"name":"LIAWGGAIN","index":[0],"size":1})", T::Float},
        {duvrik, "oscs/7/freq", R"({"name":"LIOSCFREQ","index":[7],"size":2})", T::Frequency},
        {duvrik, "oscs/8/freq", ""},
        {duvrik, "_/dios/0/output", ""},
    };
    // Keeps the built maps across rows, so that a kind is built once however many lookups it has.
    std::map<AwgDeviceType, std::unique_ptr<NodeMap>> maps;
    for (const Lookup& c : cases) {
        // Indexing inserts a null pointer for a new kind. The reference is needed so that the map
        // built below is stored in that slot.
        auto& map = maps[c.kind];
        if (!map) {
            map = buildNodeMap(c.kind);
        }
        const auto item = map->retrieve(c.path);
        // Names the kind and path in a failure of any check below, none of which prints them
        // itself.
        SCOPED_TRACE(std::to_string(static_cast<unsigned>(c.kind)) + " " + c.path);
        // A row for an absent path ends here, as there is no item to compare.
        if (c.json.empty()) {
            EXPECT_FALSE(item);
            continue;
        }
        // The checks below dereference the item. A failure here leaves the whole test, so the rows
        // after it are not run.
        ASSERT_TRUE(item);
        EXPECT_EQ(json(*item), c.json);
        EXPECT_EQ(item->type, c.type);
        // Both sides are optionals, so a missing fast address does not match a fast address of 0.
        EXPECT_EQ(item->fastAddr, c.fast);
    }
}

// Lookup does no normalizing: slashes, letter case, leading zeros and spaces all count. The
// Lookups test shows that the plain oscs/0/freq is in this map, so a miss here comes from the
// spelling alone.
TEST(NodeMaps, PathsAreTakenLiterally) {
    const auto map = buildNodeMap(baltor);
    for (const char* path : {"oscs/0/freq/", "/oscs/0/freq", "OSCS/0/FREQ", "oscs/00/freq",
                             "oscs/0//freq", " oscs/0/freq", ""}) {
        EXPECT_FALSE(map->retrieve(path)) << path;
    }
}

// Every node of the Dorvka map has an address of its own, a two-word node's
// second word is no other node's, and the fast addresses are exactly those
// of the oscillator frequencies and the demodulators' oscillator selection
// and phase shift.
TEST(NodeMaps, DorvkaAddressesDoNotOverlap) {
    const auto map = buildNodeMap(baltor);
    // Byte address of each 32-bit word taken so far, with the path of the node that holds it.
    std::map<std::uint32_t, std::string> words;
    std::set<std::string> fast;
    for (const auto& [path, item] : map->entries()) {
        const auto address = item.directAddress();
        // The address is optional because symbolic nodes have none; it must be present before it
        // is dereferenced.
        ASSERT_TRUE(address) << path;
        // The bounds are inclusive and are themselves node addresses: 0x1400 is 5120, oscs/0/freq,
        // and 0xEC08 is 60424, scopes/0/stream/rate. A node added outside them needs the bounds
        // moved.
        EXPECT_GE(*address, 0x1400u) << path;
        EXPECT_LE(*address, 0xEC08u) << path;
        for (std::uint32_t word = 0; word < item.size(); ++word) {
            // Addresses count bytes, so a node's words lie 4 apart: oscs/0/freq takes 5120 and
            // 5124, and oscs/1/freq starts at 5128. On a clash emplace keeps the old entry, so the
            // message can name the earlier holder.
            const auto [at, added] = words.emplace(*address + 4 * word, path);
            EXPECT_TRUE(added) << path << " overlaps " << at->second;
        }
        // Tests for presence and not for a nonzero value, otherwise oscs/0/freq with its fast
        // address 0 would be missed.
        if (item.fastAddr) {
            fast.insert(path);
        }
    }
    // Three paths for each of eight instances, 24 in all. Comparing whole sets reports a fast
    // address that is missing as well as one that is unexpected.
    std::set<std::string> expected;
    for (int n = 0; n < 8; ++n) {
        const auto i = std::to_string(n);
        expected.insert({"oscs/" + i + "/freq", "demods/" + i + "/oscselect",
                         "demods/" + i + "/phaseshift"});
    }
    EXPECT_EQ(fast, expected);
}

// The Dorvre map is the Dorvka map's nodes with their addresses, types and
// fast addresses, plus its readout integration length.
TEST(NodeMaps, DorvreIsPartOfDorvka) {
    const auto dorvka = buildNodeMap(baltor);
    const auto dorvre = buildNodeMap(fendral);
    std::size_t shared = 0;
    for (const auto& [path, item] : dorvre->entries()) {
        // This node has no counterpart to compare with: the Lookups test expects the path to be
        // absent from the Dorvka map.
        if (path == "qas/0/integration/length") {
            continue;
        }
        const auto same = dorvka->retrieve(path);
        ASSERT_TRUE(same) << path;
        // Item equality takes in the location, the type and the fast address, so one comparison
        // covers all three.
        EXPECT_EQ(*same, item) << path;
        ++shared;
    }
    // Guards against the loop passing because it saw too few nodes. With the one skipped node this
    // makes 209 entries, so a node added to the Dorvre map changes this number and its entry count
    // above.
    EXPECT_EQ(shared, 208u);
}

// Compares whole maps between kinds, so a node given to just one kind of a sharing group fails
// here even if its counts are updated.
TEST(NodeMaps, KindsSharingAMap) {
    // Flattens a map into text keyed by path, which makes two maps comparable whatever order their
    // entries are visited in.
    const auto entries = [](AwgDeviceType kind) {
        std::map<std::string, std::string> all;
        const auto map = buildNodeMap(kind);
        for (const auto& [path, item] : map->entries()) {
            // The JSON gives the location and size but not the fast address, which is therefore
            // appended. The closing brace keeps the two parts apart.
            all[path] = json(item) + std::to_string(item.fastAddress());
        }
        return all;
    };
    EXPECT_EQ(entries(vardelQcSg), entries(vardelSg));
    EXPECT_EQ(entries(palmevo), entries(vardelLi));
    EXPECT_EQ(entries(duvrik), entries(vardelLi));
    // The combined value 48 shares the map of the lock-in kinds and not one of the larger maps of
    // 16 or 32.
    EXPECT_EQ(entries(static_cast<AwgDeviceType>(48)), entries(duvrik));
    // Built twice, a map is the same.
    EXPECT_EQ(entries(baltor), entries(baltor));
}

// The item owns its location through a unique_ptr, so each call makes a separate object. Two equal
// items from here therefore show that equality looks at the contents and not at the pointers.
NodeMapItem direct(std::uint32_t address, std::optional<std::uint32_t> fast = std::nullopt,
                   NodeMapType type = NodeMapType::Integer) {
    return {std::make_unique<DirectAddrNodeMapData>(address), type, fast};
}
// Takes no fast address, so the items it makes have none.
NodeMapItem symbolic(std::string name, std::vector<std::int32_t> index,
                     NodeMapType type = NodeMapType::Integer) {
    return {std::make_unique<VirtAddrNodeMapData>(std::move(name), std::move(index)), type};
}

TEST(NodeMapItems, EqualityAndHash) {
    struct Pair {
        const char* what;
        NodeMapItem a, b;
        bool equal;
    };
    // Each unequal pair differs in one property, so a failure points to the part that equality
    // ignores. The direct and symbolic pair uses address 0 and an empty name to check that the
    // kind of location counts even when both hold blank values. The zero-byte name is built with
    // an explicit length of 2, because a plain literal would be cut at the zero and equal "A".
    const Pair cases[] = {
        {"same address", direct(0x1400), direct(0x1400), true},
        {"other address", direct(0x1400), direct(0x1404), false},
        {"fast address 0 against none", direct(0x1400, 0), direct(0x1400), false},
        {"other fast address", direct(0x1400, 0), direct(0x1400, 8), false},
        {"other type", direct(0x1400), direct(0x1400, std::nullopt, NodeMapType::Float), false},
        {"direct against symbolic", direct(0), symbolic("", {}), false},
        {"same name and index", symbolic("SINEAMPL", {3, 1}), symbolic("SINEAMPL", {3, 1}), true},
        {"other index", symbolic("SINEAMPL", {3, 1}), symbolic("SINEAMPL", {1, 3}), false},
        {"longer index", symbolic("A", {0}), symbolic("A", {0, 0}), false},
        {"other name", symbolic("A", {0}), symbolic("B", {0}), false},
        {"name with a zero byte", symbolic(std::string("A\0", 2), {}), symbolic("A", {}), false},
    };
    for (const Pair& c : cases) {
        // Both orders are tried, since equality must be symmetric even between different kinds of
        // location.
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
        // Only equal items must share a hash. Unequal ones may collide, so nothing is asserted
        // about them.
        if (c.equal) {
            EXPECT_EQ(std::hash<NodeMapItem>()(c.a), std::hash<NodeMapItem>()(c.b)) << c.what;
        }
    }
    // Copies are equal and own their location.
    NodeMapItem original = symbolic("OSCFREQ", {2}, NodeMapType::Frequency);
    NodeMapItem copy = original;
    EXPECT_EQ(copy, original);
    // Changing the copy through its own pointer must leave the original alone; a copy that shared
    // the location would still compare equal below. The cast holds because symbolic() put a
    // VirtAddrNodeMapData there.
    static_cast<VirtAddrNodeMapData&>(*copy.data).index[0] = 3;
    EXPECT_FALSE(copy == original);
    EXPECT_EQ(json(original), R"({"name":"OSCFREQ","index":[2],"size":2})");
}

TEST(NodeMapItems, SizesAndAccessModeNames) {
    // Pairs of a raw type value and its word count. 6 and 99 lie outside the enumeration and count
    // as one word.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0, 1}, {1, 2}, {2, 1}, {3, 2},
                                                             {4, 2}, {5, 1}, {6, 1}, {99, 1}};
    for (const auto& [type, size] : sizes) {
        EXPECT_EQ(direct(0, std::nullopt, static_cast<NodeMapType>(type)).size(), size) << type;
    }
    EXPECT_EQ(toString(AccessMode::Soft), "soft");
    EXPECT_EQ(toString(AccessMode::Direct), "direct");
    EXPECT_EQ(toString(AccessMode::Custom), "custom");
    // 3 is the first value past the three names.
    EXPECT_THROW(toString(static_cast<AccessMode>(3)), std::out_of_range);
}

TEST(NodeAccessRecords, FromTheAccessList) {
    // One direct and one symbolic node, because a record has an address only for the direct kind.
    const std::vector<NodeMapItem> list = {direct(0x1418, 0x18, NodeMapType::Frequency),
                                           symbolic("OSCPHASERST", {})};
    NodeAccessModes modes;
    // Given as custom then soft, but expected below as soft then custom: the record lists modes in
    // the order of their enumeration values.
    modes[list[0]] = {AccessMode::Custom, AccessMode::Soft};
    modes[list[1]] = {AccessMode::Direct};
    const auto records = makeNodeAccessRecords(list, modes);
    // The records are indexed below, so their number must be right first.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].address, 0x1418u);
    EXPECT_EQ(records[0].size, 2u);
    EXPECT_EQ(records[0].modes, (std::vector<std::string>{"soft", "custom"}));
    EXPECT_EQ(boost::json::serialize(records[0].json), R"({"directAddress":5144,"size":2})");
    // A symbolic node leaves the address empty; its name and index appear only in the JSON.
    EXPECT_EQ(records[1].address, std::nullopt);
    EXPECT_EQ(records[1].modes, (std::vector<std::string>{"direct"}));
    EXPECT_EQ(boost::json::serialize(records[1].json),
              R"({"name":"OSCPHASERST","index":[],"size":1})");

    // An item in the list with no entry in the modes is an error and does not yield a record with
    // no modes.
    modes.erase(list[1]);
    EXPECT_THROW(makeNodeAccessRecords(list, modes), std::out_of_range);
}

}  // namespace
}  // namespace tarvek
