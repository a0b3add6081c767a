/*
 * Compares the section builders with literal bytes and JSON text, then checks the source
 * compressor by a round trip and the text file writer by reading its file back. The expected
 * values are written out by hand instead of being computed with the code under test, so a change
 * of layout, key order or escaping shows up here. The version test also pins the compiler version
 * number, and has to be updated whenever that changes.
 */
#include "compiler/description_sections.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>
#include <zlib.h>

#include "compiler/dump_file.hpp"
#include "compiler/source_compression.hpp"
#include "foundation/exception.hpp"

namespace tarvek {
namespace {

// Takes unsigned values because 0xFF in a braced list of char would be a narrowing error where
// char is signed.
std::string bytes(std::initializer_list<unsigned> values) {
    std::string result;
    for (auto v : values) {
        result.push_back(static_cast<char>(v));
    }
    return result;
}

TEST(DescriptionSections, BinaryLayouts) {
    // The -1 checks that negative entries keep their sign as four FF bytes.
    EXPECT_EQ(lineNumberSection({0, 0, 2, -1}),
              bytes({0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The mask has its top bit set and different low bytes, so both a lost sign bit and a swapped
    // byte order would be seen.
    EXPECT_EQ(channelsSection(static_cast<std::int32_t>(0xFFFFC00F), true),
              bytes({0x0F, 0xC0, 0xFF, 0xFF, 1, 0, 0, 0}));
    EXPECT_EQ(channelsSection(0, false), std::string(8, '\0'));
    EXPECT_EQ(sampleRateSection(2.4e9), bytes({0x18, 0x0D, 0x0F, 0x4F}));  // 2.4e9f

    NodeAccessRecord fixed;
    fixed.address = 0x12345678;
    fixed.size = 2;
    EXPECT_EQ(nodesSection({fixed}), bytes({0x78, 0x56, 0x34, 0x12, 2, 0, 0, 0}));
    EXPECT_EQ(nodesSection({}), "");
    NodeAccessRecord symbolic;
    // The valid record comes first, so the throw is tested after bytes have already been gathered.
    EXPECT_THROW(nodesSection({fixed, symbolic}), std::bad_cast);
}

TEST(DescriptionSections, NodesJson) {
    EXPECT_EQ(nodesJsonSection({}), "{\"nodes\":[]}");
    NodeAccessRecord node;
    node.json["path"] = "sines/0/phaseshift";
    // A number, to show that this section keeps it unquoted, unlike the version and argument
    // sections, which write strings.
    node.json["type"] = 3;
    node.modes = {"soft", "custom"};
    EXPECT_EQ(nodesJsonSection({node}),
              "{\"nodes\":[{\"path\":\"sines/0/phaseshift\",\"type\":3,"
              "\"modes\":[\"soft\",\"custom\"]}]}");
}

TEST(DescriptionSections, Arguments) {
    EXPECT_EQ(jsonArguments("output", "", {}), "{\"destination\":\"output\",\"waves\":\"\"}");
    EXPECT_EQ(jsonArguments("dir/out.elf", "src/p.tesk", {"a.csv", "w\"x"}),
              "{\"destination\":\"dir\\/out.elf\",\"source\":\"src\\/p.tesk\","
              "\"waves\":[\"a.csv\",\"w\\\"x\"]}");
    EXPECT_EQ(jsonArguments("a\tb\x01", "", {}),
              "{\"destination\":\"a\\tb\\u0001\",\"waves\":\"\"}");
    // Non-ASCII letters as they are; bytes that are no UTF-8 as U+FFFD.
    EXPECT_EQ(jsonArguments("\xC3\xA9\xFF", "", {"\xE2\x82\xAC"}),
              "{\"destination\":\"\xC3\xA9\xEF\xBF\xBD\",\"waves\":[\"\xE2\x82\xAC\"]}");
}

TEST(DescriptionSections, Version) {
    struct Case {
        AwgDeviceType kind;
        std::string target;
        std::string tag;
    } cases[] = {
        {AwgDeviceType::baltor, "baltor", "balt"},
        {AwgDeviceType::quensa, "quensa", "qnsa"},
        {AwgDeviceType::fendral, "baltor", "balt"},
        {AwgDeviceType::vardel_qa, "vardel", "vrdl"},
        {AwgDeviceType::vardel_sg, "vardel", "vrdl"},
        {AwgDeviceType::vardel_qc_sg, "vardel", "vrdl"},
        {AwgDeviceType::vardel_li, "vardel", "vrdl"},
        {AwgDeviceType::palmevo, "palmevo", "pmvo"},
        {AwgDeviceType::duvrik, "duvrik", "dvrk"},
    };
    // fendral expects the names of baltor, since both take the default case.
    for (const auto& c : cases) {
        EXPECT_EQ(jsonVersion(c.kind, 70147, 0, {}), "{\"compiler\":\"436674565\",\"target\":\"" +
                                                         c.target + "\",\"bitstream\":\"70147\"}")
            << c.target;
        const auto section = binVersionSection(binVersion(c.kind, 70147));
        ASSERT_EQ(section.size(), 16u);
        // The same version as in the JSON above: 436674565 is 0x1A072005, stored low byte first.
        EXPECT_EQ(section.substr(0, 4), bytes({0x05, 0x20, 0x07, 0x1A}));
        EXPECT_EQ(section.substr(4, 4), c.tag);
        // Covers the last two words at once: 70147 is 0x00011203, followed by the closing zero
        // word.
        EXPECT_EQ(section.substr(8, 8), bytes({0x03, 0x12, 0x01, 0, 0, 0, 0, 0}));
    }
    EXPECT_EQ(jsonVersion(AwgDeviceType::quensa, 1, 1, {"MF"}),
              "{\"compiler\":\"436674565\",\"target\":\"quensa\",\"bitstream\":\"1\","
              "\"external_triggering\":\"dio\",\"required_options\":[\"MF\"]}");
    EXPECT_NE(
        jsonVersion(AwgDeviceType::quensa, 1, 2, {}).find("\"external_triggering\":\"telar\""),
        std::string::npos);
}

// `size` is the room for the output, not its expected length. uncompress replaces `length` with
// the number of bytes it produced, and the string is cut to that. Too little room is reported as a
// failed check, but the helper still returns.
std::string inflate(const std::string& compressed, std::size_t size) {
    std::string out(size, '\0');
    uLongf length = size;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                         reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
              Z_OK);
    out.resize(length);
    return out;
}

TEST(SourceCompression, ZlibStreamRoundTrip) {
    std::string large;
    for (int i = 0; i < 40000; ++i) {
        // The multiplier spreads the numbers so that the lines are not a plain repeat: i = 1 gives
        // 7919 and i = 200 gives 583797. The largest product, about 317 million, still fits an
        // int.
        large += "playWave(w" + std::to_string(i * 7919 % 1000003) + ");\n";
    }
    for (const std::string& text : {std::string(), std::string("const a = 1;\n"), large}) {
        const auto compressed = compressSourceString(text, "out.elf");
        ASSERT_GE(compressed.size(), 2u);
        // 0x78 announces deflate with a 32 KiB window, and 0xDA is the flag byte that goes with
        // the highest compression level.
        EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x78);
        EXPECT_EQ(static_cast<unsigned char>(compressed[1]), 0xDA);
        // The spare byte keeps the buffer from being empty for the empty text, and lets a result
        // one byte too long show as a mismatch.
        EXPECT_EQ(inflate(compressed, text.size() + 1), text);
    }
}

TEST(DumpFile, WritesExactlyOrRefuses) {
    // The process id keeps test runs that go on at the same time out of each other's directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("tarvek_dump_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "dump.txt").string();
    writeTextFile(path, "first\nlonger text");
    // Shorter than the first text, so a file that was not truncated would keep an old tail. The
    // \r\n, read back in binary mode, shows that line ends are not converted.
    writeTextFile(path, "a\r\nb");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\r\nb");

    const auto missing = (dir / "no" / "such" / "dump.txt").string();
    // Caught by hand because the message is compared too; it must name the path. The parent
    // directories are missing, and the writer is expected to refuse rather than create them.
    try {
        writeTextFile(missing, "x");
        ADD_FAILURE() << "no error";
    } catch (const RIZUZCompilerException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not write to file '" + missing + "': invalid path or filename");
    }
    // A device that takes no bytes: the failed write is an error, not success.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_THROW(writeTextFile("/dev/full", std::string(1 << 16, 'x')), RIZUZCompilerException);
    }
    // The checks above do not end the test when they fail, so the directory is removed in that
    // case too.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvek
