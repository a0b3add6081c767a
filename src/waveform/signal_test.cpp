/*
 * Exercises signals through their whole life: construction, growth, resizing, comparison and the
 * JSON form. Each test builds small signals whose lengths and marker bits can be worked out by
 * hand, then reads the public fields directly. Some tests also write to those fields, to reach
 * states the constructors refuse. Failures are expected as two types: Exception from the
 * constructors and operations, and system_error with a Boost.JSON code from fromJson.
 */
#include "waveform/signal.hpp"

#include <limits>

#include <gtest/gtest.h>
#include <boost/json.hpp>
#include <boost/system/system_error.hpp>

#include "foundation/exception.hpp"

namespace tarvek {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Signal, Constructors) {
    // Five entries on two channels: the length counts whole frames, 5 / 2 = 2, while the marker
    // buffer still covers all five entries.
    const Signal fromSamples({1, 2, 3, 4, 5}, std::uint16_t{2});
    EXPECT_EQ(fromSamples.marker, Bytes(5, 0));
    EXPECT_EQ(fromSamples.markerBits, (MarkerBitsPerChannel{0, 0}));
    EXPECT_EQ(fromSamples.length, 2u);
    EXPECT_FALSE(fromSamples.reserveOnly);

    const Signal byLength(std::size_t{100});
    EXPECT_EQ(byLength.channels, 1);
    EXPECT_EQ(byLength.length, 100u);
    // The length is already 100 although nothing has been appended; room is reserved, and the
    // buffer itself is empty.
    EXPECT_TRUE(byLength.samples.empty());
    EXPECT_GE(byLength.samples.capacity(), 100u);
    EXPECT_EQ(byLength.markerBits, MarkerBitsPerChannel{0});

    // The first argument counts entries over all channels, not frames, so 6 entries on 3 channels
    // have length 2.
    const Signal filled(6, 0.5, 2, 3);
    EXPECT_EQ(filled.samples, std::vector<double>(6, 0.5));
    EXPECT_EQ(filled.marker, Bytes(6, 2));
    EXPECT_EQ(filled.markerBits, (MarkerBitsPerChannel{2, 2, 2}));
    EXPECT_EQ(filled.length, 2u);

    const Signal reserve(Signal::ReserveOnly{}, 1000, MarkerBitsPerChannel{1, 0});
    EXPECT_TRUE(reserve.reserveOnly);
    EXPECT_EQ(reserve.channels, 2);
    EXPECT_EQ(reserve.length, 1000u);
    // Zero capacity shows that describing 1000 samples on two channels allocated no sample memory.
    EXPECT_EQ(reserve.samples.capacity(), 0u);

    const Signal room(10, MarkerBitsPerChannel{0, 0, 0, 0});
    EXPECT_EQ(room.channels, 4);
    EXPECT_EQ(room.length, 10u);
    // Room is needed for 10 samples on each of 4 channels, hence 40 marker bytes.
    EXPECT_GE(room.marker.capacity(), 40u);

    const Signal full({1, 2, 3, 4}, {1, 0, 2, 0}, MarkerBitsPerChannel{3, 0});
    EXPECT_EQ(full.channels, 2);
    EXPECT_EQ(full.length, 2u);

    // Two entries on two channels would be one frame; 77 shows that this constructor stores the
    // length it is given.
    const Signal taken({1, 2}, {0, 0}, {0, 0}, 2, true, 77);
    EXPECT_EQ(taken.length, 77u);
    EXPECT_TRUE(taken.reserveOnly);
}

