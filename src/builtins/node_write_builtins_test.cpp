// setInt and setDouble: the words each node type posts through the fast
// write or the node-write request, the checks of the path, the core and the
// option, the refused values, and the node record they leave.

#include <cmath>
#include <limits>
#include <set>

#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include "builtins/builtins_test_support.hpp"
#include "builtins/node_builtins_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Upper-case digits without leading zeros, the form the expected lines use, so that 0x1E00 can be
// compared as text. The buffer has room for the prefix, eight digits and the terminator.
std::string hex(std::uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", word);
    return text;
}

// Each row is one write in a fresh compilation, listed as address=value. Words worth tracing: 1e10
// + 0.5 truncates to 0x2540BE400, stored as low 0x540BE400 and high 0x2. A frequency word is
// frequency / clock * 2^48, so 10 MHz at 2.4 GHz is 2^48 / 240 = 0x111_11111111. A phase word is
// degrees / 360 * 2^23, so 90 degrees is 0x200000 and -180 is 0xFFC00000. The constant 4294967295
// warns although it is whole, because its word reads back as -1.
TEST(NodeWrites, WordsOfEachNodeType) {
    const CompilationSetup dorvka{.kind = AwgDeviceType::baltor};
    // The clock is fixed here because the expected frequency word depends on it.
    const CompilationSetup tavik{.kind = AwgDeviceType::quensa, .sampleRate = 2.4e9};
    struct Case {
        CompilationSetup setup;
        const char* builtin;
        std::vector<EvalResultValue> args;
        Lines effects;
        // Left out of a row, this means that the write must give no warning at all.
        Lines warnings = {};
    };
    // "A" stands for the node's register address.
    const Case cases[] = {
        // Request writes: code, node, value words, third value, TRAP.
        {dorvka, "setInt", {text("sigouts/0/on"), constant(1)},
         {"16=0x1", "17=0x1E00", "18=0x1", "20=0x3F800000", "trap"}},
        {dorvka, "setInt", {text("sigouts/0/on"), var(100)},
         {"16=0x1", "17=0x1E00", "18=R100", "20=0x3F800000", "trap"}},
        {dorvka, "setInt", {text("sigouts/0/on"), constant(2.5)},
         {"16=0x1", "17=0x1E00", "18=0x2", "20=0x3F800000", "trap"},
         {"node 'sigouts/0/on' requires an integer value, therefore the double precision is lost"}},
        // [2^31, 2^32) keeps its unsigned bit pattern.
        {dorvka, "setInt", {text("sigouts/0/on"), constant(4294967295.0)},
         {"16=0x1", "17=0x1E00", "18=0xFFFFFFFF", "20=0x3F800000", "trap"},
         {"node 'sigouts/0/on' requires an integer value, therefore the double precision is lost"}},
        {dorvka, "setInt", {text("outputpwas/0/samplecount"), constant(1000)},
         {"16=0x2", "17=0x4320", "18=0x3E8", "19=0x0", "20=0x3F800000", "trap"}},
        {dorvka, "setInt", {text("outputpwas/0/samplecount"), constant(-3.0)},
         {"16=0x2", "17=0x4320", "18=0xFFFFFFFD", "19=0xFFFFFFFF", "20=0x3F800000", "trap"}},
        {dorvka, "setInt", {text("outputpwas/0/samplecount"), constant(1e10 + 0.5)},
         {"16=0x2", "17=0x4320", "18=0x540BE400", "19=0x2", "20=0x3F800000", "trap"},
         {"node 'outputpwas/0/samplecount' requires an long value, therefore the double "
          "precision is lost"}},
        // A var written to a long node has a zero high word.
        {dorvka, "setInt", {text("outputpwas/0/samplecount"), var(100)},
         {"16=0x2", "17=0x4320", "18=R100", "19=0x0", "20=0x3F800000", "trap"}},
        {dorvka, "setDouble", {text("sigouts/0/range"), constant(0.5)},
         {"16=0x3", "17=A", "18=0x3F000000", "20=0x3F800000", "trap"}},
        {dorvka, "setDouble", {text("sigouts/0/range"), var(100)},
         {"16=0xC", "17=A", "18=R100", "20=0x3F800000", "trap"}},
        {dorvka, "setDouble", {text("pids/0/center"), constant(0.5)},
         {"16=0x4", "17=A", "18=0x0", "19=0x3FE00000", "20=0x3F800000", "trap"}},
        {dorvka, "setDouble", {text("pids/0/center"), var(100)},
         {"16=0xD", "17=A", "18=R100", "20=0x3F800000", "trap"}},
        {dorvka, "setDouble", {text("pids/0/center"), constant(0.5), cvar(2)},
         {"16=0x4", "17=A", "18=0x0", "19=0x3FE00000", "20=0x40000000", "trap"}},
        // A third value that is not whole is written as it is.
        {dorvka, "setDouble", {text("sigouts/0/on"), constant(1), constant(0.5)},
         {"16=0x1", "17=0x1E00", "18=0x1", "20=0x3F000000", "trap"}},
        // Fast writes: value words, then the fast address.
        {dorvka, "setInt", {text("demods/0/oscselect"), var(100)}, {"23=R100", "22=0x30000040"}},
        {dorvka, "setInt", {text("demods/1/oscselect"), constant(3)}, {"23=0x3", "22=0x30000044"}},
        // Fast address 0 is a fast address. 2^-16 of the clock is 2^32.
        {dorvka, "setDouble", {text("oscs/0/freq"), constant(1.8e9 / 65536)},
         {"23=0x0", "25=0x1", "24=0x0"}},
        {tavik, "setDouble", {text("oscs/1/freq"), constant(10e6)},
         {"23=0x11111111", "25=0x111", "24=0x8"}},
        {tavik, "setDouble", {text("sines/0/phaseshift"), constant(90.0)},
         {"23=0x200000", "22=0xA0"}},
        {tavik, "setDouble", {text("sines/1/phaseshift"), constant(-180.0)},
         {"23=0xFFC00000", "22=0xAC"}},
        // Requests on Tavik read and write back address 0 before the TRAP.
        {tavik, "setDouble", {text("sines/1/amplitudes/1"), constant(0.5)},
         {"16=0x3", "17=0x0", "18=0x3F000000", "20=0x3F800000", "ld 0", "0=ld", "trap"}},
    };
    for (const Case& c : cases) {
        BuiltinsCompilation compilation(c.setup);
        const std::string path = c.args[0].value.toString();
        const auto results = compilation.call(c.builtin, c.args);
        Lines expected = c.effects;
        // The address is asked for after the call, when the node is certain to be recorded; a
        // symbolic node has no number before that.
        for (auto& line : expected) {
            if (line == "17=A") {
                line = "17=" + hex(compilation.functions->getNodeAddress(
                                   compilation.functions->lookupNode(path)));
            }
        }
        EXPECT_EQ(effects(results->asmList), expected) << c.builtin << " " << path;
        EXPECT_EQ(compilation.warnings, c.warnings) << path;
        // A node write is a statement: it yields instructions but no value to the program.
        EXPECT_TRUE(results->values.empty()) << path;
        // One register loads every constant of a write.
        const auto loads = testing::loadedRegisters(results->asmList);
        // writeToNode takes one scratch register and reloads it before each store. Run-time values
        // and the zero high word of a long node are stored straight from their own registers, yet
        // each row still loads at least the node's address or fast address.
        EXPECT_EQ(std::set<std::int32_t>(loads.begin(), loads.end()).size(), 1u) << path;
        const auto records = compilation.functions->nodeAccessRecords();
        ASSERT_EQ(records.size(), 1u) << path;
        // A request ends in the TRAP and a fast write in the store of its fast address. This holds
        // only because no row sets up a device group, where synchronisation may follow the TRAP.
        const bool fast = c.effects.back() != "trap";
        EXPECT_EQ(records[0].modes, Lines{fast ? "direct" : "soft"}) << path;
    }
}

