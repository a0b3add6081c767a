// The memory of parse trees and syntax trees: each tree's nodes live in
// memory of its own that goes back with the tree's root, on whatever thread
// that happens.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/block_source.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "frontend/tesk_ast_nodes.hpp"

namespace tarvek {
namespace {

TeskAstNodePtr convert(const std::string& text) {
    TeskParserContext context;
    const TeskParseResult parsed = parseTesk(context, text);
    return toTeskAst(parsed.root);
}

TEST(TeskAstMemory, LargeTreesConvertAndReleaseOnAnyThread) {
    // Names too long for the small-string buffer live on the heap, pointed to
    // from the trees' memory.
    std::string program;
    constexpr int kStatements = 30000;
    for (int i = 0; i < kStatements; ++i) {
        program += "variable_with_a_long_name_" + std::to_string(i) + " = f(i, 2, 3) + 1;\n";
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

TEST(TeskAstMemory, StatementsReleasedOneByOneGiveTheirBlocksBack) {
    std::string program;
    constexpr std::size_t kStatements = 20000;
    for (std::size_t i = 0; i < kStatements; ++i) {
        program += "v" + std::to_string(i) + " = f(i, 2) + 1;\n";
    }
    auto tree = convert(program);
    auto& list = dynamic_cast<TeskStmtList&>(*tree);
    const std::size_t before = tree->memoryBlocks();
    ASSERT_GT(before, 10u);
    // In the order lowering evaluates them, all but the last statement.
    for (std::size_t i = 0; i + 1 < kStatements; ++i) {
        list.releaseEntry(i);
        if (i == kStatements / 2) {
            EXPECT_LT(tree->memoryBlocks(), before * 2 / 3) << "blocks go while statements do";
        }
    }
    list.releaseEntry(kStatements + 5);  // beyond the list: nothing
    // What is left: the block of the last statement (converted first) and
    // the one of the root.
    EXPECT_LE(tree->memoryBlocks(), 2u);
    const auto statements = list.stmts();
    ASSERT_EQ(statements.size(), kStatements);
    EXPECT_EQ(statements.front(), nullptr);
    const auto* last = dynamic_cast<const TeskAssign*>(statements.back());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(dynamic_cast<const TeskVariable&>(*last->lhs()).name,
              "v" + std::to_string(kStatements - 1));
    // A clone comes from the heap.
    EXPECT_EQ(last->clone()->memoryBlocks(), 0u);
}

TEST(TeskAstMemory, TreesOutliveTheirParseAndClonesOutliveTheirTree) {
    std::shared_ptr<Expression> parseTree;
    {
        TeskParserContext context;
        parseTree = parseTesk(context, "f(a, b[2]); g(1, 2, 3); var a = 1, b;").root;
    }
    // The root alone keeps the parse tree's memory; the context is gone.
    auto first = toTeskAst(parseTree);
    auto second = toTeskAst(parseTree);
    parseTree.reset();

    // Entries exchanged within one tree, a clone taken, then the trees
    // released on other threads.
    const auto& statements = dynamic_cast<const TeskStmtList&>(*first);
    auto argumentsOf = [&statements](std::size_t i) -> TeskArgList& {
        const auto& call = dynamic_cast<const TeskFunctionCall&>(*statements.stmts()[i]);
        return const_cast<TeskArgList&>(dynamic_cast<const TeskArgList&>(*call.arguments()));
    };
    argumentsOf(0).swap(argumentsOf(1));
    EXPECT_EQ(argumentsOf(0).params().size(), 3u);
    const TeskAstNodePtr copy = first->clone();
    std::thread([tree = std::move(first)]() mutable { tree.reset(); }).join();
    std::thread([tree = std::move(second)]() mutable { tree.reset(); }).join();
    const auto& copied = dynamic_cast<const TeskStmtList&>(*copy);
    ASSERT_EQ(copied.stmts().size(), 3u);
    const auto& call = dynamic_cast<const TeskFunctionCall&>(*copied.stmts()[0]);
    EXPECT_EQ(call.funName()->name, "f");
    EXPECT_EQ(dynamic_cast<const TeskArgList&>(*call.arguments()).params().size(), 3u);
}

TEST(TeskAstMemory, ClonesAndListsOfALargeCompilationAreItsMemoryAndOutliveIt) {
    // A body with a list of more entries than a node keeps in place.
    const auto tree = convert("void f(var a) { a += 1; a -= 2; a |= 4; }\nf(2);\n");
    for (const bool huge : {false, true}) {
        SCOPED_TRACE(huge);
        auto source = std::make_shared<BlockSource>();
        if (huge) {
            source->preferHugePages();
        }
        const std::weak_ptr<BlockSource> watch = source;
        TeskAstNodePtr copy;
        {
            const BlockSourceScope scope(source);
            copy = tree->clone();
        }
        // Only a large compilation takes them from its memory; either way a
        // node made on its own reports no tree memory.
        EXPECT_EQ(source->heldBytes() > 0, huge);
        EXPECT_EQ(copy->memoryBlocks(), 0u);
        source.reset();
        // The copy keeps the memory it lives in, and gives it back on
        // another thread once it goes.
        EXPECT_EQ(watch.expired(), !huge);
        const auto& statements = dynamic_cast<const TeskStmtList&>(*copy);
        ASSERT_EQ(statements.stmts().size(), 2u);
        const auto& function = dynamic_cast<const TeskFunction&>(*statements.stmts()[0]);
        EXPECT_EQ(dynamic_cast<const TeskStmtList&>(*function.body()).stmts().size(), 3u);
        std::thread([node = std::move(copy)]() mutable { node.reset(); }).join();
        EXPECT_TRUE(watch.expired());
    }
}

TEST(TeskAstMemory, ConversionsOnManyThreads) {
    const std::string program = "void f(var a) { a += 1; }\nrepeat (3) f(2);\n";
    std::vector<std::thread> threads;
    std::vector<TeskAstNodePtr> trees(4);
    for (std::size_t i = 0; i < trees.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 50; ++round) {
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
TEST(TeskAstMemoryDeathTest, UseOfAReleasedNodeIsCaught) {
    auto tree = convert("x = 1; y = 2;");
    auto& list = dynamic_cast<TeskStmtList&>(*tree);
    const TeskAstNode* first = list.stmts()[0];
    // Move the entries into a heap node and release them there while the
    // tree lives on.
    auto holder =
        std::make_unique<TeskStmtList>(EValueCategory::eNOVALUECATEGORY, 1, EDirection::eINOUT,
                                       VarType::NoType, std::vector<TeskAstNodePtr>{});
    holder->swap(list);
    EXPECT_DEATH(
        {
            holder.reset();
            volatile int line = first->line;
            (void)line;
        },
        "use-after-poison");
}

TEST(TeskAstMemoryDeathTest, ANodeKeptBeyondItsTreeIsCaught) {
    auto tree = convert("x = 1; y = 2;");
    const TeskAstNode* first = dynamic_cast<const TeskStmtList&>(*tree).stmts()[0];
    EXPECT_DEATH(
        {
            tree.reset();
            volatile int line = first->line;
            (void)line;
        },
        "use-after-free");
}
#endif

}  // namespace
}  // namespace tarvek
