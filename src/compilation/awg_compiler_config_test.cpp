/*
 * Checks the configuration's defaults and its three text conversions: device type to display name,
 * platform name to device type, and device count to channel grouping. Each conversion runs over a
 * table of cases and streams the input into the assertion, so a failure names its row. Display
 * names and platform names are separate vocabularies, and a name from the first is not accepted by
 * the lookup of the second.
 */
#include "compilation/awg_compiler_config.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"

namespace tarvek {
namespace {

using K = AwgDeviceType;

TEST(AWGCompilerConfig, Defaults) {
    const AWGCompilerConfig config;
    EXPECT_EQ(config.deviceType, K::unsupported);
    // NaN compares unequal even to itself, so EXPECT_EQ could not confirm this default.
    EXPECT_TRUE(std::isnan(config.sampleRate));
    EXPECT_EQ(config.channelsPerDevice[0], 2);
    EXPECT_EQ(config.channelsPerDevice[1], 4);
    EXPECT_EQ(config.deviceCount, 1);
    EXPECT_EQ(config.deviceIndex, 0);
    EXPECT_FALSE(config.roundTripTest);
    EXPECT_FALSE(config.asmListDumpPath);
    EXPECT_FALSE(config.wavetableDumpPath);
    EXPECT_EQ(config.optimizationFlags, 255u);
    EXPECT_EQ(config.debugPrintFlags, 0u);
    EXPECT_EQ(config.maxLoopIterations, 131072);
    EXPECT_FALSE(config.sourceLineComments);
    EXPECT_FALSE(config.compressSources);
    EXPECT_EQ(config.waveCacheSize, 0);
    EXPECT_TRUE(config.waveCacheDirectory.empty());

    // Designated initialisers work on the aggregate.
    const AWGCompilerConfig tavik{.deviceType = K::quensa, .fifoPlayMode = true, .deviceCount = 2};
    EXPECT_EQ(tavik.getChannelGroupingModeString(), "2x4");
    // Members left out of a designated initialiser keep their default member initialisers, so the
    // flags are still 255.
    EXPECT_EQ(tavik.optimizationFlags, 255u);
}

TEST(AWGCompilerConfig, DisplayNames) {
    struct Case {
        std::uint32_t kind;
        const char* name;
    };
    // The named kinds are single bits from 1 to 256. No bit (0), two bits (3 = 1 | 2) and the next
    // bit up (512) give an empty name, not an exception.
    const Case cases[] = {
        {1, "DORVKA"},  {2, "TAVIK"},    {4, "DORVRE"},
        {8, "KELORE"},  {16, "KELOVI"},  {32, "KELONO (SG)"},
        {64, "KELOKA"}, {128, "JARNKA"}, {256, "PIRELKA"},
        {0, ""},        {3, ""},         {512, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AWGCompilerConfig::getAwgDeviceTypeString(static_cast<K>(c.kind)), c.name)
            << c.kind;
    }
}

TEST(AWGCompilerConfig, PlatformNames) {
    struct Case {
        const char* name;
        AwgDeviceType kind;
    };
    // The three spellings of vardel_qc_sg show that letter case does not matter.
    const Case cases[] = {
        {"baltor", K::baltor},
        {"quensa", K::quensa},
        {"fendral", K::fendral},
        {"vardel_qa", K::vardel_qa},
        {"vardel_sg", K::vardel_sg},
        {"vardel_qc_sg", K::vardel_qc_sg},
        {"VARDEL_QC_SG", K::vardel_qc_sg},
        {"Vardel_Qc_Sg", K::vardel_qc_sg},
        {"vardel_li", K::vardel_li},
        {"PALMEVO", K::palmevo},
        {"duvrik", K::duvrik},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AWGCompilerConfig::getAwgDeviceTypeFromString(c.name), c.kind) << c.name;
    }
    // The whole name has to match: a bare prefix, an empty name, a trailing blank and an extra
    // letter are all refused. "DORVKA" is the display name of kind 1, not a platform name.
    for (const char* name : {"vardel", "", "baltor ", "duvrikk", "DORVKA"}) {
        try {
            AWGCompilerConfig::getAwgDeviceTypeFromString(name);
            // ADD_FAILURE does not leave the test, so the remaining names are still tried.
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const RIZUZCompilerException& e) {
            // The message quotes the name unchanged, which keeps the trailing blank of "baltor "
            // visible.
            EXPECT_EQ(std::string(e.what()), std::string("unknown target device '") + name + "'");
        }
    }
}

TEST(AWGCompilerConfig, ChannelGrouping) {
    struct Case {
        AwgDeviceType kind;
        std::int32_t deviceCount;
        const char* text;
    };
    // The two factors multiply to 8, and the second grows with the device count: 2 devices give
    // "2x4", 4 give "1x8". Counts 3 and 0 have no grouping, nor do the other two types tried here;
    // each gives an empty text.
    const Case cases[] = {
        {K::quensa, 1, "4x2"}, {K::quensa, 2, "2x4"}, {K::quensa, 4, "1x8"}, {K::quensa, 3, ""},
        {K::quensa, 0, ""},    {K::vardel_sg, 1, ""}, {K::baltor, 2, ""},
    };
    for (const auto& c : cases) {
        AWGCompilerConfig config;
        config.deviceType = c.kind;
        config.deviceCount = c.deviceCount;
        EXPECT_EQ(config.getChannelGroupingModeString(), c.text)
            << static_cast<unsigned>(c.kind) << " x " << c.deviceCount;
    }
}

}  // namespace
}  // namespace tarvek