TEST(NodeWrites, DeviceGroups) {
    // Only a request is followed by the group's synchronisation.
    {
        // With two devices the sine index is divided by 4, so sines 0 to 3 belong to core 0, the
        // default here.
        BuiltinsCompilation c({.kind = AwgDeviceType::quensa, .deviceCount = 2});
        EXPECT_EQ(effects(c.call("setInt", {text("sines/0/enables/0"), constant(1)})->asmList),
                  (Lines{"16=0x1", "17=0x0", "18=0x1", "20=0x3F800000", "ld 0", "0=ld", "trap",
                         "110=0x0"}));
        // A fast write returns before the synchronisation is reached, and it has no request code,
        // third value or TRAP either.
        EXPECT_EQ(effects(c.call("setInt", {text("sines/0/harmonic"), constant(2)})->asmList),
                  (Lines{"23=0x2", "22=0xA4"}));
    }
    {
        BuiltinsCompilation c({.kind = AwgDeviceType::baltor, .deviceCount = 2});
        const auto results = c.call("setInt", {text("sigouts/0/on"), constant(1)});
        EXPECT_EQ(effects(results->asmList),
                  (Lines{"16=0x1", "17=0x1E00", "18=0x1", "20=0x3F800000", "trap", "sync"}));
        // On this kind the synchronisation also leaves a node in the results, besides its
        // instruction.
        ASSERT_TRUE(results->node);
        EXPECT_EQ(results->node->type, Node::NodeType::sync_baltor);
    }
    {
        // The same path through writeToNode on this kind adds no instruction after the TRAP, group
        // or not.
        BuiltinsCompilation c({.kind = AwgDeviceType::fendral, .deviceCount = 2});
        EXPECT_EQ(effects(c.call("setInt", {text("sigouts/0/on"), constant(1)})->asmList).back(),
                  "trap");
    }
    // An absolute path writes the node of its own device only.
    for (const std::int32_t device : {0, 1}) {
        BuiltinsCompilation c({.kind = AwgDeviceType::baltor, .deviceCount = 2,
                               .deviceIndex = device});
        const auto results = c.call("setInt", {text("/1/sigouts/0/on"), constant(1)});
        // Device 0 gets nothing from ownNodePath, so the write ends before the lookup: no
        // instructions, no record and no error. Device 1 strips the prefix and writes the node as
        // usual.
        EXPECT_EQ(results->asmList.empty(), device == 0);
        EXPECT_EQ(c.functions->nodeAccessRecords().size(), device == 0 ? 0u : 1u);
    }
}

// The index in the path is divided down to a core and compared with awgIndex. One device: sines/3
// gives 3 / 2 = 1. Two devices: awgs/3 gives 3 / 2 = 1 and sines/7 gives 7 / 4 = 1. Four devices:
// awgs/3 gives 3 / 4 = 0 and sines/7 gives 7 / 2 = 3, then 3 / 4 = 0. The sequencer in the message
// is awgIndex * deviceCount + deviceIndex: 1 * 2 + 1 = 3, and 2147483647 * 4 + 3 = 8589934591.
TEST(NodeWrites, SequencerChecks) {
    struct Case {
        std::int32_t deviceCount, deviceIndex, awgIndex;
        const char* path;
        const char* refusal;  // "" when the write passes
    };
    const Case cases[] = {
        {1, 0, 1, "awgs/1/outputs/0/gains/0", ""},
        {1, 0, 1, "sines/2/enables/0", ""},
        {1, 0, 1, "sines/3/enables/1", ""},
        {1, 0, 1, "awgs/0/outputs/0/gains/0", "sequencer '1' can't drive 'awgs/0/outputs/0/gains/0'"},
        {1, 0, 1, "sines/4/enables/0", "sequencer '1' can't drive 'sines/4/enables/0'"},
        {2, 0, 1, "awgs/2/outputs/1/gains/1", ""},
        {2, 0, 1, "awgs/3/outputs/0/gains/0", ""},
        {2, 0, 1, "sines/4/enables/0", ""},
        {2, 0, 1, "sines/7/enables/0", ""},
        {2, 1, 1, "awgs/1/outputs/0/gains/0", "sequencer '3' can't drive 'awgs/1/outputs/0/gains/0'"},
        {4, 3, 0, "awgs/3/outputs/0/gains/0", ""},
        {4, 3, 0, "sines/7/enables/0", ""},
        // The sequencer number takes 64 bits; no core index wraps.
        {4, 3, 2147483647, "awgs/0/outputs/0/gains/0",
         "sequencer '8589934591' can't drive 'awgs/0/outputs/0/gains/0'"},
        {1, 0, 0, "sines/0/oscselect", "node 'sines/0/oscselect' requires MF option installed"},
        // The core check comes first.
        {1, 0, 1, "sines/0/oscselect", "sequencer '1' can't drive 'sines/0/oscselect'"},
    };
    for (const Case& c : cases) {
        BuiltinsCompilation compilation({.kind = AwgDeviceType::quensa,
                                         .deviceCount = c.deviceCount,
                                         .deviceIndex = c.deviceIndex,
                                         .awgIndex = c.awgIndex});
        const auto thrown =
            thrownBy([&] { compilation.call("setDouble", {text(c.path), constant(1)}); });
        // When nothing is thrown the text is empty, so the rows that pass are checked by the same
        // comparison.
        EXPECT_EQ(thrown.text, c.refusal) << c.path;
        if (*c.refusal != '\0') {
            EXPECT_EQ(thrown.kind, "value") << c.path;
            EXPECT_EQ(thrown.index, 0u) << c.path;
            // The core and option checks run before addNodeAccess, so a write refused there must
            // not show up in the record.
            EXPECT_TRUE(compilation.functions->nodeAccessRecords().empty()) << c.path;
        }
    }
    // With the option the oscillator selection is written and the option
    // recorded as used.
    BuiltinsCompilation mf({.kind = AwgDeviceType::quensa, .deviceOptions = {"ME", "MF"}});
    EXPECT_EQ(effects(mf.call("setInt", {text("sines/1/oscselect"), constant(1)})->asmList),
              (Lines{"23=0x1", "22=0xA8"}));
    // "ME" is installed too but is not needed by this node, so it must not be listed.
    EXPECT_EQ(mf.functions->state.usedOptions, std::set<std::string>{"MF"});
}

