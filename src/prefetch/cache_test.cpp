/*
 * Checks the waveform memory model through its public calls: placement, eviction, page rounding,
 * streaming, play states, scopes and text output. Most tests lay out a memory from plain ranges
 * with cacheWith, act on it, and compare the remaining ranges through rangesOf or the error text
 * through refusal. The helpers use a page size of 1 so that addresses can be worked out by hand,
 * while the rounding and streaming tests build their own caches with pages of 32 bytes.
 */
#include "prefetch/cache.hpp"

#include <optional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "prefetch/cache_exception.hpp"
#include "waveform/waveform_ir.hpp"

namespace tarvek {
namespace {

using State = Cache::PointerState;

std::shared_ptr<WaveformIR> waveNamed(const std::string& name) {
    // Looked up on the first call and kept, so every waveform made here is given the same
    // constants.
    static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    return std::make_shared<WaveformIR>(
        Waveform(name, Waveform::File::Type::gen, nullptr, constants));
}

// A shorthand for one allocation. It is ready, and thus occupied, unless a case says otherwise.
struct Range {
    std::uint32_t start;
    std::uint32_t size;
    State state = State::ready;
    std::string name = "";
};

Cache::Pointer::Ptr pointer(const Range& r) {
    auto p = std::make_shared<Cache::Pointer>();
    p->start = r.start;
    p->size = MemSize32{r.size};
    p->state = r.state;
    // An empty name becomes one built from the start address, such as w100, so ranges at different
    // starts have different names and none matches a namesInUse entry by accident.
    p->waveform = waveNamed(r.name.empty() ? "w" + std::to_string(r.start) : r.name);
    return p;
}

// Enters the ranges directly with memoryWrite, so they land exactly where the case puts them. They
// must not overlap, since a later one would evict an earlier one.
Cache cacheWith(const std::vector<Range>& ranges, std::uint32_t size = 1000,
                bool fifo = false) {
    Cache cache(Address32{size}, 1, fifo);
    for (const auto& r : ranges) {
        cache.memoryWrite(pointer(r));
    }
    return cache;
}

// Reduces the list to start and size in list order, so a comparison also checks the address order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> rangesOf(const Cache& cache) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (const auto& p : cache.pointers()) {
        ranges.emplace_back(p->start, p->size.value());
    }
    return ranges;
}

// Gives the message of a CacheException, or an empty string when nothing was thrown, so comparing
// with an expected text also fails if the call went through. Other exceptions pass on to the test
// framework.
template <class F>
std::string refusal(F&& f) {
    try {
        f();
    } catch (const CacheException& e) {
        return e.what();
    }
    return "";
}

// The memory holds 1000 bytes. In the case of the smallest larger gap, the gaps are 200 bytes at
// 100, 150 at 400 and 200 at 600, so 120 bytes go to 400. In the case behind the last obstacle,
// the only gap has 200 bytes, too few for 300, and the free range at 900 is ignored, so the search
// ends at 600.
TEST(Cache, PlacesRequests) {
    struct Case {
        const char* what;
        std::vector<Range> list;
        Cache::NamesInUse namesInUse;
        std::uint32_t request;
        std::optional<std::uint32_t> start;  // none: the memory is full
    };
    const std::vector<Case> cases = {
        {"empty memory: at 0", {}, {}, 400, 0},
        {"behind the last allocation, though a gap in front fits exactly",
         {{0, 100}, {200, 100}}, {}, 100, 300},
        {"no room behind: the first exact gap",
         {{0, 100}, {150, 50}, {300, 100}, {500, 500}}, {}, 100, 200},
        {"no exact gap: the smallest larger one",
         {{0, 100}, {300, 100}, {550, 50}, {800, 200}}, {}, 120, 400},
        {"equal smallest gaps: the lower address",
         {{0, 100}, {250, 100}, {500, 100}, {750, 250}}, {}, 120, 100},
        {"free allocations do not bound gaps",
         {{0, 100}, {100, 300, State::free}, {400, 600}}, {}, 300, 100},
        {"waveforms marked in use do not bound gaps",
         {{0, 100}, {100, 300, State::ready, "locked"}, {400, 600}}, {{"locked", true}}, 300, 100},
        {"a name marked false stays an obstacle",
         {{0, 100}, {100, 300, State::ready, "locked"}, {400, 600}}, {{"locked", false}}, 300,
         std::nullopt},
        {"behind the last obstacle when no gap fits",
         {{0, 100}, {300, 300}, {900, 100, State::free}}, {}, 300, 600},
        {"fits nowhere", {{0, 500}, {600, 400}}, {}, 200, std::nullopt},
        {"larger than the whole memory, even when it is empty", {}, {}, 1001, std::nullopt},
    };
    for (const auto& c : cases) {
        Cache cache = cacheWith(c.list);
        const auto before = rangesOf(cache);
        // Successful cases ask for a position only, which enters nothing. Refused ones go through
        // allocate, to show that the whole path leaves the list alone.
        if (c.start) {
            const auto p = cache.getBestPosition(MemSize32{c.request}, c.namesInUse, false);
            EXPECT_EQ(p->start, *c.start) << c.what;
            EXPECT_EQ(p->size.value(), c.request) << c.what;
            // A position is still unclaimed; the state changes to ready only in allocate.
            EXPECT_EQ(p->state, State::free) << c.what;
        } else {
            EXPECT_EQ(refusal([&] {
                          cache.allocate(waveNamed("x"), MemSize32{c.request}, c.namesInUse,
                                         Cache::CacheType::single);
                      }),
                      "cache memory full")
                << c.what;
        }
        EXPECT_EQ(rangesOf(cache), before) << c.what << ": the list is unchanged";
    }
}

