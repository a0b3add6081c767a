/*
 * Checks that names built part by part print, measure and compare as one colon-joined text, and
 * that a name keeps its prefixes alive by sharing them. The deep chain is dropped on a small
 * stack, where a release that recursed through the parts would overflow.
 */
#include "lowering/scope_name.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/stack_test_support.hpp"

namespace tarvek {
namespace {

TEST(ScopeName, PartsJoinWithColons) {
    const ScopeName global("global");
    const ScopeName loop(global, "for");
    const ScopeName branch(loop, "if");
    const ScopeName unnamed(ScopeName(""), "a");
    EXPECT_EQ(branch.str(), "global:for:if");
    EXPECT_EQ(branch.size(), 13u);
    EXPECT_EQ(unnamed.str(), ":a");
    EXPECT_EQ(ScopeName().str(), "");
    std::ostringstream out;
    out << loop;
    EXPECT_EQ(out.str(), "global:for");

    EXPECT_TRUE(branch == "global:for:if");
    EXPECT_TRUE(unnamed == ":a");
    for (const char* other : {"global:for:i", "global:for:if:", "global:forXif", "globalXfor:if",
                              "global:fox:if", "", "global"}) {
        EXPECT_FALSE(branch == other) << other;
    }
}

// A name stays whole when the names it was made from are gone, and a chain
// of a hundred thousand parts goes without recursing through them.
TEST(ScopeName, DeepChainsOutliveTheirPrefixesAndGoOnASmallStack) {
    testing::runWithStack(256 * 1024, [] {
        std::vector<ScopeName> held;
        {
            ScopeName name("global");
            for (int i = 0; i < 100000; ++i) {
                name = ScopeName(name, "b");
                // The held copy ends at the third "b" and shares its parts with the growing chain,
                // so releasing the long name has to stop there.
                if (i == 2) {
                    held.push_back(name);
                }
            }
            // "global" gives 6 characters and each ":b" adds 2.
            EXPECT_EQ(name.size(), 6 + 2 * 100000u);
        }
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held.front().str(), "global:b:b:b");
    });
}

}  // namespace
}  // namespace tarvek