// The checks run in a fixed order, and the rows depend on it: support on the device kind, argument
// count, argument types, the node, then the value. The path "a" with four arguments therefore
// fails on the count, not as an unknown node. Messages about a value quote the path as the program
// wrote it, device prefix included.
TEST(NodeWrites, Refusals) {
    const CompilationSetup dorvka{.kind = AwgDeviceType::baltor};
    const CompilationSetup tavik{.kind = AwgDeviceType::quensa, .sampleRate = 2.4e9};
    struct Case {
        CompilationSetup setup;
        const char* builtin;
        std::vector<EvalResultValue> args;
        // "plain" is an error without an argument position; "value" is a
        // CustomFunctionsValueException, which carries one.
        const char* kind;
        const char* text;
        // The argument at fault: 0 for the path, 1 for the value, 2 for the third value. Plain
        // errors are expected to show 0 as well.
        std::uint64_t index = 0;
    };
    const Case cases[] = {
        {dorvka, "setInt", {text("sigouts/0/on")}, "plain", "setInt expects 2 arguments"},
        {dorvka, "setInt", {constant(1), constant(1)}, "plain",
         "setInt expects a string as first argument, const given"},
        {dorvka, "setInt", {text("sigouts/0/on"), text("x")}, "plain",
         "setInt expects a var or const as second argument, string given"},
        {dorvka, "setDouble", {text("sigouts/0/on")}, "plain", "setDouble expects 2 or 3 arguments"},
        {dorvka, "setDouble", {text("a"), constant(1), constant(1), constant(1)}, "plain",
         "setDouble expects 2 or 3 arguments"},
        {dorvka, "setDouble", {wave("w"), constant(1)}, "plain",
         "setDouble expects a string as first argument, wave given"},
        {dorvka, "setDouble", {text("sigouts/0/on"), wave("w")}, "plain",
         "setDouble expects a var or const as second argument, wave given"},
        {dorvka, "setDouble", {text("sigouts/0/on"), constant(1), var(100)}, "plain",
         "setDouble expects a const as third argument, var given"},
        {dorvka, "setInt", {text("sigouts/9/on"), constant(1)}, "value",
         "node 'sigouts/9/on' doesn't exist"},
        {dorvka, "setInt", {text("/0/sigouts/0/on/"), constant(1)}, "value",
         "node '/0/sigouts/0/on/' doesn't exist"},
        // A device number beyond 32 bits names no device, not device 0.
        {dorvka, "setInt", {text("/4294967296/sigouts/0/on"), constant(1)}, "value",
         "node '/4294967296/sigouts/0/on' doesn't exist"},
        {dorvka, "setDouble", {text("oscs/0/freq"), var(100)}, "plain",
         "frequency node 'oscs/0/freq' can only be set using a const or cvar"},
        {tavik, "setDouble", {text("/0/sines/0/phaseshift"), var(100)}, "plain",
         "phase node '/0/sines/0/phaseshift' can only be set using a const or cvar"},
        {{.kind = AwgDeviceType::vardel_sg}, "setInt", {text("x"), constant(1)}, "plain",
         "function 'setInt' not supported on KELOVI devices"},
        // Values that have no device word name the node and the value.
        {dorvka, "setInt", {text("sigouts/0/on"), constant(4294967296.0)}, "value",
         "node 'sigouts/0/on': value 4.29497e+09 is out of range for 32 bits", 1},
        {dorvka, "setInt", {text("sigouts/0/on"), constant(kNaN)}, "value",
         "node 'sigouts/0/on': value nan is out of range for 32 bits", 1},
        {dorvka, "setInt", {text("outputpwas/0/samplecount"), constant(1e19)}, "value",
         "node 'outputpwas/0/samplecount': value 1e+19 is out of range for 64 bits", 1},
        {dorvka, "setDouble", {text("sigouts/0/range"), constant(1e39)}, "value",
         "node 'sigouts/0/range': value 1e+39 is out of range for a single-precision number", 1},
        {dorvka, "setDouble", {text("pids/0/center"), constant(-kInf)}, "value",
         "node 'pids/0/center': value -inf is not a finite number", 1},
        {dorvka, "setDouble", {text("sigouts/0/on"), constant(1), constant(kNaN)}, "value",
         "node 'sigouts/0/on': value nan is out of range for a single-precision number", 2},
        {dorvka, "setDouble", {text("oscs/0/freq"), constant(1e300)}, "value",
         "node 'oscs/0/freq': frequency 1e+300 Hz does not fit the 64-bit frequency word at the "
         "sample clock 1.8e+09 Hz", 1},
        {tavik, "setDouble", {text("sines/0/phaseshift"), constant(1e6)}, "value",
         "node 'sines/0/phaseshift': phase 1e+06 degrees is out of range: the phase word takes "
         "less than 92160 degrees in magnitude", 1},
        // A sample clock of 0 gives no frequency word.
        {{.kind = AwgDeviceType::quensa, .sampleRate = 0.0}, "setDouble",
         {text("oscs/0/freq"), constant(1e6)}, "value",
         "node 'oscs/0/freq': frequency 1e+06 Hz does not fit the 64-bit frequency word at the "
         "sample clock 0 Hz", 1},
    };
    for (const Case& c : cases) {
        BuiltinsCompilation compilation(c.setup);
        const auto thrown = thrownBy([&] { compilation.call(c.builtin, c.args); });
        EXPECT_EQ(thrown.kind, c.kind) << c.text;
        // The full text is compared, since it is what the user sees. The phase limit in one row
        // follows from the word: 92160 / 360 * 2^23 = 2^31, the first magnitude beyond a signed
        // 32-bit word.
        EXPECT_EQ(thrown.text, c.text);
        EXPECT_EQ(thrown.index, c.index) << c.text;
    }
}

