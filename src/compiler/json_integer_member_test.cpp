/*
 * Feeds small JSON texts to isIntegerLiteralMember, with one fixed member name, and compares each
 * answer with the expected one.
 */
#include "compiler/json_integer_member.hpp"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

TEST(JsonIntegerMember, TellsIntegerLiteralsOfTopLevelMembers) {
    struct Case {
        const char* text;
        bool integer;
    };
    // 2.4e9 and 24E8 are whole in value but expected false, since only the spelling counts.
    // 1180591620717411303424 is 2 to the power 70, too large for 64 bits, and still an integer.
    // The repeated member appears in both orders to show that the last one wins.
    const Case cases[] = {
        {R"({"samplerate": 2400000000})", true},
        {R"({"samplerate": -5})", true},
        {R"({"samplerate": 1180591620717411303424})", true},
        {R"({"samplerate": 2.4e9})", false},
        {R"({"samplerate": 2400000000.0})", false},
        {R"({"samplerate": 24E8})", false},
        {R"({"samplerate": "5"})", false},
        {R"({"samplerate": null})", false},
        {R"({"samplerate": [5]})", false},
        {R"({"samplerate": {"samplerate": 5}})", false},
        {R"({"other": {"samplerate": 5}, "samplerate": 1.5})", false},
        {R"({"other": [1, {"samplerate": 5}]})", false},
        {R"({"samplerate": 1.5, "samplerate": 7})", true},
        {R"({"samplerate": 7, "samplerate": 1.5})", false},
        {R"({"samplerate": 7)", false},
        {R"([{"samplerate": 7}])", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isIntegerLiteralMember(c.text, "samplerate"), c.integer) << c.text;
    }
}

}  // namespace
}  // namespace tarvek
