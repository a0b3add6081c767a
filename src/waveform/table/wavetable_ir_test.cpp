/*
 * Checks the back-end table through the passes a compilation runs on it: construction, index
 * assignment, length alignment, allocation sizes, visiting order, the index text and the JSON
 * round trip. Most tests fill a Fixture, whose front-end table is turned into a WavetableIR by
 * build, and then inspect the records in the used list. Those records are shared pointers, so a
 * test can change a field through usedWaveforms and the next pass sees it. Expected failures are
 * compared by message text, and the index text is also read back by a separate JSON parser in
 * python3.
 */
#include "waveform/table/wavetable_ir.hpp"

#include <cstdio>
#include <fstream>
#include <utility>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>
#include <boost/json.hpp>

#include "waveform/files/scratch_directory.hpp"
#include "waveform/table/wavetable_exception.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {
namespace {

// Tables keep a reference to their constants, so these must live as long as any test. The static
// map provides that, and its nodes do not move when another device kind is added.
const DeviceConstants& constantsOf(AwgDeviceType kind) {
    static std::map<AwgDeviceType, DeviceConstants> cache;
    auto it = cache.find(kind);
    if (it == cache.end()) {
        it = cache.emplace(kind, getDeviceConstants(kind)).first;
    }
    return it->second;
}

const DeviceConstants& quensa() {
    return constantsOf(AwgDeviceType::quensa);
}

// `length` counts samples per channel, so the buffer holds length * channels values: 1008 samples
// on 2 channels are 2016 values.
Signal samples(std::size_t length, std::uint16_t channels = 1) {
    return Signal(std::vector<double>(length * channels, 0.5), channels);
}

// (Appending rather than operator+ keeps g++ 12 free of a false -Wrestrict.)
std::string numbered(std::string prefix, std::size_t n) {
    return prefix.append(std::to_string(n));
}

// Returns the message of a WavetableException, so a test can compare it in one line. Other
// exception types pass through and fail the test by themselves.
template <class F>
std::string failureOf(F&& f) {
    try {
        f();
    } catch (const WavetableException& e) {
        return e.what();
    }
    return "";
}

// A back-end table over generated waveforms of the given lengths, all used
// and marked for load.
struct Fixture {
    explicit Fixture(const DeviceConstants& c, Address32 base = Address32{0})
        : constants(c), front(c, base, 0, {}) {}

    // The index is assigned through the front-end table, so its manager knows the index as taken
    // and the back-end tracker is seeded with it. A negative index leaves the waveform for the
    // automatic step.
    void add(const std::string& name, std::size_t length, std::uint16_t channels = 1,
             int index = -1) {
        auto wave = front.newWaveform(name, samples(length, channels), "gen", {});
        wave->load = true;
        if (index >= 0) {
            front.assignWaveIndex(wave, index);
        }
        names.push_back(name);
    }

    // Looks the waveforms up by name because the back-end table has records of its own; front-end
    // pointers would be of another type. The used list follows the order of `names`, which is why
    // tests can address it by position.
    WavetableIR build(Address32 base = Address32{0}) {
        WavetableIR table(front, constants, base, 0, {}, {});
        std::vector<std::shared_ptr<WaveformIR>> used;
        for (const auto& name : names) {
            used.push_back(table.getWaveformByName(name));
        }
        table.setUsedWaveforms(used);
        return table;
    }