TEST(NodeWrites, RecordOfSeveralWrites) {
    BuiltinsCompilation c({.kind = AwgDeviceType::quensa, .sampleRate = 2.4e9});
    c.call("setDouble", {text("sines/1/amplitudes/0"), constant(0.25)});
    // This node is written fast, so its number never appears in the code, but it still takes
    // number 1 in the record.
    c.call("setDouble", {text("oscs/3/freq"), constant(1e6)});
    // A second write of a node keeps its number: the request names it 0.
    const auto again = c.call("setDouble", {text("sines/1/amplitudes/0"), constant(0.5)});
    EXPECT_EQ(effects(again->asmList)[1], "17=0x0");
    const auto next = c.call("setInt", {text("sines/0/enables/1"), constant(1)});
    // Number 2, not 1 or 3: the fast node counted, the repeated write did not.
    EXPECT_EQ(effects(next->asmList)[1], "17=0x2");
    // A refused value leaves the node recorded, as the write began.
    EXPECT_EQ(thrownBy([&] {
                  // addNodeAccess runs before the value is converted, so the refusal of a run-time
                  // phase comes after the node was recorded. The path checks, in contrast, come
                  // before it. Moving the call would change the last line expected below.
                  c.call("setDouble", {text("sines/0/phaseshift"), var(100)});
              }).kind,
              "plain");
    // Four nodes from five calls, in order of first touch. The refused node is marked direct
    // because the mode depends on whether it has a fast address, not on whether the write
    // succeeded.
    EXPECT_EQ(recorded(c), (Lines{R"({"name":"SINEAMPL","index":[1,0],"size":1} soft)",
                                  R"({"name":"OSCFREQ","index":[3],"size":2} direct)",
                                  R"({"name":"SINEENABLE","index":[0,1],"size":1} soft)",
                                  R"({"name":"SINEPHASE","index":[0],"size":1} direct)"}));
}

