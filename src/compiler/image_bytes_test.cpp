// Images of representative programs and waveform tables on every kind, pinned
// by their SHA-1 digests: the image stage must keep writing them byte for
// byte. Only a deliberate change of the image format may replace a digest; a
// failure prints the new digest and leaves the image in the test's temporary
// directory for a look with readelf.

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/awg_compiler_impl.hpp"
#include "compiler/compiler_test_support.hpp"
#include "compiler/image_waveforms.hpp"
#include "compiler/waveform_segment.hpp"
#include "elf/elf_test_images.hpp"
#include "elf/elf_writer.hpp"
#include "lowering/static_resources.hpp"
#include "waveform/files/scratch_directory.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "waveform/table/wavetable_ir.hpp"

namespace tarvek {
namespace {

using namespace tarvek::testing;

const char* const kProgram = "var a = 1;\nsetUserReg(0, a);\nsetUserReg(1, a);\n";

// The keys are the labels the tests build: "program ", "waveforms " or "gaps " with the kind's
// name, "record " with the label of a record list, and two labels for single images. Equal digests
// mean equal images: DORVKA and DORVRE agree in all three groups, while KELOKA and PIRELKA agree
// in their waveforms and differ in their programs.
const std::map<std::string, std::string>& pinnedDigests() {
    static const std::map<std::string, std::string> digests = {
        {"program DORVKA", "98f24f4727132f0670b4e2fd49f0db8da3c617b9"},
        {"program TAVIK", "119030475b14404ffc061dd5a1f62db5667e7fcf"},
        {"program DORVRE", "98f24f4727132f0670b4e2fd49f0db8da3c617b9"},
        {"program KELORE", "719048cc376e1096d967af412d3e862d61b5bec9"},
        {"program KELOVI", "d7645a41ed3f4e8ea4599ee16587ff0bec491989"},
        {"program KELONO (SG)", "d7645a41ed3f4e8ea4599ee16587ff0bec491989"},
        {"program KELOKA", "1b5352a72fa57db4950f6dc541e0ebea40be003c"},
        {"program JARNKA", "505d0ca07c6dae17d0abb7d583e86f9284c5990a"},
        {"program PIRELKA", "308c827fcbb82bdb18307b6b5033561d527977a9"},
        {"compressed sources", "2650a79dae715f6151af0ac2126df81cbeb8223a"},
        {"required sample rate", "b35d17702fda76dd5500b27387eb1f9692860f0d"},
        {"waveforms DORVKA", "93c98cd509ed0bcb237b88440f2b2688d4d0be4a"},
        {"waveforms TAVIK", "d844fa7c10e048c728cb6cf225be2e4dae2c3716"},
        {"waveforms DORVRE", "93c98cd509ed0bcb237b88440f2b2688d4d0be4a"},
        {"waveforms KELORE", "7680dcf0411af211a4127f3c0f692613a23b20c2"},
        {"waveforms KELOVI", "3a0d4381193904774ba636a151bb511529cc6661"},
        {"waveforms KELONO (SG)", "3a0d4381193904774ba636a151bb511529cc6661"},
        {"waveforms KELOKA", "fb3737e470aad155695ba707169ff76d4c52e310"},
        {"waveforms JARNKA", "2d4539f7ebd6a30948f2b7ff80526bbdb7d6564a"},
        {"waveforms PIRELKA", "fb3737e470aad155695ba707169ff76d4c52e310"},
        {"gaps DORVKA", "ef4bfe730b9904cb1115f641f2e6ddcbaef0ce81"},
        {"gaps DORVRE", "ef4bfe730b9904cb1115f641f2e6ddcbaef0ce81"},
        {"record baltor words", "8cbd0d3345c1111bd63cc5e1cb384eb191d1dbb2"},
        {"record quensa words", "5ce255bbe165d7f6bd356946b0d0f208e8dccf2c"},
        {"record no samples", "89c41f052b3e96b2eae6098611effb234de80b67"},
        {"record padding", "28fb4faa95a1760f1aa843efd5fff0330c5fac73"},
        {"record nobits and zeros", "de848669826d3a8377b5e53f1b57b34dec34394c"},
        {"record records alignment 48", "005d8959a9713e95b236c52ebde1f5dd9b31930c"},
    };
    return digests;
}

// Fails without ending the test, so one run reports each changed image. The message holds the new
// entry in the syntax of the map above, ready to be pasted there.
void expectPinned(const std::string& label, const std::string& image) {
    const auto digest = imageDigest(image);
    const auto& digests = pinnedDigests();
    const auto pinned = digests.find(label);
    // A label without an entry gets a text that no digest equals, so a new image fails until its
    // digest is pinned.
    const std::string expected = pinned == digests.end() ? "(none)" : pinned->second;
    if (digest != expected) {
        // The label is cleaned before the directory is put in front, since the loop would replace
        // the path separators too. "waveforms KELONO (SG)" becomes "waveforms_KELONO__SG_".
        std::string file = label;
        for (char& c : file) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        file = ::testing::TempDir() + "tarvek_image_" + file + ".elf";
        // The temporary stream closes at the end of the statement, so the image is complete on
        // disk before the failure names it.
        std::ofstream(file, std::ios::binary) << image;
        ADD_FAILURE() << "image '" << label << "' changed: {\"" << label << "\", \"" << digest
                      << "\"},  (was " << expected << ", written to " << file << ")";
    }
}

std::string kindName(AwgDeviceType kind) {
    return AWGCompilerConfig::getAwgDeviceTypeString(kind);
}

// The name is part of the image: its last component becomes the .filename section. Changing the
// default therefore changes the pinned program images.
std::string driverImage(AWGCompilerImpl& driver, const std::string& filename = "output") {
    std::ostringstream out;
    driver.writeToStream(out, filename);
    return out.str();
}

std::string writerImage(const ElfWriter& writer) {
    const auto bytes = imageBytes(writer);
    return std::string(bytes.begin(), bytes.end());
}

// The image of a compiled program without playback on every kind, with
// compressed sources and with the sample-rate section.
TEST(ImageBytes, ProgramImages) {
    // Each kind gets a fresh driver, so nothing carries over from one image to the next.
    for (const auto kind : kAllKinds) {
        AWGCompilerImpl driver(configFor(kind), handLowering(userRegisterStores(2)));
        driver.compileString(kProgram);
        expectPinned("program " + kindName(kind), driverImage(driver));
    }

    auto compressed = configFor(AwgDeviceType::vardel_sg);
    compressed.compressSources = true;
    AWGCompilerImpl compressing(compressed, handLowering(userRegisterStores(3)));
    compressing.compileString(kProgram);
    // A name with directories: the .filename section keeps only "prog.elf", while the source
    // compression is given the whole path.
    expectPinned("compressed sources", driverImage(compressing, "out/dir/prog.elf"));

    AWGCompilerImpl readsRate(configFor(AwgDeviceType::quensa),
                              handLowering([](const LoweringRequest& request, EvalResults& result) {
                                  // imageWriter adds .required_sample_rate only when the
                                  // configured rate is not NaN and the compiler reports the device
                                  // rate as used. The lowering therefore looks the variable up and
                                  // drops the result.
                                  request.globalScope->getVariable(constDeviceSampleRate);
                                  userRegisterStores(1)(request, result);
                              }));
    readsRate.compileString(kProgram);
    expectPinned("required sample rate", driverImage(readsRate));
}

// Builds a repeatable signal of `length` samples per channel, the channels interleaved. Every
// `markerEvery`-th value, counted across the channels, carries `marker`; 0 means no markers.
Signal ramp(std::size_t length, std::uint16_t channels, std::uint8_t markerEvery,
            std::uint8_t marker) {
    std::vector<double> samples(length * channels);
    std::vector<std::uint8_t> markers(length * channels, 0);
    MarkerBitsPerChannel bits(channels, 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Every third value keeps the full sine and the others are halved, so neighbours differ
        // clearly while all stay within -1 to 1. Index 1 gives sin(0.37) * 0.5, about 0.18.
        samples[i] = std::sin(0.37 * static_cast<double>(i)) * (i % 3 == 0 ? 1.0 : 0.5);
        // The test for 0 must come first, as it guards the remainder against a division by zero.
        if (markerEvery != 0 && i % markerEvery == 0) {
            markers[i] = marker;
            // Collects the marker bits each channel really uses. With two channels and a step of
            // 7, index 0 falls on channel 0 and index 7 on channel 1, so ramp(200, 2, 7, 3) gives
            // {3, 3}.
            bits[i % channels] |= marker;
        }
    }
    return Signal(samples, markers, bits);
}

// A waveform table of every form the image holds, laid out as the back end
// lays it out for the kind: generated samples on two channels with both
// marker bits, samples read from a CSV file, one marker bit only, a
// placeholder that only reserves memory, an empty waveform and one that is
// not loaded.
struct WaveformTable {
    explicit WaveformTable(AwgDeviceType kind)
        : config(configFor(kind)),
          constants(getDeviceConstants(kind)),
          front(constants, Address32(config.memoryOffset), 0, {}) {
        std::vector<std::string> names;
        // Marks a waveform for load and notes its name; the order of these calls becomes the order
        // of the used list below.
        const auto add = [&](const std::shared_ptr<WaveformFront>& wave) {
            wave->load = true;
            names.push_back(wave->name);
        };
        add(front.newWaveform("gen", ramp(200, 2, 7, 3), "sine", {}));
        const auto csvPath = scratch.write("csv.csv", "0.5,1\n-0.25,0\n1,1\n-1,0\n0.125,1\n");
        auto csv = front.newWaveformFromFile("csv", csvPath, Waveform::File::Type::csv);
        front.loadWaveform(csv);
        add(csv);
        add(front.newWaveform("marked", ramp(96, 1, 5, 1), "ramp", {}));
        add(front.newWaveform("hold",
                              Signal(Signal::ReserveOnly{}, 1000, MarkerBitsPerChannel{0, 0}),
                              "placeholder", {}));
        // Its length of 0 keeps it out of an absolute image, while the mapped writer hands it on
        // like the others.
        add(front.newWaveform("empty", Signal({}, 1), "zeros", {}));
        add(front.newWaveform("unloaded", ramp(64, 1, 0, 0), "ramp", {}));

        // Built only after all waveforms have been added to the front end, because it takes them
        // from there.
        table = std::make_shared<WavetableIR>(front, constants, Address32(config.memoryOffset), 0,
                                              boost::filesystem::path{},
                                              std::weak_ptr<CancelCallback>{});
        // The layout and the writers work on WaveformIR objects, while `add` saw those of the
        // front end. The names link the two.
        std::vector<std::shared_ptr<WaveformIR>> used;
        for (const auto& name : names) {
            used.push_back(table->getWaveformByName(name));
        }
        table->setUsedWaveforms(used);
        table->assignWaveIndexImplicit();
        table->alignWaveformSizes();
        table->assignWaveformAllocationSizes();
        table->updateWaveforms(config.fifoPlayMode && config.fifoAllocation,
                               constants.mappedWaveformPlacement);
        // Laid out, then taken off the load list: mapped placement still
        // writes it, absolute placement leaves it out.
        table->getWaveformByName(std::string("unloaded"))->load = false;
    }

