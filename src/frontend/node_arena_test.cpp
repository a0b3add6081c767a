/*
 * Tests the memory that syntax tree nodes live in, first with raw blocks taken from a
 * NodeArenaHandle's arena, then with whole trees made by parseTesk and toTeskAst. The block tests
 * check alignment and contents and give every block back with the size it was taken with. The tree
 * tests drop the parse tree, the converted trees and a clone at different times and on different
 * threads, to show that none depends on another still being there. Where a tree changes threads it
 * is moved into the thread, which is joined before the next step.
 */
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/node_arena.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "frontend/tesk_ast_nodes.hpp"

namespace tarvek {
namespace {

// The context and the parse tree are locals that go on return, so the result has to stand without
// them. The parse status is not looked at here; callers pass valid programs.
TeskAstNodePtr convert(const std::string& text) {
    TeskParserContext context;
    const TeskParseResult parsed = parseTesk(context, text);
    return toTeskAst(parsed.root);
}

TEST(NodeArena, BlocksAreAlignedAndChunksGrowPastLargeRequests) {
    detail::NodeArenaHandle handle;
    detail::NodeArena* arena = handle.get();
    std::vector<std::pair<void*, std::size_t>> blocks;
    // Small and large requests alternate, so a small one has to be served correctly right after a
    // large one. The single byte comes first because the next block must still start on a multiple
    // of 16.
    for (std::size_t bytes : {1u, 24u, 100000u, 8u, 70000u, 16u}) {
        void* block = arena->allocate(bytes, 16);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << bytes;
        std::memset(block, 0xab, bytes);
        blocks.emplace_back(block, bytes);
    }
    for (const auto& [block, bytes] : blocks) {
        arena->release(block, bytes);
    }
}

TEST(NodeArena, LargeArenasReuseTheirChunks) {
    // Past a few MiB an arena takes large chunks, which a later arena reuses.
    for (int round = 0; round < 3; ++round) {
        detail::NodeArenaHandle handle;
        detail::NodeArena* arena = handle.get();
        std::vector<char*> blocks;
        // 12000 blocks of 1000 bytes are about 11.4 MiB a round, enough to pass the few MiB after
        // which large chunks are taken.
        for (int i = 0; i < 12000; ++i) {
            auto* block = static_cast<char*>(arena->allocate(1000, 16));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
            // memset keeps only the low byte of the value, so round 1 with i = 255 stores 0.
            // Neighbouring blocks therefore always differ.
            std::memset(block, round + i, 1000);
            blocks.push_back(block);
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // The last byte is the one a following block would overwrite if the two overlapped.
            // Checking while earlier blocks are already released also shows that a release leaves
            // later blocks alone.
            ASSERT_EQ(blocks[i][999], static_cast<char>(round + static_cast<int>(i))) << i;
            arena->release(blocks[i], 1000);
        }
    }
}

TEST(NodeArena, LargeTreesConvertAndReleaseOnAnyThread) {
    // Large enough for both trees to take large chunks; names too long for
    // the small-string buffer live on the heap, pointed to from the chunks.
    std::string program;
    constexpr int kStatements = 30000;
    for (int i = 0; i < kStatements; ++i) {
        program += "variable_with_a_long_name_" + std::to_string(i) + " = f(i, 2) + 1;\n";
    }
    TeskParserContext context;
    TeskParseResult parsed = parseTesk(context, program);
    ASSERT_EQ(parsed.status, 0);
    auto tree = toTeskAst(parsed.root);
    const auto& list = dynamic_cast<const TeskStmtList&>(*tree);
    ASSERT_EQ(list.stmts().size(), static_cast<std::size_t>(kStatements));
    const auto* last = dynamic_cast<const TeskAssign*>(list.stmts().back());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->line, kStatements);
    EXPECT_EQ(dynamic_cast<const TeskVariable&>(*last->lhs()).name,
              "variable_with_a_long_name_" + std::to_string(kStatements - 1));
    std::thread([root = std::move(parsed.root)]() mutable { root.reset(); }).join();
    std::thread([root = std::move(tree)]() mutable { root.reset(); }).join();
}

TEST(NodeArena, TreesOutliveTheirParseAndAreReleasedAnywhere) {
    std::shared_ptr<Expression> parseTree;
    {
        TeskParserContext context;
        parseTree = parseTesk(context, "var a = 1, b; f(a, b[2]);").root;
    }
    // Converting the same parse tree twice needs toTeskAst to leave its input whole.
    auto first = toTeskAst(parseTree);
    auto second = toTeskAst(parseTree);
    parseTree.reset();
    // Cloned before the swap and after the parse tree has gone, so the check at the end shows that
    // the copy rests on neither tree.
    const auto copy = first->clone();

    // Subtrees of two arenas exchanged, then released in turn on other threads.
    auto& left = dynamic_cast<TeskStmtList&>(*first);
    auto& right = dynamic_cast<TeskStmtList&>(*second);
    left.swap(right);
    std::thread([tree = std::move(first)]() mutable { tree.reset(); }).join();
    std::thread([tree = std::move(second)]() mutable { tree.reset(); }).join();
    EXPECT_EQ(dynamic_cast<const TeskStmtList&>(*copy).stmts().size(), 2u);
}

TEST(NodeArena, ConversionsOnManyThreads) {
    const std::string program = "void f(var a) { a += 1; }\nrepeat (3) f(2);\n";
    std::vector<std::thread> threads;
    // Sized before any thread starts: each thread writes only its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<TeskAstNodePtr> trees(4);
    for (std::size_t i = 0; i < trees.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 50; ++round) {
                // From the second round on, the assignment also releases the tree of the round
                // before, so building and releasing overlap across threads. The last tree of each
                // thread is released by the main thread.
                trees[i] = convert(program);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& tree : trees) {
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->children().size(), 2u);
    }
}

#if defined(__SANITIZE_ADDRESS__)
TEST(NodeArenaDeathTest, UseOfAReleasedBlockIsCaught) {
    auto tree = convert("x = 1; y = 2;");
    auto& list = dynamic_cast<TeskStmtList&>(*tree);
    // The swap below moves the owning entries, not the nodes, so this pointer stays good until
    // holder is reset.
    const TeskAstNode* first = list.stmts()[0];
    // Move the entries into a heap node; the root alone keeps the arena alive.
    auto holder =
        std::make_unique<TeskStmtList>(EValueCategory::eNOVALUECATEGORY, 1, EDirection::eINOUT,
                                       VarType::NoType, std::vector<TeskAstNodePtr>{});
    holder->swap(list);
    // The statement runs in a child process, so holder keeps its nodes in this one. The volatile
    // read keeps the compiler from dropping the access that should be caught.
    EXPECT_DEATH(
        {
            holder.reset();
            volatile int line = first->line;
            (void)line;
        },
        "use-after-poison");
}
#endif

}  // namespace
}  // namespace tarvek
