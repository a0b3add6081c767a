/*
 * Tests the waveform record, its front-end and back-end forms, and their JSON output. Most tests
 * start from one sample record whose fields hold awkward values: a quote, a backslash and a
 * non-ASCII letter in the name, an address above the signed 32-bit range, a negative play word and
 * a very small sample. The JSON text is checked both by reading it back with Boost.JSON and by
 * handing it to a Python program, so that a mistake shared by writer and reader still shows.
 */
#include "waveform/waveform.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <boost/filesystem.hpp>
#include <boost/json.hpp>

#include "device/device_constants.hpp"
#include "foundation/exception.hpp"
#include "foundation/text/compact_json.hpp"
#include "waveform/waveform_front.hpp"
#include "waveform/waveform_ir.hpp"

namespace tarvek {
namespace {

// One object for the whole run: waveforms keep a plain pointer to their constants, so these must
// outlive them, and the tests compare that address.
const DeviceConstants& quensaConstants() {
    static const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    return constants;
}

// Four samples over two channels make a length of 2. Each call builds a new record, but the file
// record is the one the caller passes, or none.
Waveform sampleWaveform(std::shared_ptr<Waveform::File> file = nullptr) {
    return Waveform("w\"1\\é", Waveform::File::Type::gen, "sine(1024, 1.0, 0, 3)", std::move(file),
                    true, Address32{0x80001000}, "sine", -123456, 7, 32, Address32{4096},
                    quensaConstants(),
                    Signal({0.5, -1.0, 0.25, 1e-300}, {1, 2, 3, 0}, MarkerBitsPerChannel{3, 2}));
}

// Runs a Python program on `input` (given as the file argv[1]) and returns
// what it prints: the standard json module as an independent reader.
std::string python(const std::string& program, const std::string& input) {
    // A random directory name keeps runs at the same time from overwriting each other's files.
    const auto dir = boost::filesystem::temp_directory_path() /
                     boost::filesystem::unique_path("waveform-test-%%%%%%%%");
    boost::filesystem::create_directories(dir);
    // Both streams are temporaries, closed and flushed at the end of their statement, so the files
    // are complete before Python starts.
    std::ofstream(dir / "input.json") << input;
    std::ofstream(dir / "check.py") << program;
    const std::string command =
        "/usr/bin/python3 " + (dir / "check.py").string() + " " + (dir / "input.json").string();
    std::string out;
    // If the pipe can't be opened, the result stays empty and the caller's comparison fails.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads until fread returns 0, so output longer than one buffer is still collected whole.
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
            out.append(buffer, n);
        }
        pclose(pipe);
    }
    boost::filesystem::remove_all(dir);
    return out;
}

TEST(Waveform, FileTypeTexts) {
    using T = Waveform::File::Type;
    EXPECT_EQ(Waveform::File::typeToStr(T::csv), "csv");
    EXPECT_EQ(Waveform::File::typeToStr(T::raw), "raw");
    EXPECT_EQ(Waveform::File::typeToStr(T::gen), "gen");
    EXPECT_EQ(Waveform::File::typeFromStr("raw"), T::raw);
    try {
        // The enum has a fixed underlying type, so 3 is a valid value of it that has no text.
        Waveform::File::typeToStr(static_cast<T>(3));
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "unordered_map::at: key not found");
    }
    try {
        // The lookup is case-sensitive: the upper-case spelling that WaveformFront::toString
        // prints is not accepted here.
        Waveform::File::typeFromStr("CSV");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "unordered_map::at: key not found");
    }
}

TEST(Waveform, DefaultsAndCopies) {
    auto file = std::make_shared<Waveform::File>("waves/a.csv");
    EXPECT_EQ(file->layout, 0);
    EXPECT_EQ(file->channelsInColumns, 1);
    EXPECT_EQ(file->integerWords, 1);
    EXPECT_TRUE(file->hash.empty());

    const Waveform fresh("a", Waveform::File::Type::csv, file, quensaConstants());
    EXPECT_EQ(fresh.waveIndex, -1);
    EXPECT_EQ(fresh.minLengthSamples, 32);
    EXPECT_FALSE(fresh.load);
    EXPECT_EQ(fresh.signal.length, 0u);
    EXPECT_EQ(fresh.constants, &quensaConstants());

    // Built with a file, so that the copy below can show whether the pointer or the content was
    // copied.
    auto source = std::make_shared<Waveform>(sampleWaveform(file));
    const Waveform copy(source, "b");
    EXPECT_EQ(copy.name, "b");
    EXPECT_EQ(copy.file, file);  // shared, not duplicated
    EXPECT_EQ(copy.signal, source->signal);
    // The name takes part in the comparison, so it has to be set back before the rest can be
    // compared as a whole.
    Waveform renamed = copy;
    renamed.name = source->name;
    EXPECT_EQ(renamed, *source);
}

