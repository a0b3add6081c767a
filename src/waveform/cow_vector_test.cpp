#include "waveform/cow_vector.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "waveform/signal.hpp"

namespace tarvek {
namespace {

using V = CowVector<int>::Vector;

TEST(CowVector, CopiesShareUntilOneChanges) {
    CowVector<int> a(V{1, 2, 3});
    CowVector<int> b = a;
    EXPECT_TRUE(a.sameBuffer(b));
    // Reading through const access never copies.
    EXPECT_EQ(std::as_const(b)[1], 2);
    EXPECT_EQ(std::as_const(b).data(), std::as_const(a).data());
    const V& view = b;
    EXPECT_EQ(view, (V{1, 2, 3}));
    EXPECT_TRUE(a.sameBuffer(b));

    // Each way of changing gives the changed object a buffer of its own and
    // leaves the other holder as it was.
    struct Case {
        const char* name;
        void (*change)(CowVector<int>&);
        V expected;
    };
    const Case cases[] = {
        {"element", [](CowVector<int>& v) { v[0] = 9; }, {9, 2, 3}},
        {"push_back", [](CowVector<int>& v) { v.push_back(4); }, {1, 2, 3, 4}},
        {"resize", [](CowVector<int>& v) { v.resize(1); }, {1}},
        {"grown", [](CowVector<int>& v) { v.resize(5, 7); }, {1, 2, 3, 7, 7}},
        {"grown by default", [](CowVector<int>& v) { v.resize(4); }, {1, 2, 3, 0}},
        {"assign", [](CowVector<int>& v) { v.assign(2, 7); }, {7, 7}},
        {"clear", [](CowVector<int>& v) { v.clear(); }, {}},
        {"edit", [](CowVector<int>& v) { v.edit().pop_back(); }, {1, 2}},
        {"erase", [](CowVector<int>& v) { v.erase(v.cbegin(), v.cbegin() + 2); }, {3}},
        {"assigned list", [](CowVector<int>& v) { v = {5}; }, {5}},
    };
    for (const Case& c : cases) {
        CowVector<int> changed = a;
        c.change(changed);
        EXPECT_EQ(changed, c.expected) << c.name;
        EXPECT_EQ(a, (V{1, 2, 3})) << c.name;
        EXPECT_FALSE(changed.sameBuffer(a)) << c.name;
    }
}

TEST(CowVector, InsertFromTheSharedBufferAndReleaseKeepTheOtherHolder) {
    CowVector<int> a(V{1, 2, 3});
    CowVector<int> b = a;
    // The source range lies in the buffer both share; the insert copies it
    // for b first and reads the old one, which a still holds.
    b.insert(std::as_const(b).end(), std::as_const(a).begin(), std::as_const(a).end());
    EXPECT_EQ(b, (V{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(a, (V{1, 2, 3}));

    CowVector<int> c = a;
    const V taken = c.release();
    EXPECT_EQ(taken, (V{1, 2, 3}));
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(a, (V{1, 2, 3})) << "a shared buffer is copied, not taken";
    const V alone = a.release();
    EXPECT_EQ(alone, (V{1, 2, 3}));

    CowVector<int> empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(std::as_const(empty).begin(), std::as_const(empty).end());
    empty.push_back(1);
    EXPECT_EQ(empty, (V{1}));
}

TEST(CowVector, SignalCopiesShareSamplesAndMarkers) {
    Signal original(std::vector<double>{0.1, 0.2, 0.3, 0.4}, 2);
    Signal copy = original;
    EXPECT_TRUE(copy.samples.sameBuffer(original.samples));
    EXPECT_TRUE(copy.marker.sameBuffer(original.marker));
    // Resizing to the length it has already changes nothing, so nothing is
    // copied.
    copy.resizeSamples(2);
    EXPECT_TRUE(copy.samples.sameBuffer(original.samples));
    copy.samples[0] = 1.0;
    copy.resizeSamples(3);
    EXPECT_EQ(copy.samples, (std::vector<double>{1.0, 0.2, 0.3, 0.4, 0.0, 0.0}));
    EXPECT_EQ(original.samples, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(original.marker.size(), 4u);
}

}  // namespace
}  // namespace tarvek
