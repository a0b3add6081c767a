#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "backend/list_names.hpp"
#include "backend/testing/program_builder.hpp"

namespace tarvek {
namespace {

// Labels and branches share ids by name, whatever entry carried it first; the
// id keeps the position it was made with until told otherwise.
TEST(ListNames, IdsByNameAcrossLabelsAndBranches) {
    testing::Program p;
    p.label("loop").jmp("end").brz(1, "loop").label("end").label("").jmp("").label("loop");
    const AsmList list = p.list();
    ListNames names(list, list.size());
    const std::vector<std::int32_t> expected{0, 1, 0, 1, 2, 2, 0};
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(names.add(i), expected[i]) << "entry " << i;
    }
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.position(0), 0);
    EXPECT_EQ(names.position(1), 1);
    EXPECT_EQ(names.find("end"), 1);
    EXPECT_EQ(names.find(""), 2);
    EXPECT_EQ(names.find("lo"), ListNames::none);
    EXPECT_EQ(names.find("loop "), ListNames::none);
    names.setPosition(0, 6);
    EXPECT_EQ(names.position(0), 6);
    EXPECT_EQ(names.find("loop"), 0);
}

TEST(ListNames, EmptyTableAndRoomBeyondWhatItWasMadeFor) {
    testing::Program p;
    for (int i = 0; i < 40; ++i) {
        p.label("L" + std::to_string(i));
    }
    const AsmList list = p.list();
    const ListNames none(list, 0);
    EXPECT_EQ(none.find("L0"), ListNames::none);
    EXPECT_EQ(none.size(), 0u);

    // Room for 8 entries: 16 slots, of which ten may be filled; an eleventh
    // name does not fit, and names already there are still found.
    ListNames small(list, 8);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(small.add(i), static_cast<std::int32_t>(i));
    }
    EXPECT_EQ(small.add(3), 3);
    EXPECT_THROW(small.add(10), std::length_error);
    EXPECT_EQ(small.find("L9"), 9);
    EXPECT_EQ(small.find("L10"), ListNames::none);

    // A table made for n entries takes n distinct names, whatever n.
    for (std::size_t n = 0; n <= list.size(); ++n) {
        ListNames exact(list, n);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_NO_THROW(exact.add(i)) << n << " entries";
        }
    }

    ListNames all(list, list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        ASSERT_EQ(all.add(i), static_cast<std::int32_t>(i));
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(all.find("L" + std::to_string(i)), static_cast<std::int32_t>(i));
    }
}

}  // namespace
}  // namespace tarvek
