/*
 * Checks that NameIds numbers names by first add and keeps those ids as its table grows.
 */
#include "foundation/name_ids.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvek {
namespace {

TEST(NameIds, DenseIdsInOrderOfFirstAddThroughGrowth) {
    // Names that differ only past their first eight bytes, or in a zero byte.
    std::vector<std::string> names{"", "a", std::string("a\0", 2), "label_0123456789",
                                   "label_0123456788"};
    // The list is complete before the first add, since NameIds keeps views and a reallocation here
    // could leave them dangling.
    for (int i = 0; i < 5000; ++i) {
        names.push_back("label" + std::to_string(i));
    }
    // Starts with 16 slots and first grows at the ninth name; 5005 names end in 16,384.
    NameIds index;
    EXPECT_EQ(index.find("label0"), NameIds::none);
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(index.add(names[i]), static_cast<std::int32_t>(i)) << names[i];
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(index.add(names[i]), static_cast<std::int32_t>(i)) << "again " << names[i];
        ASSERT_EQ(index.find(names[i]), static_cast<std::int32_t>(i)) << names[i];
        ASSERT_EQ(index.name(static_cast<std::int32_t>(i)), names[i]);
    }
    EXPECT_EQ(index.size(), names.size());
    EXPECT_FALSE(index.contains("label5000"));
    EXPECT_FALSE(index.contains("label"));
}

}  // namespace
}  // namespace tarvek
