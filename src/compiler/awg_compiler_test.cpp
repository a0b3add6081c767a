/*
 * Tests the compiler driver from program text to the bytes of the image, which readWithPyelftools
 * reads back for comparison. Many tests build AWGCompilerImpl with a hand-written lowering, so the
 * instructions are known in advance and do not depend on the language's evaluation; those that use
 * AWGCompiler run the whole compiler. The rest cover the target limits, failures that must leave
 * nothing to write, file input and output, debug prints and progress.
 */
#include "compiler/awg_compiler.hpp"
#include "compiler/awg_compiler_impl.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>
#include <boost/json/parse.hpp>

#include "compiler/compiler_test_support.hpp"
#include "compiler/description_sections.hpp"
#include "compiler/wave_memory_info.hpp"
#include "elf/little_endian.hpp"
#include "foundation/exception.hpp"
#include "lowering/static_resources.hpp"

namespace tarvek {
namespace {

using namespace tarvek::testing;

const char* const kProgram = "var a = 1;\nsetUserReg(0, a);\nsetUserReg(1, a);\n";

// Passes on whatever the driver throws, which the failure tests rely on when they wrap it in
// errorOf.
std::string image(AWGCompilerImpl& driver, const std::string& filename = "output") {
    std::ostringstream out;
    driver.writeToStream(out, filename);
    return out.str();
}

// Lays the words out as the image does, low byte first whatever the host's order: 0x01020304
// becomes 04 03 02 01.
std::string wordBytes(const std::vector<std::uint32_t>& words) {
    std::string bytes(words.size() * 4, '\0');
    for (std::size_t i = 0; i < words.size(); ++i) {
        storeLittleEndian(bytes.data() + 4 * i, words[i]);
    }
    return bytes;
}

// Reads whole values and ignores a rest shorter than four bytes, so 10 bytes give two values.
// Tests that care about the length compare the count themselves.
std::vector<std::int32_t> int32s(const std::string& bytes) {
    std::vector<std::int32_t> values;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        values.push_back(loadLittleEndian<std::int32_t>(bytes.data() + i));
    }
    return values;
}

// Gives the message of the exception, or a fixed text when none came, so that a missing failure
// shows as a plain mismatch in the comparison.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Every kind: a program without waveform playback gives an image whose
// header, sections, segments and description sections read back as
// expected by an independent reader.
TEST(DriverImage, EveryKindReadsBack) {
    for (const auto kind : kAllKinds) {
        SCOPED_TRACE(AWGCompilerConfig::getAwgDeviceTypeString(kind));
        const auto config = configFor(kind);
        // Two register stores of two instructions each, four program words inside the frame that
        // the compiler adds.
        AWGCompilerImpl driver(config, handLowering(userRegisterStores(2)));
        driver.compileString(kProgram);
        const auto view = readWithPyelftools(image(driver));
        const bool baltorFamily = kind == AwgDeviceType::baltor || kind == AwgDeviceType::fendral;

        // The checks below read up to index 8, so a shorter header has to stop the test here.
        ASSERT_GE(view.header.size(), 9u);
        EXPECT_EQ(view.header[0], "ELFCLASS32");
        EXPECT_EQ(view.header[1], "ELFDATA2LSB");
        EXPECT_EQ(view.header[5], "ET_EXEC");
        EXPECT_EQ(view.header[6], "EM_NONE");
        EXPECT_EQ(view.header[8], std::to_string(config.memoryOffset));  // entry point

        const std::vector<std::string> names{"-",
                                             ".shstrtab",
                                             ".text",
                                             ".filename",
                                             ".c",
                                             ".asm",
                                             ".linenr",
                                             baltorFamily ? ".nodes" : ".nodes_json",
                                             ".channels",
                                             ".waveforms",
                                             ".wavemem",
                                             ".arguments",
                                             ".version_json",
                                             ".version_bin"};
        // Stops on a different count, because the loop indexes both lists with the same number.
        ASSERT_EQ(view.sections.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(view.sections[i].name, names[i]) << i;
            // The first three entries differ from the description sections in type, flags or
            // alignment; ".text" gets its own checks after the loop.
            if (i >= 3) {
                EXPECT_EQ(view.sections[i].type, "SHT_PROGBITS") << names[i];
                EXPECT_EQ(view.sections[i].flags, 0u) << names[i];
                EXPECT_EQ(view.sections[i].alignment, 4u) << names[i];
            }
        }
        const auto& text = *view.section(".text");
        EXPECT_EQ(text.type, "SHT_PROGBITS");
        // In ELF terms ALLOC is 2 and EXECINSTR is 4, together 6.
        EXPECT_EQ(text.flags, 6u);  // ALLOC | EXECINSTR
        EXPECT_EQ(text.alignment, 64u);
        EXPECT_EQ(text.address, config.memoryOffset);
        EXPECT_EQ(text.data, wordBytes(driver.machineWords()));
        // Without waveform playback the code is the one thing to load, hence a single segment.
        ASSERT_EQ(view.segments.size(), 1u);
        EXPECT_EQ(view.segments[0].type, "PT_LOAD");
        EXPECT_EQ(view.segments[0].address, config.memoryOffset);
        // Segment flags use other bits than section flags: read is 4 and execute is 1, together 5.
        EXPECT_EQ(view.segments[0].flags, 5u);  // R | X
        EXPECT_EQ(view.segments[0].alignment, 64u);
        EXPECT_EQ(view.segments[0].sections, ".text");

        // The frame: unsync stores (Baltor family), the initial play
        // configuration, the start store of the kinds that have one, the
        // program, and the closing wait, no-op and end.
        const bool startStore = kind == AwgDeviceType::quensa || kind == AwgDeviceType::vardel_qa ||
                                kind == AwgDeviceType::vardel_sg ||
                                kind == AwgDeviceType::vardel_qc_sg;
        std::string expected = baltorFamily ? "        \tst R0, 68\n        \tst R0, 69\n" : "";
        expected += "        \tcwvf 5242816\n";
        expected += startStore ? "        \tst R0, 146\n" : "";
        expected +=
            "        \taddi R1, R0, 0\n        \tst R1, 0\n        \taddi R1, R0, 1\n"
            "        \tst R1, 1\n        \twwvf\n        \tnop\n        \tend\n";
        // The listing is compared in full, so a change in framing, in spacing or in the order of
        // instructions shows here.
        EXPECT_EQ(driver.listing(), expected);

        EXPECT_EQ(view.section(".filename")->data, "output");
        EXPECT_EQ(view.section(".c")->data, kProgram);
        EXPECT_EQ(view.section(".asm")->data, driver.listing());
        // One record per word: number, number, position, source line,
        // written from the rows kept once the program list went after
        // assembly.
        EXPECT_TRUE(driver.compiler().program().empty());
        const auto records = int32s(view.section(".linenr")->data);
        const std::size_t words = driver.machineWords().size();
        ASSERT_EQ(records.size(), 4 * words);
        // Index of the first program word after the frame's opening. On baltor it is 3, after two
        // stores and the initial configuration; on quensa it is 2, after the configuration and the
        // start store; on a kind with neither it is 1.
        const std::size_t firstStore = (baltorFamily ? 3 : 1) + (startStore ? 1 : 0);
        for (std::size_t n = 0; n < words; ++n) {
            EXPECT_EQ(records[4 * n], static_cast<std::int32_t>(n));
            EXPECT_EQ(records[4 * n + 1], static_cast<std::int32_t>(n));
            EXPECT_EQ(records[4 * n + 2], static_cast<std::int32_t>(n + 1));  // no labels left
            const bool program = n >= firstStore && n < firstStore + 4;
            EXPECT_EQ(records[4 * n + 3], program ? static_cast<int>(n - firstStore) / 2 + 1 : 0)
                << n;
        }
        // With no access recorded, the binary form is empty while the JSON form still holds an
        // object with an empty list.
        EXPECT_EQ(view.section(baltorFamily ? ".nodes" : ".nodes_json")->data,
                  baltorFamily ? "" : "{\"nodes\":[]}");
        EXPECT_EQ(view.section(".channels")->data, std::string(8, '\0'));
        EXPECT_EQ(view.section(".waveforms")->data, "{\"waveforms\":\"\"}\n");
        const auto wavemem = boost::json::parse(view.section(".wavemem")->data).as_object();
        EXPECT_EQ(wavemem.at("exceedsFpgaMemory").as_bool(), false);
        EXPECT_EQ(wavemem.at("fpgaMemoryUsed").to_number<double>(), 0.0);
        // The image's section and the driver's own summary must tell the same, so the parsed text
        // is compared with the object.
        EXPECT_EQ(wavemem, driver.getJsonWaveformMemoryInfo());
        // The text came from a string, so there is no source entry; CompileFileAndWrites covers
        // the case with a path.
        EXPECT_EQ(view.section(".arguments")->data, "{\"destination\":\"output\",\"waves\":\"\"}");
        const DeviceConstants constants = getDeviceConstants(kind);
        EXPECT_EQ(view.section(".version_json")->data,
                  jsonVersion(kind, constants.versionWord, 0, {}));
        EXPECT_EQ(view.section(".version_bin")->data,
                  binVersionSection(binVersion(kind, constants.versionWord)));
    }
}

// `size` is the expected unpacked length. The buffer has one byte more, so data that is one byte
// too long comes back longer and fails the comparison, and data longer still makes uncompress
// report an error.
std::string inflate(const std::string& compressed, std::size_t size) {
    std::string out(size + 1, '\0');
    uLongf length = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                         reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()),
              Z_OK);
    out.resize(length);
    return out;
}

