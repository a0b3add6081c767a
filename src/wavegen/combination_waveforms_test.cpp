// Waveform combination: "vect", "placeholder", "join", "add", "multiply",
// "scale", "interleave" and its body `merge`.

#include "wavegen/wavegen_test_support.hpp"

namespace tarvek {
namespace {

using testing::doubles;
using testing::GeneratorTest;
using testing::integer;
using testing::thrownBy;

// Tests put the function's name in front, as the warning starts with it.
const std::string kAmplitude =
    " has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0";
// Expected from "interleave" whenever any input is shorter than the result, also when only the
// minimum length makes it so.
const std::string kPadded =
    "the given waveforms are not of same length, shorter waveforms will be filled with zeros to "
    "match the length of the longest waveform";

// Helpers that register inputs and hand back their names, since the functions under test take
// waveforms by name. Warnings gather over a whole test, so tests that check them twice clear them
// or account for the earlier ones.
class CombinationTest : public GeneratorTest {
  protected:
    // The name is what another call takes as its argument. Marker 1 is never set this way.
    std::string placeholderOf(std::int32_t length, std::int32_t marker0 = 0) {
        return gen.call("placeholder", {integer(length), integer(marker0)})->name;
    }
    // A waveform with marker bytes.
    std::string marked(const std::vector<double>& values, const std::vector<std::uint8_t>& marker,
                       std::uint16_t channels = 1) {
        // One entry per channel, filled by ORing that channel's bytes, so the declared bits agree
        // with the marker bytes. Bytes 0, 2 over 2 channels give bits 0 and 2.
        MarkerBitsPerChannel bits(channels, 0);
        for (std::size_t k = 0; k < marker.size(); ++k) {
            bits[k % channels] |= marker[k];
        }
        // Registered straight in the table, because a waveform made by "vect" has only zero marker
        // bytes.
        return table->newWaveform(Signal(values, marker, bits), "vect", {integer(-2)})->name;
    }
    // Returns a copy of the signal, so a result can be compared after later calls.
    Signal call(const std::string& function, const std::vector<Value>& args) {
        return gen.call(function, args)->signal;
    }
};

// Runs each bad call through the generator and compares the kind of error, its full text and the
// argument it points at, then checks that nothing was registered.
TEST_F(CombinationTest, Refusals) {
    // One channel with 2 frames, against two channels with 2 frames below: equal lengths, so only
    // the channel count can be the reason for a mismatch.
    const std::string one = wave({0.1, 0.2});
    const std::string two = wave({0.1, 0.2, 0.3, 0.4}, 2);
    // In these rows `index` is 0 for every "plain" error and the argument's position, counted from
    // 1, for every "value" error.
    struct Case {
        const char* function;
        std::vector<Value> args;
        const char* kind;
        std::string text;
        std::uint64_t index;
    };
    // The rows for "join" cover a number in first, second and third place: the first two leave too
    // few waveforms, the third is read as a length and refused for being negative.
    const Case cases[] = {
        {"placeholder",
         {},
         "plain",
         "function 'placeholder' expects 1 to 3 argument(s), 0 argument(s) given",
         0},
        {"placeholder", doubles({1, 2, 3, 4}), "plain",
         "function 'placeholder' expects 1 to 3 argument(s), 4 argument(s) given", 0},
        {"placeholder", doubles({-1}), "value",
         "argument 1 (samples) of placeholder must be positive", 1},
        {"join",
         {Value(one)},
         "plain",
         "function 'join' expects at least 2 argument(s), 1 arguments given",
         0},
        {"join", {Value(one), integer(3)}, "plain", "join expects at least 2 waveforms", 0},
        {"join", {integer(3), Value(one)}, "plain", "join expects at least 2 waveforms", 0},
        {"join",
         {Value(one), Value(one), integer(-4)},
         "value",
         "argument 3 (interpolation length) of join must be positive",
         3},
        {"join",
         {Value(one), Value("nowhere")},
         "value",
         "tried to 'join' the unknown waveform 'nowhere'",
         2},
        {"join",
         {Value(one), Value(two)},
         "value",
         "inconsistent number of channels in waveform join command (waveform " + two +
             " has 2, expected 1)",
         2},
        {"add",
         {Value(one)},
         "plain",
         "function 'add' expects at least 2 argument(s), 1 arguments given",
         0},
        {"add",
         {Value(one), Value(0.5)},
         "plain",
         "function 'add' expects just waveforms (string or wave) as arguments",
         0},
        {"add",
         {Value(one), Value(one), Value("gone")},
         "value",
         "tried to 'add' the unknown waveform 'gone'",
         3},
        {"multiply",
         {Value(two), Value(one)},
         "value",
         "inconsistent number of channels in waveform multiply command (waveform " + one +
             " has 1, expected 2)",
         2},
        {"multiply",
         {integer(1), Value(one)},
         "plain",
         "function 'multiply' expects just waveforms (string or wave) as arguments",
         0},
        {"scale",
         {Value(one)},
         "plain",
         "function 'scale' expects 2 argument(s), 1 argument(s) given",
         0},
        {"scale",
         {Value(0.5), Value(2.0)},
         "plain",
         "argument 1 (wave) of scale must be a string",
         0},
        {"scale",
         {Value(one), Value("x")},
         "plain",
         "argument 2 (factor) of scale must be a const",
         0},
        {"interleave",
         {Value(one)},
         "plain",
         "function 'interleave' expects at least 2 argument(s), 1 arguments given",
         0},
        {"interleave",
         {Value(one), integer(3)},
         "plain",
         "function 'interleave' expects at least 3 argument(s), 2 arguments given",
         0},
        // Only an int is the least length; a double is taken as a waveform.
        {"interleave",
         {Value(one), Value(one), Value(3.0)},
         "plain",
         "function 'interleave' expects just waveforms (string or wave) as arguments",
         0},
        {"interleave",
         {Value(one), Value("gone"), integer(3)},
         "value",
         "tried to 'interleave' the unknown waveform 'gone'",
         2},
        {"vect",
         {Value(0.5), Value("s")},
         "plain",
         "argument 2 (amplitude) of vect must be a const",
         0},
    };
    for (const Case& c : cases) {
        // Counted anew for each row, after the inputs were registered, so the comparison covers
        // just the one refused call.
        const auto before = table->manager().waveforms.size();
        const auto thrown = thrownBy([&] { gen.call(c.function, c.args); });
        // The expected text is printed on failure to show which row failed.
        EXPECT_EQ(thrown.kind, c.kind) << c.text;
        EXPECT_EQ(thrown.text, c.text);
        EXPECT_EQ(thrown.index, c.index) << c.text;
        // A refused call must not leave a waveform behind in the table.
        EXPECT_EQ(table->manager().waveforms.size(), before) << c.text;
    }
}

// Covers the empty and over-long "vect", then the lengths and marker arguments of "placeholder".
TEST_F(CombinationTest, VectAndPlaceholder) {
    const Signal empty = call("vect", {});
    EXPECT_TRUE(empty.samples.empty());
    EXPECT_EQ(empty.channels, 1);
    // 2.5 is kept as written and gives no warning: "vect" does not test amplitudes.
    EXPECT_EQ(call("vect", doubles({2.5, -0.25})).samples, (std::vector<double>{2.5, -0.25}));
    EXPECT_TRUE(warnings.empty());
    // 101 is the first count past the threshold of 100. The waveform must still come out complete,
    // with the warning beside it.
    const Signal many = call("vect", std::vector<Value>(101, Value(0.5)));
    EXPECT_EQ(many.length, 101u);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "using vect with more that 100 arguments is discouraged, use CSV "
                            "files to define your waveforms instead"});

