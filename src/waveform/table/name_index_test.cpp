#include "waveform/table/name_index.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvek::detail {
namespace {

struct Named {
    std::string name;
};
using List = std::vector<std::shared_ptr<Named>>;

// Every name of one length collides.
struct LengthHash {
    std::uint64_t operator()(std::string_view name) const { return name.size(); }
};

template <class Index>
class NameIndexTest : public ::testing::Test {};
using Indices = ::testing::Types<NameIndex, BasicNameIndex<LengthHash>>;
TYPED_TEST_SUITE(NameIndexTest, Indices);

// Mirrors the waveform list: records are appended and indexed, the first
// registration of a name keeps it, renaming unbinds the old name only where
// it found the renamed record.
TYPED_TEST(NameIndexTest, FirstRegistrationKeepsTheNameAndRenamingMovesIt) {
    TypeParam index;
    List list;
    auto add = [&](const char* name) {
        list.push_back(std::make_shared<Named>(Named{name}));
        index.insert(list.back()->name, list.size() - 1, list);
    };
    auto rename = [&](std::size_t position, const char* name) {
        index.erase(list[position]->name, position, list);
        list[position]->name = name;
        index.assign(list[position]->name, position, list);
    };
    add("ab");  // 0
    add("cd");  // 1: collides with "ab" under LengthHash
    add("ab");  // 2: a second "ab" is not bound
    add("xyz"); // 3
    EXPECT_EQ(index.find("ab", list), 0u);
    EXPECT_EQ(index.find("cd", list), 1u);
    EXPECT_EQ(index.find("xyz", list), 3u);
    EXPECT_EQ(index.find("zz", list), std::nullopt);
    EXPECT_EQ(index.size(), 3u);

    rename(2, "cd");  // takes "cd" over from 1
    EXPECT_EQ(index.find("cd", list), 2u);
    EXPECT_EQ(index.find("ab", list), 0u);
    rename(1, "ef");  // 1 no longer holds "cd" in the index: "cd" stays with 2
    EXPECT_EQ(index.find("cd", list), 2u);
    EXPECT_EQ(index.find("ef", list), 1u);
    rename(0, "gh");  // frees "ab"
    EXPECT_EQ(index.find("ab", list), std::nullopt);
    EXPECT_EQ(index.find("gh", list), 0u);
    add("ab");  // 4: "ab" is free again
    EXPECT_EQ(index.find("ab", list), 4u);
    for (const char* name : {"gh", "ef", "cd", "xyz", "ab"}) {
        EXPECT_TRUE(index.contains(name, list)) << name;
    }

    // The same bindings in another index over a list of equal names.
    TypeParam copy;
    List other;
    for (const auto& record : list) {
        other.push_back(std::make_shared<Named>(*record));
    }
    for (std::size_t p : {0u, 1u, 2u, 3u, 4u}) {
        copy.insert(other[p]->name, p, other);
    }
    EXPECT_TRUE(index.sameAs(copy, list, other));
    rename(3, "uvw");
    EXPECT_FALSE(index.sameAs(copy, list, other));
}

}  // namespace
}  // namespace tarvek::detail