TEST(Cache, AnAllocationEvictsWhatItOverlaps) {
    // The last range ends at 1000, so nothing fits behind it. The free range does not count, which
    // leaves a gap of 250 bytes from 100 to 350 for the 200 requested.
    Cache full = cacheWith({{0, 100}, {100, 250, State::free}, {350, 150}, {500, 500}});
    const auto q = full.allocate(waveNamed("x"), MemSize32{200}, {}, Cache::CacheType::single);
    EXPECT_EQ(q->start, 100u);
    EXPECT_EQ(q->state, State::ready);
    // The free range under it is gone; the ranges keep their address order.
    EXPECT_EQ(rangesOf(full), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                  {0, 100}, {100, 200}, {350, 150}, {500, 500}}));

    // A write over several ranges removes each of them, whatever its state.
    Cache many = cacheWith({{0, 100}, {100, 100}, {300, 100}, {450, 50}});
    // The new range covers 50 to 350: the first one reaches into it, the next two begin inside it,
    // and the one at 450 lies beyond its end.
    many.memoryWrite(pointer({50, 300}));
    EXPECT_EQ(rangesOf(many), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                  {50, 300}, {450, 50}}));
}

// Both requests land at 0, so the second evicts the first and the list holds that very record.
TEST(Cache, FifoAllocationPlacesEverythingAtZero) {
    Cache cache(Address32{1000}, 32, true);
    const auto a = cache.allocate(waveNamed("a"), MemSize32{100}, {}, 1, true);
    const auto b = cache.allocate(waveNamed("b"), MemSize32{300}, {}, 1, true);
    EXPECT_EQ(a->start, 0u);
    EXPECT_EQ(b->start, 0u);
    ASSERT_EQ(cache.pointers().size(), 1u);
    EXPECT_EQ(cache.pointers()[0], b);
}

// With pages of 32 bytes a single allocation rounds to 32 and a double buffer to 64. The request
// for 130 bytes tells the two apart: 192 here, where a single allocation would take 160.
TEST(Cache, RoundsRequestsToPages) {
    Cache cache(Address32{1000}, 32, false);
    EXPECT_EQ(cache.allocate(waveNamed("a"), MemSize32{100}, {}, Cache::CacheType::single)
                  ->size.value(),
              128u);
    EXPECT_EQ(cache.allocate(waveNamed("b"), MemSize32{100}, {}, Cache::CacheType::doubleBuffer)
                  ->size.value(),
              128u);
    EXPECT_EQ(cache.allocate(waveNamed("c"), MemSize32{130}, {}, Cache::CacheType::doubleBuffer)
                  ->size.value(),
              192u);

    // An empty request on an empty memory is listed once.
    Cache empty(Address32{1000}, 32, false);
    // A range of zero bytes overlaps nothing, yet it gets its entry.
    empty.allocate(waveNamed("none"), MemSize32{0}, {}, Cache::CacheType::single);
    EXPECT_EQ(empty.pointers().size(), 1u);
}

TEST(Cache, StreamsLargeRequestsThroughADoubleBuffer) {
    Cache cache(Address32{1000}, 32, false);
    const auto p = cache.allocate(waveNamed("big"), MemSize32{1000}, {}, 1, false);
    // share 1000, pieces max(2, 2) = 2: 500 bytes aligned to 64 give 512.
    EXPECT_EQ(p->start, 0u);
    // Half of 512 is 256, so 1000 bytes take 1000 / 256 + 1 = 4 pieces, and the mask has every bit
    // set except the one worth 256.
    EXPECT_EQ(p->size.value(), 512u);
    EXPECT_EQ(p->pieces, 1000u / 256u + 1u);
    EXPECT_EQ(p->xnorMask, ~((0u + 256u) ^ 0u));

    // Below the share of each path a request is placed whole; loads at the
    // front never stream.
    Cache paths(Address32{1000}, 32, false);
    // The share is 1000 / 2 = 500, so 400 bytes are placed whole and rounded to 416, which leaves
    // the 584 used next.
    EXPECT_EQ(paths.allocate(waveNamed("a"), MemSize32{400}, {}, 2, false)->pieces, 1u);
    // 584 bytes free, 292 per path: 300 bytes stream as 2 parts of 150 through
    // 192 bytes, in 300 / 96 + 1 pieces.
    const auto streamed = paths.allocate(waveNamed("b"), MemSize32{300}, {}, 2, false);
    EXPECT_EQ(streamed->size.value(), 192u);
    EXPECT_EQ(streamed->pieces, 4u);
    Cache front(Address32{1000}, 32, false);
    // With a divisor of 1 the 900 bytes are below the share of 1000 in any case; rounding to pages
    // gives 29 * 32 = 928.
    const auto whole = front.allocate(waveNamed("c"), MemSize32{900}, {}, 1, true);
    EXPECT_EQ(whole->size.value(), 928u);
    EXPECT_EQ(whole->pieces, 1u);
}

