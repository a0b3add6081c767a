#include "asm/record_text.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/block_source.hpp"

namespace tarvek {
namespace {

// Texts made in a large compilation live in its block source and keep it
// alive: they may outlive the compilation's scope, and the source goes with
// the last of them.
TEST(RecordText, TextsOfALargeCompilationLiveInItsSourceAndKeepItAlive) {
    std::weak_ptr<BlockSource> watch;
    std::vector<RecordText> texts;
    {
        auto source = std::make_shared<BlockSource>();
        source->preferHugePages();
        watch = source;
        const BlockSourceScope scope(source);
        const std::size_t before = source->heldBytes();
        texts.emplace_back("_L1");
        texts.emplace_back(std::string(100, 'x'));  // longer than a short string
        texts.push_back(texts[0]);                  // a copy takes its own piece
        RecordText moved(std::move(texts[1]));
        texts[1] = std::move(moved);
        EXPECT_GT(source->heldBytes(), before);
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(texts[0], "_L1");
    EXPECT_EQ(texts[1].str(), std::string(100, 'x'));
    EXPECT_EQ(texts[2], texts[0]);
    texts[2] = "";  // an emptied text gives its piece back
    EXPECT_TRUE(texts[2].empty());
    texts.clear();
    EXPECT_TRUE(watch.expired());
}

// Outside a compilation, or in a small one, a text is on the heap and
// behaves the same.
TEST(RecordText, TextsOutsideALargeCompilationAreOnTheHeap) {
    auto source = std::make_shared<BlockSource>();
    const BlockSourceScope scope(source);
    RecordText a("loop");
    RecordText b = a;
    b = std::string("end");
    EXPECT_EQ(a, "loop");
    EXPECT_EQ(b, "end");
    EXPECT_EQ(source->heldBytes(), 0u);
    EXPECT_EQ(source.use_count(), 1);
}

}  // namespace
}  // namespace tarvek
