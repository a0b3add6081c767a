/*
 * Checks which constants each device kind declares, with which values and in which order, and what
 * a lookup of them leaves behind. The expected lists are built by group and put together through
 * kKindGroups, then compared with what a fresh Compilation holds after its constructor has run
 * init. The remaining tests read through the global scope or a child of it, so they also cover the
 * way a lookup takes up to the static scope. There they look at the recorded use of the sample
 * rate, the deprecation warnings and the clash with names a program defines itself.
 */
#include "lowering/static_resources.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lowering/scopes_fixture.hpp"

namespace tarvek {
namespace {

using testing::Compilation;
using testing::resourcesError;
using Kind = AwgDeviceType;
using Constants = std::vector<std::pair<std::string, double>>;
// Serves two purposes: as a sample rate it means none was configured, and as an expected value it
// means the constant must be absent. NaN is unequal to itself, so both are tested with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The expected constants, group by group, written out independently of the
// declaring code.
Constants numbered(std::vector<std::string> names) {
    Constants out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The position is the expected code, so the order of the names passed in is part of what
        // is checked.
        out.emplace_back(names[i], static_cast<double>(i));
    }
    return out;
}

// Expects prefix0 = 1, prefix1 = 2 and so on; series("QA_INT_", 10) ends with QA_INT_9 = 512.
// std::ldexp gives exact powers of two without the integer shift that the declaring code uses. The
// results are always positive, so the signed bit 31 cannot be expressed this way.
Constants series(const std::string& prefix, int count) {
    Constants out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(prefix + std::to_string(i), std::ldexp(1.0, i));
    }
    return out;
}