    const DeviceConstants& constants;
    WavetableFront front;
    // Tests that create a waveform directly on `front` append its name here to have it in the used
    // list.
    std::vector<std::string> names;
};

// Reports the indices in used-list order, not sorted, so fillers show up at the end, where they
// were appended.
std::vector<int> indicesOf(const WavetableIR& table) {
    std::vector<int> out;
    for (const auto& w : table.usedWaveforms()) {
        out.push_back(w->waveIndex);
    }
    return out;
}

TEST(WavetableIR, BuiltFromTheFrontEndTable) {
    WavetableFront front(quensa(), Address32{0}, 0, {});
    front.setLineNr(9);
    front.newEmptyWaveform("a");
    front.newEmptyWaveform("b");
    // The hash and the word count are set to values other than their defaults, so that the reset
    // during construction can be observed.
    const auto file = front.newWaveformFromFile("f", "/w/f.csv", Waveform::File::Type::csv);
    file->file->hash = {1, 2, 3, 4, 5};
    file->file->integerWords = 0;
    // A second waveform named "f" is accepted as a record of its own and counts towards the size
    // of 5, but a lookup by name finds the first one.
    front.newWaveformFromFile("f", "/w/g.csv", Waveform::File::Type::csv);
    const auto indexed = front.newWaveform("i", samples(8), "sine", {});
    front.assignWaveIndex(indexed, 7);

    WavetableIR table(front, quensa(), Address32{0x2000}, 0, {}, {});
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(table.manager().lineNr, 9);
    // The two empty waveforms took generated names and moved the counter to 2; the waveforms named
    // by the caller did not.
    EXPECT_EQ(table.manager().waveIndex, 2);
    EXPECT_EQ(table.getNextSegmentAddress(), Address32{0x2000});
    EXPECT_EQ(table.getFirstWaveformOffset(), Address32{0x2000});
    // The shared file record is reset; the name keeps the first record.
    EXPECT_TRUE(file->file->hash.empty());
    EXPECT_EQ(file->file->integerWords, 1);
    EXPECT_EQ(table.getWaveformByName(std::string("f"))->file->path, "/w/f.csv");
    EXPECT_EQ(table.getWaveformByName(std::string("f"))->file, file->file);
    // Separate records from now on, with the back-end defaults.
    const auto ir = table.getWaveformByName(std::string("i"));
    // The records have different types, so their addresses are compared as plain pointers.
    EXPECT_NE(static_cast<const void*>(ir.get()), static_cast<const void*>(indexed.get()));
    EXPECT_EQ(ir->alignment, 64u);
    EXPECT_EQ(table.tracker().usedWaveIndices(), (std::set<int>{7}));
    EXPECT_EQ(table.getWaveformByName(std::nullopt), nullptr);
}

// The back-end table holds the front end's samples, not a copy of them; an
// edit on either side copies only that side's samples.
TEST(WavetableIR, SharesTheSamplesOfTheFrontEndTable) {
    WavetableFront front(quensa(), Address32{0}, 0, {});
    const auto played = front.newWaveform("p", samples(4096), "sine", {});
    const auto idle = front.newWaveform("q", samples(4096), "cosine", {});
    WavetableIR table(front, quensa(), Address32{0}, 0, {}, {});
    const auto ir = table.getWaveformByName(std::string("p"));
    EXPECT_TRUE(ir->signal.samples.sameBuffer(played->signal.samples));
    EXPECT_TRUE(table.getWaveformByName(std::string("q"))
                    ->signal.samples.sameBuffer(idle->signal.samples));

    // The index and alignment passes must not detach the buffer. 4096 is a multiple of 16 and
    // above the minimum, so alignWaveformSizes leaves the signal alone.
    table.setUsedWaveforms({ir});
    table.assignWaveIndexImplicit();
    table.alignWaveformSizes();  // 4096 samples are aligned already
    EXPECT_TRUE(ir->signal.samples.sameBuffer(played->signal.samples));

    // Writing through the front end's record gives that side its own buffer, so the back end still
    // reads 0.5.
    played->signal.samples[0] = -1.0;
    // std::as_const picks the read-only access, so that the check itself does not act as an edit.
    EXPECT_EQ(std::as_const(ir->signal.samples)[0], 0.5);
    EXPECT_EQ(std::as_const(played->signal.samples)[0], -1.0);
}

// The configuration holds the cache size as a signed number; a negative size
// keeps every table's waveform file cache off (no directory is made).
TEST(WavetableIR, NegativeCacheSizeKeepsTheCacheOff) {
    const testing::ScratchDirectory scratch;
    const auto dir = scratch.path() / "cache";
    // The signed type selects the constructor templates that clamp the size. Converted straight to
    // std::size_t, -1 would be the largest possible cache instead of none.
    const std::int32_t size = -1;
    WavetableFront front(quensa(), Address32{0}, size, dir);
    front.newWaveform(samples(8), "gen", {});
    WavetableIR fromFront(front, quensa(), Address32{0}, size, dir, {});
    WavetableIR fromManager(fromFront.manager(), quensa(), Address32{0}, size, dir, {});
    const auto fromJson =
        WavetableIR::fromJson(fromFront.toJson(), quensa(), Address32{0}, size, dir, {});
    EXPECT_TRUE(*fromJson == fromManager);
    // Four objects have been built with this directory by now, and none of them may have created
    // it.
    EXPECT_FALSE(boost::filesystem::exists(dir));
    // A positive signed size turns it on.
    WavetableFront cached(quensa(), Address32{0}, std::int32_t{1000}, dir);
    EXPECT_TRUE(boost::filesystem::is_directory(dir));
}

TEST(WavetableIR, ImplicitIndicesAndFillers) {
    struct Case {
        const char* name;
        std::vector<int> explicitIndices;  // -1: none
        std::vector<int> expected;         // used list after the step, fillers last
    };
    // In the first case 0 and 3 are taken, so the open waveforms get 1 and 2 and no gap is left.
    // In the second nothing is open and fillers take 1 to 4. In the last the open waveform gets 0
    // and one filler takes 1.
    const Case cases[] = {
        {"explicit 0 and 3, two without", {0, -1, 3, -1}, {0, 1, 3, 2}},
        {"explicit 0 and 5 only", {0, 5}, {0, 5, 1, 2, 3, 4}},
        {"none explicit", {-1, -1, -1}, {0, 1, 2}},
        {"a gap below the first", {2, -1}, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        Fixture f(quensa());
        for (size_t i = 0; i < c.explicitIndices.size(); ++i) {
            f.add(numbered("w", i), 64, 1, c.explicitIndices[i]);
        }
        // A new Fixture per case keeps the indices taken by one case out of the next.
        WavetableIR table = f.build();
        table.assignWaveIndexImplicit();
        EXPECT_EQ(indicesOf(table), c.expected) << c.name;
    }
}

TEST(WavetableIR, FillersContinueTheFrontEndCounter) {
    Fixture f(quensa());
    f.front.setLineNr(9);
    // Three empty waveforms use up the counts 0, 1 and 2, so the fillers start at 3. They are not
    // in the used list, but they do count in the table size.
    f.front.newEmptyWaveform("x");
    f.front.newEmptyWaveform("y");
    f.front.newEmptyWaveform("z");
    f.add("a", 64, 1, 0);
    f.add("b", 64, 1, 5);
    WavetableIR table = f.build();
    table.assignWaveIndexImplicit();
    ASSERT_EQ(table.usedWaveforms().size(), 6u);
    // Used positions 0 and 1 are "a" and "b", so filler i sits at position 2 + i. It closes index
    // 1 + i of the gap between 0 and 5 and is named with count 3 + i.
    for (int i = 0; i < 4; ++i) {
        const auto& filler = table.usedWaveforms()[2 + i];
        EXPECT_EQ(filler->name, numbered("__filler_9_", 3 + i));
        EXPECT_EQ(filler->waveIndex, 1 + i);
        EXPECT_TRUE(filler->load);
        EXPECT_TRUE(filler->signal.reserveOnly);
        EXPECT_EQ(filler->signal.channels, 1);
        EXPECT_EQ(filler->signal.length, 32u);
        EXPECT_EQ(filler->genFunc, "filler");
        // A filler is registered in the manager as well as in the used list, and both hold the
        // same record.
        EXPECT_EQ(table.getWaveformByName(filler->name), filler);
    }
    EXPECT_EQ(table.size(), 3u + 2u + 4u);
}

// "u" holds index 0 without being used. The automatic step must go round it, so "a" gets 1, and no
// filler is needed because 0 is already taken.
TEST(WavetableIR, IndicesOfUnusedWaveformsStayTaken) {
    Fixture f(quensa());
    f.add("a", 64);
    const auto unused = f.front.newWaveform("u", samples(64), "gen", {});
    f.front.assignWaveIndex(unused, 0);
    WavetableIR table = f.build();
    table.assignWaveIndexImplicit();
    EXPECT_EQ(indicesOf(table), (std::vector<int>{1}));
}

TEST(WavetableIR, AutomaticIndexBeyondTheTableIsRefused) {
    Fixture f(quensa());
    // 15999 is the last index the table accepts, so this one waveform forces every free index
    // below it to be filled.
    f.add("a", 64, 1, 15999);
    const auto& used = f.front.newWaveform("b", samples(8), "gen", {});
    used->load = true;
    f.names.push_back("b");
    WavetableIR table = f.build();
    // 0 .. 15998 are free: "b" gets 0, then fillers close the gap up to 15999.
    table.assignWaveIndexImplicit();
    // "a", "b" and 15998 fillers for the indices 1 to 15998.
    EXPECT_EQ(table.usedWaveforms().size(), 16000u);

    Fixture full(quensa());
    full.add("a", 64, 1, 15999);
    WavetableIR t2 = full.build();
    // The fillers take 0 to 15998, which leaves no free index for another waveform.
    t2.assignWaveIndexImplicit();
    // Made outside the manager and without an index, so the next pass has to ask for 16000 and is
    // refused.
    auto extra =
        std::make_shared<WaveformIR>(Waveform("e", Waveform::File::Type::gen, nullptr, quensa()));
    auto used2 = t2.usedWaveforms();
    used2.push_back(extra);
    t2.setUsedWaveforms(used2);
    EXPECT_EQ(failureOf([&] { t2.assignWaveIndexImplicit(); }),
              "waveform index exceeds wavetable size");
}

TEST(WavetableIR, AlignsLengthsAndComputesAllocationSizes) {
    struct Case {
        std::size_t length;
        std::uint16_t channels;
        bool reserveOnly;
        std::uint64_t alignedLength;
        std::uint32_t allocationSize;
    };
    // quensa: granularity 16, minimum 32 samples, 16 bits per sample.
    const Case cases[] = {
        {1000, 1, false, 1008, 2048},  // 2016 bytes rounded up to 64
        {1008, 2, false, 1008, 4032}, {100, 1, false, 112, 256},   {10, 1, false, 32, 64},
        {0, 1, false, 0, 0},          {1000, 2, true, 1008, 4032},
    };
    Fixture f(quensa());
    WavetableFront& front = f.front;
    std::vector<std::shared_ptr<WaveformFront>> records;
    for (const Case& c : cases) {
        // Reserve-only signals go through the same rounding but hold no samples, so their length
        // must grow while the sample buffer stays empty.
        const Signal signal = c.reserveOnly ? Signal(Signal::ReserveOnly{}, c.length,
                                                     MarkerBitsPerChannel(c.channels, 0))
                                            : samples(c.length, c.channels);
        auto w = front.newWaveform(signal, "gen", {});
        w->load = true;
        f.names.push_back(w->name);
    }
    WavetableIR table = f.build();
    // Lengths first, since the allocation sizes are taken from them.
    table.alignWaveformSizes();
    table.assignWaveformAllocationSizes();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& w = *table.usedWaveforms()[i];
        EXPECT_EQ(w.signal.length, cases[i].alignedLength) << "case " << i;
        EXPECT_EQ(w.allocationSize, Address32{cases[i].allocationSize}) << "case " << i;
        if (!cases[i].reserveOnly) {
            EXPECT_EQ(w.signal.samples.size(), cases[i].alignedLength * cases[i].channels);
        } else {
            EXPECT_TRUE(w.signal.samples.empty());
        }
    }
}

TEST(WavetableIR, RefusesSizesBeyond32Bits) {
    Fixture f(quensa());
    // Reserve-only, so the test needs no memory for 2^31 samples. On 2 channels of 2 bytes they
    // would take 2^33 bytes, beyond 32 bits.
    auto huge = f.front.newWaveform(
        Signal(Signal::ReserveOnly{}, 0x80000000ull, MarkerBitsPerChannel{0, 0}), "gen", {});
    huge->load = true;
    f.names.push_back(huge->name);
    WavetableIR table = f.build();
    EXPECT_EQ(failureOf([&] { table.assignWaveformAllocationSizes(); }),
              "waveform '" + huge->name +
                  "' of 2147483648 samples on 2 channels exceeds the 32-bit size of the "
                  "waveform memory");
    // The size is refused before it is stored, so the field keeps its initial zero.
    EXPECT_EQ(table.usedWaveforms()[0]->allocationSize, Address32{0});

    // A minimum length that would not fit is refused before any resizing.
    Fixture g(quensa());
    g.add("m", 10, 4);
    WavetableIR t2 = g.build();
    // Set on the back-end record after building. 10 samples are harmless themselves; the minimum
    // alone pushes 4 channels of 2 bytes past 32 bits.
    t2.usedWaveforms()[0]->minLengthSamples = 0x7FFFFFFF;
    EXPECT_EQ(failureOf([&] { t2.alignWaveformSizes(); }),
              "waveform 'm' of 2147483647 samples on 4 channels exceeds the 32-bit size of the "
              "waveform memory");
    EXPECT_EQ(t2.usedWaveforms()[0]->signal.length, 10u);
}

TEST(WavetableIR, ReadsCsvWaveformsWithItsOwnReader) {
    const auto dir = boost::filesystem::temp_directory_path() /
                     boost::filesystem::unique_path("wavetable-ir-%%%%%%%%");
    // A random directory name keeps parallel test runs from reading each other's files.
    boost::filesystem::create_directories(dir);
    const std::string path = (dir / "w.csv").string();
    std::ofstream(path) << "0.5\n-0.5\n0.25\n";
    Fixture f(quensa());
    f.front.newWaveformFromFile("w", path, Waveform::File::Type::csv)->load = true;
    f.front.newWaveformFromFile("bad", (dir / "bad.csv").string(), Waveform::File::Type::csv)
        ->load = true;
    // "bad" is in the table but not in the used list yet, so the first pass does not try to read
    // it.
    f.names = {"w"};
    WavetableIR table = f.build();
    // The allocation pass runs without aligning first, so it has to read the file itself. The
    // length therefore stays at the 3 samples read, while the allocation already covers the
    // minimum of 32 samples, or 64 bytes.
    table.assignWaveformAllocationSizes();
    const auto& w = *table.usedWaveforms()[0];
    EXPECT_EQ(w.signal.length, 3u);
    EXPECT_EQ(w.allocationSize, Address32{64});  // 32 samples minimum

    table.setUsedWaveforms({table.getWaveformByName(std::string("bad"))});
    EXPECT_EQ(failureOf([&] { table.assignWaveformAllocationSizes(); }),
              "CSV file '" + (dir / "bad.csv").string() + "' exists but is empty");
    boost::filesystem::remove_all(dir);
}

// The mark is removed after building, since `add` sets it. The size pass and the address pass each
// make the check, and both name the offending waveform.
TEST(WavetableIR, UsedWaveformsMustBeMarkedForLoad) {
    Fixture f(quensa());
    f.add("a", 64);
    f.add("b", 64);
    WavetableIR table = f.build();
    table.usedWaveforms()[1]->load = false;
    const std::string expected =
        "waveform b is in the used waveforms list but is not marked for load";
    EXPECT_EQ(failureOf([&] { table.assignWaveformAllocationSizes(); }), expected);
    EXPECT_EQ(failureOf([&] { table.allocateWaveforms(false); }), expected);
}

class Cancelling : public CancelCallback {
  public:
    // Lets the first waveform through and cancels from the second question on, while counting how
    // often it is asked.
    bool shouldCancel() override { return ++asked > 1; }
    int asked = 0;
};

TEST(WavetableIR, CancellationSkipsTheRemainingWaveforms) {
    Fixture f(quensa());
    f.add("a", 64);
    f.add("b", 64);
    f.add("c", 64);
    auto cancel = std::make_shared<Cancelling>();
    // Built by hand because Fixture::build passes no callback. The table holds only a weak
    // reference, so the local shared pointer must stay alive during the pass.
    WavetableIR table(f.front, quensa(), Address32{0}, 0, {}, cancel);
    std::vector<std::shared_ptr<WaveformIR>> used;
    for (const auto& w : table) {
        used.push_back(w);
    }
    table.setUsedWaveforms(used);
    table.assignWaveformAllocationSizes();
    // A cancelled pass still walks the rest of the list and asks once per waveform. Only "a" gets
    // its size, 64 samples of 2 bytes, and "b" keeps zero.
    EXPECT_EQ(cancel->asked, 3);
    EXPECT_EQ(used[0]->allocationSize, Address32{128});
    EXPECT_EQ(used[1]->allocationSize, Address32{0});
}

TEST(WavetableIR, VisitingOrders) {
    Fixture f(quensa());
    // Two waveforms share index 2 and two share address 64, so both sorted orders also show that
    // ties keep the used-list order.
    const int indices[] = {2, 0, 2, 1};
    // 0x80000000 would be negative as a signed 32-bit number and sort first; as an unsigned
    // address it has to come last.
    const uint32_t addresses[] = {0x80000000u, 64, 64, 0};
    for (int i = 0; i < 4; ++i) {
        f.add(numbered("w", i), 64);
    }
    WavetableIR table = f.build();
    for (int i = 0; i < 4; ++i) {
        table.usedWaveforms()[i]->waveIndex = indices[i];
        table.usedWaveforms()[i]->globalAddress = Address32{addresses[i]};
    }
    auto visit = [&](WaveOrder order) {
        std::string names;
        table.forEachUsedWaveform([&](const auto& w) { names += w->name + " "; }, order);
        return names;
    };
    EXPECT_EQ(visit(WaveOrder::usedList), "w0 w1 w2 w3 ");
    EXPECT_EQ(visit(WaveOrder::waveIndex), "w1 w3 w0 w2 ");
    EXPECT_EQ(visit(WaveOrder::globalAddress), "w3 w1 w2 w0 ");
    EXPECT_EQ(table.usedWaveforms()[0]->name, "w0");
    // The visitor is called without a check for emptiness, so an empty std::function throws on the
    // first waveform.
    EXPECT_THROW(table.forEachUsedWaveform({}, WaveOrder::usedList), std::bad_function_call);
}

// Runs python3 with `program` on `input` (file argv[1]); returns its output.
std::string python(const std::string& program, const std::string& input) {
    const auto dir = boost::filesystem::temp_directory_path() /
                     boost::filesystem::unique_path("wavetable-test-%%%%%%%%");
    boost::filesystem::create_directories(dir);
    // The text goes through a file rather than the command line, so quotes and backslashes in it
    // never meet the shell. Binary mode keeps its bytes unchanged.
    std::ofstream(dir / "input.txt", std::ios::binary) << input;
    std::ofstream(dir / "check.py") << program;
    const std::string command =
        "/usr/bin/python3 " + (dir / "check.py").string() + " " + (dir / "input.txt").string();
    std::string out;
    // If the process cannot be started the result stays empty, and the caller's comparison fails.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) {
            out.append(buffer, n);
        }
        pclose(p);
    }
    boost::filesystem::remove_all(dir);
    return out;
}