    // A length of 0 is accepted, although the error for a negative one says "must be positive".
    const Signal none = call("placeholder", {integer(0)});
    EXPECT_TRUE(none.reserveOnly);
    EXPECT_EQ(none.length, 0u);
    // Marker 0 sets bit value 1 and marker 1 sets bit value 2, so both together give 3.
    EXPECT_EQ(call("placeholder", doubles({16, 1, 1})).markerBits, MarkerBitsPerChannel{3});
    // The 5 only counts as non-zero: it sets bit value 2 and is not stored itself.
    const Signal second = call("placeholder", doubles({16, 0, 5}));
    EXPECT_EQ(second.markerBits, MarkerBitsPerChannel{2});
    EXPECT_TRUE(second.samples.empty());
    EXPECT_EQ(second.length, 16u);
    // Equal placeholder calls give separate waveforms, in contrast to equal "add" calls, which
    // share one.
    EXPECT_NE(gen.call("placeholder", {integer(8)}), gen.call("placeholder", {integer(8)}));
}

// The values step in quarters and halves, which doubles hold exactly, so the results can be
// compared for equality.
TEST_F(CombinationTest, JoinWithRamps) {
    const std::string a = wave({0.5, 0.0});
    const std::string b = wave({1.0, 0.5, 0.25});
    const std::string c = wave({-1.0});
    // The ramp runs from 0.0, the end of the first part, to 1.0, the start of the second: 0.25,
    // 0.5, 0.75, 1.0. The second part's own 1.0 follows, hence 2 + 4 + 3 = 9 samples.
    EXPECT_EQ(call("join", {Value(a), Value(b), integer(4)}).samples,
              (std::vector<double>{0.5, 0.0, 0.25, 0.5, 0.75, 1.0, 1.0, 0.5, 0.25}));
    // Three parts have two gaps, each with a ramp of 4, which makes the 8 in the sum.
    EXPECT_EQ(call("join", {Value(a), Value(b), Value(c), integer(4)}).length, 2u + 3 + 1 + 8);
    EXPECT_EQ(call("join", {Value(a), Value(b)}).samples,
              (std::vector<double>{0.5, 0.0, 1.0, 0.5, 0.25}));
    // Reading stops at the interpolation length.
    EXPECT_EQ(call("join", {Value(a), Value(b), integer(0), Value("never read")}).length, 5u);

    // Two channels: each channel ramps on its own; ramp markers are the OR of
    // both frames' markers.
    const std::string l = marked({0.0, 1.0}, {1, 0}, 2);
    // Each of the two inputs is a single stereo frame: 0.0, 1.0 with markers 1, 0 and here 1.0,
    // 0.0 with markers 0, 2.
    const std::string r = marked({1.0, 0.0}, {0, 2}, 2);
    const Signal stereo = call("join", {Value(l), Value(r), integer(2)});
    // Frame by frame: the left input, the ramp's halfway frame 0.5, 0.5, its last frame 1.0, 0.0,
    // and then the right input, equal to that last frame.
    EXPECT_EQ(stereo.samples, (std::vector<double>{0.0, 1.0, 0.5, 0.5, 1.0, 0.0, 1.0, 0.0}));
    // Both ramp frames carry 1, 2, the OR of 1, 0 and 0, 2. The outer frames keep their own
    // markers.
    EXPECT_EQ(stereo.marker, (std::vector<std::uint8_t>{1, 0, 1, 2, 1, 2, 0, 2}));
    EXPECT_EQ(stereo.markerBits, (MarkerBitsPerChannel{1, 2}));
}