// The group numbers are labels that only kKindGroups refers to. The kind matters in groups 8 and 9
// and the sample rate in group 9; the other groups are fixed lists.
Constants group(int number, Kind kind, double sampleRate) {
    switch (number) {
        case 1: {
            Constants g =
                numbered({"AWG_RATE_1800MHZ", "AWG_RATE_900MHZ", "AWG_RATE_450MHZ",
                          "AWG_RATE_225MHZ", "AWG_RATE_112MHZ", "AWG_RATE_56MHZ", "AWG_RATE_28MHZ",
                          "AWG_RATE_14MHZ", "AWG_RATE_7MHZ", "AWG_RATE_3P5MHZ", "AWG_RATE_1P8MHZ",
                          "AWG_RATE_880KHZ", "AWG_RATE_440KHZ", "AWG_RATE_220KHZ"});
            // 67043328 is 1023 * 65536, the ten bits starting at bit 16, written here as a plain
            // number so that an error in the shift would show.
            g.insert(g.end(), {{"AWG_MONITOR_TRIGGER", 32},
                               {"AWG_INTEGRATION_TRIGGER", 16},
                               {"AWG_INTEGRATION_ARM", 67043328}});
            return g;
        }
        case 2:
            return numbered({"AWG_RATE_2400MHZ", "AWG_RATE_1200MHZ", "AWG_RATE_600MHZ",
                             "AWG_RATE_300MHZ", "AWG_RATE_150MHZ", "AWG_RATE_75MHZ",
                             "AWG_RATE_37P5MHZ", "AWG_RATE_18P75MHZ", "AWG_RATE_9P4MHZ",
                             "AWG_RATE_4P5MHZ", "AWG_RATE_2P34MHZ", "AWG_RATE_1P2MHZ",
                             "AWG_RATE_586KHZ", "AWG_RATE_293KHZ"});
        case 3:
            return numbered({"AWG_RATE_2000MHZ", "AWG_RATE_1000MHZ", "AWG_RATE_500MHZ",
                             "AWG_RATE_250MHZ", "AWG_RATE_125MHZ", "AWG_RATE_62P5MHZ",
                             "AWG_RATE_31P25MHZ", "AWG_RATE_15P63MHZ", "AWG_RATE_7P81MHZ",
                             "AWG_RATE_3P9MHZ", "AWG_RATE_1P95MHZ", "AWG_RATE_976KHZ",
                             "AWG_RATE_488KHZ", "AWG_RATE_244KHZ"});
        case 4: {
            Constants g = series("QA_INT_", 10);
            g.insert(g.end(), {{"QA_INT_ALL", 1023}, {"QA_INT_NONE", 0}, {"TELAR_DATA_RAW", 0}});
            return g;
        }
        case 5: {
            // The order within the group counts too: the sixteen QA_INT_ masks with their ALL and
            // NONE come before the QA_GEN_ ones.
            Constants g = series("QA_INT_", 16);
            g.insert(g.end(), {{"QA_INT_ALL", 65535}, {"QA_INT_NONE", 0}});
            const Constants gen = series("QA_GEN_", 16);
            g.insert(g.end(), gen.begin(), gen.end());
            g.insert(g.end(), {{"QA_GEN_ALL", 65535}, {"QA_GEN_NONE", 0}, {"TELAR_DATA_RAW", 0}});
            return g;
        }
        case 6:
            // Shares its names and codes with the start of group 3 but stops after four, so a kind
            // that declared the longer list by mistake would fail the size check.
            return numbered(
                {"AWG_RATE_2000MHZ", "AWG_RATE_1000MHZ", "AWG_RATE_500MHZ", "AWG_RATE_250MHZ"});
        case 7:
            return numbered(
                {"AWG_RATE_6000MHZ", "AWG_RATE_3000MHZ", "AWG_RATE_1500MHZ", "AWG_RATE_750MHZ"});
        case 8: {
            // The base is a single bit, 2^10 for quensa and 2^12 for the two other kinds that use
            // this group. This pins the shift base in the device constants to 10 and 12.
            const double b = kind == Kind::quensa ? 1024 : 4096;
            Constants g = {{"TELAR_DATA_RAW", b},
                           {"TELAR_DATA_ROBAN_REGISTER", b + 1},
                           {"TELAR_DATA_PROCESSED_A", b + 1},
                           {"TELAR_DATA_ROBAN_DECODER", b + 2},
                           {"TELAR_DATA_PROCESSED_B", b + 2}};
            if (kind == Kind::vardel_qc_sg) {
                // Base 4096 plus 3 and plus 4, placed after the five shared names.
                g.insert(g.end(), {{"QA_DATA_RAW", 4099}, {"QA_DATA_PROCESSED", 4100}});
            }
            return g;
        }
        case 9:
            // Without a configured rate, quensa expects no constant. For the other kinds the
            // expectation comes from the same device constants that the fixture passes to init, so
            // this shows only that the value is handed on; the figures for baltor and palmevo are
            // pinned in the next test.
            if (std::isnan(sampleRate)) {
                return kind == Kind::quensa
                           ? Constants{}
                           : Constants{{"DEVICE_SAMPLE_RATE", getDeviceConstants(kind).sampleRate}};
            }
            // A configured rate replaces the device's own for all kinds, quensa included.
            return {{"DEVICE_SAMPLE_RATE", sampleRate}};
        case 10:
            return numbered({"AWG_ANA_TRIGGER1_INDEX",
                             "AWG_ANA_TRIGGER2_INDEX",
                             "AWG_DIG_TRIGGER1_INDEX",
                             "AWG_DIG_TRIGGER2_INDEX",
                             "AWG_DEMOD_TRIGGER1_INDEX",
                             "AWG_DEMOD_TRIGGER2_INDEX",
                             "AWG_DEMOD_TRIGGER3_INDEX",
                             "AWG_DEMOD_TRIGGER4_INDEX",
                             "AWG_DEMOD_TRIGGER5_INDEX",
                             "AWG_DEMOD_TRIGGER6_INDEX",
                             "AWG_DEMOD_TRIGGER7_INDEX",
                             "AWG_DEMOD_TRIGGER8_INDEX",
                             "AWG_DEMODRATEMAX_TRIGGER1_INDEX",
                             "AWG_DEMODRATE_TRIGGER1_INDEX",
                             "AWG_DEMODRATE_TRIGGER2_INDEX",
                             "AWG_DEMODRATE_TRIGGER3_INDEX",
                             "AWG_DEMODRATE_TRIGGER4_INDEX",
                             "AWG_DEMODRATE_TRIGGER5_INDEX",
                             "AWG_DEMODRATE_TRIGGER6_INDEX",
                             "AWG_DEMODRATE_TRIGGER7_INDEX",
                             "AWG_DEMODRATE_TRIGGER8_INDEX",
                             "AWG_MDS_RE_TRIGGER_INDEX",
                             "AWG_MDS_FE_TRIGGER_INDEX",
                             "AWG_MDS_LVL1_TRIGGER_INDEX",
                             "AWG_MDS_LVL0_TRIGGER_INDEX",
                             "AWG_TELAR_TRIGGER_INDEX",
                             "AWG_CNT_TRIGGER0_INDEX",
                             "AWG_CNT_TRIGGER1_INDEX",
                             "AWG_MAP_TRIGGER_INDEX",
                             "AWG_WAIT_TRIGGER_INDEX",
                             "AWG_TS_TRIGGER_INDEX",
                             "AWG_TIME_TRIGGER_INDEX"});
        case 11:
            return {{"AWG_GRID_TRIGGER", 32}};
        case 12:
            // The first eight values appear twice, under the plain trigger names and again under
            // the names derived from the index table. After AWG_MDS_LVL0_TRIGGER at 2^24 the list
            // jumps to 2^28, because indices 25 to 27 have no mask. The last entry is negative
            // because bit 31 is read as the sign of a 32-bit number.
            return {{"AWG_TRIGGER1", 1},
                    {"AWG_TRIGGER2", 2},
                    {"AWG_TRIGGER3", 4},
                    {"AWG_TRIGGER4", 8},
                    {"AWG_TRIGGER5", 16},
                    {"AWG_TRIGGER6", 32},
                    {"AWG_TRIGGER7", 64},
                    {"AWG_TRIGGER8", 128},
                    {"AWG_ANA_TRIGGER1", 1},
                    {"AWG_ANA_TRIGGER2", 2},
                    {"AWG_DIG_TRIGGER1", 4},
                    {"AWG_DIG_TRIGGER2", 8},
                    {"AWG_DEMOD_TRIGGER1", 16},
                    {"AWG_DEMOD_TRIGGER2", 32},
                    {"AWG_DEMOD_TRIGGER3", 64},
                    {"AWG_DEMOD_TRIGGER4", 128},
                    {"AWG_DEMOD_TRIGGER5", 256},
                    {"AWG_DEMOD_TRIGGER6", 512},
                    {"AWG_DEMOD_TRIGGER7", 1024},
                    {"AWG_DEMOD_TRIGGER8", 2048},
                    {"AWG_DEMODRATEMAX_TRIGGER1", 4096},
                    {"AWG_DEMODRATE_TRIGGER1", 8192},
                    {"AWG_DEMODRATE_TRIGGER2", 16384},
                    {"AWG_DEMODRATE_TRIGGER3", 32768},
                    {"AWG_DEMODRATE_TRIGGER4", 65536},
                    {"AWG_DEMODRATE_TRIGGER5", 131072},
                    {"AWG_DEMODRATE_TRIGGER6", 262144},
                    {"AWG_DEMODRATE_TRIGGER7", 524288},
                    {"AWG_DEMODRATE_TRIGGER8", 1048576},
                    {"AWG_MDS_RE_TRIGGER", 2097152},
                    {"AWG_MDS_FE_TRIGGER", 4194304},
                    {"AWG_MDS_LVL1_TRIGGER", 8388608},
                    {"AWG_MDS_LVL0_TRIGGER", 16777216},
                    {"AWG_MAP_TRIGGER", 268435456},
                    {"AWG_WAIT_TRIGGER", 536870912},
                    {"AWG_TS_TRIGGER", 1073741824},
                    {"AWG_TIME_TRIGGER", -2147483648.0}};
        case 13:
            return {{"AWG_CHAN1", 1}, {"AWG_CHAN2", 2}, {"AWG_MARKER1", 1}, {"AWG_MARKER2", 2}};
        case 14:
            return {{"AWG_SUPPRESS_CHAN1_SIGOUT1", 1}, {"AWG_SUPPRESS_CHAN1_SIGOUT2", 2},
                    {"AWG_SUPPRESS_CHAN2_SIGOUT1", 4}, {"AWG_SUPPRESS_CHAN2_SIGOUT2", 8},
                    {"AWG_ENABLE_CHAN1_SIGOUT1", 1},   {"AWG_ENABLE_CHAN1_SIGOUT2", 2},
                    {"AWG_ENABLE_CHAN2_SIGOUT1", 4},   {"AWG_ENABLE_CHAN2_SIGOUT2", 8}};
        case 15:
            return {{"AWG_OSC_PHASE_START", 1},
                    {"AWG_OSC_PHASE_MIDDLE", 0},
                    {"AWG_USERREG_SWEEP_COUNT0", 35},
                    {"AWG_USERREG_SWEEP_COUNT1", 36}};
        case 16:
            // Taken from the macros of <cmath>, while the declaring code spells out the digits.
            // The comparison is exact, so those digits must give the very same double.
            return {{"M_E", M_E},
                    {"M_LOG2E", M_LOG2E},
                    {"M_LOG10E", M_LOG10E},
                    {"M_LN2", M_LN2},
                    {"M_LN10", M_LN10},
                    {"M_PI", M_PI},
                    {"M_PI_2", M_PI_2},
                    {"M_PI_4", M_PI_4},
                    {"M_1_PI", M_1_PI},
                    {"M_2_PI", M_2_PI},
                    {"M_2_SQRTPI", M_2_SQRTPI},
                    {"M_SQRT2", M_SQRT2},
                    {"M_SQRT1_2", M_SQRT1_2}};
        case 17:
            // Must stay the last group: the test below also checks that "false" ends the list.
            return {{"true", 1}, {"false", 0}};
        default:
            return {};
    }
}

