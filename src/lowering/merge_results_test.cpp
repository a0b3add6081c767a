#include "lowering/merge_results.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

// A result holding `count` records whose ids run from `first` on.
std::shared_ptr<EvalResults> resultOf(std::int32_t first, std::size_t count) {
    auto result = std::make_shared<EvalResults>();
    for (std::size_t i = 0; i < count; ++i) {
        Assembler instruction(Assembler::ADDI);
        instruction.comment = "record " + std::to_string(first + static_cast<std::int32_t>(i));
        result->asmList.append(
            AsmList::Asm(first + static_cast<std::int32_t>(i), instruction, 0, nullptr, false));
    }
    return result;
}

void expectRun(const AsmList& list, std::size_t total, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(list.size(), total);
    for (std::size_t i = 0; i < total; ++i) {
        ASSERT_EQ(list[i].id, static_cast<std::int32_t>(i)) << "at " << i;
        ASSERT_EQ(list[i].instruction.comment, "record " + std::to_string(i)) << "at " << i;
    }
}

// Statement sizes, in order; the joined list must hold every record once, in
// order, whatever mix of small and long statements gave them.
TEST(RecordChunksTest, JoinKeepsEveryRecordInOrder) {
    constexpr std::size_t chunk = RecordChunks::kChunkEntries;
    const std::vector<std::pair<std::string, std::vector<std::size_t>>> cases = {
        {"nothing", {}},
        {"one small", {3}},
        {"small ones", {1, 2, 0, 5, 7}},
        {"small ones past a chunk", std::vector<std::size_t>(3 * chunk / 7 + 5, 7)},
        {"exactly a chunk", {chunk}},
        {"one long", {5 * chunk + 3}},
        {"declarations then the long body", {1, 2, 5 * chunk + 3}},
        {"long body then small ones", {5 * chunk + 3, 4, 4}},
        {"small, long, small, long", {9, 2 * chunk, 9, chunk - 1, 3 * chunk, 1}},
        {"chunks of small ones before a long one", std::vector<std::size_t>{
                                                       chunk - 2, chunk - 2, chunk - 2, 6 * chunk}},
    };
    for (const auto& [what, sizes] : cases) {
        RecordChunks chunks;
        std::int32_t next = 0;
        for (const std::size_t size : sizes) {
            auto statement = resultOf(next, size);
            next += static_cast<std::int32_t>(size);
            chunks.take(statement);
            EXPECT_TRUE(statement->asmList.empty()) << what;
        }
        AsmList joined;
        chunks.joinInto(joined);
        expectRun(joined, static_cast<std::size_t>(next), what);
    }
}

// A record list that another holder still shares is copied, not emptied.
TEST(RecordChunksTest, SharedResultIsCopied) {
    RecordChunks chunks;
    const auto first = resultOf(0, 3);
    const auto shared = resultOf(3, 2 * RecordChunks::kChunkEntries);
    const auto alsoHeld = shared;
    chunks.take(first);
    chunks.take(shared);
    AsmList joined;
    chunks.joinInto(joined);
    expectRun(joined, 3 + 2 * RecordChunks::kChunkEntries, "joined");
    EXPECT_EQ(alsoHeld->asmList.size(), 2 * RecordChunks::kChunkEntries);
}

// A program of a few declarations and a long body is joined into the body's
// buffer, which leaves room for the frame of the program after it.
TEST(RecordChunksTest, LongBodyLendsItsBufferWithRoomBehind) {
    constexpr std::size_t bodySize = 20 * RecordChunks::kChunkEntries;
    RecordChunks inner;
    inner.take(resultOf(2, bodySize / 2));
    inner.take(resultOf(2 + static_cast<std::int32_t>(bodySize / 2), bodySize / 2));
    auto body = std::make_shared<EvalResults>();
    inner.joinInto(body->asmList);
    ASSERT_GE(body->asmList.entries().capacity(), bodySize + RecordChunks::kTailRoom);
    const AsmList::Asm* buffer = body->asmList.entries().data();

    RecordChunks outer;
    outer.take(resultOf(0, 2));
    outer.take(body);
    AsmList program;
    outer.joinInto(program);
    expectRun(program, bodySize + 2, "program");
    EXPECT_EQ(program.entries().data(), buffer);
    EXPECT_GE(program.entries().capacity() - program.size(), RecordChunks::kTailRoom - 2);
}

}  // namespace
}  // namespace tarvek