TEST(NodeWrites, SampleClockIsTheConfiguredRate) {
    // The Tavik constant is 2.4 GHz; 100 MHz at 2 GHz is 0x00000CCC_CCCCCCCC.
    BuiltinsCompilation c({.kind = AwgDeviceType::quensa, .sampleRate = 2.0e9});
    // 100e6 / 2e9 * 2^48 is 2^48 / 20, whose fraction of 0.8 is dropped; rounding would end the
    // low word in D. At the constant of 2.4 GHz the word would be 0xAAA_AAAAAAAA instead, so the
    // test tells the two clocks apart.
    EXPECT_EQ(effects(c.call("setDouble", {text("oscs/0/freq"), constant(100e6)})->asmList),
              (Lines{"23=0xCCCCCCCC", "25=0xCCC", "24=0x0"}));
}

TEST(NodeWrites, PathParameterOfAUserFunction) {
    BuiltinsCompilation c({.kind = AwgDeviceType::baltor});
    // The parameter has type string and so passes setInt's type check; writeToNode then returns on
    // its Arg subtype, before it reads a path that does not exist yet.
    const auto results = c.call("setInt", {parameter(VarType::String), constant(1)});
    EXPECT_TRUE(results->asmList.empty());
    EXPECT_TRUE(results->values.empty());
    // An unknown path must leave no trace; the node is recorded once a call supplies a real path.
    EXPECT_TRUE(c.functions->nodeAccessRecords().empty());
}

}  // namespace
}  // namespace tarvek