// Lists the groups of one kind in the order of declaration, not just as a set: the groups are
// joined in this order and compared by position. vardel_qa is the one kind without groups 13 and
// 15.
struct KindGroups {
    Kind kind;
    std::vector<int> groups;
};

// The resulting sets by kind.
const KindGroups kKindGroups[] = {
    {Kind::baltor, {1, 9, 10, 12, 13, 14, 15, 16, 17}},
    {Kind::quensa, {2, 8, 9, 10, 12, 13, 14, 15, 16, 17}},
    {Kind::fendral, {1, 4, 9, 10, 12, 13, 14, 15, 16, 17}},
    {Kind::vardel_qa, {3, 5, 9, 10, 12, 14, 16, 17}},
    {Kind::vardel_sg, {3, 8, 9, 10, 12, 13, 14, 15, 16, 17}},
    {Kind::vardel_qc_sg, {3, 8, 9, 10, 12, 13, 14, 15, 16, 17}},
    {Kind::vardel_li, {6, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    {Kind::palmevo, {7, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    {Kind::duvrik, {6, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
};

TEST(StaticResourcesTest, EveryKindDeclaresExactlyItsConstantsInOrder) {
    // Runs the whole table once without a configured rate and once with 2 GHz; only group 9
    // differs between the two.
    for (const double sampleRate : {kNaN, 2.0e9}) {
        for (const auto& entry : kKindGroups) {
            Constants expected;
            for (const int number : entry.groups) {
                const Constants g = group(number, entry.kind, sampleRate);
                expected.insert(expected.end(), g.begin(), g.end());
            }
            // The constructor has already called init, so the constants are in place here.
            Compilation c(entry.kind, sampleRate);
            const auto& declared = c.statics->variables();
            const std::string what = "kind " + std::to_string(static_cast<int>(entry.kind)) +
                                     ", sample rate " + std::to_string(sampleRate);
            // Stops the test on a mismatch, because the loop indexes the declared list by the
            // expected size. It also catches surplus constants, which the loop would not see.
            ASSERT_EQ(declared.size(), expected.size()) << what;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const auto& v = declared[i];
                SCOPED_TRACE(what + ", " + expected[i].first);
                EXPECT_EQ(v.name, expected[i].first);
                EXPECT_EQ(v.type, VarType::Const);
                EXPECT_EQ(v.value.type, Value::Type::Double);
                EXPECT_EQ(v.value.toDouble(), expected[i].second);
                EXPECT_TRUE(v.set);
                // A predefined constant has its value set from the start and has no valid
                // register.
                EXPECT_FALSE(v.reg.isValid());
                const bool isBool = v.name == "true" || v.name == "false";
                EXPECT_EQ(v.subType, isBool ? VarSubType::Bool : VarSubType::None);
            }
            EXPECT_EQ(declared.back().name, "false");
            // Declaring DEVICE_SAMPLE_RATE and walking the list must not count as a use; otherwise
            // every program would seem to need the sample rate.
            EXPECT_FALSE(c.statics->sampleRateUsed);
        }
    }
}

// Spot checks at the edges between kinds: a name one kind has and a related kind lacks, or the
// same name with different values, such as QA_INT_ALL with 1023 on fendral and 65535 on vardel_qa.
TEST(StaticResourcesTest, PresenceAndValuesByKind) {
    const struct {
        Kind kind;
        const char* name;
        double value;  // NaN: not declared
    } cases[] = {
        {Kind::vardel_qa, "AWG_CHAN1", kNaN},
        {Kind::vardel_qa, "AWG_MARKER1", kNaN},
        {Kind::vardel_qa, "AWG_OSC_PHASE_START", kNaN},
        {Kind::vardel_qa, "AWG_USERREG_SWEEP_COUNT0", kNaN},
        {Kind::vardel_qa, "QA_GEN_15", 32768},
        {Kind::vardel_qa, "QA_INT_ALL", 65535},
        {Kind::fendral, "QA_INT_ALL", 1023},
        {Kind::fendral, "QA_INT_10", kNaN},
        {Kind::vardel_qc_sg, "QA_DATA_PROCESSED", 4100},
        {Kind::vardel_sg, "QA_DATA_PROCESSED", kNaN},
        {Kind::vardel_li, "AWG_GRID_TRIGGER", 32},
        {Kind::palmevo, "AWG_GRID_TRIGGER", 32},
        {Kind::duvrik, "AWG_GRID_TRIGGER", 32},
        {Kind::vardel_sg, "AWG_GRID_TRIGGER", kNaN},
        {Kind::baltor, "AWG_TELAR_TRIGGER_INDEX", 25},
        {Kind::baltor, "AWG_TELAR_TRIGGER", kNaN},
        {Kind::baltor, "AWG_CNT_TRIGGER0", kNaN},
        {Kind::baltor, "AWG_TIME_TRIGGER", -2147483648.0},
        {Kind::baltor, "DEVICE_SAMPLE_RATE", 1.8e9},
        {Kind::palmevo, "DEVICE_SAMPLE_RATE", 1.2e10},
        {Kind::quensa, "DEVICE_SAMPLE_RATE", kNaN},
        {Kind::quensa, "TELAR_DATA_PROCESSED_B", 1026},
        {Kind::baltor, "TELAR_DATA_RAW", kNaN},
    };
    for (const auto& k : cases) {
        // No sample rate is passed, so the DEVICE_SAMPLE_RATE rows show the device's own rate, or
        // its absence on quensa.
        Compilation c(k.kind);
        // Asks the global scope, which does not hold these names itself, so the lookup has to go
        // on to the static scope.
        const auto* v = c.global->getVariable(k.name);
        const std::string what =
            std::string(k.name) + " on kind " + std::to_string(static_cast<int>(k.kind));
        if (std::isnan(k.value)) {
            EXPECT_EQ(v, nullptr) << what;
        } else {
            // Ends the test on a null, since the next line reads through the pointer.
            ASSERT_NE(v, nullptr) << what;
            EXPECT_EQ(v->value.toDouble(), k.value) << what;
        }
    }
}

TEST(StaticResourcesTest, SampleRateUseIsRecordedByLookupsEvenWhenUndeclared) {
    Compilation configured(Kind::quensa, 2.0e9);
    // Asking whether the name exists is not a use: the flag must still be false afterwards, and
    // only the read below sets it.
    EXPECT_TRUE(configured.global->variableExists("DEVICE_SAMPLE_RATE"));
    EXPECT_FALSE(configured.statics->sampleRateUsed);
    EXPECT_EQ(configured.global->readConst("DEVICE_SAMPLE_RATE", EDirection::eIN).value.toDouble(),
              2.0e9);
    EXPECT_TRUE(configured.statics->sampleRateUsed);

    // quensa without a configured rate is the case in which the constant is not declared.
    Compilation unknown(Kind::quensa);
    const auto child = unknown.global->createSubScope("if");
    // The read fails, yet the flag ends up set, because the static scope records the request
    // before it searches. The request starts in a child scope, so it passes through the global
    // scope first.
    EXPECT_EQ(resourcesError([&] { child->readConst("DEVICE_SAMPLE_RATE", EDirection::eIN); }),
              "tried to access uninitialized variable 'DEVICE_SAMPLE_RATE'");
    EXPECT_TRUE(unknown.statics->sampleRateUsed);
}

TEST(StaticResourcesTest, DeprecatedConstantsWarnOnEveryRead) {
    const struct {
        Kind kind;
        const char* name;
        double value;
        const char* warning;
    } cases[] = {
        {Kind::baltor, "AWG_INTEGRATION_ARM", 67043328,
         "constant 'AWG_INTEGRATION_ARM' is deprecated, please use 'startQA' function"},
        {Kind::fendral, "AWG_MONITOR_TRIGGER", 32,
         "constant 'AWG_MONITOR_TRIGGER' is deprecated, please use 'startQA' function"},
        {Kind::baltor, "AWG_INTEGRATION_TRIGGER", 16,
         "constant 'AWG_INTEGRATION_TRIGGER' is deprecated, please use 'startQA' function"},
        {Kind::quensa, "TELAR_DATA_ROBAN_REGISTER", 1025,
         "constant 'TELAR_DATA_ROBAN_REGISTER' is deprecated, please use "
         "'TELAR_DATA_PROCESSED_A'"},
        {Kind::vardel_sg, "TELAR_DATA_ROBAN_DECODER", 4098,
         "constant 'TELAR_DATA_ROBAN_DECODER' is deprecated, please use "
         "'TELAR_DATA_PROCESSED_B'"},
    };
    // Each case gets a Compilation of its own, so its warnings start out empty and the count below
    // belongs to one name.
    for (const auto& k : cases) {
        Compilation c(k.kind);
        const auto scope = c.global->createSubScope("for");
        // An existence check must stay silent, even for a deprecated name.
        EXPECT_TRUE(scope->variableExists(k.name));
        EXPECT_TRUE(c.warnings.empty()) << k.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(scope->readConst(k.name, EDirection::eIN).value.toDouble(), k.value);
        }
        // Three reads give three warnings: repeats are not merged. The assertion also guards the
        // access to the first entry below.
        ASSERT_EQ(c.warnings.size(), 3u) << k.name;
        EXPECT_EQ(c.warnings[0], k.warning);
    }
    // The replacement reads without warning; so does a deprecated name the
    // kind does not declare.
    Compilation c(Kind::quensa);
    c.global->readConst("TELAR_DATA_PROCESSED_A", EDirection::eIN);
    // This name is declared for baltor and fendral only. On quensa the lookup returns null before
    // it reaches the table of deprecated names, so no warning is added.
    EXPECT_EQ(c.global->getVariable("AWG_INTEGRATION_ARM"), nullptr);
    EXPECT_TRUE(c.warnings.empty());

    // An empty callback is accepted at construction, during init and for ordinary constants such
    // as M_PI. It fails only when a deprecated constant is found and there is a warning to
    // deliver.
    auto silent = std::make_shared<StaticResources>(WarningCallback());
    AWGCompilerConfig config;
    config.deviceType = Kind::baltor;
    silent->init(config, getDeviceConstants(Kind::baltor));
    EXPECT_NE(silent->getVariable("M_PI"), nullptr);
    EXPECT_THROW(silent->getVariable("AWG_MONITOR_TRIGGER"), std::bad_function_call);
}

// Defines the same name on two kinds. AWG_RATE_220KHZ belongs to the rates of baltor, where the
// definition clashes with the static scope; quensa has other rates, so there a program may use the
// name for itself.
TEST(StaticResourcesTest, PredefinedNamesAreReservedOnlyWhereTheKindDeclaresThem) {
    Compilation quensa(Kind::quensa);
    EXPECT_EQ(resourcesError([&] { quensa.global->addConst("AWG_RATE_220KHZ", VarSubType::None); }),
              "<none>");
    Compilation baltor(Kind::baltor);
    EXPECT_EQ(resourcesError([&] { baltor.global->addConst("AWG_RATE_220KHZ", VarSubType::None); }),
              "tried to define 'AWG_RATE_220KHZ' but it is already defined");
}

}  // namespace
}  // namespace tarvek