TEST(Waveform, Equality) {
    const Waveform a = sampleWaveform(std::make_shared<Waveform::File>("x.csv"));
    Waveform b = sampleWaveform(std::make_shared<Waveform::File>("x.csv"));
    EXPECT_EQ(a, b);  // file records compared by content
    // a and b were given separate file records, so this changes b alone.
    b.file->hash = {1, 2, 3, 4, 5};
    EXPECT_NE(a, b);
    // A missing file record on one side must compare unequal from either side, without being
    // dereferenced.
    b.file = nullptr;
    EXPECT_NE(a, b);
    EXPECT_NE(b, a);
    Waveform c = a;
    c.constants = nullptr;  // not compared
    EXPECT_EQ(a, c);
    c.playConfig = 1;
    EXPECT_NE(a, c);
    c = a;
    // Samples are compared exactly; a difference of 1e-9 is enough.
    c.signal.samples[0] += 1e-9;
    EXPECT_NE(a, c);
}

TEST(Waveform, JsonRoundTrip) {
    const Waveform withFile = sampleWaveform(std::make_shared<Waveform::File>("dir/w.csv"));
    const Waveform withoutFile = sampleWaveform();
    for (const Waveform* w : {&withFile, &withoutFile}) {
        const boost::json::value json = w->toJson();
        // Going through text, not just the value tree, also checks that 1e-300 and the escaped
        // name survive printing and parsing.
        const Waveform back =
            Waveform::fromJson(boost::json::parse(boost::json::serialize(json)), quensaConstants());
        EXPECT_EQ(back, *w);
        EXPECT_EQ(back.constants, &quensaConstants());
    }
    EXPECT_EQ(Waveform::fromJson(withoutFile.toJson(), quensaConstants()).file, nullptr);

    // A hashed file record reads back with the default settings only.
    Waveform hashed = withFile;
    // The copy shares withFile's file record. Without a new one, the hash and layout set below
    // would change withFile too and spoil the last comparison.
    hashed.file = std::make_shared<Waveform::File>("dir/w.csv");
    hashed.file->hash = {1, 2, 3, 4, 5};
    hashed.file->layout = 2;
    const Waveform back = Waveform::fromJson(hashed.toJson(), quensaConstants());
    EXPECT_TRUE(back.file->hash.empty());
    EXPECT_EQ(back.file->layout, 0);
    EXPECT_EQ(back, withFile);

    Waveform badType = withFile;
    // A type without a text can't be written, so toJson raises instead of storing a number.
    badType.type = static_cast<Waveform::File::Type>(5);
    EXPECT_THROW(badType.toJson(), std::out_of_range);
}

TEST(Waveform, JsonTextReadByPython) {
    const Waveform w = sampleWaveform(std::make_shared<Waveform::File>("dir/w.csv"));
    const std::string out = python(
        "import json, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "print(','.join(d.keys()))\n"
        "print(','.join(d['signal'].keys()))\n"
        "print(d['name'] == 'w\"1\\\\\\u00e9', d['globalAddress'], d['playConfig'], "
        "d['fileName'], d['signal']['data'])\n",
        boost::json::serialize(w.toJson()));
    // The key order is part of the expectation. The address 0x80001000 must come out as
    // 2147487744, not as a negative number.
    EXPECT_EQ(out,
              "name,type,functionArgs,fileName,load,globalAddress,genFunc,waveIndex,"
              "minLengthSamples,allocationSize,signal,playConfig\n"
              "length,channels,reserveOnly,data,marker,markerBits\n"
              "True 2147487744 -123456 dir/w.csv [0.5, -1.0, 0.25, 1e-300]\n");
}