// The compiler as callers use it, with the language's evaluation, on every
// kind.
TEST(DriverImage, FacadeCompilesEveryKind) {
    // Declarations alone generate no instructions, so what remains in the image is the frame.
    const std::string program = "var a;\nwave w;\nvoid main() {\n  const c;\n}\n";
    for (const auto kind : kAllKinds) {
        SCOPED_TRACE(AWGCompilerConfig::getAwgDeviceTypeString(kind));
        const auto config = configFor(kind);
        AWGCompiler compiler(config);
        compiler.compileString(program);
        EXPECT_EQ(compiler.getCompileReport(), "");
        std::ostringstream out;
        compiler.writeToStream(out, "output");
        const auto view = readWithPyelftools(out.str());
        ASSERT_EQ(view.sections.size(), 14u);
        EXPECT_EQ(view.sections[2].name, ".text");
        EXPECT_EQ(view.section(".c")->data, program);
        const bool baltorFamily = kind == AwgDeviceType::baltor || kind == AwgDeviceType::fendral;
        const bool startStore = kind == AwgDeviceType::quensa || kind == AwgDeviceType::vardel_qa ||
                                kind == AwgDeviceType::vardel_sg ||
                                kind == AwgDeviceType::vardel_qc_sg;
        // The frame alone: unsync stores, initial configuration, start store,
        // wait, no-op, end.
        const std::size_t words = (baltorFamily ? 2 : 0) + 1 + (startStore ? 1 : 0) + 3;
        // A word takes 4 bytes and its ".linenr" record four 32-bit numbers, so the second section
        // is four times as long as the first.
        EXPECT_EQ(view.section(".text")->size, 4 * words);
        EXPECT_EQ(view.section(".linenr")->size, 16 * words);
        EXPECT_EQ(compiler.getJsonWaveformMemoryInfo().at("exceedsFpgaMemory"), false);
    }
}