// Covers zero channels, too many channels, buffers of different sizes, and marker bits that do not
// match the channel count. The small cases break one rule each, so a lost check shows up as one
// failing line.
TEST(Signal, InconsistentSignalsAreRefused) {
    EXPECT_THROW(Signal({1.0}, std::uint16_t{0}), Exception);
    EXPECT_THROW(Signal(4, 0.0, 0, 0), Exception);
    EXPECT_THROW(Signal(Signal::ReserveOnly{}, 10, MarkerBitsPerChannel{}), Exception);
    EXPECT_THROW(Signal(10, MarkerBitsPerChannel{}), Exception);
    // 65536 is one more than the 16-bit channel count can hold; cast without a check it would
    // become 0.
    EXPECT_THROW(Signal(10, MarkerBitsPerChannel(65536)), Exception);
    EXPECT_THROW(Signal({1.0, 2.0}, {0}, MarkerBitsPerChannel{0}), Exception);
    // Empty buffers match each other, so the missing channel is the sole reason for refusal.
    EXPECT_THROW(Signal({}, {}, MarkerBitsPerChannel{}), Exception);
    EXPECT_THROW(Signal({1.0}, {0, 0}, {0}, 1, false, 1), Exception);
    EXPECT_THROW(Signal({1.0}, {0}, {0, 0}, 1, false, 1), Exception);
    EXPECT_THROW(Signal({}, {}, {}, 0, false, 0), Exception);
    // Sizes the image could never hold are refused before allocating.
    EXPECT_THROW(Signal(std::size_t{1} << 40), Exception);
    // 2^31 samples on two channels would be 2^32 entries, while the limit allows 1073741823 per
    // channel.
    EXPECT_THROW(Signal(std::size_t{1} << 31, MarkerBitsPerChannel{0, 0}), Exception);
}

TEST(Signal, AppendValues) {
    Signal s(std::size_t{4}, MarkerBitsPerChannel{0, 0});
    s.append(0.1, 1);
    // The constructor set the length to 4, but the first append recounts it from the entries held:
    // one entry on two channels is no whole frame, so 1 / 2 gives 0.
    EXPECT_EQ(s.length, 0u);
    s.append(0.2, 2);
    EXPECT_EQ(s.length, 1u);
    s.append(0.3, 0);
    s.append(0.4, 0);
    EXPECT_EQ(s.length, 2u);
    // Entry k belongs to channel k % 2, so marker 1 of the first entry goes to channel 0 and
    // marker 2 of the second to channel 1.
    EXPECT_EQ(s.markerBits, (MarkerBitsPerChannel{1, 2}));
    EXPECT_EQ(s.marker, (Bytes{1, 2, 0, 0}));

    Signal broken;
    // Clearing the public field produces a signal without marker-bits entries. append has to
    // notice this before it takes the entry index modulo their number.
    broken.markerBits.clear();
    EXPECT_THROW(broken.append(1.0, 0), Exception);
}