TEST(Waveform, FromJsonRefusesMalformedRecords) {
    const boost::json::object good = sampleWaveform().toJson().as_object();
    struct Case {
        const char* key;
        boost::json::value replacement;
        boost::json::error error;
    };
    // The numbers sit just outside their ranges: -1 and 2^32 for an unsigned 32-bit address, 2^31
    // for a signed play word. 1.0 is refused for an index although it is whole, because it is
    // stored as a double.
    const Case cases[] = {
        {"name", 5, boost::json::error::not_string},
        {"load", "true", boost::json::error::not_bool},
        {"globalAddress", -1, boost::json::error::not_exact},
        {"globalAddress", 4294967296ull, boost::json::error::not_exact},
        {"waveIndex", 1.0, boost::json::error::not_number},
        {"playConfig", 2147483648ll, boost::json::error::not_exact},
        {"signal", boost::json::array{}, boost::json::error::not_object},
    };
    for (const auto& c : cases) {
        // Each case starts from an intact copy, so exactly one key is wrong at a time.
        boost::json::object bad = good;
        bad[c.key] = c.replacement;
        try {
            Waveform::fromJson(bad, quensaConstants());
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.key;
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(e.code(), boost::json::make_error_code(c.error)) << c.key;
        }
    }
    boost::json::object missing = good;
    missing.erase("minLengthSamples");
    EXPECT_THROW(Waveform::fromJson(missing, quensaConstants()), boost::system::system_error);
    boost::json::object badType = good;
    // The value is a string, as it should be, but names no type; hence std::out_of_range and not a
    // JSON error.
    badType["type"] = "wav";
    EXPECT_THROW(Waveform::fromJson(badType, quensaConstants()), std::out_of_range);
}

TEST(Waveform, SizePerDevice) {
    const DeviceConstants palmevo = getDeviceConstants(AwgDeviceType::palmevo);  // 48, 96
    struct Case {
        const DeviceConstants* constants;
        std::uint64_t length;
        std::uint16_t channels;
        std::uint32_t bytes;
    };
    // Worked for quensa, with granularity 16, filler length 32 and 2 bytes per sample: 1000 rounds
    // up to 1008, giving 2016 bytes; 10 rounds to 16, is raised to 32 and gives 64. For palmevo,
    // 100 rounds to 144, and 144 x 3 channels x 2 bytes is 864. The last case, 0x3FFFFFF0 x 2 x 2,
    // ends 64 bytes below 2^32.
    const Case cases[] = {
        {&quensaConstants(), 0, 1, 0},
        {&quensaConstants(), 1000, 1, 2016},
        {&quensaConstants(), 1008, 2, 4032},
        {&quensaConstants(), 10, 1, 64},
        {&quensaConstants(), 100, 1, 224},
        {&palmevo, 1, 1, 192},
        {&palmevo, 100, 3, 864},
        {&quensaConstants(), 0x3FFFFFF0, 2, 0xFFFFFFC0},
    };
    for (const auto& c : cases) {
        Waveform w("w", Waveform::File::Type::gen, nullptr, *c.constants);
        // Only a length and marker bits are passed, no samples, which keeps the huge lengths cheap
        // to test.
        w.signal = Signal(Signal::ReserveOnly{}, c.length, MarkerBitsPerChannel(c.channels));
        EXPECT_EQ(w.getSizePerDevice(), MemSize32{c.bytes}) << c.length << "x" << c.channels;
    }
    Waveform w("w", Waveform::File::Type::gen, nullptr, quensaConstants());
    // 2^31 samples of 2 bytes make 2^32 bytes, one more than 32 bits can hold.
    w.signal = Signal(Signal::ReserveOnly{}, 0x80000000, MarkerBitsPerChannel(1));
    EXPECT_THROW(w.getSizePerDevice(), Exception);
    // Rounding this length up would already wrap in 64 bits; it must raise and not return a small
    // wrapped size.
    w.signal = Signal(Signal::ReserveOnly{}, ~std::uint64_t{0}, MarkerBitsPerChannel(65535));
    EXPECT_THROW(w.getSizePerDevice(), Exception);
    w.constants = nullptr;
    EXPECT_THROW(w.getSizePerDevice(), Exception);
}

TEST(WaveformFront, CopyAndText) {
    Waveform base("w", Waveform::File::Type::gen, nullptr, quensaConstants());
    // 2048 samples over 2 channels give the length of 1024 expected in the text.
    base.signal = Signal(std::vector<double>(2048, 0.0), std::uint16_t{2});
    auto front = std::make_shared<WaveformFront>(base, std::vector<Value>{Value(1), Value("x")});
    EXPECT_EQ(front->useCount, 1);
    EXPECT_EQ(front->toString(), "Name: w (GEN) 1024 samples & 2 channels");
    // All three fields leave their defaults, so the copy shows which ones carry over: only
    // notUnique does.
    front->useCount = 5;
    front->assigned = true;
    front->notUnique = true;
    const WaveformFront copy(front, "v");
    EXPECT_EQ(copy.name, "v");
    EXPECT_EQ(copy.useCount, 1);
    EXPECT_FALSE(copy.assigned);
    EXPECT_TRUE(copy.notUnique);
    EXPECT_EQ(copy.args, front->args);

    WaveformFront other = copy;
    other.type = Waveform::File::Type::csv;
    // 2^32 + 1, of which the text keeps the low 32 bits.
    other.signal.length = 4294967297ull;
    EXPECT_EQ(other.toString(), "Name: v (CSV) 1 samples & 2 channels");
    other.type = static_cast<Waveform::File::Type>(9);
    // Only bit 31 is set, which reads as the smallest signed 32-bit number.
    other.signal.length = 0x80000000ull;
    EXPECT_EQ(other.toString(), "Name: v (UNDEF) -2147483648 samples & 2 channels");
}