TEST(WavetableIR, WaveformsIndexText) {
    Fixture f(quensa());
    f.front.newWaveformFromFile("b/\"q\"", samples(48, 2), "/w/b.csv", Waveform::File::Type::raw)
        ->load = true;
    f.names.push_back("b/\"q\"");
    f.add("a", 32);
    // "off" loses its load mark below and "empty" has no samples, so neither may appear in the
    // index.
    f.add("off", 32);
    f.add("empty", 0);
    WavetableIR table = f.build();
    const auto& used = table.usedWaveforms();
    // "b" comes first in the used list but has the higher index, so the text must list "a" before
    // it.
    used[0]->waveIndex = 3;
    used[0]->signal.markerBits = MarkerBitsPerChannel{2, 1};
    used[0]->playConfig = -5;
    used[1]->waveIndex = 1;
    used[1]->signal.markerBits = MarkerBitsPerChannel{1};
    used[1]->functionArgs = "sine(32)";
    used[2]->load = false;
    const std::string text = table.getJsonIndex(SampleFormat::quensa);
    EXPECT_EQ(text,
              "{\"waveforms\":[{\"name\":\"a\",\"filename\":\"\",\"function\":\"sine(32)\","
              "\"channels\":\"1\",\"marker_bits\":\"1\",\"length\":\"32\",\"timestamp\":"
              "\"0000000000000000\",\"play_config\":\"0\"},{\"name\":\"b\\/\\\"q\\\"\","
              "\"filename\":\"\\/w\\/b.csv\",\"function\":\"\",\"channels\":\"2\",\"marker_bits\":"
              "\"2;2\",\"length\":\"48\",\"timestamp\":\"0000000000000000\",\"play_config\":"
              "\"-5\"}]}\n");
    // The exact comparison above fixes the escapes; this one shows that a standard JSON parser
    // turns them back into the original name and path.
    EXPECT_EQ(
        python("import json,sys\n"
               "d=json.load(open(sys.argv[1]))\n"
               "print([(w['name'],w['filename'],w['marker_bits']) for w in d['waveforms']])\n",
               text),
        "[('a', '', '1'), ('b/\"q\"', '/w/b.csv', '2;2')]\n");

    // With the last two listed waveforms unmarked nothing is left, and the list is written as an
    // empty string instead of an empty array.
    used[0]->load = false;
    used[1]->load = false;
    EXPECT_EQ(table.getJsonIndex(SampleFormat::baltor), "{\"waveforms\":\"\"}\n");
}

