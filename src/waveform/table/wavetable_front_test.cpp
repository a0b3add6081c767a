/*
 * Exercises the front-end waveform table through its public calls: naming, lookup, explicit
 * indices, lazy records, marker sharing, CSV loading, sample budget, renaming and memory totals.
 * Each test builds its own table with makeTable, so name counters and budgets start fresh.
 * Failures are compared by their full text, which failureOf extracts from the exception. The
 * loading tests write small CSV files into a temporary directory, and one test also builds a
 * back-end table to check that the budget carries over.
 */
#include "waveform/table/wavetable_front.hpp"

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>

#include "foundation/compiler_limits.hpp"
#include "waveform/table/wavetable_exception.hpp"
#include "waveform/table/wavetable_ir.hpp"

namespace tarvek {
namespace {

// The static keeps the constants alive for the whole run, so the returned reference stays valid.
const DeviceConstants& quensa() {
    static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    return constants;
}

WavetableFront makeTable() {
    // The base address is not 0, so a test can tell a waveform that received it from one that kept
    // the default.
    return WavetableFront(quensa(), Address32{0x1000}, 0, {});
}

// The count is per channel: samples(10, 2) holds 20 entries and has length 10.
Signal samples(std::size_t count, std::uint16_t channels = 1) {
    return Signal(std::vector<double>(count * channels, 0.25), channels);
}

// Returns an empty text when nothing is thrown, so comparing with a message also fails if the call
// succeeds. Other exception types pass through and fail the test.
template <class F>
std::string failureOf(F&& f) {
    try {
        f();
    } catch (const WavetableException& e) {
        return e.what();
    }
    return "";
}

// A generated name consists of two underscores, the base, the line number and a running number.
// The running number goes on across lines and kinds of waveform; the line is the one set at the
// time of the call.
TEST(WavetableFront, GeneratedNamesShareOneCounter) {
    WavetableFront table = makeTable();
    table.setLineNr(5);
    const auto declared = table.newEmptyWaveform("w");
    const auto sine = table.newWaveform(samples(16), "sine", {Value(16)});
    table.setLineNr(3);
    const auto gauss = table.newWaveform(samples(16), "gauss", {});
    table.setLineNr(7);
    // Takes number 3, which is why the copy below gets 4.
    table.newEmptyWaveform("v");
    const auto copy = table.copyWaveform(sine);
    const auto named = table.newWaveform("mine", samples(8), "ramp", {});

    EXPECT_EQ(declared->name, "__w_5_0");
    EXPECT_EQ(declared->type, Waveform::File::Type::gen);
    EXPECT_TRUE(declared->genFunc.empty());
    EXPECT_EQ(sine->name, "__sine_5_1");
    EXPECT_EQ(sine->genFunc, "sine");
    EXPECT_EQ(gauss->name, "__gauss_3_2");
    EXPECT_EQ(copy->name, "____sine_5_1_7_4");
    EXPECT_EQ(named->name, "mine");
    // Five names were generated; the waveform named by its caller took no number.
    EXPECT_EQ(table.manager().waveIndex, 5);

    // Defaults of a new record, and what a copy keeps.
    EXPECT_EQ(sine->waveIndex, -1);
    EXPECT_EQ(sine->minLengthSamples, quensa().fillerWaveLength);
    EXPECT_FALSE(sine->load);
    EXPECT_EQ(sine->useCount, 1);
    EXPECT_EQ(copy->args.size(), 1u);
    EXPECT_EQ(copy->signal.length, 16u);
    EXPECT_EQ(copy->useCount, 1);
    EXPECT_EQ(table.getWaveformByName(std::string("____sine_5_1_7_4")), copy);
    EXPECT_EQ(table.getWaveformByName(std::nullopt), nullptr);
    EXPECT_EQ(table.toString(),
              "Name: __w_5_0 (GEN) 0 samples & 1 channelsName: __sine_5_1 (GEN) 16 samples & 1 "
              "channelsName: __gauss_3_2 (GEN) 16 samples & 1 channelsName: __v_7_3 (GEN) 0 "
              "samples & 1 channelsName: ____sine_5_1_7_4 (GEN) 16 samples & 1 channelsName: "
              "mine (GEN) 8 samples & 1 channels");
}

// Each copy of a copy is named after it, so a chain of copies makes ever
// longer names; their characters in all are bounded, and the copy that
// would pass the bound is refused.
TEST(WavetableFront, GeneratedNamesAreBoundedInAll) {
    WavetableFront table = makeTable();
    table.setLineNr(12);
    auto wave = table.newWaveform(samples(4), "ramp", {});
    std::uint64_t characters = wave->name.size();
    std::string refusal;
    int copies = 0;
    // Each round copies the latest copy, so the names grow steadily until one is refused. On
    // refusal the exception leaves the lambda before the assignment and the counts, so wave and
    // characters still describe the last accepted copy.
    while (refusal.empty()) {
        refusal = failureOf([&] {
            wave = table.copyWaveform(wave);
            characters += wave->name.size();
            ++copies;
        });
        // Ends the test instead of looping on if the bound is never applied.
        ASSERT_LT(copies, 10000);
    }
    EXPECT_LE(characters, kMaxGeneratedNameBytes);
    // A copy adds six fixed characters, two underscores, _12 and another underscore, plus a number
    // of at most four digits. The refused name was thus at most 10 characters longer than the last
    // one, and with it the total must pass the bound.
    EXPECT_GT(characters + wave->name.size() + 10, kMaxGeneratedNameBytes);
    EXPECT_NE(refusal.find("program too large: the names generated for its waveforms exceed"),
              std::string::npos)
        << refusal;
}

TEST(WavetableFront, FileWaveformsRegisteredTwiceAreNotUnique) {
    WavetableFront table = makeTable();
    const auto first = table.newWaveformFromFile("a", "/waves/a.csv", Waveform::File::Type::csv);
    const auto second =
        table.newWaveformFromFile("a", samples(4), "/other/a.csv", Waveform::File::Type::raw);
    // The second registration marks the first record too, although that one was unique when it was
    // made.
    EXPECT_TRUE(first->notUnique);
    EXPECT_TRUE(second->notUnique);
    // A repeated name keeps finding the earlier record, while both records stay in the table.
    EXPECT_EQ(table.getWaveformByName(std::string("a")), first);
    EXPECT_EQ(std::distance(table.begin(), table.end()), 2);
    // Only the overload that receives a signal passes the table's base address on; the path-only
    // record below keeps 0.
    EXPECT_EQ(second->globalAddress, Address32{0x1000});
    EXPECT_EQ(second->signal.length, 4u);
    EXPECT_EQ(first->file->path, "/waves/a.csv");
    EXPECT_EQ(first->globalAddress, Address32{0});
}

TEST(WavetableFront, FindsGeneratedWaveformsByTheirCall) {
    WavetableFront table = makeTable();
    // The first two calls are identical, so the lookups can show which of two equal waveforms is
    // preferred. The third differs in the type of its last argument.
    const auto a = table.newWaveform(samples(8), "gauss", {Value(1024), Value(0.001)});
    const auto b = table.newWaveform(samples(8), "gauss", {Value(1024), Value(0.001)});
    const auto c = table.newWaveform(samples(8), "gauss", {Value(1024), Value(true)});
    const auto empty = table.newEmptyWaveform("w");
    // Named like the function but not generated by it, so it must not turn up in a lookup by call.
    table.newWaveformFromFile("gauss", "/g.csv", Waveform::File::Type::csv);
    struct Case {
        const char* name;
        std::string function;
        std::vector<Value> args;
        std::shared_ptr<WaveformFront> expected;
    };
    // Doubles match within 2^-52, about 2.2e-16. An offset of 1e-17 is a different double near
    // 0.001 but lies inside that distance, while 1e-15 lies outside.
    const Case cases[] = {
        {"equal arguments find the earliest", "gauss", {Value(1024), Value(0.001)}, a},
        {"a double within 2^-52", "gauss", {Value(1024), Value(0.001 + 1e-17)}, a},
        {"a double further away", "gauss", {Value(1024), Value(0.001 + 1e-15)}, nullptr},
        {"an int does not match a double", "gauss", {Value(1024), Value(0)}, nullptr},
        {"a bool matches a bool", "gauss", {Value(1024), Value(true)}, c},
        {"another argument count", "gauss", {Value(1024)}, nullptr},
        {"another function", "sine", {Value(1024), Value(0.001)}, nullptr},
        {"an empty waveform matches the empty name", "", {}, empty},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(table.getWaveformByFunDescr(k.function, k.args), k.expected) << k.name;
    }
    // Assigned waveforms are never handed out again.
    a->assigned = true;
    EXPECT_EQ(table.getWaveformByFunDescr("gauss", {Value(1024), Value(0.001)}), b);
    b->assigned = true;
    EXPECT_EQ(table.getWaveformByFunDescr("gauss", {Value(1024), Value(0.001)}), nullptr);
    // A copy of a generated waveform is generated by the same call.
    const auto copy = table.copyWaveform(a);
    // The copy keeps function and arguments but not the assigned mark of its source, so it can be
    // found although both originals are taken.
    EXPECT_EQ(table.getWaveformByFunDescr("gauss", {Value(1024), Value(0.001)}), copy);
}

TEST(WavetableFront, ManyBorderlineArgumentsStillMatch) {
    // Seven doubles on bucket edges: the lookup falls back to a scan.
    WavetableFront table = makeTable();
    // The divisor is 2^32, so the value is 2^-33.
    const double edge = 0.5 / 4294967296.0;
    const std::vector<Value> args(7, Value(edge));
    // Same function but another argument, so a scan that compared only function names would return
    // this earlier record.
    table.newWaveform(samples(8), "f", {Value(1)});
    const auto wave = table.newWaveform(samples(8), "f", args);
    EXPECT_EQ(table.getWaveformByFunDescr("f", args), wave);
}

TEST(WavetableFront, ExplicitIndices) {
    WavetableFront table = makeTable();
    const auto w = table.newWaveform(samples(8), "a", {});
    const auto v = table.newWaveform(samples(8), "b", {});
    table.assignWaveIndex(w, 3);
    // Assigning the same index again is accepted and changes nothing.
    table.assignWaveIndex(w, 3);
    EXPECT_EQ(w->waveIndex, 3);
    struct Case {
        std::shared_ptr<WaveformFront> wave;
        int index;
        std::string message;
    };
    // Covers a second index for one waveform, an index already taken, the first index past the
    // table, and negatives. The -1 case matters because v still holds -1: without the early range
    // check it would count as a repeat of the current index and be accepted.
    const Case refused[] = {
        {w, 4, "waveform " + w->name + " has already assigned index"},
        {v, 3, "waveform index already used"},
        {v, 16000, "waveform index exceeds wavetable size"},
        {v, -1, "waveform index exceeds wavetable size"},
        {v, -7, "waveform index exceeds wavetable size"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(failureOf([&] { table.assignWaveIndex(c.wave, c.index); }), c.message) << c.index;
    }
    // The refused calls must leave both waveforms as they were.
    EXPECT_EQ(w->waveIndex, 3);
    EXPECT_EQ(v->waveIndex, -1);
    // The last valid index, one below the refused 16000.
    table.assignWaveIndex(v, 15999);
    EXPECT_EQ(v->waveIndex, 15999);
    // None of the refused attempts may remain in the tracker.
    EXPECT_EQ(table.tracker().usedWaveIndices(), (std::set<int>{3, 15999}));
}

TEST(WavetableFront, InitialisationChecks) {
    WavetableFront table = makeTable();
    // No line number has been set, so the name becomes __w_0_0.
    table.newEmptyWaveform("w");
    table.newWaveform("g", samples(40), "sine", {});
    // The file does not exist, which shows that the checks do not read it: having a file is enough
    // to count as initialised.
    table.newWaveformFromFile("f", "/missing.csv", Waveform::File::Type::csv);
    EXPECT_EQ(failureOf([&] { table.checkWaveformInitialized("nope"); }),
              "no waveform with the name 'nope' found");
    EXPECT_EQ(failureOf([&] { table.checkWaveformInitialized("__w_0_0"); }),
              "tried to access uninitialized waveform");
    EXPECT_EQ(failureOf([&] { table.getWaveformSampleLength("__w_0_0"); }),
              "tried to access uninitialized waveform");
    // The stored length is returned as given, without the padding used for memory sizes.
    EXPECT_EQ(table.getWaveformSampleLength("g"), 40u);
    EXPECT_EQ(table.getWaveformSampleLength("f"), 0u);  // not read yet
    EXPECT_TRUE(table.waveformExists("f"));
    EXPECT_FALSE(table.waveformExists("nope"));
}

// A reserved name answers every lookup as the empty waveform of
// newEmptyWaveform would; its record is made on the first lookup only.
TEST(WavetableFront, ReservedEmptyWaveformsAreMadeWhenLookedUp) {
    WavetableFront table = makeTable();
    table.setLineNr(5);
    // Reserving uses up a number of the shared counter just as creating does, so the names that
    // follow are the same either way.
    EXPECT_EQ(table.reserveEmptyWaveform("w"), "__w_5_0");
    EXPECT_EQ(table.newWaveform(samples(8), "sine", {})->name, "__sine_5_1");
    EXPECT_EQ(table.reserveEmptyWaveform("v"), "__v_5_2");
    EXPECT_EQ(table.reserveEmptyWaveform("u"), "__u_5_3");
    // Three names are reserved but only the sine waveform has a record; the counter still stands
    // at 4.
    EXPECT_EQ(table.manager().waveforms.size(), 1u);
    EXPECT_EQ(table.manager().waveIndex, 4);

    EXPECT_TRUE(table.waveformExists("__w_5_0"));
    // Near misses of a reserved name: another number, line or base, an extra zero, a missing
    // number and missing underscores. A loose parse of the name would accept some of them and make
    // a record for a waveform that was not declared.
    for (const char* near : {"__w_5_1", "__w_4_0", "__x_5_0", "__w_5_00", "__w_5_", "w_5_0"}) {
        EXPECT_FALSE(table.waveformExists(near)) << near;
        EXPECT_EQ(table.getWaveformByName(std::string(near)), nullptr) << near;
    }
    // Neither the existence checks nor the failed lookups made a record.
    EXPECT_EQ(table.manager().waveforms.size(), 1u);

    // The check looks the name up, which makes the record, and then refuses it because it has
    // neither a file nor a function.
    EXPECT_EQ(failureOf([&] { table.checkWaveformInitialized("__w_5_0"); }),
              "tried to access uninitialized waveform");
    ASSERT_EQ(table.manager().waveforms.size(), 2u);
    const auto w = table.getWaveformByName(std::string("__w_5_0"));
    // The record is appended when it is made, so it follows the sine waveform although its name
    // carries the lower number.
    EXPECT_EQ(w, table.manager().waveforms.back());
    EXPECT_EQ(w->type, Waveform::File::Type::gen);
    EXPECT_TRUE(w->genFunc.empty());
    EXPECT_EQ(w->minLengthSamples, quensa().fillerWaveLength);

    // A file waveform registered under a reserved name comes second.
    const auto file = table.newWaveformFromFile("__v_5_2", "/v.csv", Waveform::File::Type::csv);
    const auto v = table.getWaveformByName(std::string("__v_5_2"));
    EXPECT_NE(v, file);
    EXPECT_TRUE(v->notUnique);
    EXPECT_TRUE(file->notUnique);
    EXPECT_EQ(table.manager().waveforms.size(), 4u);

    // Renaming onto a reserved name binds it to the renamed waveform.
    table.updateWave(w, "__u_5_3");
    EXPECT_EQ(table.getWaveformByName(std::string("__u_5_3")), w);
    // Still four, so the rename did not make a record for the reserved u.
    EXPECT_EQ(table.manager().waveforms.size(), 4u);
}

TEST(WavetableFront, GeneratedWaveformsShareTheirZeroMarkers) {
    WavetableFront table = makeTable();
    const auto a = table.newWaveform(samples(64), "a", {});
    const auto b = table.newWaveform(samples(64), "b", {});
    const auto other = table.newWaveform(samples(32), "c", {});
    Signal marked = samples(64);
    // One set marker is enough to keep this signal out of the sharing.
    marked.marker[7] = 2;
    const auto m = table.newWaveform(std::move(marked), "m", {});
    EXPECT_TRUE(a->signal.marker.sameBuffer(b->signal.marker));
    // Buffers are shared per marker count, so 32 and 64 samples cannot use the same one.
    EXPECT_FALSE(a->signal.marker.sameBuffer(other->signal.marker));
    EXPECT_FALSE(a->signal.marker.sameBuffer(m->signal.marker));
    // The signal keeps its own marker, not a zero buffer of the same size.
    EXPECT_EQ(std::as_const(m->signal).marker[7], 2);

    // Marking one waveform leaves the others' markers zero.
    a->signal.marker[3] = 1;
    EXPECT_EQ(std::as_const(a->signal).marker[3], 1);
    EXPECT_EQ(std::as_const(b->signal).marker.view(), std::vector<std::uint8_t>(64, 0));
    // Made after the write above: the buffer the table hands out has to be zero still, and it is
    // the one b uses.
    const auto c = table.newWaveform(samples(64), "d", {});
    EXPECT_TRUE(c->signal.marker.sameBuffer(b->signal.marker));
}

TEST(WavetableFront, LoadingReadsOnlyUnreadCsvWaveforms) {
    WavetableFront table = makeTable();
    // None of these may touch its (missing) file.
    const auto raw =
        table.newWaveformFromFile("r", samples(4), "/missing.raw", Waveform::File::Type::raw);
    const auto gen = table.newWaveform(samples(4), "sine", {});
    // A CSV waveform that already holds samples counts as read.
    auto read =
        table.newWaveformFromFile("c", samples(4), "/missing.csv", Waveform::File::Type::csv);
    // Only the size is known here: length 8 and two marker entries, one per channel.
    auto reserved =
        table.newWaveformFromFile("d", Signal(Signal::ReserveOnly{}, 8, MarkerBitsPerChannel{0, 0}),
                                  "/missing.csv", Waveform::File::Type::csv);
    for (const auto& wave : {raw, gen, read, reserved}) {
        // Trying to read one of the missing files would throw.
        EXPECT_NO_THROW(table.loadWaveform(wave)) << wave->name;
    }
    // 8 samples on 2 channels. Loading fills in the reserved signal instead of going to the file.
    EXPECT_EQ(reserved->signal.samples.size(), 16u);  // materialised zeros
}

TEST(WavetableFront, LoadingReadsACsvFileOnce) {
    // The random part of the name keeps test runs that share a temporary directory apart.
    const auto dir = boost::filesystem::temp_directory_path() /
                     boost::filesystem::unique_path("wavetable-front-%%%%%%%%");
    boost::filesystem::create_directories(dir);
    const std::string path = (dir / "two.csv").string();
    // The temporary stream is destroyed at the end of the statement, so the file is complete and
    // closed before the table reads it.
    std::ofstream(path) << "0.5, -0.5\n0.25, 1.0\n0.0, 0.0\n";

    WavetableFront table = makeTable();
    const auto wave = table.newWaveformFromFile("two", path, Waveform::File::Type::csv);
    // Registering by path does not read the file, so the length is 0 until it is loaded.
    EXPECT_EQ(table.getWaveformSampleLength("two"), 0u);
    table.loadWaveform(wave);
    // Two columns give two channels and three lines give length 3, with the samples stored line by
    // line.
    EXPECT_EQ(wave->signal.channels, 2);
    EXPECT_EQ(wave->signal.length, 3u);
    EXPECT_EQ(wave->signal.samples, (std::vector<double>{0.5, -0.5, 0.25, 1.0, 0.0, 0.0}));
    // Read once: a changed file is not read again.
    std::ofstream(path) << "1\n";
    table.loadWaveform(wave);
    // Reading the rewritten file would have given length 1.
    EXPECT_EQ(wave->signal.length, 3u);

    const auto missing =
        table.newWaveformFromFile("m", (dir / "missing.csv").string(), Waveform::File::Type::csv);
    EXPECT_EQ(failureOf([&] { table.loadWaveform(missing); }),
              "CSV file '" + (dir / "missing.csv").string() + "' exists but is empty");
    boost::filesystem::remove_all(dir);
}

// Waveform files hold samples for the whole compilation like generated
// waveforms, so they count against the same budget: per waveform and for the
// program, refused before the samples are taken, in the front end and in the
// back end (which reads files the front end never used).
TEST(WavetableFront, WaveformFilesCountAgainstTheSampleBudget) {
    const auto dir = boost::filesystem::temp_directory_path() /
                     boost::filesystem::unique_path("wavetable-budget-%%%%%%%%");
    boost::filesystem::create_directories(dir);
    // Writes the given number of two-column lines, so a file holds twice as many entries as lines.
    // The stream closes when the lambda returns, before the file is loaded.
    const auto csvFile = [&](const char* name, int lines) {
        const std::string path = (dir / name).string();
        std::ofstream out(path);
        for (int i = 0; i < lines; ++i) {
            out << "0.5, -0.5\n";  // two channels
        }
        return path;
    };
    const std::string wide = csvFile("wide.csv", 60);   // 120 entries
    const std::string fits = csvFile("fits.csv", 40);   // 80 entries
    const std::string late = csvFile("late.csv", 40);   // 80 entries
    const std::string back = csvFile("back.csv", 30);   // 60 entries

    WavetableFront table = makeTable();
    // The first limit is for one waveform, 100 entries, and the second for the program, 250
    // entries; both are passed in bytes.
    table.setSampleBudget(SampleBudget(100 * kSampleEntryBytes, 250 * kSampleEntryBytes));
    // Exactly at the limit per waveform, which is still allowed; 150 entries remain.
    table.newWaveform(samples(100), "ones", {});

    const auto tooWide = table.newWaveformFromFile("wide", wide, Waveform::File::Type::csv);
    const std::string perWaveform = "the waveform file '" + wide +
                                    "' holds 120 samples, more than the limit of 100 samples "
                                    "per waveform";
    // The 120 entries would fit the 150 left for the program, so it is the limit per waveform that
    // refuses them.
    EXPECT_EQ(failureOf([&] { table.loadWaveform(tooWide); }), perWaveform);
    // The refusal must come before the samples are stored, or the next call would take the
    // waveform as read.
    EXPECT_TRUE(tooWide->signal.samples.empty());
    // Refused again on the next use, not taken as read.
    EXPECT_EQ(failureOf([&] { table.loadWaveform(tooWide); }), perWaveform);

    const auto fitting = table.newWaveformFromFile("fits", fits, Waveform::File::Type::csv);
    table.loadWaveform(fitting);
    EXPECT_EQ(fitting->signal.samples.size(), 80u);
    // 100 generated and 80 loaded. The two refused attempts at 120 entries were not charged.
    EXPECT_EQ(table.sampleBudget().usedBytes(), 180 * kSampleEntryBytes);

    const auto crossing = table.newWaveformFromFile("late", late, Waveform::File::Type::csv);
    // 80 entries pass the limit per waveform, but 250 - 180 leaves only 70.
    EXPECT_EQ(failureOf([&] { table.loadWaveform(crossing); }),
              "the waveform file '" + late +
                  "' holds 80 samples, more than the 70 left of the limit of 250 samples for "
                  "all waveforms of a program");
    EXPECT_TRUE(crossing->signal.samples.empty());
    // Samples a binary file's reader hands over count too.
    EXPECT_EQ(failureOf([&] {
                  table.newWaveformFromFile("bin", samples(71), "/w/bin.wave",
                                            Waveform::File::Type::raw);
              }),
              "the waveform file '/w/bin.wave' holds 71 samples, more than the 70 left of the "
              "limit of 250 samples for all waveforms of a program");
    // Accepted, which brings the use to 190 and leaves 60.
    table.newWaveformFromFile("bin", samples(10), "/w/bin.wave", Waveform::File::Type::raw);

    // The back end starts from what the front end holds: 60 entries more do
    // not fit in the 60 left.
    table.newWaveformFromFile("back", back, Waveform::File::Type::csv);
    // One more entry leaves 59, so the 60 entries of the last file miss the limit by one.
    table.newWaveform(samples(1), "zero", {});
    // The back-end table is built from the front table and continues with the budget already used,
    // 191 entries.
    WavetableIR ir(table, quensa(), Address32{0}, 0, {}, {});
    const auto backWave = ir.getWaveformByName(std::string("back"));
    ASSERT_NE(backWave, nullptr);
    EXPECT_EQ(failureOf([&] { ir.loadWaveform(backWave); }),
              "the waveform file '" + back +
                  "' holds 60 samples, more than the 59 left of the limit of 250 samples for "
                  "all waveforms of a program");
    boost::filesystem::remove_all(dir);
}

TEST(WavetableFront, RenamingBindsTheNewNameToTheWaveformItself) {
    WavetableFront table = makeTable();
    const auto w = table.newWaveform("w", samples(8), "a", {});
    const auto x = table.newWaveform("x", samples(8), "b", {});
    // Both records are called a; a lookup by that name finds the first, so the second can be
    // reached only through its pointer.
    const auto a1 = table.newWaveformFromFile("a", "/1.csv", Waveform::File::Type::csv);
    const auto a2 = table.newWaveformFromFile("a", "/2.csv", Waveform::File::Type::csv);
    auto find = [&](const char* name) { return table.getWaveformByName(std::string(name)); };

    // The new name takes over from the waveform that had it.
    table.updateWave(w, "x");
    EXPECT_EQ(w->name, "x");
    EXPECT_EQ(find("x"), w);
    EXPECT_EQ(find("w"), nullptr);
    // The displaced waveform keeps its name field although a lookup of x no longer finds it.
    EXPECT_EQ(x->name, "x");

    // x's name now finds w: renaming x must not carry w's entry along, nor
    // bind the new name to another waveform.
    table.updateWave(x, "y");
    EXPECT_EQ(find("y"), x);
    EXPECT_EQ(find("x"), w);

    // The second of two same-named file waveforms.
    table.updateWave(a2, "b");
    // Under its own name the second record can be looked up at last, and the first stays bound to
    // a.
    EXPECT_EQ(find("b"), a2);
    EXPECT_EQ(find("a"), a1);

    // A waveform the table does not hold is only renamed.
    auto stranger = std::make_shared<WaveformFront>(
        Waveform("s", Waveform::File::Type::gen, nullptr, quensa()));
    // Only the name field changes; the rename must not register the waveform.
    table.updateWave(stranger, "z");
    EXPECT_EQ(stranger->name, "z");
    EXPECT_EQ(find("z"), nullptr);
}

TEST(WavetableFront, MemoryAndDioTableUsage) {
    WavetableFront table = makeTable();
    // Padded from 1000 to 1008 samples.
    const auto a = table.newWaveform(samples(1000), "a", {});   // 1008 x 2 bytes
    // 10 samples are raised to 32 on each of the two channels.
    const auto b = table.newWaveform(samples(10, 2), "b", {});  // 32 x 2 x 2 bytes
    const auto c = table.newWaveform(samples(5000), "c", {});   // not loaded
    a->load = true;
    b->load = true;
    // The 5000 samples of c are left out because its load flag is not set.
    EXPECT_EQ(table.getMemorySize(), 2016u + 128u);
    // One byte below the memory size of 256 x 4096 = 1048576 bytes.
    EXPECT_TRUE(table.updateDioTableUsage(1, 1048575));
    // Adding one byte under another key fills the memory exactly, which already counts as too
    // much.
    EXPECT_FALSE(table.updateDioTableUsage(2, 1));
    // The new value replaces the 1 stored for this key, so the total drops back to 1048575.
    EXPECT_TRUE(table.updateDioTableUsage(2, 0));
    // A wrapping sum would come to 1048574 and seem to fit; the saturated total does not.
    EXPECT_FALSE(table.updateDioTableUsage(3, UINT64_MAX));
    (void)c;
}

}  // namespace
}  // namespace tarvek
