/*
 * Pins down how family names, numeric values and serial numbers map to DeviceFamily, and how a
 * family value turns back into text or into its single bits. Most tests are tables or short lists
 * of literal expectations, so a changed mapping shows up as one failing row. The families behave
 * as bit flags: a combined value is taken apart by expand but is unknown to toDeviceFamily.
 */
#include "device/device_family.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

using F = DeviceFamily;

// Matching is case-sensitive and untrimmed, so "none" is none but "NONE" is unknown, and " TAVIK8"
// fails on its leading blank. A name need not be a known model: "TAVIK9" still gives TAVIK. The
// digit matters for some names: "KELODAX2" is KELOWOL, while "KELODAX" and "KELOWOL2" are KELO.
TEST(DeviceFamily, FamilyOfAName) {
    struct Case {
        const char* name;
        DeviceFamily family;
    };
    const Case cases[] = {
        {"", F::none},           {"none", F::none},        {"DEFAULT", F::NESK},
        {"KELOWOL", F::KELOWOL}, {"KELODAX2", F::KELOWOL}, {"KELODAX4", F::KELOWOL},
        {"KELOWOL2", F::KELO},   {"KELORE2", F::KELO},     {"KELONO", F::KELO},
        {"PIRELKA", F::PIREL},   {"HWMOCK", F::HWMOCK},    {"unknown", F::unknown},
        {"NONE", F::unknown},    {"TAVIK8", F::TAVIK},     {"TAVIK9", F::TAVIK},
        {"tavik8", F::unknown},  {" TAVIK8", F::unknown},  {"KEL", F::unknown},
        {"A", F::unknown},       {"ZZZ", F::unknown},      {"NESK", F::NESK},
        {"DORVKA", F::DORV},     {"LUMOMO", F::LUMO},      {"ROBAN", F::ROBAN},
        {"JARNKA", F::JARN},     {"WEXO1", F::WEXO},       {"KELODAX", F::KELO},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toDeviceFamily(std::string(c.name)), c.family) << '"' << c.name << '"';
    }
}

// Just single family bits are accepted. 3 has two bits set, and 2048 is the first bit above PIREL
// (1024), so both give unknown.
TEST(DeviceFamily, FamilyOfAValue) {
    EXPECT_EQ(toDeviceFamily(0u), F::none);
    EXPECT_EQ(toDeviceFamily(128u), F::KELOWOL);
    EXPECT_EQ(toDeviceFamily(1024u), F::PIREL);
    EXPECT_EQ(toDeviceFamily(3u), F::unknown);
    EXPECT_EQ(toDeviceFamily(2048u), F::unknown);
    EXPECT_EQ(toDeviceFamily(4096u), F::unknown);
}

TEST(DeviceFamily, Texts) {
    EXPECT_EQ(toString(F::none), "");
    EXPECT_EQ(toString(F::KELOWOL), "KELOWOL");
    EXPECT_EQ(toString(static_cast<F>(3)), "unknown");
    EXPECT_EQ(toString(F::unknown), "unknown");
    EXPECT_EQ(toStrings({F::NESK, F::PIREL, F::none}),
              (std::vector<std::string>{"NESK", "PIREL", ""}));
    std::ostringstream os;
    os << F::TAVIK;
    EXPECT_EQ(os.str(), "TAVIK");
}

// Bits come out in ascending order: 24 is 8 + 16, hence TAVIK then KELO. Bits above 1024 collapse
// into one trailing unknown, so 2049 gives NESK and unknown, and all 32 bits give eleven families
// plus one unknown, which makes 12.
TEST(DeviceFamily, Expand) {
    EXPECT_EQ(expand(F::TAVIK), (std::vector<F>{F::TAVIK}));
    EXPECT_EQ(expand(static_cast<F>(24)), (std::vector<F>{F::TAVIK, F::KELO}));
    EXPECT_TRUE(expand(F::none).empty());
    EXPECT_EQ(expand(F::unknown), (std::vector<F>{F::unknown}));
    EXPECT_EQ(expand(static_cast<F>(2049)), (std::vector<F>{F::NESK, F::unknown}));
    EXPECT_EQ(expand(static_cast<F>(0xFFFFFFFF)).size(), 12u);
}

TEST(DeviceFamily, SerialRanges) {
    using Predicate = bool (*)(unsigned int);
    // Each row holds two inclusive ranges. ROBAN has a single range, so its row repeats it.
    struct Case {
        Predicate predicate;
        unsigned low1, high1, low2, high2;
    };
    const Case cases[] = {
        {isNeskSerial, 0, 1999, 18000, 19999},
        {isDorvSerial, 2000, 2999, 20000, 21999},
        {isLumoSerial, 3000, 7999, 30000, 39999},
        {isTavikSerial, 8000, 9999, 80000, 89999},
        {isRobanSerial, 10000, 11999, 10000, 11999},
        {isKeloSerial, 12000, 12999, 120000, 129999},
        {isPirelSerial, 13000, 13999, 130000, 139999},
        {isKelowolSerial, 16000, 16999, 160000, 169999},
        {isJarnSerial, 22000, 22999, 220000, 229999},
        {isWexoSerial, 24000, 24999, 240000, 249999},
    };
    int row = 0;
    for (const auto& c : cases) {
        EXPECT_TRUE(c.predicate(c.low1)) << row;
        EXPECT_TRUE(c.predicate(c.high1)) << row;
        EXPECT_TRUE(c.predicate(c.low2)) << row;
        EXPECT_TRUE(c.predicate(c.high2)) << row;
        // For a range starting at 0 the subtraction would wrap to the largest unsigned value, so
        // the check below the range is left out.
        if (c.low1 > 0) {
            EXPECT_FALSE(c.predicate(c.low1 - 1)) << row;
        }
        EXPECT_FALSE(c.predicate(c.high2 + 1)) << row;
        ++row;
    }
    // Other five-digit ranges such as 12000 to 12999 have a tenfold counterpart, but 110000 must
    // not count as ROBAN.
    EXPECT_FALSE(isRobanSerial(110000));
}

}  // namespace
}  // namespace tarvek
