// Waveform editing: "cut", "flip", "filter", "circshift" and `grow`. The
// samples are also compared with numpy and scipy in reference_test.cpp.

#include "wavegen/wavegen_test_support.hpp"

namespace tarvek {
namespace {

using testing::doubles;
using testing::GeneratorTest;
using testing::integer;
using testing::thrownBy;

// Gives each test four source waveforms: a mono ramp, a stereo one with markers, an empty one and
// a placeholder. They are built by member initialisers, which run after the base class has set up
// the generator and table they use.
class EditingTest : public GeneratorTest {
  protected:
    // Goes through the generator's call by name, as a program would, and returns the signal by
    // value so that a test can keep it after the waveform pointer is gone.
    Signal call(const std::string& function, const std::vector<Value>& args) {
        return gen.call(function, args)->signal;
    }
    std::string eight = wave({0, 1, 2, 3, 4, 5, 6, 7});
    // Three frames of two channels. The digits encode the origin, so 1.2 is frame 1, second
    // channel, and a mixed-up frame or channel shows at once. The marker bits are the union of
    // each channel's bytes: 1|0|0 = 1 and 2|0|3 = 3.
    std::string stereo = table
                             ->newWaveform(Signal({0.1, 0.2, 1.1, 1.2, 2.1, 2.2},
                                                  {1, 2, 0, 0, 0, 3}, MarkerBitsPerChannel{1, 3}),
                                           "vect", {integer(-3)})
                             ->name;
    std::string empty = gen.call("vect", {})->name;
    // A reservation of 100 samples with marker bit 1 set and no samples held, used to reach the
    // reserveOnly branches.
    std::string reserved = gen.call("placeholder", {integer(100), integer(1)})->name;
};

// Each case pins the exception kind, its exact text and the argument index. Argument count and
// type errors are "plain" with index 0; errors about an argument's value are "value".
TEST_F(EditingTest, Refusals) {
    const std::string two = wave({0.5, 0.5}, 2);
    const std::string one = wave({1.0});
    // Negative zero has a sign bit but compares equal to zero, so it must be refused as a leading
    // tap too.
    const std::string zeroFirst = wave({-0.0, 1.0});
    struct Case {
        const char* function;
        std::vector<Value> args;
        const char* kind;
        std::string text;
        std::uint64_t index;
    };
    // Some cases break two rules at once to pin the order of the checks. Cutting 8 to 9 is out of
    // range at both ends and reports `from`; the filter with a zero first tap also has a
    // two-channel x, yet the tap is reported.
    const Case cases[] = {
        {"cut",
         {Value(eight), integer(1)},
         "plain",
         "function 'cut' expects 3 argument(s), 2 argument(s) given",
         0},
        {"cut",
         {Value(eight), integer(8), integer(9)},
         "value",
         "argument 2 (from) of cut is greater than the waveform length",
         2},
        {"cut",
         {Value(eight), integer(0), integer(8)},
         "value",
         "argument 3 (to) of cut is greater than the waveform length",
         3},
        {"cut",
         {Value(empty), integer(0), integer(0)},
         "value",
         "argument 2 (from) of cut is greater than the waveform length",
         2},
        {"cut",
         {Value(eight), integer(-1), integer(2)},
         "value",
         "argument 2 (from) of cut must be positive",
         2},
        {"cut",
         {integer(1), integer(1), integer(2)},
         "plain",
         "argument 1 (wave) of cut must be a string",
         0},
        {"flip", {}, "plain", "function 'flip' expects 1 argument(s), 0 argument(s) given", 0},
        {"flip", {Value("gone")}, "value", "tried to 'flip' the unknown waveform 'gone'", 1},
        {"circshift",
         {Value(eight), integer(-1)},
         "value",
         "argument 2 (n) of circshift must be positive",
         2},
        {"circshift",
         {Value(eight)},
         "plain",
         "function 'circshift' expects 2 argument(s), 1 argument(s) given",
         0},
        // Fewer than three arguments are refused before any is read.
        {"filter",
         {Value(3.0), Value(4.0)},
         "plain",
         "function 'filter' expects 3 argument(s), 2 argument(s) given",
         0},
        {"filter",
         {Value(one), Value(empty), Value(one)},
         "value",
         "wave a needs at least one sample",
         0},
        {"filter",
         {Value(one), Value(zeroFirst), Value(two)},
         "value",
         "first element of wave a can't be zero",
         0},
        {"filter",
         {Value(empty), Value(one), Value(one)},
         "value",
         "wave b needs at least one sample",
         0},
        {"filter",
         {Value(one), Value(one), Value(two)},
         "value",
         "the filter function just supports one channel waveforms",
         0},
        {"filter",
         {Value(one), Value(1.0), Value(one)},
         "plain",
         "argument 2 (a) of filter must be a string",
         0},
    };
    for (const Case& c : cases) {
        // Taken anew for every case, so that the last check in the loop shows that the refused
        // call itself left no waveform behind in the table.
        const auto before = table->manager().waveforms.size();
        const auto thrown = thrownBy([&] { gen.call(c.function, c.args); });
        EXPECT_EQ(thrown.kind, c.kind) << c.text;
        EXPECT_EQ(thrown.text, c.text);
        EXPECT_EQ(thrown.index, c.index) << c.text;
        EXPECT_EQ(table->manager().waveforms.size(), before) << c.text;
    }
}

TEST_F(EditingTest, Cut) {
    // Both ends are included, so 2 to 5 gives four samples and not three.
    EXPECT_EQ(call("cut", {Value(eight), integer(2), integer(5)}).samples,
              (std::vector<double>{2, 3, 4, 5}));
    EXPECT_EQ(call("cut", {Value(eight), integer(5), integer(2)}).samples,
              (std::vector<double>{5, 4, 3, 2}));
    // Frames 1 and 2 come out in reverse order, while the two channels of each frame keep their
    // places.
    const Signal frames = call("cut", {Value(stereo), integer(2), integer(1)});
    EXPECT_EQ(frames.samples, (std::vector<double>{2.1, 2.2, 1.1, 1.2}));
    EXPECT_EQ(frames.marker, (std::vector<std::uint8_t>{0, 3, 0, 0}));
    // The marker bits are carried over from the source and not worked out again: the first
    // channel's bytes in this stretch are both 0, but its bits are still 1.
    EXPECT_EQ(frames.markerBits, (MarkerBitsPerChannel{1, 3}));

    // Equal positions give an empty waveform of the input's channels.
    const Signal none = call("cut", {Value(stereo), integer(1), integer(1)});
    EXPECT_TRUE(none.samples.empty());
    EXPECT_EQ(none.length, 0u);
    // The channel count survives although there are no samples left to show it.
    EXPECT_EQ(none.channels, 2);
    EXPECT_FALSE(none.reserveOnly);

    // A placeholder is cut by length alone: 19 - 10 + 1 = 10 frames, still without samples.
    const Signal stretch = call("cut", {Value(reserved), integer(10), integer(19)});
    EXPECT_TRUE(stretch.reserveOnly);
    EXPECT_EQ(stretch.length, 10u);
    EXPECT_EQ(stretch.markerBits, MarkerBitsPerChannel{1});
    // The equal-positions branch runs before the placeholder branch, so it has to pass the flag on
    // itself.
    EXPECT_TRUE(call("cut", {Value(reserved), integer(4), integer(4)}).reserveOnly);
}

TEST_F(EditingTest, FlipAndCircshift) {
    const Signal flipped = call("flip", {Value(stereo)});
    EXPECT_EQ(flipped.samples, (std::vector<double>{2.1, 2.2, 1.1, 1.2, 0.1, 0.2}));
    EXPECT_EQ(flipped.marker, (std::vector<std::uint8_t>{0, 3, 0, 0, 1, 2}));

    EXPECT_EQ(call("circshift", {Value(eight), integer(1)}).samples,
              (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 0}));
    // A shift of 9 on 8 samples is taken modulo the length and equals a shift of 1.
    EXPECT_EQ(call("circshift", {Value(eight), integer(9)}).samples,
              call("circshift", {Value(eight), integer(1)}).samples);
    // With a shift of 0 the part moved to the end is empty and the whole waveform is copied.
    EXPECT_EQ(call("circshift", {Value(eight), integer(0)}).samples,
              table->getWaveformByName(eight)->signal.samples);
    // One frame is two values here, so the rotation starts at offset 1 * 2 = 2 and markers move
    // along with their samples.
    const Signal turned = call("circshift", {Value(stereo), integer(1)});
    EXPECT_EQ(turned.samples, (std::vector<double>{1.1, 1.2, 2.1, 2.2, 0.1, 0.2}));
    EXPECT_EQ(turned.marker, (std::vector<std::uint8_t>{0, 0, 0, 3, 1, 2}));