// Names and paths come back from the index as they were, non-ASCII letters
// and control characters included; bytes that are no UTF-8 become U+FFFD.
TEST(WavetableIR, WaveformsIndexKeepsNamesReadable) {
    Fixture f(quensa());
    // Mixes two- and three-byte UTF-8 letters with a quote, a backslash, a tab and a control
    // character. The path below adds a lone 0xFF, which is not valid UTF-8 and is expected back as
    // U+FFFD.
    const std::string name = "w\xC3\xA9\"q\\\t\x01/\xE2\x82\xAC";
    f.front
        .newWaveformFromFile(name, samples(16, 1), "/d\xC3\xB8/\xFF.csv", Waveform::File::Type::raw)
        ->load = true;
    f.names.push_back(name);
    WavetableIR table = f.build();
    table.usedWaveforms()[0]->functionArgs = "f(\"\xC3\xBC\")";
    // ascii() makes python print non-ASCII letters as escapes, so the result does not depend on
    // the locale's output encoding.
    EXPECT_EQ(python("import json,sys\n"
                     "w=json.load(open(sys.argv[1],encoding='utf-8'))['waveforms'][0]\n"
                     "print(ascii([w['name'],w['filename'],w['function']]))\n",
                     table.getJsonIndex(SampleFormat::quensa)),
              "['w\\xe9\"q\\\\\\t\\x01/\\u20ac', '/d\\xf8/\\ufffd.csv', 'f(\"\\xfc\")']\n");
}