// A ramp needs a frame on either side: next to an empty part there is none.
TEST_F(CombinationTest, JoinNextToEmptyParts) {
    // An empty "vect" still has one channel, so it passes the channel check beside the mono
    // inputs.
    const std::string empty = gen.call("vect", {})->name;
    const std::string a = wave({0.0, 1.0});
    const std::string b = wave({0.0});
    // Nothing has been joined yet when the ramp would start, so it is left out.
    EXPECT_EQ(call("join", {Value(empty), Value(a), integer(3)}).samples,
              (std::vector<double>{0.0, 1.0}));
    // Here the frame to ramp towards is missing instead.
    EXPECT_EQ(call("join", {Value(a), Value(empty), integer(3)}).samples,
              (std::vector<double>{0.0, 1.0}));
    // The ramp bridges the empty part: from the 1.0 before it to the 0.0 after it in 2 steps, 0.5
    // and 0.0, followed by the last part's own 0.0.
    EXPECT_EQ(call("join", {Value(a), Value(empty), Value(b), integer(2)}).samples,
              (std::vector<double>{0.0, 1.0, 0.5, 0.0, 0.0}));
    // No part has a frame, so even a ramp of 5 adds nothing, yet the channel count survives.
    const Signal both = call("join", {Value(empty), Value(empty), integer(5)});
    EXPECT_TRUE(both.samples.empty());
    EXPECT_EQ(both.channels, 1);
}