    // Waveforms without samples have nothing to turn: copies come back.
    const std::string none = gen.call("cut", {Value(stereo), integer(0), integer(0)})->name;
    // Three ways to hold no samples: made empty, cut down to nothing with two channels, and
    // reserved. The whole signals are compared, so channels, marker bits and the placeholder flag
    // must survive too.
    for (const std::string& name : {empty, none, reserved}) {
        const Signal& source = table->getWaveformByName(name)->signal;
        EXPECT_EQ(call("flip", {Value(name)}), source) << name;
        EXPECT_EQ(call("circshift", {Value(name), integer(3)}), source) << name;
    }
}

TEST_F(EditingTest, Filter) {
    const std::string impulse = wave({1, 0, 0, 0});
    // With a = {1, -0.5} every output adds half the previous one, so the impulse decays as 1, 0.5,
    // 0.25, 0.125. These are exact in binary, which allows comparison without a tolerance.
    EXPECT_EQ(
        call("filter", {Value(wave({1.0})), Value(wave({1.0, -0.5})), Value(impulse)}).samples,
        (std::vector<double>{1, 0.5, 0.25, 0.125}));
    const std::string x = wave({0.25, 0.5, -0.75, 1.0});
    // Each output is (x[i] + x[i - 1]) / 2, with the sample before the first taken as zero: 0.25 /
    // 2 = 0.125, 0.75 / 2 = 0.375, -0.25 / 2 = -0.125 and 0.25 / 2 = 0.125.
    EXPECT_EQ(call("filter", {Value(wave({1.0, 1.0})), Value(wave({2.0})), Value(x)}).samples,
              (std::vector<double>{0.125, 0.375, -0.125, 0.125}));
    // Arguments after the third are not read.
    const Signal extra =
        call("filter", {Value(wave({0.5})), Value(wave({1.0})), Value(impulse), Value("not read")});
    EXPECT_EQ(extra.samples, (std::vector<double>{0.5, 0, 0, 0}));
    EXPECT_EQ(extra.markerBits, MarkerBitsPerChannel{0});

    // A placeholder reads as zeros; an empty x gives an empty copy.
    EXPECT_EQ(call("filter", {Value(wave({1.0})), Value(wave({1.0})), Value(reserved)}).samples,
              std::vector<double>(100, 0.0));
    EXPECT_TRUE(
        call("filter", {Value(wave({1.0})), Value(wave({1.0})), Value(empty)}).samples.empty());
}

// The work of filter is |x| x (|a| + |b|) multiply-adds: it is counted
// exactly against the program's bound before any of it is done, and a filter
// that would take the program beyond it is refused.
TEST_F(EditingTest, FilterWorkIsBounded) {
    const std::string x = gen.call("ones", {integer(1000)})->name;
    call("filter", {Value(wave({1.0, 1.0, 1.0})), Value(wave({1.0, 0.5})), Value(x)});
    // Per sample i: min(2, i) + 1 feed-forward and min(1, i) feedback taps.
    EXPECT_EQ(gen.workDone(), 3u * 1000 - 3 + 1000 - 1);

    // Read before the next two waveforms are made, which is sound only because making them with
    // `ones` leaves the work count alone.
    const std::uint64_t left = kMaxWaveformWork - gen.workDone();
    const std::string taps = gen.call("ones", {integer(1000)})->name;
    const std::string longX = gen.call("ones", {integer(1000000)})->name;
    const auto thrown = thrownBy([&] {
        call("filter", {Value(taps), Value(wave({1.0})), Value(longX)});
    });
    EXPECT_EQ(thrown.kind, "value");
    // A thousand taps would cost 1000 products per sample, less the 999 * 1000 / 2 that fall
    // before the start of x: 1000000000 - 499500 = 999500500. The single a tap only divides, hence
    // the 0 for feedback.
    const std::uint64_t asked = 1000000ull * 1000 - 999ull * 1000 / 2 + 0;
    EXPECT_EQ(thrown.text, "function 'filter' would take " + std::to_string(asked) +
                               " multiply-adds, more than the " + std::to_string(left) +
                               " left of the limit of " + std::to_string(kMaxWaveformWork) +
                               " for the waveform functions of a program");
    // A refused charge must not be added, so the count is what it was before the call.
    EXPECT_EQ(gen.workDone(), kMaxWaveformWork - left);
}

// A host's request to stop ends a long filter early with a shorter result,
// as it does the noise functions.
TEST_F(EditingTest, FilterStopsWhenTheHostCancels) {
    class StopAtOnce : public CancelCallback {
      public:
        bool shouldCancel() override { return true; }
    };
    // The generator holds the callback weakly and filter locks it, so this local pointer must
    // outlive the call. A temporary would expire and the filter would run to its end.
    const auto stop = std::make_shared<StopAtOnce>();
    gen.cancelCallback = stop;
    const std::string x = gen.call("ones", {integer(200000)})->name;
    const Signal y = call("filter", {Value(wave({1.0})), Value(wave({1.0})), Value(x)});
    // The callback asks to stop at every poll, but sample 0 is never polled, so some output is
    // certain.
    EXPECT_GT(y.length, 0u);
    EXPECT_LT(y.length, 200000u);
    // Samples, markers and length must all shrink together; a length left at the requested size
    // would point past the buffers.
    EXPECT_EQ(y.samples.size(), y.length);
    EXPECT_EQ(y.marker.size(), y.length);
}

TEST_F(EditingTest, Grow) {
    const std::string marked =
        table
            ->newWaveform(Signal({0.5, 0.25, 0.125}, {1, 0, 1}, MarkerBitsPerChannel{1}), "vect",
                          {integer(-4)})
            ->name;
    // `grow` is called as a method here and not by name through call(), and it returns the signal
    // itself.
    const Signal grown = gen.grow({Value(marked), integer(5)});
    EXPECT_EQ(grown.samples, (std::vector<double>{0.5, 0.25, 0.125, 0, 0}));
    EXPECT_EQ(grown.marker, (std::vector<std::uint8_t>{1, 0, 1, 0, 0}));
    EXPECT_EQ(grown.markerBits, MarkerBitsPerChannel{1});
    const std::string padded =
        "the given waveforms are not of same length, shorter waveforms will be filled with zeros "
        "to match the length of the longest waveform";
    // Compared before the further calls below, since those reach the same warning.
    EXPECT_EQ(warnings, std::vector<std::string>{padded});
    // A target shorter than the waveform truncates: two of three stereo frames are four values.
    EXPECT_EQ(gen.grow({Value(stereo), integer(2)}).samples,
              (std::vector<double>{0.1, 0.2, 1.1, 1.2}));
    // A placeholder grows by changing its length only, so no zeros are stored for it.
    const Signal reserve = gen.grow({Value(reserved), integer(200)});
    EXPECT_TRUE(reserve.reserveOnly);
    EXPECT_EQ(reserve.length, 200u);

    struct Case {
        std::vector<Value> args;
        const char* kind;
        const char* text;
        std::uint64_t index;
    };
    const Case cases[] = {
        {{Value(marked)},
         "plain",
         "function 'grow' expects at least 2 argument(s), 1 arguments given",
         0},
        {{integer(1), integer(5)},
         "plain",
         "function 'grow' expects a string or wave as first argument",
         0},
        {{Value(marked), Value(5.0)},
         "plain",
         "function 'grow' expects a const as second argument",
         0},
        {{Value("gone"), integer(5)}, "value", "tried to 'grow' the unknown waveform 'gone'", 1},
        {{Value(marked), integer(-5)}, "value", "argument 2 (length) of grow must be positive", 2},
    };
    for (const Case& c : cases) {
        const auto thrown = thrownBy([&] { gen.grow(c.args); });
        EXPECT_EQ(thrown.kind, c.kind) << c.text;
        EXPECT_EQ(thrown.text, c.text);
        EXPECT_EQ(thrown.index, c.index) << c.text;
    }
    // The target is a valid positive integer, so it passes the sign check and is stopped by the
    // frame limit before any buffer is requested. Only part of the text is compared, which keeps
    // the test independent of the numbers in the message.
    const auto huge = thrownBy([&] { gen.grow({Value(stereo), integer(INT32_MAX)}); });
    EXPECT_NE(huge.text.find("more than the limit of"), std::string::npos) << huge.text;
}

}  // namespace
}  // namespace tarvek