TEST(Signal, AppendSignals) {
    Signal a({1, 2}, {1, 0}, MarkerBitsPerChannel{1, 0});
    // The marker byte 2 sits at entry 1, which is channel 1, in line with the marker bits {0, 2}.
    Signal b({3, 4, 5, 6}, {0, 2, 0, 0}, MarkerBitsPerChannel{0, 2});
    a.append(b);
    EXPECT_EQ(a.samples, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(a.marker, (Bytes{1, 0, 0, 2, 0, 0}));
    EXPECT_EQ(a.markerBits, (MarkerBitsPerChannel{1, 2}));
    EXPECT_EQ(a.length, 3u);

    // A reserve-only signal is materialised as zeros and appended.
    Signal reserve(Signal::ReserveOnly{}, 2, MarkerBitsPerChannel{0, 1});
    // Two frames on two channels become four zero entries, so a grows from 3 to 5 frames.
    a.append(reserve);
    EXPECT_EQ(a.length, 5u);
    EXPECT_EQ(a.samples.back(), 0.0);
    // Materialising changes the appended signal too: it now holds the four zeros itself.
    EXPECT_EQ(reserve.samples.size(), 4u);
    // Marker bits are taken from the signal's own list and not recomputed from its zero marker
    // bytes: channel 1 becomes 2 | 1 = 3.
    EXPECT_EQ(a.markerBits, (MarkerBitsPerChannel{1, 3}));

    // An empty signal changes nothing, whatever its channels.
    Signal empty(std::vector<double>{}, std::uint16_t{3});
    // a has 2 channels and empty has 3; the zero length returns before the channel counts are
    // compared.
    a.append(empty);
    EXPECT_EQ(a.length, 5u);

    // Appending a signal to itself doubles it.
    Signal self({1, 2}, std::uint16_t{1});
    // Works on one object as both source and target, where inserting the range directly would read
    // through invalidated iterators.
    self.append(self);
    EXPECT_EQ(self.samples, (std::vector<double>{1, 2, 1, 2}));
    EXPECT_EQ(self.length, 4u);

    // One channel cannot be interleaved with the two of a.
    Signal mono({1}, std::uint16_t{1});
    EXPECT_THROW(a.append(mono), Exception);
    Signal shortBits({1, 2}, std::uint16_t{2});
    // The channel counts agree here, so the refusal has to come from the missing marker-bits
    // entry.
    shortBits.markerBits.pop_back();
    EXPECT_THROW(a.append(shortBits), Exception);
}

TEST(Signal, CheckAllocationAndResize) {
    Signal reserve(Signal::ReserveOnly{}, 3, MarkerBitsPerChannel{0, 0});
    reserve.checkAllocation();
    EXPECT_EQ(reserve.samples, std::vector<double>(6, 0.0));
    EXPECT_EQ(reserve.marker, Bytes(6, 0));
    EXPECT_TRUE(reserve.reserveOnly);
    // Writing length directly leaves the buffers alone. One frame now needs 2 entries and 6 are
    // held, which checkAllocation must keep.
    reserve.length = 1;
    reserve.checkAllocation();  // never shortens
    EXPECT_EQ(reserve.samples.size(), 6u);
    reserve.resizeSamples(10);  // reserve-only: only the length changes
    EXPECT_EQ(reserve.length, 10u);
    // Ten frames would be 20 entries, but the 6 materialised earlier remain.
    EXPECT_EQ(reserve.samples.size(), 6u);

    Signal plain({1, 2, 3, 4}, {1, 1, 1, 1}, MarkerBitsPerChannel{1, 1});
    // Has no effect on a signal that is not reserve-only.
    plain.checkAllocation();
    EXPECT_EQ(plain.samples.size(), 4u);
    // Grows from 4 to 3 * 2 = 6 entries; the new ones are zero in both buffers.
    plain.resizeSamples(3);
    EXPECT_EQ(plain.samples, (std::vector<double>{1, 2, 3, 4, 0, 0}));
    EXPECT_EQ(plain.marker, (Bytes{1, 1, 1, 1, 0, 0}));
    // Shrinks to 1 * 2 = 2 entries and keeps the front of the buffer.
    plain.resizeSamples(1);
    EXPECT_EQ(plain.samples, (std::vector<double>{1, 2}));
    EXPECT_EQ(plain.length, 1u);

    // Construction succeeds because nothing is allocated; the limit takes effect when the entries
    // are requested in the next line.
    Signal absurd(Signal::ReserveOnly{}, std::size_t{1} << 62, MarkerBitsPerChannel{0, 0});
    EXPECT_THROW(absurd.checkAllocation(), Exception);
    EXPECT_THROW(plain.resizeSamples(std::size_t{1} << 62), Exception);
}

TEST(Signal, Equality) {
    const Signal one({1.0, -0.5}, std::uint16_t{1});
    // The allowance around 1.0 is about 2e-12, so a difference of 1e-13 is equal and 1e-11 in the
    // next line is not.
    EXPECT_EQ(one, Signal({1.0 + 1e-13, -0.5}, std::uint16_t{1}));
    EXPECT_NE(one, Signal({1.0 + 1e-11, -0.5}, std::uint16_t{1}));
    EXPECT_NE(one, Signal({1.0}, std::uint16_t{1}));
    // The samples agree, but the channel count differs, and with it the marker bits and the
    // length.
    EXPECT_NE(one, Signal({1.0, -0.5}, std::uint16_t{2}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(Signal({nan}, std::uint16_t{1}), Signal({nan}, std::uint16_t{1}));
    Signal marked = one;
    // marked starts as a copy that shares its buffers with one. The write must give marked its own
    // marker buffer; if it reached one as well, the two would still compare equal.
    marked.marker[1] = 1;
    EXPECT_NE(one, marked);
    Signal reserve = one;
    reserve.reserveOnly = true;
    EXPECT_NE(one, reserve);
}

TEST(Signal, JsonFormAndRoundTrip) {
    const Signal s({0.5, -1.0, 0.25, 1e-300}, {1, 2, 3, 0}, MarkerBitsPerChannel{3, 2});
    const boost::json::value json = s.toJson();
    // Pins the member order and the number format of the text. It is also the check that notices a
    // lost 1e-300, since the comparisons below would accept 0 in its place.
    EXPECT_EQ(boost::json::serialize(json),
              R"({"length":2,"channels":2,"reserveOnly":false,"data":[5E-1,-1E0,2.5E-1,1E-300],)"
              R"("marker":[1,2,3,0],"markerBits":[3,2]})");
    EXPECT_EQ(Signal::fromJson(json), s);
    EXPECT_EQ(Signal::fromJson(boost::json::parse(boost::json::serialize(json))), s);

    const Signal reserve(Signal::ReserveOnly{}, 96, MarkerBitsPerChannel{0});
    // Both arrays are empty in the JSON form, so the length of 96 has to come from its own member.
    EXPECT_EQ(Signal::fromJson(reserve.toJson()), reserve);

    // The lengths every operation leaves read back: an odd entry beyond the
    // last whole frame, a reserve-only signal at the largest length, and one
    // whose zero samples were materialised and then shortened.
    const Signal odd(std::vector<double>{0.1, 0.2, 0.3}, std::uint16_t{2});
    // Three entries on two channels have length 1, and fromJson must divide the same way to accept
    // them.
    EXPECT_EQ(Signal::fromJson(odd.toJson()), odd);
    // 1073741823 samples on each of two channels, the largest length fromJson admits for that
    // count.
    const Signal largest(Signal::ReserveOnly{}, Signal::maxEntries / 2, MarkerBitsPerChannel{0, 0});
    EXPECT_EQ(Signal::fromJson(largest.toJson()), largest);
    Signal shortened(Signal::ReserveOnly{}, 8, MarkerBitsPerChannel{0});
    shortened.checkAllocation();
    // Changes just the length: 8 zeros are still held while 4 is declared. fromJson accepts this
    // because it does not compare the entries of a reserve-only signal with its length.
    shortened.resizeSamples(4);
    EXPECT_EQ(Signal::fromJson(shortened.toJson()), shortened);
}

TEST(Signal, FromJsonNumberForms) {
    // Integers as data, exact doubles where integers are needed; markers are
    // cut to 8 bits.
    const Signal s = Signal::fromJson(
        boost::json::parse(R"({"data":[1,-2],"marker":[257,2.0],"markerBits":[3.0],"channels":1.0,)"
                           R"("reserveOnly":false,"length":2})"));
    // The integers 1 and -2 are converted to double.
    EXPECT_EQ(s.samples, (std::vector<double>{1.0, -2.0}));
    // 257 keeps its low 8 bits, which are 1, and 2.0 is accepted as the integer 2.
    EXPECT_EQ(s.marker, (Bytes{1, 2}));
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.length, 2u);
}

TEST(Signal, FromJsonRefusesMalformedInput) {
    const char* good =
        R"({"data":[0.5],"marker":[0],"markerBits":[0],"channels":1,"reserveOnly":false,"length":1})";
    // Shows that the base text is accepted, so the refusals below come from what each case changes
    // in it.
    ASSERT_NO_THROW(Signal::fromJson(boost::json::parse(good)));
    struct Case {
        const char* what;
        const char* text;
        boost::json::error error;
    };
    // Some numbers behind the cases: 65536 channels are cut to 0 in 16 bits. Two entries on two
    // channels are one frame, so length 2 is one too many. Three entries on one channel need
    // length 3, so 2 is too short. On two channels 1073741824 is one more than 2147483647 / 2.
    const Case cases[] = {
        {"not an object", "[1]", boost::json::error::not_object},
        {"missing key",
         R"({"marker":[0],"markerBits":[0],"channels":1,"reserveOnly":false,"length":1})",
         boost::json::error::not_found},
        {"data not an array",
         R"({"data":1,"marker":[0],"markerBits":[0],"channels":1,"reserveOnly":false,"length":1})",
         boost::json::error::not_array},
        {"non-number sample",
         R"({"data":["x"],"marker":[0],"markerBits":[0],"channels":1,"reserveOnly":false,"length":1})",
         boost::json::error::not_number},
        {"negative marker",
         R"({"data":[0],"marker":[-1],"markerBits":[0],"channels":1,"reserveOnly":false,"length":1})",
         boost::json::error::not_exact},
        {"fractional length",
         R"({"data":[0],"marker":[0],"markerBits":[0],"channels":1,"reserveOnly":false,"length":1.5})",
         boost::json::error::not_exact},
        {"reserveOnly not bool",
         R"({"data":[0],"marker":[0],"markerBits":[0],"channels":1,"reserveOnly":0,"length":1})",
         boost::json::error::not_bool},
        {"zero channels",
         R"({"data":[],"marker":[],"markerBits":[],"channels":0,"reserveOnly":false,"length":0})",
         boost::json::error::size_mismatch},
        {"channels cut to zero",
         R"({"data":[],"marker":[],"markerBits":[0],"channels":65536,"reserveOnly":false,"length":0})",
         boost::json::error::size_mismatch},
        {"marker shorter than data",
         R"({"data":[0,0],"marker":[0],"markerBits":[0],"channels":1,"reserveOnly":false,"length":2})",
         boost::json::error::size_mismatch},
        {"marker bits not one per channel",
         R"({"data":[0,0],"marker":[0,0],"markerBits":[0],"channels":2,"reserveOnly":false,"length":1})",
         boost::json::error::size_mismatch},
        {"length far beyond the samples",
         R"({"data":[0.5],"marker":[0],"markerBits":[0],"channels":1,"reserveOnly":false,"length":1000000000000})",
         boost::json::error::size_mismatch},
        {"length one beyond the samples",
         R"({"data":[0,0],"marker":[0,0],"markerBits":[0,0],"channels":2,"reserveOnly":false,"length":2})",
         boost::json::error::size_mismatch},
        {"length short of the samples",
         R"({"data":[0,0,0],"marker":[0,0,0],"markerBits":[0],"channels":1,"reserveOnly":false,"length":2})",
         boost::json::error::size_mismatch},
        {"reserve-only beyond any image",
         R"({"data":[],"marker":[],"markerBits":[0,0],"channels":2,"reserveOnly":true,"length":1073741824})",
         boost::json::error::size_mismatch},
    };
    for (const auto& c : cases) {
        try {
            Signal::fromJson(boost::json::parse(c.text));
            // Reached when the text was accepted. ADD_FAILURE records the case by name and, unless
            // gtest is set to throw on failure, the loop goes on to the remaining cases.
            ADD_FAILURE() << c.what;
        } catch (const boost::system::system_error& e) {
            // Comparing the exact code, not just the exception type, makes sure a case fails for
            // the reason it names and not because of a typing slip in its text.
            EXPECT_EQ(e.code(), boost::json::make_error_code(c.error)) << c.what;
        }
    }
}

}  // namespace
}  // namespace tarvek
