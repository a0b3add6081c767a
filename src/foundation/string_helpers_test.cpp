/*
 * Compares the helpers' results with exact expected values, mostly at the edges: null and empty
 * text, buffers too short by a byte, empty list entries and units full of pattern syntax. The list
 * and unit tests walk tables of independent rows and print a failing row's inputs, so a new case
 * is one more row.
 */
#include "foundation/string_helpers.hpp"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

TEST(StringHelpers, CheckedString) {
    EXPECT_EQ(toCheckedString(nullptr), "");
    EXPECT_EQ(toCheckedString("abc"), "abc");
}

TEST(StringHelpers, RawByteArrays) {
    std::array<unsigned char, 3> three{'x', 'x', 'x'};
    // Three bytes leave room for two characters before the zero, so "abc" is cut to "ab".
    EXPECT_FALSE(toRawByteArray("abc", three));
    EXPECT_EQ(three, (std::array<unsigned char, 3>{'a', 'b', 0}));

    std::array<unsigned char, 4> four{'x', 'x', 'x', 'x'};
    EXPECT_TRUE(toRawByteArray("abc", four));
    EXPECT_EQ(four, (std::array<unsigned char, 4>{'a', 'b', 'c', 0}));

    std::array<unsigned char, 1> one{'x'};
    // Room is 0 here, yet the zero byte is still written.
    EXPECT_FALSE(toRawByteArray("", one));
    EXPECT_EQ(one[0], 0);
    EXPECT_FALSE(toRawByteArray("abc", std::span<unsigned char>()));

    std::array<unsigned char, 2> two{'x', 'x'};
    EXPECT_TRUE(toRawByteArray("", two));
    EXPECT_EQ(two[0], 0);
    // Nothing behind the terminator is touched.
    EXPECT_EQ(two[1], 'x');

    const std::array<unsigned char, 4> withZero{'a', 'b', 0, 'c'};
    EXPECT_EQ(fromRawByteArray(withZero), "ab");
    const std::array<unsigned char, 2> withoutZero{'a', 'b'};
    EXPECT_EQ(fromRawByteArray(withoutZero), "ab");
    EXPECT_EQ(fromRawByteArray(std::span<const unsigned char>()), "");
}

TEST(StringHelpers, IsInList) {
    // Trimming applies to the entries alone: " B " matches "b", but the item " b" matches nothing.
    // An empty item finds no partner between the two commas, as the tokenizer drops empty entries.
    const struct {
        const char* list;
        const char* item;
        bool expected;
    } cases[] = {
        {"a, B ,,c", "b", true}, {"a, B ,,c", " b", false}, {"a, B ,,c", "c", true},
        {"a, B ,,c", "", false}, {"", "", false},           {"\tMF\n,SKW", "mf", true},
        {"abc", "ab", false},    {",,,", "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isInList(c.list, c.item), c.expected) << '"' << c.list << "\" / \"" << c.item;
    }
}

TEST(StringHelpers, ReplaceUnit) {
    // When the old unit is absent, another parenthesis stays and the new one follows it, as in
    // "Power (dBm) (mW)". "Level [2] x" keeps its index because text follows it.
    const struct {
        const char* label;
        const char* oldUnit;
        const char* newUnit;
        const char* expected;
    } cases[] = {
        {"Amplitude (V) [2]", "V", "mV", "Amplitude (mV)"},
        {"Frequency [1] [3]", "Hz", "kHz", "Frequency (kHz)"},
        {"Gain", "V", "dB", "Gain (dB)"},
        {"Power (dBm)", "W", "mW", "Power (dBm) (mW)"},
        {"Amplitude   (V) rest", "V", "mV", "Amplitude (mV) rest"},
        {"A (V) (V)", "V", "mV", "A (mV) (V)"},
        {"(V)", "V", "mV", " (mV)"},
        {"Level [2] x", "V", "mV", "Level [2] x (mV)"},
        {"Empty ()", "", "s", "Empty (s)"},
        // Units are plain text: pattern and substitution syntax has no effect.
        {"Rate (m/s^2)", "m/s^2", "km/h", "Rate (km/h)"},
        {"Rate (mAs)", "m.s", "x", "Rate (mAs) (x)"},
        {"Gain (aXYZ)", "a\\E.*\\Q", "dB", "Gain (aXYZ) (dB)"},
        {"Gain (a\\E.*\\Q)", "a\\E.*\\Q", "dB", "Gain (dB)"},
        {"Gain (V)", "V\\E)(", "dB", "Gain (V) (dB)"},
        {"Gain (V)", "V", "$1\\1$&", "Gain ($1\\1$&)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replaceUnit(c.label, c.oldUnit, c.newUnit), c.expected)
            << c.label << " / " << c.oldUnit << " / " << c.newUnit;
    }
}

}  // namespace
}  // namespace tarvek