TEST(WaveformIR, BuiltFromFrontResetsTheSharedFileRecord) {
    // No field holds its default, so each one checked below proves that it was reset.
    auto file = std::make_shared<Waveform::File>("a.csv");
    file->hash = {1, 2, 3, 4, 5};
    file->layout = 1;
    file->channelsInColumns = 0;
    file->integerWords = 0;
    Waveform base("a", Waveform::File::Type::csv, file, quensaConstants());
    auto front = std::make_shared<WaveformFront>(base);
    front->useCount = 3;
    const WaveformIR ir(front);
    EXPECT_TRUE(front->file->hash.empty());  // the front end's record too
    EXPECT_EQ(file->layout, 0);
    EXPECT_EQ(file->channelsInColumns, 1);
    EXPECT_EQ(file->integerWords, 1);
    EXPECT_EQ(ir.file, file);
    EXPECT_EQ(ir.name, "a");
    EXPECT_FALSE(ir.used || ir.fixed || ir.preloaded);
    EXPECT_EQ(ir.alignment, 64u);

    // The sample has no file record, so there is nothing to reset and the whole record must stay
    // equal.
    const WaveformIR fromRecord(std::make_shared<Waveform>(sampleWaveform()));
    EXPECT_EQ(static_cast<const Waveform&>(fromRecord), sampleWaveform());
}

// compactJson escapes slashes here, so "d/w.csv" appears as "d\/w.csv" in the expected text.
std::string elementText(const WaveformIR& w) {
    boost::json::object root;
    root["element"] = w.toJsonElement(SampleFormat::quensa);
    return compactJson(root, SlashEscape::yes) + "\n";
}

TEST(WaveformIR, IndexElement) {
    WaveformIR w(sampleWaveform(std::make_shared<Waveform::File>("d/w.csv")));
    struct Case {
        MarkerBitsPerChannel bits;
        const char* text;
    };
    // Covers no use, a single bit, both bits spread over two channels, a bit outside the low two,
    // one channel and no channels.
    const Case cases[] = {
        {{1, 0}, "1;1"}, {{2, 1}, "2;2"}, {{0, 0}, "0;0"}, {{4, 0}, "0;0"}, {{3}, "2"}, {{}, ""},
    };
    for (const auto& c : cases) {
        w.signal.markerBits = c.bits;
        // toJsonElement writes one width per channel, so the channel count has to follow the
        // number of marker entries.
        w.signal.channels = static_cast<std::uint16_t>(c.bits.size());
        EXPECT_EQ(w.toJsonElement(SampleFormat::baltor).at("marker_bits").as_string(), c.text);
    }
    w.signal = Signal(Signal::ReserveOnly{}, 4294967297ull, MarkerBitsPerChannel{1, 0});
    EXPECT_EQ(elementText(w),
              "{\"element\":{\"name\":\"w\\\"1\\\\\xC3\xA9\",\"filename\":\"d\\/w.csv\","
              "\"function\":\"sine(1024, 1.0, 0, 3)\",\"channels\":\"2\",\"marker_bits\":\"1;1\","
              "\"length\":\"1\",\"timestamp\":\"0000000000000000\",\"play_config\":\"-123456\"}}"
              "\n");
    // The same name spelt as UTF-8 bytes must give the same text, so the letter in the source
    // literal is held as UTF-8.
    EXPECT_EQ(elementText(w), [&] {
        WaveformIR other = w;
        other.name = "w\"1\\\xC3\xA9";
        return elementText(other);
    }());
    // Python checks key order, that every value is a string, and that the escaped name and slash
    // read back as they were.
    const std::string out = python(
        "import json, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))['element']\n"
        "print(list(d.keys()) == ['name', 'filename', 'function', 'channels', 'marker_bits', "
        "'length', 'timestamp', 'play_config'], all(isinstance(v, str) for v in d.values()), "
        "d['name'] == 'w\"1\\\\\\u00e9', d['filename'])\n",
        elementText(w));
    EXPECT_EQ(out, "True True True d/w.csv\n");
}

}  // namespace
}  // namespace tarvek