TEST_F(CombinationTest, JoinOfPlaceholders) {
    // Only this placeholder has marker 0 set, so the bit expected in the joined result can come
    // from nowhere else.
    const std::string p = placeholderOf(8, 1);
    const std::string q = placeholderOf(4);
    const Signal reserved = call("join", {Value(p), Value(q), integer(2)});
    EXPECT_TRUE(reserved.reserveOnly);
    // 8 + 4 frames plus the ramp's 2, counted although no ramp samples are made.
    EXPECT_EQ(reserved.length, 14u);
    EXPECT_EQ(reserved.markerBits, MarkerBitsPerChannel{1});

    // With a real part the placeholder reads as zeros (and holds them from
    // then on).
    const std::string w = wave({1.0});
    // Four zeros for the placeholder, a ramp of 0.5 and 1.0 up to the real part, then that part's
    // 1.0.
    const Signal mixed = call("join", {Value(q), Value(w), integer(2)});
    EXPECT_FALSE(mixed.reserveOnly);
    EXPECT_EQ(mixed.samples, (std::vector<double>{0, 0, 0, 0, 0.5, 1.0, 1.0}));
    // The join filled the registered placeholder itself rather than a copy of it.
    EXPECT_EQ(table->getWaveformByName(q)->signal.samples.size(), 4u);
}

TEST_F(CombinationTest, AddAndMultiply) {
    // Inputs of 4, 8 and 1 samples exercise what each operation does past the end of a shorter
    // input.
    const std::string shorter = marked({0.8, 0.1, 0.2, 0.3}, {3, 0, 1, 0});
    const std::string longer =
        marked({0.8, 0.2, 0.2, 0.2, 0.5, 0.6, 0.7, 0.8}, {3, 2, 0, 0, 0, 0, 0, 0});
    const std::string negative = wave({-0.9});

    // The first sample runs 0.8, 1.6, 0.7: the final value is within range, but the sum on the way
    // is not, which accounts for the warning below.
    const Signal sum = call("add", {Value(shorter), Value(longer), Value(negative)});
    EXPECT_EQ(sum.length, 8u);
    EXPECT_NEAR(sum.samples[0], 0.7, 1e-15);  // passed 1.0 on the way
    // From the fifth sample on only the longest input contributes, so its values come through
    // unchanged.
    EXPECT_EQ((std::vector<double>(sum.samples.begin() + 4, sum.samples.end())),
              (std::vector<double>{0.5, 0.6, 0.7, 0.8}));
    EXPECT_EQ(sum.marker[0], 3);
    // 0 ORed with 2: a marker on one input is enough in a sum.
    EXPECT_EQ(sum.marker[1], 2);
    EXPECT_EQ(sum.markerBits, MarkerBitsPerChannel{3});
    EXPECT_EQ(warnings, std::vector<std::string>{"add" + kAmplitude});

    // Cleared so that the product's own silence can be checked.
    warnings.clear();
    const Signal product = call("multiply", {Value(shorter), Value(longer)});
    EXPECT_EQ(product.length, 8u);
    EXPECT_NEAR(product.samples[0], 0.64, 1e-15);
    // The shorter input ends after 4 samples, and from there on the product is 0 although the
    // longer one goes on.
    EXPECT_EQ((std::vector<double>(product.samples.begin() + 4, product.samples.end())),
              std::vector<double>(4, 0.0));
    EXPECT_EQ(product.marker[0], 9);  // marker bytes multiply
    // 1 times 0 is 0, whereas a sum would have kept the marker.
    EXPECT_EQ(product.marker[2], 0);
    EXPECT_TRUE(warnings.empty());
    // -1.5 is below -1.0, so this also shows that the size is tested without regard to sign.
    call("multiply", {Value(wave({-1.5})), Value(wave({1.0}))});
    EXPECT_EQ(warnings, std::vector<std::string>{"multiply" + kAmplitude});

    const std::string p = placeholderOf(6, 1);
    // The result takes the longer length, 6, and the marker bit that only the first placeholder
    // has.
    const Signal reserved = call("add", {Value(p), Value(placeholderOf(3))});
    EXPECT_TRUE(reserved.reserveOnly);
    EXPECT_EQ(reserved.length, 6u);
    EXPECT_EQ(reserved.markerBits, MarkerBitsPerChannel{1});
    // With one real input the placeholder is filled with zeros: 0.5 is added to the first of them
    // and the other five remain.
    EXPECT_EQ(call("add", {Value(p), Value(wave({0.5}))}).samples,
              (std::vector<double>{0.5, 0, 0, 0, 0, 0}));

    // Equal calls share one waveform.
    EXPECT_EQ(gen.call("add", {Value(shorter), Value(longer)}),
              gen.call("add", {Value(shorter), Value(longer)}));
}