    // Chooses the placement by the same constant as AWGCompilerImpl::imageWriter, but adds no
    // description sections. These digests thus cover the waveform segments and the code alone.
    std::string image() const {
        ElfWriter writer(2);
        writer.setMemoryOffset(config.memoryOffset);
        if (constants.mappedWaveformPlacement) {
            writeWavesToElfMapped(config, *table, writer);
        } else {
            writeWavesToElfAbsolute(config, *table, writer);
        }
        // Two fixed words stand in for a program; changing them changes every digest made through
        // this method.
        writer.addCode({0x11223344, 0x55667788});
        return writerImage(writer);
    }

    // Members are initialized in this order: `front` is built from `constants` and `config`, so
    // both must be declared before it.
    ScratchDirectory scratch;
    AWGCompilerConfig config;
    DeviceConstants constants;
    WavetableFront front;
    std::shared_ptr<WavetableIR> table;
};

TEST(ImageBytes, WaveformImages) {
    for (const auto kind : kAllKinds) {
        SCOPED_TRACE(kindName(kind));
        const WaveformTable table(kind);
        expectPinned("waveforms " + kindName(kind), table.image());
    }
}

// Absolute placement with gaps between the waveforms: each waveform moves up
// by whole units of its alignment, so the gaps grow to several units, which
// ".dd_" sections fill; a gap of less than one unit stays unfilled.
TEST(ImageBytes, AbsolutePlacementWithGaps) {
    // The same two kinds that imageWriter treats as having fixed addresses.
    for (const auto kind : {AwgDeviceType::baltor, AwgDeviceType::fendral}) {
        SCOPED_TRACE(kindName(kind));
        const WaveformTable table(kind);
        std::uint64_t shift = 0;
        table.table->forEachUsedWaveform(
            [&](const std::shared_ptr<WaveformIR>& wave) {
                // The shift is rounded to the waveform's own alignment, so an aligned address
                // stays aligned. After a waveform aligned to 64 the shift is 128; for one aligned
                // to 48 it becomes 144.
                shift = roundUpToMultiple(shift, wave->alignment);
                wave->globalAddress = Address32(wave->globalAddress.value() + shift);
                // Leaves at least two units of this waveform's alignment free before the next one.
                // The shift never shrinks, so the waveforms keep their address order.
                shift += 2 * wave->alignment;
            },
            WaveOrder::globalAddress);
        expectPinned("gaps " + kindName(kind), table.image());
    }
}

// Builds a waveform directly at an address and alignment, without a wavetable or its layout steps.
std::shared_ptr<WaveformIR> waveformAt(const std::string& name, Signal signal,
                                       std::uint32_t address, std::uint32_t alignment) {
    // Computed once and used for every record, also for those written in the baltor format: the
    // format of the words is passed separately to addWaveformToImage.
    static const auto constants = getDeviceConstants(AwgDeviceType::quensa);
    Waveform record(name, Waveform::File::Type::gen, nullptr, constants);
    record.signal = std::move(signal);
    record.globalAddress = Address32(address);
    auto waveform = std::make_shared<WaveformIR>(std::move(record));
    waveform->alignment = alignment;
    return waveform;
}

// Single waveform records: device words of both sample formats, padding,
// reserve-only placeholders as NOBITS and as zero words.
TEST(ImageBytes, WaveformRecords) {
    // Two samples on each of two channels, interleaved: channel 0 has 1.0 and 0.5 with markers 3
    // and 2, channel 1 has -1.0 and 0.25 with markers 0 and 1. Combined per channel, the markers
    // give the bits {3, 1}.
    const Signal twoChannels({1.0, -1.0, 0.5, 0.25}, {3, 0, 2, 1}, MarkerBitsPerChannel{3, 1});
    const Signal hold(Signal::ReserveOnly{}, 1000, MarkerBitsPerChannel{0, 0});
    // The arguments of one addWaveformToImage call; `reserveAsNobits` matters for the reserve-only
    // signals, which otherwise become zero words.
    struct Record {
        std::shared_ptr<WaveformIR> waveform;
        SampleFormat format;
        bool reserveAsNobits;
        std::uint32_t padding;
    };
    // "nobits and zeros" writes the same placeholder in both ways into one image. In the last
    // entry the alignment is no power of two: address 96 is a multiple of 48 but not of 64, so
    // rounding by a bit mask would not do.
    const std::vector<std::pair<std::string, std::vector<Record>>> images = {
        {"baltor words",
         {{waveformAt("w", twoChannels, 0x400, 64), SampleFormat::baltor, true, 0}}},
        {"quensa words",
         {{waveformAt("w", Signal({1.0, -0.5}, {3, 3}, MarkerBitsPerChannel{0}), 0x400, 64),
           SampleFormat::quensa, true, 0}}},
        {"no samples",
         {{waveformAt("w", Signal({}, 2), 0x400, 64), SampleFormat::quensa, true, 0}}},
        {"padding", {{waveformAt("w", twoChannels, 0x1000, 64), SampleFormat::baltor, false, 128}}},
        {"nobits and zeros",
         {{waveformAt("r", hold, 0x2000, 64), SampleFormat::quensa, true, 0},
          {waveformAt("z", hold, 0x4000, 64), SampleFormat::quensa, false, 0}}},
        {"records alignment 48",
         {{waveformAt("sine", Signal({0.0, 0.5, 1.0, -0.5, -1.0, 0.25}, 2), 48 * 2, 48),
           SampleFormat::quensa, true, 0},
          {waveformAt("hold", Signal(Signal::ReserveOnly{}, 4096, {0, 0}), 48 * 40, 48),
           SampleFormat::quensa, true, 0}}},
    };
    for (const auto& [label, records] : images) {
        // One writer per label: the records of a list share an image and are added in list order.
        ElfWriter writer(2);
        for (const auto& r : records) {
            addWaveformToImage(writer, *r.waveform, r.format, r.reserveAsNobits,
                               Address32(r.padding));
        }
        writer.addCode({1, 2});
        expectPinned("record " + label, writerImage(writer));
    }
}

}  // namespace
}  // namespace tarvek