TEST(WavetableIR, JsonRoundTrip) {
    Fixture f(quensa());
    f.front.setLineNr(4);
    f.front.newWaveformFromFile("file", "/w/f.csv", Waveform::File::Type::csv);
    f.add("a", 100, 2, 3);
    f.front.newEmptyWaveform("e");
    WavetableIR table = f.build(Address32{0x400});
    const boost::json::value json = table.toJson();
    const auto& manager = json.at("wavetableManager").as_object();
    EXPECT_EQ(manager.at("lineNr").as_int64(), 4);
    // Only the unnamed empty waveform took a generated name; "file" and "a" brought their own.
    EXPECT_EQ(manager.at("waveIndex").as_int64(), 1);
    EXPECT_EQ(manager.at("waveforms").as_array().size(), 3u);
    const auto back = WavetableIR::fromJson(json, quensa(), Address32{0x400}, 0, {}, {});
    EXPECT_TRUE(*back == table);
    // The used list is not written to JSON, and equality ignores it, so the two tables compare
    // equal although only one has used waveforms. The taken indices are recovered from the
    // records.
    EXPECT_TRUE(back->usedWaveforms().empty());
    EXPECT_EQ(back->tracker().usedWaveIndices(), (std::set<int>{3}));
    EXPECT_EQ(back->getWaveformByName(std::string("a"))->alignment, 64u);
    // Another base address, or another record, is another table.
    EXPECT_FALSE(*WavetableIR::fromJson(json, quensa(), Address32{0}, 0, {}, {}) == table);
    // `back` has records of its own, so changing one in `table` makes the two differ.
    table.getWaveformByName(std::string("a"))->playConfig = 1;
    EXPECT_FALSE(*back == table);

    // An object without the manager key and a manager with a fractional line number both end in
    // the same exception type, not in a table with default values.
    EXPECT_THROW(WavetableIR::fromJson(boost::json::parse("{}"), quensa(), Address32{0}, 0, {}, {}),
                 boost::system::system_error);
    EXPECT_THROW(WavetableIR::fromJson(
                     boost::json::parse(
                         R"({"wavetableManager":{"waveforms":[],"lineNr":1.5,"waveIndex":0}})"),
                     quensa(), Address32{0}, 0, {}, {}),
                 boost::system::system_error);
}

}  // namespace
}  // namespace tarvek