// In the first case 10 bytes are free and 10 / 11 is 0, so even a request of 8 bytes is refused
// although it is smaller than the free space.
TEST(Cache, NoFreeShareMeansFull) {
    // More parallel paths than free bytes: the share is zero.
    struct Case {
        const char* what;
        std::vector<Range> list;
        std::int32_t divisor;
    };
    for (const auto& c : std::vector<Case>{
             {"more paths than free bytes", {{0, 990}}, 11},
             {"no free byte at all", {{0, 1000}}, 1},
         }) {
        Cache cache = cacheWith(c.list);
        EXPECT_EQ(refusal([&] { cache.allocate(waveNamed("x"), MemSize32{8}, {}, c.divisor, false); }),
                  "cache memory full")
            << c.what;
        EXPECT_EQ(cache.pointers().size(), 1u) << c.what;
    }
}

// Follows two neighbouring allocations, a at 0 and b at 100, through the states. The order of
// calls matters, because each play releases the one before it.
TEST(Cache, PlayStatesAndIdentity) {
    Cache cache = cacheWith({});
    const auto a = cache.allocate(waveNamed("a"), MemSize32{100}, {}, Cache::CacheType::single);
    const auto b = cache.allocate(waveNamed("b"), MemSize32{100}, {}, Cache::CacheType::single);
    EXPECT_EQ(cache.getFreeMemory().value(), 800u);

    // Played for the last time, a still counts as occupied until the next play, which is why the
    // free memory reaches 900 only after b is played.
    cache.play(a, State::free);
    EXPECT_EQ(a->state, State::lastPlayed);
    cache.play(b, State::ready);  // releases a
    EXPECT_EQ(a->state, State::free);
    EXPECT_EQ(b->state, State::playing);
    EXPECT_EQ(cache.getFreeMemory().value(), 900u);
    cache.resetPlay();
    EXPECT_EQ(b->state, State::ready);

    // A free allocation that is still listed is still in memory; the same
    // range under another name is not.
    EXPECT_TRUE(cache.stillInMemory(a));
    // Same range as a but another name: stillInMemory compares both and rejects it, whereas free
    // further down compares the range alone and accepts it.
    auto other = pointer({a->start, 100, State::ready, "other"});
    EXPECT_FALSE(cache.stillInMemory(other));
    EXPECT_FALSE(cache.stillInMemory(nullptr));
    cache.reuse(a);
    EXPECT_EQ(a->state, State::ready);

    EXPECT_EQ(refusal([&] { cache.play(nullptr, State::free); }), "tried to play a NULL pointer");
    EXPECT_EQ(refusal([&] { cache.free(nullptr); }), "tried to free a NULL pointer");
    EXPECT_EQ(refusal([&] { cache.free(pointer({500, 100})); }),
              "tried to free a modified memory pointer");
    cache.free(other);  // range only: removes a
    EXPECT_EQ(rangesOf(cache),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{100, 100}}));
    EXPECT_FALSE(cacheWith({}).stillInMemory(a));
}

// The play through the scope reaches the outer cache because the record is shared. The allocation
// then makes the scope copy its list, so the outer one keeps a single entry.
TEST(Cache, ScopesShareRecordsButNotLists) {
    Cache outer = cacheWith({});
    const auto a = outer.allocate(waveNamed("a"), MemSize32{100}, {}, Cache::CacheType::single);
    const auto scope = outer.getScope();
    scope->play(a, State::free);
    EXPECT_EQ(outer.pointers()[0]->state, State::lastPlayed);
    scope->allocate(waveNamed("b"), MemSize32{100}, {}, Cache::CacheType::single);
    EXPECT_EQ(outer.pointers().size(), 1u);
    EXPECT_EQ(scope->pointers().size(), 2u);
}

TEST(Cache, TextForms) {
    auto p = pointer({128, 64, State::playing});
    EXPECT_EQ(p->str(), "128 - 191 -> playing");
    // The enumeration has a fixed underlying type, so 7 is a valid value to hold and reaches the
    // text after the switch.
    p->state = static_cast<State>(7);
    EXPECT_EQ(p->str(), "128 - 191 -> INVALID STATE");

    std::ostringstream out;
    cacheWith({{0, 16, State::free}, {16, 16, State::lastPlayed}}).print(out);
    EXPECT_EQ(out.str(), "0 - 15 -> free\n16 - 31 -> last played\n");
    // An empty message is replaced by a fixed text in what().
    EXPECT_STREQ(CacheException("").what(), "Cache Exception");
}

}  // namespace
}  // namespace tarvek