TEST(DriverImage, LentAndCopiedProgramTextsGiveTheSameImage) {
    // A lent text is read where it is: its image equals that of the copied
    // text, with the text in ".c" and the CR LF ends it had; a copied text
    // compiled after it replaces it.
    const auto config = configFor(AwgDeviceType::vardel_sg);
    const std::string program = "var a = 1;\r\nvar b = a + 2;\r\nsetUserReg(0, b);\r\n";
    AWGCompiler copied(config);
    copied.compileString(program);
    std::ostringstream expected;
    copied.writeToStream(expected, "output");

    AWGCompiler lent(config);
    const std::string buffer = "prefix " + program + " suffix";
    // The view starts after the 7 characters of "prefix " and ends before " suffix". It has no NUL
    // at its end, so code that looked for one would take in the suffix and change the image.
    lent.compileLentString(std::string_view(buffer).substr(7, program.size()));
    std::string image;
    lent.writeImage("output", [&image](std::size_t bytes) {
        // Filled with a visible character first, so a byte the writer skips differs from the
        // expected image.
        image.assign(bytes, '#');
        return image.data();
    });
    // writeImage pads to whole words and writeToStream is the reference, so this equality also
    // means that the streamed image already has a length divisible by four.
    EXPECT_EQ(image, expected.str());
    EXPECT_EQ(readWithPyelftools(image).section(".c")->data, program);

    // The same object goes from a lent text to a copied one; the image must follow the newer text
    // and not the view kept before.
    lent.compileString("var c;\n");
    std::ostringstream second;
    lent.writeToStream(second, "output");
    EXPECT_EQ(readWithPyelftools(second.str()).section(".c")->data, "var c;\n");
}

