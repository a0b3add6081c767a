// The waveform functions against independent references: numpy and scipy
// formulas for the computed shapes, small reimplementations of the stated
// generators for the random functions (tests/tools/wavegen_reference.py).

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <boost/json.hpp>

#include "wavegen/wavegen_test_support.hpp"

namespace tarvek {
namespace {

using testing::GeneratorTest;

// One call of a waveform function. The arguments are passed by position and all as doubles,
// lengths included, to the generator as well as to the reference script.
struct Case {
    std::string function;
    std::vector<double> args;
    std::string reference;  // the reference's name when it differs from the function
};

// Arguments chosen so that no sample of "sawtooth" falls exactly on its jump,
// where two correct formulas may pick different sides.
const std::vector<Case> kShapes = {
    {"zeros", {5}, ""},
    {"ones", {7}, ""},
    {"sine", {1000, 0.3, 3.5}, ""},
    {"sine", {1000, -0.8, 1.0, 7.25}, ""},
    {"sine", {17, 0.5, 0.0}, ""},
    {"cosine", {4, 0.0, 1.0}, ""},
    {"cosine", {777, 1.0, -2.5, 12.0}, ""},
    {"sinc", {1000, 500, 4.0}, ""},
    {"sinc", {333, 0.6, 40, -2.5}, ""},
    {"sinc", {100, 250, 1.5}, ""},
    {"ramp", {1, -0.5, 0.5}, ""},
    {"ramp", {2, -1.0, 1.0}, ""},
    {"ramp", {1001, 0.25, -0.75}, ""},
    {"sawtooth", {1000, 0.0, 3.0}, ""},
    {"sawtooth", {999, 0.8, 1.3, 2.2}, ""},
    {"sawtooth", {1000, 0.7, -2.9, 3.0}, ""},
    {"sawtooth", {1000, -7.3, 3.0}, ""},
    {"sawtooth", {500, 0.5, 20.1, 4.7}, ""},
    {"triangle", {1000, 0.0, 3.0}, ""},
    {"triangle", {1000, 0.9, -1.4, 5.5}, ""},
    {"triangle", {1000, -4.0, 2.0}, ""},
    {"triangle", {640, -12.5, 0.3}, ""},
    {"gauss", {1000, 500, 100}, ""},
    {"gauss", {801, 0.75, 123.4, -55.5}, ""},
    {"gauss", {64, 80.5, 9}, ""},
    {"drag", {1000, 500, 100}, ""},
    {"drag", {801, -0.5, 400.25, 37.0}, ""},
    {"drag", {300, 150, -20}, ""},
    {"blackman", {1000, 0.16}, ""},
    {"blackman", {1000, 0.16}, "blackman_numpy"},
    {"blackman", {513, 0.5, 0.3}, ""},
    {"blackman", {1, 0.16}, ""},
    {"blackman", {2, 0.9, 0.16}, ""},
    {"hamming", {1000}, ""},
    {"hamming", {1}, ""},
    {"hamming", {257, -0.4}, ""},
    {"hann", {1000}, ""},
    {"hann", {1}, ""},
    {"hann", {99, 0.7}, ""},
    {"rect", {9, -0.3}, ""},
    {"chirp", {1000, 0.001, 0.05}, ""},
    {"chirp", {1001, 0.02, 0.001, 1.2}, ""},
    {"chirp", {17, 0.6, 0.1, 0.3, -0.4}, ""},
    {"chirp", {1, 0.1, 0.2, 0.7}, ""},
    {"rrc", {1000, 500, 0.5}, ""},
    {"rrc", {1000, 0.8, 499.5, 0.25}, ""},
    {"rrc", {1000, 0.8, 500, 0.25, 0.1}, ""},
    {"rrc", {400, 0.5, 200, 0.0, 0.05}, ""},
    {"rrc", {129, 64, 0.35}, ""},
};

// Calls in order, so the random ones share the engine as one compilation's
// calls do.
const std::vector<Case> kRandom = {
    {"rand", {1000, 0.0, 1.0}, ""},
    {"rand", {101, 0.5, 0.1, 2.0}, ""},
    {"randomGauss", {1000, 0.0, 1.0}, ""},
    {"randomUniform", {999}, ""},
    {"randomGauss", {101, 0.5, 0.1, 2.0}, ""},
    {"randomUniform", {20, -0.25}, ""},
    {"randomGauss", {3, 1.0, 0.5}, ""},
    {"lfsrGaloisMarker", {8, 1, 184, 1}, ""},
    {"lfsrGaloisMarker", {1000, 2, 0xB400, 0xACE1}, ""},
    {"lfsrGaloisMarker", {40, 1, 0, 12345}, ""},
};

// Owns a unique path in the temporary directory. The constructor only chooses the name; the user
// creates the file, and the destructor removes it.
class TempFile {
  public:
    TempFile() {
        // The process id keeps test processes running side by side apart, and the counter keeps
        // the objects within one process apart.
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tarvek_wavegen_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    }
    ~TempFile() {
        // The overload with an error code does not throw when the file can't be removed, for
        // example because it was never created. An exception leaving a destructor would end the
        // program.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// The reference results of the requested cases, one JSON object per case.
boost::json::array reference(const boost::json::array& list) {
    // Has to live until the script has finished, because its destructor deletes the file the
    // script reads.
    TempFile request;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the script is started.
    std::ofstream(request.path()) << boost::json::serialize(boost::json::object{{"cases", list}});

    const std::string command = "/usr/bin/python3 '" TARVEK_SOURCE_DIR
                                "/tests/tools/wavegen_reference.py' '" +
                                request.path() + "'";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        // The empty array makes the size assertions of the callers fail, so no test goes on to
        // index results that don't exist.
        return {};
    }
    char buffer[65536];
    std::size_t n;
    // The output is read to its end before pclose; closing earlier could break the pipe under a
    // script that is still writing.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    // The status is 0 only for a script that exited normally with code 0. The check does not
    // return, so that output which can't be parsed is still reported below.
    EXPECT_EQ(pclose(pipe), 0) << command;
    boost::system::error_code ec;
    const boost::json::value parsed = boost::json::parse(output, ec);
    if (ec || !parsed.is_object()) {
        ADD_FAILURE() << "reference output is not JSON: " << output.substr(0, 200);
        return {};
    }
    return parsed.at("results").as_array();
}

// Keeps the order of the cases, as results are matched to them by position alone. A reference name
// replaces the function name in the request only, which lets "blackman" with the same arguments be
// checked against two formulas.
boost::json::array requestOf(const std::vector<Case>& cases) {
    boost::json::array list;
    for (const Case& c : cases) {
        boost::json::array args;
        for (double a : c.args) {
            args.emplace_back(a);
        }
        list.emplace_back(boost::json::object{
            {"function", c.reference.empty() ? c.function : c.reference}, {"args", args}});
    }
    return list;
}

// Names a case in failure messages, for example "blackman(1000.000000, 0.160000) against
// blackman_numpy"; std::to_string prints six decimals.
std::string describe(const Case& c) {
    std::string text = c.function + "(";
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        text += (i ? ", " : "") + std::to_string(c.args[i]);
    }
    return text + ")" + (c.reference.empty() ? "" : " against " + c.reference);
}

// "cut", "flip", "circshift" and "filter" of seeded random waveforms, for
// numpy slicing, np.flip, np.roll and scipy.signal.lfilter.
struct EditCase {
    // A waveform operand; `samples` holds frames x channels values.
    struct Input {
        std::vector<double> samples;
        std::uint16_t channels;
    };
    std::string function;
    std::vector<Input> waves;
    std::vector<double> args;
};

// Has to return the same cases at every call: one call supplies the waves sent to the script,
// another those given to the generator. The fixed seed ensures this.
std::vector<EditCase> editCases() {
    struct Shape {
        std::size_t frames;
        std::uint16_t channels;
    };
    // Each row gives the function, the shapes of its waveform operands and the numbers that follow
    // them. "cut" appears with its two positions in both orders, and "circshift" also with shifts
    // beyond the 64 frames.
    const std::vector<std::tuple<std::string, std::vector<Shape>, std::vector<double>>> shapes = {
        {"cut", {{50, 1}}, {2, 5}},
        {"cut", {{50, 1}}, {5, 2}},
        {"cut", {{50, 1}}, {49, 0}},
        {"cut", {{40, 3}}, {7, 30}},
        {"cut", {{40, 3}}, {30, 7}},
        {"flip", {{101, 1}}, {}},
        {"flip", {{33, 2}}, {}},
        {"flip", {{1, 4}}, {}},
        {"circshift", {{64, 1}}, {0}},
        {"circshift", {{64, 1}}, {5}},
        {"circshift", {{64, 1}}, {65}},
        {"circshift", {{64, 1}}, {1000}},
        {"circshift", {{30, 2}}, {7}},
        {"filter", {{1, 1}, {3, 1}, {500, 1}}, {}},
        {"filter", {{5, 1}, {1, 1}, {300, 1}}, {}},
        {"filter", {{3, 1}, {2, 1}, {400, 1}}, {}},
        {"filter", {{4, 1}, {4, 1}, {257, 1}}, {}},
    };
    // One engine runs through all cases, so adding or reordering a row changes the waves of the
    // rows after it.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<EditCase> cases;
    for (const auto& [function, inputs, args] : shapes) {
        EditCase c{function, {}, args};
        for (std::size_t w = 0; w < inputs.size(); ++w) {
            std::vector<double> values(inputs[w].frames * inputs[w].channels);
            for (double& v : values) {
                v = uniform(random);
            }
            // Filter denominators keep their leading coefficient away from 0
            // and the feedback small, so the filters are stable.
            if (function == "filter" && w == 1) {
                // The leading coefficient ends up between 1 and 3, the others within 0.2 of zero.
                // The longest denominator has three of those, at most 0.6 together, which is less
                // than the leading one and keeps the recursion from growing.
                values[0] = 1.0 + std::fabs(values[0]) * 2.0;
                for (std::size_t k = 1; k < values.size(); ++k) {
                    values[k] *= 0.2;
                }
            }
            c.waves.push_back({values, inputs[w].channels});
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// Sends the generated samples themselves, not the seed, so the script does not have to reproduce
// the C++ random engine.
boost::json::array requestOf(const std::vector<EditCase>& cases) {
    boost::json::array list;
    for (const EditCase& c : cases) {
        boost::json::array waves;
        for (const auto& input : c.waves) {
            waves.emplace_back(boost::json::object{
                {"samples", boost::json::array(input.samples.begin(), input.samples.end())},
                {"channels", input.channels}});
        }
        list.emplace_back(
            boost::json::object{{"function", c.function},
                                {"waves", waves},
                                {"args", boost::json::array(c.args.begin(), c.args.end())}});
    }
    return list;
}

// The numpy and scipy results of kShapes followed by those of editCases(),
// computed by one run of the reference script (importing scipy takes
// seconds).
const boost::json::array& scipyResults() {
    // A local static is initialised at the first call only, so the tests of one process that need
    // these results share a single run of the script.
    static const boost::json::array results = [] {
        boost::json::array request = requestOf(kShapes);
        // The edit cases go behind all shapes; the editing test relies on this when it adds
        // kShapes.size() to its index.
        for (auto& edit : requestOf(editCases())) {
            request.push_back(std::move(edit));
        }
        return reference(request);
    }();
    return results;
}

class ReferenceTest : public GeneratorTest {
  protected:
    // Runs `cases` in order and compares case k with result `first` + k. The order matters for
    // random functions, where each call continues from the engine state the last one left.
    void compare(const std::vector<Case>& cases, const boost::json::array& expected,
                 std::size_t first) {
        // More results than cases are accepted, because the shapes are compared with an array that
        // also holds the edit results.
        ASSERT_GE(expected.size(), first + cases.size());
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            std::vector<Value> args;
            for (double a : c.args) {
                args.emplace_back(a);
            }
            expectSame(gen.call(c.function, args)->signal, expected[first + k].as_object(),
                       describe(c));
        }
    }

    void expectSame(const Signal& got, const boost::json::object& want, const std::string& what) {
        const auto& wantSamples = want.at("samples").as_array();
        // Stops here on a different size, since the loop below indexes both sides with the same i.
        ASSERT_EQ(got.samples.size(), wantSamples.size()) << what;
        // `length` counts frames, so with several channels it is smaller than the number of
        // samples.
        EXPECT_EQ(got.length * got.channels, got.samples.size()) << what;
        EXPECT_EQ(got.marker.size(), got.samples.size()) << what;
        // Reporting ends after five differing samples, so a wrong formula does not print a
        // thousand failures.
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < wantSamples.size() && mismatches < 5; ++i) {
            const double w = wantSamples[i].to_number<double>();
            const double g = got.samples[i];
            // The bound is absolute up to magnitude 1 and relative above it: a wanted value of
            // 1000 allows a difference of 1e-9. The negated form also counts NaN as a mismatch,
            // for which every comparison with <= is false.
            if (!(std::fabs(g - w) <= 1e-12 * std::max(1.0, std::fabs(w)))) {
                ++mismatches;
                ADD_FAILURE() << what << " sample " << i << ": " << g << " against " << w
                              << " (difference " << g - w << ")";
            }
        }
        // Markers are compared only where the reference supplies them, and exactly, without a
        // tolerance.
        if (const auto* markers = want.if_contains("markers")) {
            std::uint8_t bits = 0;
            for (std::size_t i = 0; i < got.marker.size(); ++i) {
                ASSERT_EQ(got.marker[i], markers->as_array()[i].to_number<int>())
                    << what << " marker " << i;
                // Collects the bits that occur in the samples; the signal must report just these,
                // so a waveform whose markers are all 0 has to report 0.
                bits |= got.marker[i];
            }
            EXPECT_EQ(got.markerBits, MarkerBitsPerChannel{bits}) << what;
        }
    }
};

TEST_F(ReferenceTest, ShapesMatchNumpyAndScipy) {
    // The shapes stand at the front of the shared results, hence offset 0.
    compare(kShapes, scipyResults(), 0);
    // Positions beyond the length, of "sinc" and "gauss".
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "argument 2 (position) of sinc is larger than the waveform length",
                            "argument 2 (position) of gauss is larger than the waveform length"}));
}

TEST_F(ReferenceTest, RandomFunctionsMatchTheStatedGenerators) {
    // All cases go to the script in one request, so both sides can carry their engine state from
    // one case to the next. Splitting the list would restart the reference but not the generator.
    compare(kRandom, reference(requestOf(kRandom)), 0);
}

TEST_F(ReferenceTest, EditingMatchesNumpyAndScipy) {
    const std::vector<EditCase> cases = editCases();
    const boost::json::array& expected = scipyResults();
    // The exact count guards the offset below: a missing or additional result would pair cases
    // with the wrong references.
    ASSERT_EQ(expected.size(), kShapes.size() + cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::vector<Value> args;
        for (const auto& input : cases[k].waves) {
            // The waveforms come before the numbers in the argument list, as in "cut" with one
            // wave and then two positions.
            args.emplace_back(wave(input.samples, input.channels));
        }
        for (double a : cases[k].args) {
            args.emplace_back(a);
        }
        expectSame(gen.call(cases[k].function, args)->signal,
                   expected[kShapes.size() + k].as_object(),
                   cases[k].function + " case " + std::to_string(k));
    }
}

}  // namespace
}  // namespace tarvek
