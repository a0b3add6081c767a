/*
 * Checks the path parsers and the arithmetic that assigns oscillators and generators to cores.
 * Each table covers ordinary values, the edges of the accepted form or range, and numbers too
 * large for 32 bits. The large ones matter because a wrapped number would name a real device, core
 * or node.
 */
#include "nodes/node_path.hpp"

#include <gtest/gtest.h>

#include "nodes/oscillator_grouping.hpp"

namespace tarvek {
namespace {

TEST(DeviceNodePaths, Split) {
    struct Case {
        const char* path;
        // Whether the path splits at all. A true row without a device is a well-formed path whose
        // number is too large, which is not the same as a path that fails to split.
        bool absolute;
        std::optional<std::int32_t> device = std::nullopt;
        const char* relative = "";
    } cases[] = {
        {"/1/sigouts/0/on", true, 1, "sigouts/0/on"},
        {"/0/oscs/0/freq", true, 0, "oscs/0/freq"},
        {"/007/a_b", true, 7, "a_b"},
        {"/2147483647/ab", true, 2147483647, "ab"},
        // Beyond 32 bits the number names no device; it does not wrap.
        {"/2147483648/sigouts/0/on", true, std::nullopt, "sigouts/0/on"},
        {"/4294967296/sigouts/0/on", true, std::nullopt, "sigouts/0/on"},
        {"/99999999999999999999999999/ab", true, std::nullopt, "ab"},
        {"/1/sigouts/0/on/", false},
        {"/1/a", false},
        {"/1/ab-c", false},
        {"//ab", false},
        {"/x/ab", false},
        {"1/ab", false},
        {"/1", false},
        {"/1/", false},
        {"sigouts/0/on", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto parts = splitDeviceNodePath(c.path);
        // Stops at a mismatch and prints the path; the parts are compared only when there are any.
        ASSERT_EQ(parts.has_value(), c.absolute) << c.path;
        if (parts) {
            EXPECT_EQ(parts->device, c.device) << c.path;
            EXPECT_EQ(parts->relativePath, c.relative) << c.path;
        }
    }
}

TEST(DeviceNodePaths, NumberedGroups) {
    struct Case {
        const char* path;
        const char* group;
        // Empty when the path does not have the form; "awgs/3/" has it, since nothing need follow
        // the second slash.
        std::optional<std::int64_t> number;
    } cases[] = {
        {"awgs/1/outputs/0/gains/0", "awgs", 1},
        {"AWGS/12/x", "awgs", 12},
        {"awgs/3/", "awgs", 3},
        {"sines/0/oscselect", "sines", 0},
        // Far beyond any core: saturated, never wrapped to a small number.
        {"awgs/4294967296/x", "awgs", 4294967296},
        {"awgs/99999999999999999999999/x", "awgs", INT64_MAX},
        {"awgs/1", "awgs", std::nullopt},
        {"awgs//x", "awgs", std::nullopt},
        {"awgs/x/y", "awgs", std::nullopt},
        {"/awgs/1/x", "awgs", std::nullopt},
        {"awg/1/x", "awgs", std::nullopt},
        {"sines/1/x", "awgs", std::nullopt},
        {"", "awgs", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numberedNodeGroup(c.path, c.group), c.number) << c.path;
    }
    EXPECT_TRUE(isSineOscillatorSelection("sines/7/oscselect"));
    EXPECT_TRUE(isSineOscillatorSelection("SINES/0/OscSelect"));
    // The setting must be the whole rest of the path, so a further level is refused.
    EXPECT_FALSE(isSineOscillatorSelection("sines/7/oscselect/0"));
    EXPECT_FALSE(isSineOscillatorSelection("sines//oscselect"));
    EXPECT_FALSE(isSineOscillatorSelection("sines/0/phaseshift"));
}

TEST(TavikOscillatorGrouping, CoreMasks) {
    struct Case {
        std::int64_t deviceCount, awgIndex;
        bool multiFrequency;
        // Empty where the device count is not 1, 2 or 4, or the core does not exist. Two devices
        // without multi-frequency have two bits per core, so core 1 owns 0x3 << 2 = 0xC. With four
        // devices the core index is not looked at, so index 9 still gives 0xF.
        std::optional<std::uint32_t> own;
    } cases[] = {
        {1, 0, false, 0x1},     {1, 1, false, 0x2},    {1, 2, false, 0x4},
        {1, 3, false, 0x8},     {1, 4, false, {}},     {1, -1, false, {}},
        {2, 0, false, 0x3},     {2, 1, false, 0xC},    {2, 2, false, {}},
        {4, 0, false, 0xF},     {4, 9, false, 0xF},    {1, 0, true, 0xF},
        {1, 1, true, 0xF0},     {1, 2, true, 0xF00},   {1, 3, true, 0xF000},
        {2, 0, true, 0xFF},     {2, 1, true, 0xFF00},  {4, 3, true, 0xFFFF},
        {3, 0, false, {}},      {1, 2147483647, true, {}}, {1, 1LL << 40, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavikCoreOscillators(c.deviceCount, c.awgIndex, c.multiFrequency), c.own)
            << c.deviceCount << " " << c.awgIndex << " " << c.multiFrequency;
    }
}

TEST(TavikOscillatorGrouping, AllowedMasks) {
    struct Case {
        std::uint32_t mask;
        std::int64_t deviceCount, awgIndex;
        // A mask is allowed when its bits all belong to the core: 0x10 is refused for core 0,
        // which owns 0xF, and allowed for core 1, which owns 0xF0. Mask 0 uses no oscillator but
        // still needs an existing core, so it fails for core 7.
        bool multiFrequency, allowed;
    } cases[] = {
        {0, 1, 0, false, true},       {1, 1, 0, false, true},      {2, 1, 0, false, false},
        {4, 1, 2, false, true},       {2, 1, 2, false, false},     {0x10, 1, 0, false, false},
        {0x10, 1, 0, true, false},    {0x10, 1, 1, true, true},    {0x300, 1, 2, true, true},
        {0xF, 4, 0, false, true},     {0x10, 4, 0, false, false},  {0xFFFF, 4, 0, true, true},
        {0x10000, 4, 0, true, false}, {0xFFFFFFFF, 4, 0, true, false}, {0, 1, 7, false, false},
        {0, 3, 0, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavikOscillatorMaskAllowed(c.mask, c.deviceCount, c.awgIndex, c.multiFrequency),
                  c.allowed)
            << c.mask << " " << c.deviceCount << " " << c.awgIndex << " " << c.multiFrequency;
    }
}

TEST(TavikOscillatorGrouping, NumbersIn64Bits) {
    // 1 + 2 × 1 = 3.
    EXPECT_EQ(sequencerNumber(1, 2, 1), 3);
    // Two generators per sequencer: 1 + 2 × (0 + 1 × 2) = 5.
    EXPECT_EQ(tavikSineGenerator(1, 0, 1, 2), 5);
    // Where 32-bit arithmetic would overflow, the number is just large (and
    // names no node).
    EXPECT_EQ(sequencerNumber(0, 4, 2147483647), 8589934588LL);
    // 1 + 2 × (3 + 4 × 2147483647) = 17179869183.
    EXPECT_EQ(tavikSineGenerator(1, 3, 4, 2147483647), 17179869183LL);
}

}  // namespace
}  // namespace tarvek