// add and multiply cost a pass over the result per input: counted against
// the program's work bound before any of it is done, so an input named
// thousands of times is refused rather than run for minutes.
TEST_F(CombinationTest, AddAndMultiplyWorkIsBounded) {
    const std::string shorter = wave({0.1, 0.2});
    const std::string longer = wave({0.1, 0.2, 0.3});
    const std::uint64_t before = gen.workDone();
    call("add", {Value(shorter), Value(longer)});
    // 3 entries for the result, then 2 and 3 for the passes over the inputs.
    EXPECT_EQ(gen.workDone() - before, 3u + 2u + 3u);

    const std::string big = gen.call("ones", {integer(1000000)})->name;
    // The same name a thousand times gives a result of only 1000000 samples, so the size check
    // lets it through and the work bound has to stop it.
    const std::vector<Value> many(1000, Value(big));
    for (const char* function : {"add", "multiply"}) {
        // Taken before each call because the message states what is left, and earlier calls in
        // this test have already used some.
        const std::uint64_t left = kMaxWaveformWork - gen.workDone();
        const auto thrown = thrownBy([&] { gen.call(function, many); });
        EXPECT_EQ(thrown.kind, "value") << function;
        // One pass for the result and one for each of the 1000 inputs make 1001 passes of 1000000
        // samples.
        EXPECT_EQ(thrown.text, std::string("function '") + function + "' would take " +
                                   std::to_string(1001ull * 1000000) +
                                   " sample operations, more than the " + std::to_string(left) +
                                   " left of the limit of " + std::to_string(kMaxWaveformWork) +
                                   " for the waveform functions of a program");
        // The check must come before the charge, or a refused call would use up work it never did.
        EXPECT_EQ(kMaxWaveformWork - gen.workDone(), left) << "nothing is charged when refused";
    }
}

TEST_F(CombinationTest, Scale) {
    const Signal scaled = call("scale", {Value(marked({0.6, -0.1}, {2, 0})), Value(2.0)});
    // 0.6 times 2.0 goes past 1.0 and is kept as 1.2. The limit is only mentioned in the warning.
    EXPECT_EQ(scaled.samples, (std::vector<double>{1.2, -0.2}));
    // Marker bytes pass through untouched by the factor.
    EXPECT_EQ(scaled.marker, (std::vector<std::uint8_t>{2, 0}));
    EXPECT_EQ(warnings, std::vector<std::string>{"scale" + kAmplitude});
    // Scaling a placeholder gives another one of the same length instead of zeros.
    const Signal reserved = call("scale", {Value(placeholderOf(5, 1)), Value(3.0)});
    EXPECT_TRUE(reserved.reserveOnly);
    EXPECT_EQ(reserved.length, 5u);
}

TEST_F(CombinationTest, InterleaveAndMerge) {
    const std::string a = marked({0.1, 0.2}, {1, 0});
    const std::string b = marked({0.3, 0.4}, {0, 2});
    const Signal flat = call("interleave", {Value(a), Value(b)});
    // First samples of both inputs, then second samples: 0.1, 0.3 and 0.2, 0.4.
    EXPECT_EQ(flat.samples, (std::vector<double>{0.1, 0.3, 0.2, 0.4}));
    EXPECT_EQ(flat.length, 4u);
    EXPECT_EQ(flat.channels, 1);
    EXPECT_EQ(flat.markerBits, MarkerBitsPerChannel{1});  // the first channel's only
    EXPECT_TRUE(warnings.empty());

    // Both inputs have 2 frames, so the minimum of 3 adds one frame of zeros, one for each input,
    // and the padding warning appears although the inputs match each other.
    const Signal padded = call("interleave", {Value(a), Value(b), integer(3)});
    EXPECT_EQ(padded.samples, (std::vector<double>{0.1, 0.3, 0.2, 0.4, 0, 0}));
    EXPECT_EQ(warnings, std::vector<std::string>{kPadded});

    // Calling `merge` directly shows the channels before flattening: a mono input beside a stereo
    // one gives 3.
    const Signal side = gen.merge({Value(a), Value(wave({0.5, 0.6, 0.7, 0.8}, 2))});
    EXPECT_EQ(side.channels, 3);
    EXPECT_EQ(side.markerBits, (MarkerBitsPerChannel{1, 0, 0}));
    // Each frame holds one sample of the mono input followed by two of the stereo one.
    EXPECT_EQ(side.samples, (std::vector<double>{0.1, 0.5, 0.6, 0.2, 0.7, 0.8}));

    const Signal reserved =
        call("interleave", {Value(placeholderOf(8)), Value(placeholderOf(8, 1))});
    EXPECT_TRUE(reserved.reserveOnly);
    // Two channels of 8 frames flatten to 16, still without samples.
    EXPECT_EQ(reserved.length, 16u);
}

TEST_F(CombinationTest, RampsOnTheirOwn) {
    // The start frame 0.0, 1.0 is absent from the result, while the end frame 1.0, 0.0 is its
    // last. The channels move in opposite directions by 0.25 a step.
    const Signal ramp = gen.interpolateLinear(4, {0.0, 1.0}, {1.0, 0.0}, {1, 0}, {0, 2});
    EXPECT_EQ(ramp.channels, 2);
    EXPECT_EQ(ramp.samples, (std::vector<double>{0.25, 0.75, 0.5, 0.5, 0.75, 0.25, 1.0, 0.0}));
    EXPECT_EQ(ramp.markerBits, (MarkerBitsPerChannel{1, 2}));
    // No steps give an empty signal and no error.
    EXPECT_TRUE(gen.interpolateLinear(0, {0.0}, {1.0}, {0}, {0}).samples.empty());
    // A start frame of one sample and an end frame of two cannot be paired channel by channel.
    EXPECT_EQ(thrownBy([&] {
                  gen.interpolateLinear(2, {0.0}, {1.0, 2.0}, {0}, {0});
              }).kind,
              "plain");
}

// Results that would exceed the budget are refused before anything is
// allocated or a placeholder is made to hold its zeros.
TEST_F(CombinationTest, SizesAreCheckedAgainstTheBudget) {
    const std::uint64_t limitEntries = table->sampleBudget().waveformEntries();
    const std::int32_t half = static_cast<std::int32_t>(limitEntries / 2);
    // A little over half the limit: one such placeholder fits, but two in a row, or one beside
    // another channel, do not.
    const std::string big = placeholderOf(half + 1);
    const std::string small = wave({0.5});
    const std::string limit = std::to_string(limitEntries);
    struct Case {
        const char* function;
        std::vector<Value> args;
    };
    // The rows reach the limit by different routes: a single length, summed parts, a ramp length,
    // the channel count times the longest input, and a minimum length.
    const Case cases[] = {
        {"placeholder", {integer(static_cast<std::int32_t>(limitEntries + 1))}},
        {"join", {Value(big), Value(big), Value(small)}},
        {"join", {Value(small), Value(small), integer(INT32_MAX)}},
        {"interleave", {Value(big), Value(small)}},
        {"interleave", {Value(small), Value(small), integer(INT32_MAX)}},
    };
    for (const Case& c : cases) {
        const auto thrown = thrownBy([&] { gen.call(c.function, c.args); });
        EXPECT_EQ(thrown.kind, "value") << c.function;
        // Only the end of the message is compared, since the part before it differs from row to
        // row.
        EXPECT_NE(thrown.text.find("samples, more than the limit of " + limit), std::string::npos)
            << thrown.text;
    }
    // Some rows mix this placeholder with a real waveform, where a join or interleave that went
    // ahead would have filled it. Still being empty shows that the check came first.
    EXPECT_TRUE(table->getWaveformByName(big)->signal.samples.empty());
}

}  // namespace
}  // namespace tarvek
