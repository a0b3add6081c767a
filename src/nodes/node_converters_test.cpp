// The value converters against the words stated for them, against an
// independent computation (tests/tools/node_converters_reference.py, numpy's
// single-precision arithmetic) over a sweep of inputs, and their refusals.

#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "nodes/node_map.hpp"

namespace tarvek {
namespace {

// Used as the clock, 2^48 cancels the scale in toFrequency, so the word is the frequency itself
// with its fraction cut: 2.9 gives 2.
constexpr double kTwoTo48 = 281474976710656.0;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Fixed pairs at sign changes, wraps and limits. The checks do not stop the test, so one wrong
// word does not hide the others.
TEST(NodeConverters, StatedWords) {
    // 540 degrees scales to 0xC00000, whose bit 22 is set, so it folds to the word of -180. 400
    // degrees scales to 9320676, whose low 22 bits are 932068. At 92159 the single-precision
    // product is a multiple of 128, 2147460352, which folds to 0xFFFFA500.
    const std::pair<float, std::uint32_t> phases[] = {
        {180, 0x00400000}, {-180, 0xFFC00000}, {540, 0xFFC00000}, {400, 932068},
        {270, 0xFFE00000}, {90, 0x200000},     {45, 0x100000},    {0, 0},
        {-0.0f, 0},        {360, 0},           {92159, 0xFFFFA500},
    };
    for (const auto& [degrees, word] : phases) {
        EXPECT_EQ(NodeMap::toPhase(degrees), word) << degrees;
    }
    // -90 wraps to 270 degrees, three quarters of 2^27. -1e-30 is lost when 360 is added, so its
    // word is 2^27 and not 0. 720.5 wraps to 0.5, and 186413.51 rounds to 186414.
    const std::pair<float, std::uint32_t> liPhases[] = {
        {-90, 100663296}, {360, 0}, {-1e-30f, 134217728}, {90, 0x2000000}, {720.5f, 186414},
    };
    for (const auto& [degrees, word] : liPhases) {
        EXPECT_EQ(NodeMap::toPhaseUnsignedLi(degrees), word) << degrees;
    }
    // The range is lopsided: 1.0 is limited to 131071 while -1.0 reaches -131072.
    const std::pair<float, std::int32_t> gains[] = {
        {1.0f, 131071}, {2.0f, 131071}, {-1.0f, -131072}, {-3.0f, -131072}, {0.5f, 65536},
        {0.0f, 0},      {-0.5f, -65536}, {1e30f, 131071},  {-1e30f, -131072},
    };
    for (const auto& [gain, word] : gains) {
        EXPECT_EQ(NodeMap::toGainLi(gain), word) << gain;
    }
    struct Frequency {
        double frequency, clock;
        std::int64_t word;
    } frequencies[] = {
        {2.9, kTwoTo48, 2},          {-2.9, kTwoTo48, -2},
        {1.0, kTwoTo48, 1},          {-1.0, kTwoTo48, -1},
        {10e6, 2.4e9, 0x11111111111}, {100e6, 2.0e9, 0x00000CCCCCCCCCCC},
        {0.0, 2.4e9, 0},             {-1e6, 2.0e9, -140737488355},
    };
    for (const auto& c : frequencies) {
        EXPECT_EQ(NodeMap::toFrequency(c.frequency, c.clock), c.word) << c.frequency;
    }
    // 0x800000 has bit 22 clear, so its higher bits drop and 0 is left. 0x80400000 has it set and
    // is not equal to 0x400000, so it is extended.
    const std::pair<std::uint32_t, std::uint32_t> folds[] = {
        {0x400000, 0x400000},   {0x400001, 0xFFC00001}, {0x3FFFFF, 0x3FFFFF},
        {0xC00000, 0xFFC00000}, {0xFFC00000, 0xFFC00000}, {0x800000, 0},
        {0xFFFFFFFF, 0xFFFFFFFF}, {0x80400000, 0xFFC00000},
    };
    for (const auto& [value, word] : folds) {
        EXPECT_EQ(NodeMap::pauPoffIwrap(value), word) << value;
    }
}

TEST(NodeConverters, RefusedValuesAreNamed) {
    // Gives the text of the refusal, or "(accepted)" when the converter returns, which matches no
    // expected text. Other exception types pass through and fail the test.
    const auto message = [](auto convert) -> std::string {
        try {
            convert();
        } catch (const NodeValueException& e) {
            return e.what();
        }
        return "(accepted)";
    };
    // Each case holds a callable so that the converter runs inside the try block and not while the
    // table is built. With a zero clock, 1 Hz divides to infinity and 0 Hz to NaN; one range check
    // refuses both.
    struct Case {
        std::function<void()> convert;
        std::string text;
    } cases[] = {
        {[] { NodeMap::toFrequency(nan, 2.4e9); },
         "frequency nan Hz does not fit the 64-bit frequency word at the sample clock 2.4e+09 Hz"},
        {[] { NodeMap::toFrequency(inf, 2.4e9); },
         "frequency inf Hz does not fit the 64-bit frequency word at the sample clock 2.4e+09 Hz"},
        {[] { NodeMap::toFrequency(1e30, 2.4e9); },
         "frequency 1e+30 Hz does not fit the 64-bit frequency word at the sample clock 2.4e+09 Hz"},
        {[] { NodeMap::toFrequency(1.0, 0.0); },
         "frequency 1 Hz does not fit the 64-bit frequency word at the sample clock 0 Hz"},
        {[] { NodeMap::toFrequency(0.0, 0.0); },
         "frequency 0 Hz does not fit the 64-bit frequency word at the sample clock 0 Hz"},
        {[] { NodeMap::toFrequency(1.0, nan); },
         "frequency 1 Hz does not fit the 64-bit frequency word at the sample clock nan Hz"},
        {[] { NodeMap::toPhase(92160.0f); },
         "phase 92160 degrees is out of range: the phase word takes less than 92160 degrees in "
         "magnitude"},
        {[] { NodeMap::toPhase(-1e6f); },
         "phase -1e+06 degrees is out of range: the phase word takes less than 92160 degrees in "
         "magnitude"},
        {[] { NodeMap::toPhase(std::numeric_limits<float>::quiet_NaN()); },
         "phase nan degrees is out of range: the phase word takes less than 92160 degrees in "
         "magnitude"},
        {[] { NodeMap::toPhaseUnsignedLi(std::numeric_limits<float>::infinity()); },
         "phase inf degrees is not a finite number"},
        {[] { NodeMap::toGainLi(std::numeric_limits<float>::quiet_NaN()); },
         "gain nan is not a finite number"},
        {[] { NodeMap::toGainLi(-std::numeric_limits<float>::infinity()); },
         "gain -inf is not a finite number"},
        {[] { NodeMap::toSingle(1e39); },
         "value 1e+39 is out of range for a single-precision number"},
        {[] { NodeMap::toSingle(nan); },
         "value nan is out of range for a single-precision number"},
        {[] { NodeMap::toLong(9.3e18); }, "value 9.3e+18 is out of range for 64 bits"},
        {[] { NodeMap::toLong(-inf); }, "value -inf is out of range for 64 bits"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message(c.convert), c.text);
    }
    // The largest values that still fit.
    EXPECT_EQ(NodeMap::toLong(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(NodeMap::toLong(-2.9), -2);
    // -32768 * 2^48 is exactly -2^63, the lowest 64-bit word; +32768 gives 2^63, one more than the
    // highest.
    EXPECT_EQ(NodeMap::toFrequency(-32768.0, 1.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(NodeMap::toFrequency(32768.0, 1.0), NodeValueException);
    EXPECT_EQ(NodeMap::toSingle(FLT_MAX), FLT_MAX);
    // Too small for single precision, yet accepted as zero. EXPECT_EQ holds for either sign of
    // zero.
    EXPECT_EQ(NodeMap::toSingle(-1e-50), -0.0f);
}

// Picks a name only; the file appears when a caller writes to path(), and the destructor removes
// it.
class TempFile {
  public:
    TempFile() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tarvek_nodes_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    }
    ~TempFile() {
        // The error-code form does not report a failed removal by throwing, which would end the
        // program from a destructor.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// Runs the reference script once over the whole batch. If it cannot start or its output does not
// parse, a test failure is recorded and an empty array returned, which the caller's size check
// catches. The request object must outlive the script, since its destructor deletes the input.
boost::json::array reference(const boost::json::array& cases) {
    TempFile request;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // script opens it.
    std::ofstream(request.path()) << boost::json::serialize(boost::json::object{{"cases", cases}});
    const std::string command = "/usr/bin/python3 '" TARVEK_SOURCE_DIR
                                "/tests/tools/node_converters_reference.py' '" +
                                request.path() + "'";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    char buffer[65536];
    std::size_t n;
    // Reads to the end of the output before pclose, so the script cannot block on a full pipe.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    boost::system::error_code ec;
    const auto parsed = boost::json::parse(output, ec);
    if (ec || !parsed.is_object()) {
        ADD_FAILURE() << "reference output is not JSON: " << output.substr(0, 200);
        return {};
    }
    return parsed.at("results").as_array();
}

TEST(NodeConverters, AgreeWithReference) {
    // A fixed seed repeats the sweep on each run; the order of the draws below is part of it.
    std::mt19937_64 random(20261216);
    // Stays below the 92160 degrees at which toPhase refuses, as a refusal would abort the
    // comparison.
    std::uniform_real_distribution<double> degrees(-92000.0, 92000.0);
    std::uniform_real_distribution<double> smallDegrees(-720.0, 720.0);
    std::uniform_real_distribution<double> gains(-1.2, 1.2);
    std::uniform_real_distribution<double> frequencies(-1e9, 1e9);
    const double clocks[] = {2.4e9, 2.0e9, 1.8e9, 1e9, 600e6};

    boost::json::array cases;
    std::vector<std::function<std::int64_t()>> ours;
    // Fills both lists together, so that cases[i] and ours[i] describe one conversion. Unsigned
    // phase words widen to positive values, so 0xFFC00000 is compared as 4290772992, while gain
    // words keep their sign.
    const auto add = [&](const char* converter, boost::json::array args,
                         std::function<std::int64_t()> convert) {
        cases.push_back(boost::json::object{{"converter", converter}, {"args", std::move(args)}});
        ours.push_back(std::move(convert));
    };
    // Exact multiples of the phase steps, where rounding decides.
    for (int step = -64; step <= 64; ++step) {
        // Steps of 2.8125 degrees from -180 to 180, exact in single precision; one step is 65536
        // in the toPhase word.
        const float phase = static_cast<float>(step * 22.5 / 8.0);
        add("toPhase", {phase}, [phase] { return NodeMap::toPhase(phase); });
        add("toPhaseUnsignedLi", {phase}, [phase] { return NodeMap::toPhaseUnsignedLi(phase); });
    }
    for (int i = 0; i < 400; ++i) {
        const float wide = static_cast<float>(degrees(random));
        const float narrow = static_cast<float>(smallDegrees(random));
        const float gain = static_cast<float>(gains(random));
        const double frequency = frequencies(random);
        const double clock = clocks[i % std::size(clocks)];
        add("toPhase", {wide}, [wide] { return NodeMap::toPhase(wide); });
        add("toPhase", {narrow}, [narrow] { return NodeMap::toPhase(narrow); });
        add("toPhaseUnsignedLi", {wide}, [wide] { return NodeMap::toPhaseUnsignedLi(wide); });
        add("toPhaseUnsignedLi", {narrow}, [narrow] { return NodeMap::toPhaseUnsignedLi(narrow); });
        add("toGainLi", {gain}, [gain] { return NodeMap::toGainLi(gain); });
        add("toFrequency", {frequency, clock},
            [frequency, clock] { return NodeMap::toFrequency(frequency, clock); });
    }
    const auto expected = reference(cases);
    // Must stop the test on a mismatch, because the loop indexes both arrays by the same i.
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ours[i](), expected[i].to_number<std::int64_t>())
            << boost::json::serialize(cases[i]);
    }
}

}  // namespace
}  // namespace tarvek