TEST(DriverImage, CompressedSourcesAndNames) {
    auto config = configFor(AwgDeviceType::vardel_sg);
    config.compressSources = true;
    AWGCompilerImpl driver(config, handLowering(userRegisterStores(3)));
    driver.compileString(kProgram);
    const auto view = readWithPyelftools(image(driver, "out/dir/prog.elf"));
    const auto& c = view.section(".c")->data;
    ASSERT_GE(c.size(), 2u);
    // A zlib stream opens with two header bytes: 0x78 names deflate with a 32 KiB window, and 0xDA
    // marks the strongest compression level. Read as one number, 0x78DA is 30938, a multiple of 31
    // as the format demands.
    EXPECT_EQ(static_cast<unsigned char>(c[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(c[1]), 0xDA);
    EXPECT_EQ(inflate(c, std::strlen(kProgram)), kProgram);
    // The unpacked size is taken from the driver's listing, as the section holds just the
    // compressed bytes.
    EXPECT_EQ(inflate(view.section(".asm")->data, driver.listing().size()), driver.listing());
    // ".filename" keeps the last part of the path, while ".arguments" below holds the whole
    // destination, with its slashes escaped in JSON.
    EXPECT_EQ(view.section(".filename")->data, "prog.elf");
    EXPECT_EQ(view.section(".arguments")->data,
              "{\"destination\":\"out\\/dir\\/prog.elf\",\"waves\":\"\"}");
}

TEST(DriverImage, RequiredSampleRate) {
    // Looking the constant up in the global scope is enough to count as reading it; the stores
    // that follow do not use its value.
    const auto readsRate = [](const LoweringRequest& request, EvalResults& result) {
        request.globalScope->getVariable(constDeviceSampleRate);
        userRegisterStores(1)(request, result);
    };
    for (const bool reads : {false, true}) {
        AWGCompilerImpl driver(configFor(AwgDeviceType::quensa),
                               handLowering(reads ? readsRate : userRegisterStores(1)));
        driver.compileString(kProgram);
        const auto view = readWithPyelftools(image(driver));
        const auto* section = view.section(".required_sample_rate");
        // Presence has to agree with `reads` in both directions, and stopping here keeps the next
        // block from following a null pointer.
        ASSERT_EQ(section != nullptr, reads);
        if (reads) {
            EXPECT_EQ(section->data, sampleRateSection(2.4e9));
            // Index 9 holds ".waveforms" in an image without this section, so the sections after
            // ".channels" move up by one.
            EXPECT_EQ(view.sections[9].name, ".required_sample_rate");  // after ".channels"
        }
    }
    // Without a sample rate (NaN) the section is absent even when it is read.
    AWGCompilerImpl driver(configFor(AwgDeviceType::vardel_sg), handLowering(readsRate));
    driver.compileString(kProgram);
    EXPECT_EQ(readWithPyelftools(image(driver)).section(".required_sample_rate"), nullptr);
}

// The nodes the built-ins record reach the image in order of first access:
// ".nodes" (address and size) on the Dorv kinds, ".nodes_json" with each
// node's JSON form and access modes elsewhere. Reading the sample clock of
// the frequency words does not make the image require a sample rate.
TEST(DriverImage, NodeAccessRecords) {
    struct Access {
        const char* path;
        AccessMode mode;
    };
    struct Case {
        AwgDeviceType kind;
        std::vector<Access> accesses;
        // Repeated accesses to a path share one entry at the place of the first. The baltor case
        // makes three accesses to two nodes and gets two records of 8 bytes. In the quensa case
        // the modes come out as soft, custom although custom was recorded first. The binary
        // strings need an explicit length because they contain zero bytes.
        std::string section;
    } cases[] = {
        {AwgDeviceType::baltor,
         {{"sigouts/0/on", AccessMode::Soft},
          {"oscs/3/freq", AccessMode::Direct},
          {"sigouts/0/on", AccessMode::Custom}},
         std::string("\x00\x1E\x00\x00\x01\x00\x00\x00\x18\x14\x00\x00\x02\x00\x00\x00", 16)},
        {AwgDeviceType::fendral,
         {{"qas/0/integration/length", AccessMode::Direct}},
         std::string("\x3C\x67\x00\x00\x01\x00\x00\x00", 8)},
        {AwgDeviceType::quensa,
         {{"sines/5/phaseshift", AccessMode::Custom},
          {"oscs/phasereset", AccessMode::Direct},
          {"sines/5/phaseshift", AccessMode::Soft}},
         R"({"nodes":[{"name":"SINEPHASE","index":[5],"size":1,"modes":["soft","custom"]},)"
         R"({"name":"OSCPHASERST","index":[],"size":1,"modes":["direct"]}]})"},
        {AwgDeviceType::vardel_li,
         {{"awg/gain", AccessMode::Custom}},
         R"({"nodes":[{"name":"LIAWGGAIN","index":[0],"size":1,"modes":["custom"]}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AWGCompilerConfig::getAwgDeviceTypeString(c.kind));
        // Captured by reference, so the same driver can compile once with accesses and once
        // without.
        bool record = true;
        AWGCompilerImpl driver(
            configFor(c.kind), handLowering([&](const LoweringRequest& request, EvalResults& result) {
                CustomFunctions& functions = *request.customFunctions;
                EXPECT_GT(functions.getSampleClock(), 0.0);
                for (const Access& access : record ? c.accesses : std::vector<Access>{}) {
                    // Takes the route of the built-ins: the path is looked up first and the node
                    // found is recorded with its mode.
                    functions.addNodeAccess(functions.lookupNode(access.path), access.mode);
                }
                userRegisterStores(1)(request, result);
            }));
        driver.compileString(kProgram);
        const auto view = readWithPyelftools(image(driver));
        const bool dorv = c.kind == AwgDeviceType::baltor || c.kind == AwgDeviceType::fendral;
        const auto* section = view.section(dorv ? ".nodes" : ".nodes_json");
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->data, c.section);
        EXPECT_EQ(view.section(".required_sample_rate"), nullptr);

        // The next compilation of the driver records nothing: an empty list.
        record = false;
        driver.compileString(kProgram);
        EXPECT_EQ(readWithPyelftools(image(driver)).section(dorv ? ".nodes" : ".nodes_json")->data,
                  dorv ? "" : R"({"nodes":[]})");
    }
}

TEST(DriverImage, VersionNamesTriggeringAndOptions) {
    AWGCompilerImpl driver(configFor(AwgDeviceType::quensa),
                           handLowering([](const LoweringRequest& request, EvalResults& result) {
                               // Sets by hand the state that evaluation would leave behind: the
                               // trigger source shows as "dio" in the version JSON, and the option
                               // as a required one.
                               request.customFunctions->state.triggerSource = 1;
                               request.customFunctions->state.usedOptions.insert("MF");
                               userRegisterStores(1)(request, result);
                           }));
    driver.compileString(kProgram);
    EXPECT_EQ(readWithPyelftools(image(driver)).section(".version_json")->data,
              "{\"compiler\":\"436674565\",\"target\":\"quensa\",\"bitstream\":\"70147\","
              "\"external_triggering\":\"dio\",\"required_options\":[\"MF\"]}");
}

TEST(DriverLimits, InstructionCount) {
    // Baltor: six framing words (two unsync stores, the initial configuration,
    // wait, no-op, end) around the program's stores.
    const auto stores = [](int count) {
        return handLowering([count](const LoweringRequest& request, EvalResults& result) {
            for (int i = 0; i < count; ++i) {
                result.asmList.append(request.asmCommands->suser(AsmRegister(0), i % 1000));
            }
        });
    };
    const auto config = configFor(AwgDeviceType::baltor);
    // 1018 stores and 6 framing words make 1024, exactly the limit, which must still compile and
    // give an image.
    AWGCompilerImpl fits(config, stores(1018));
    fits.compileString(kProgram);
    EXPECT_EQ(fits.machineWords().size(), 1024u);
    EXPECT_FALSE(image(fits).empty());

    // One store more makes 1025 words, the smallest count that is refused.
    AWGCompilerImpl tooLarge(config, stores(1019));
    EXPECT_EQ(errorOf([&] { tooLarge.compileString(kProgram); }),
              "Compiler error while generating assembly");
    EXPECT_EQ(tooLarge.getCompileReport(),
              "Compiler Error: program is too large to fit into memory - has 1025 instructions, "
              "maximum is 1024\n");
    // The words were assembled before the limit was checked, yet the failed compilation must not
    // be written.
    EXPECT_EQ(errorOf([&] { image(tooLarge); }), "nothing to write, empty input");
}

TEST(DriverLimits, WaveformCount) {
    // Every waveform of the table counts that is marked for load and has
    // samples, used or not.
    const auto waveforms = [](int count) {
        return handLowering([count](const LoweringRequest& request, EvalResults& result) {
            for (int i = 0; i < count; ++i) {
                auto wave = request.wavetableFront->newWaveform(
                    Signal(std::vector<double>(i == 0 ? 0 : 1, 0.5), 1), "w", {});
                wave->load = true;
            }
            userRegisterStores(1)(request, result);
        });
    };
    const auto config = configFor(AwgDeviceType::vardel_sg);
    // 16001 entries count as 16000, which is exactly the maximum; the 16002 entries below count as
    // 16001 and are refused.
    AWGCompilerImpl fits(config, waveforms(16001));  // the first is empty
    fits.compileString(kProgram);
    AWGCompilerImpl tooMany(config, waveforms(16002));
    EXPECT_EQ(errorOf([&] { tooMany.compileString(kProgram); }),
              "Compiler error while generating assembly");
    EXPECT_EQ(tooMany.getCompileReport(),
              "Compiler Error: number of waveforms in wavetable is too large - has 16001 "
              "waveforms, maximum is 16000\n");
}

TEST(DriverLimits, TavikWaveformMemory) {
    struct Case {
        AwgDeviceType kind;
        bool pipeliner;
        std::vector<std::string> options;
        // No value means that the driver checks no waveform memory limit. With the pipeliner, "ME"
        // raises the limit sixfold, from 262144 to 1572864 bytes; without it, from 256 MiB to 2000
        // MiB. An option counts wherever it stands in the list.
        std::optional<std::uint64_t> limit;
    } cases[] = {
        {AwgDeviceType::quensa, true, {"ME"}, 1572864},
        {AwgDeviceType::quensa, true, {}, 262144},
        {AwgDeviceType::quensa, false, {"XY", "ME"}, 2097152000},
        {AwgDeviceType::quensa, false, {}, 268435456},
        {AwgDeviceType::quensa, true, {"MEX"}, 262144},  // exact names only
        {AwgDeviceType::quensa, true, {"me"}, 262144},
        {AwgDeviceType::vardel_sg, true, {"ME"}, std::nullopt},
        {AwgDeviceType::baltor, false, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto config = configFor(c.kind);
        config.pipeliner = c.pipeliner;
        config.deviceOptions = c.options;
        // Compares the optionals themselves, so an unexpected limit fails just as a missing one
        // does.
        EXPECT_EQ(waveformMemoryLimit(config), c.limit) << static_cast<int>(c.kind);
    }
}

TEST(DriverLimits, FifoPlayModeMustMatchTheKind) {
    auto tavik = configFor(AwgDeviceType::quensa);
    // The first half switches the mode off where the kind requires it, the second switches it on
    // where the kind has none.
    tavik.fifoPlayMode = false;
    AWGCompilerImpl required(tavik, handLowering(userRegisterStores(1)));
    EXPECT_EQ(errorOf([&] { required.compileString(kProgram); }),
              "FIFO play mode is required on device type 'TAVIK'");
    auto kelovi = configFor(AwgDeviceType::vardel_sg);
    kelovi.fifoPlayMode = true;
    AWGCompilerImpl refused(kelovi, handLowering(userRegisterStores(1)));
    EXPECT_EQ(errorOf([&] { refused.compileString(kProgram); }),
              "FIFO play mode is not supported on device type 'KELOVI'");
    // The refusal comes before compileSource, so no message is recorded and the report stays
    // empty; the reason is in the exception alone.
    EXPECT_EQ(refused.getCompileReport(), "");
}

TEST(DriverFailures, SyntaxErrorWritesNothing) {
    AWGCompilerImpl driver(configFor(AwgDeviceType::quensa), handLowering(userRegisterStores(1)));
    EXPECT_EQ(errorOf([&] { driver.compileString("var a = ;\n"); }),
              "Syntax error while parsing sequence");
    // The pipeline failed before the limits were checked, which is where the summary is filled, so
    // the object has no entries.
    EXPECT_TRUE(driver.getJsonWaveformMemoryInfo().empty());
    // Only the start of the message is fixed here, up to the line number; the parser's own wording
    // may follow.
    EXPECT_NE(driver.getCompileReport().find("Compiler Error (line: 1): "), std::string::npos)
        << driver.getCompileReport();
    EXPECT_EQ(errorOf([&] { image(driver); }), "nothing to write, empty input");
    TempFile listing(".asm");
    EXPECT_EQ(errorOf([&] { driver.writeAssemblerToFile(listing.path()); }),
              "nothing to write, empty input");
    // The refusal must come before the file is opened, or an empty file would be left behind. The
    // same holds for the ELF file below.
    EXPECT_FALSE(std::filesystem::exists(listing.path()));
    TempFile elf(".elf");
    EXPECT_EQ(errorOf([&] { driver.writeToFile(elf.path()); }), "nothing to write, empty input");
    EXPECT_FALSE(std::filesystem::exists(elf.path()));
}

TEST(DriverFailures, NulByteInTheProgramIsASyntaxError) {
    // Nothing after the NUL byte is dropped: the error behind it is reported
    // too.
    AWGCompilerImpl driver(configFor(AwgDeviceType::quensa), handLowering(userRegisterStores(1)));
    // The length is given because a plain literal would end at the NUL: 6 characters, the NUL and
    // a line feed make 8, and the second line adds 10, together 18.
    EXPECT_EQ(errorOf([&] { driver.compileString(std::string("var b;\0\nvar a = ;\n", 18)); }),
              "Syntax error while parsing sequence");
    EXPECT_EQ(driver.getCompileReport(),
              "Compiler Error (line: 1): Unexpected character (NUL byte)\n"
              "Compiler Error (line: 2): syntax error, unexpected ';'\n");
}

TEST(DriverFailures, FailedCompilationNeverWritesThePreviousImage) {
    // Lets one driver succeed first and fail afterwards, so that there is an earlier image that
    // could be written by mistake.
    bool fail = false;
    AWGCompilerImpl driver(configFor(AwgDeviceType::vardel_qa),
                           handLowering([&](const LoweringRequest& request, EvalResults& result) {
                               if (fail) {
                                   // Recording an error is what makes the compilation fail; the
                                   // lowering itself returns normally and still adds its store.
                                   request.messages.errorMessage("undefined variable 'b'", 2);
                               }
                               userRegisterStores(1)(request, result);
                           }));
    driver.compileString(kProgram);
    EXPECT_FALSE(image(driver).empty());
    fail = true;
    EXPECT_EQ(errorOf([&] { driver.compileString(kProgram); }),
              "Compiler error while evaluating sequence");
    EXPECT_EQ(driver.getCompileReport(), "Compiler Error (line: 2): undefined variable 'b'\n");
    EXPECT_EQ(errorOf([&] { image(driver); }), "nothing to write, empty input");
    // Listing and words are cleared at the start of a compilation, so nothing of the first run can
    // be read after the second one failed.
    EXPECT_TRUE(driver.listing().empty());
    EXPECT_TRUE(driver.machineWords().empty());
    // A program without statements compiles to nothing, which is not written.
    driver.compileString("// nothing\n");
    EXPECT_EQ(errorOf([&] { image(driver); }), "nothing to write, empty input");
}

TEST(DriverFiles, CompileFileAndWrites) {
    // The process number in the name keeps test runs at the same time out of each other's
    // directory.
    const auto dir = std::filesystem::path(::testing::TempDir()) /
                     ("tarvek_driver_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto source = (dir / "prog.tesk").string();
    {
        std::ofstream out(source);
        out << kProgram;
    }
    AWGCompilerImpl driver(configFor(AwgDeviceType::vardel_sg),
                           handLowering(userRegisterStores(2)));
    EXPECT_EQ(errorOf([&] { driver.compileFile((dir / "missing.tesk").string()); }),
              "Input file '" + (dir / "missing.tesk").string() + "' does not exist");
    // A path that exists but cannot be read as a file is an error, not an
    // empty program.
    EXPECT_EQ(errorOf([&] { driver.compileFile(dir.string()); }),
              "no such file or directory: '" + dir.string() + "'");

    const auto empty = (dir / "empty.tesk").string();
    // Opening a stream for output and dropping it at once leaves a file of zero bytes.
    std::ofstream{empty};
    driver.compileFile(empty);  // an empty file is an empty program
    EXPECT_TRUE(driver.machineWords().empty());

    driver.compileFile(source);
    const auto elf = (dir / "prog.elf").string();
    driver.writeToFile(elf);
    // The comparison image is built with the same name, because the name itself is part of the
    // image.
    EXPECT_EQ(readFile(elf), image(driver, elf));
    const auto view = readWithPyelftools(readFile(elf));
    // The source path appears because the program came through compileFile, and the list of
    // waveform files is empty.
    EXPECT_EQ(view.section(".arguments")->data, jsonArguments(elf, source, {}));
    EXPECT_NE(view.section(".arguments")->data.find("\"source\":"), std::string::npos);
    EXPECT_EQ(view.section(".c")->data, kProgram);

    const auto listing = (dir / "prog.asm").string();
    driver.writeAssemblerToFile(listing);
    const std::string text = readFile(listing);
    const std::string header = "//" + std::string(78, '*') + "\n// " + listing + "\n";
    // Searching backwards from position 0 can match just at the start, so the result 0 means that
    // the text begins with the header.
    EXPECT_EQ(text.rfind(header, 0), 0u) << text;
    EXPECT_NE(text.find("// Source file : " + source + "\n"), std::string::npos);
    // The file ends with the listing and one added line feed, so the tail compared is one
    // character longer than the listing.
    EXPECT_EQ(text.substr(text.size() - driver.listing().size() - 1), std::string(driver.listing()) + "\n");

    // The parent directories do not exist, and the writers do not create them, so opening the file
    // fails.
    const auto unwritable = (dir / "no" / "such" / "dir" / "prog.elf").string();
    EXPECT_EQ(errorOf([&] { driver.writeToFile(unwritable); }),
              "Could not write to file '" + unwritable + "': invalid path or filename");
    EXPECT_EQ(errorOf([&] { driver.writeAssemblerToFile(unwritable); }),
              "Could not write to file '" + unwritable + "': invalid path or filename");
    // A file stream without an open file fails on writing, which stands for a destination that
    // takes no bytes.
    std::ofstream full;  // a stream that cannot take the image
    EXPECT_EQ(errorOf([&] { driver.writeToStream(full, "x.elf"); }),
              "Could not write to file 'x.elf': invalid path or filename");
    std::filesystem::remove_all(dir);
}

TEST(DriverFiles, CompilationWritesNoFile) {
    const auto dir = std::filesystem::path(::testing::TempDir()) /
                     ("tarvek_nofile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto before = std::filesystem::current_path();
    // A file written under a relative name would land in this empty directory, where the check
    // below finds it.
    std::filesystem::current_path(dir);
    {
        AWGCompilerImpl driver(configFor(AwgDeviceType::quensa),
                               handLowering(userRegisterStores(2)));
        driver.compileString(kProgram);
        image(driver);
    }
    // The old directory is restored before the check and the removal, so the process does not stay
    // in a deleted directory.
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

// Every debug print goes to the stream the compilation is given, in the
// order of the stages, and none to standard output.
TEST(DriverReport, DebugPrintsGoToTheGivenStream) {
    auto config = configFor(AwgDeviceType::quensa);
    // Turns on the six lowest flag bits, 63 together.
    config.debugPrintFlags = 1 | 2 | 4 | 8 | 16 | 32;
    AWGCompiler compiler(config);
    std::ostringstream prints;
    compiler.setDebugStream(prints);
    ::testing::internal::CaptureStdout();
    std::string error;
    // The exception is kept as text so that the capture of standard output is ended before a
    // failed check can leave the test.
    try {
        compiler.compileString("var a = 1;\nconst b = 2;\n");
    } catch (const std::exception& e) {
        error = e.what();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(error, "") << compiler.getCompileReport();

    const std::string out = prints.str();
    const std::string rule = "-----------------------------------------------\n";
    std::size_t previous = 0;
    for (const std::string part :
         {"Generated Abstract Syntax Tree (Parser):\n" + rule,
          "Generated Abstract Syntax Tree:\n" + rule, "Generated Tree:\n" + rule,
          "\nOutput file:\n" + rule, std::string("global"), "Generated machine code:\n" + rule}) {
        // The search goes on behind the previous match, so a part that is printed too early counts
        // as missing. This fixes the order of the stages as well as their presence.
        const auto at = out.find(part, previous);
        EXPECT_NE(at, std::string::npos) << part << "\n" << out;
        previous = at == std::string::npos ? previous : at + part.size();
    }
    // Looks for the instruction behind the "Output file" heading, so a match in one of the earlier
    // prints does not count.
    EXPECT_NE(out.find("wwvf", out.find("Output file")), std::string::npos) << out;
}

TEST(DriverReport, ProgressAndMessages) {
    struct Progress : ProgressCallback {
        void setProgress(double fraction) override { seen.push_back(fraction); }
        std::vector<double> seen;
    };
    // The driver holds the callback weakly; this pointer keeps it alive during the compilation.
    auto progress = std::make_shared<Progress>();
    AWGCompilerImpl driver(configFor(AwgDeviceType::vardel_sg),
                           handLowering([](const LoweringRequest& request, EvalResults& result) {
                               request.messages.warningMessage("a warning", 1);
                               request.messages.infoMessage("an info", 0);
                               userRegisterStores(1)(request, result);
                           }));
    driver.setProgressCallback(progress);
    driver.compileString(kProgram);
    // One call at the start and one at the end. The 1.0 comes after the limit checks, so a failed
    // compilation would not report it.
    EXPECT_EQ(progress->seen, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(driver.getCompileReport(), "Warning (line: 1): a warning\nInfo: an info\n");
}

}  // namespace
}  // namespace tarvek
