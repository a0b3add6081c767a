// A Tesk program through the whole compilation and the image, for every
// sequencer kind. The first bytes choose the instrument model (and with it
// the kind and the sequencer choice), its installed options, the sample rate
// and the AWG core; the rest is the program. The waveform directory and HOME
// are an empty scratch folder.
//
// A compilation either gives an image that the ELF reader reads back and a
// summary that is JSON, or fails with the compiler's own exception.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/json.hpp>

#include "compiler/compile_tesk.hpp"
#include "elf/elf_exception.hpp"
#include "elf/elf_reader.hpp"
#include "foundation/exception.hpp"
#include "fuzz_support.hpp"

namespace {

struct Target {
    const char* model;
    const char* sequencer;  // nullptr: none given
};

// Every kind at least once, KELONO with both sequencers, and a few models of
// the same families.
constexpr Target kTargets[] = {
    {"DORVKA", nullptr},  {"DORVRE", nullptr},  {"TAVIK8", nullptr}, {"KELORE4", nullptr},
    {"KELOVI4", nullptr}, {"KELONO", "sg"},     {"KELONO", "qa"},    {"KELOKA", nullptr},
    {"JARNKA", nullptr},  {"PIRELKA", nullptr}, {"TAVIK4", nullptr}, {"DORVMO", nullptr},
    {"KELORE2", nullptr}, {"KELOVI8", nullptr}, {"DORVTU", nullptr}, {"KELOVI2", nullptr},
};

// One bit each in the option byte.
constexpr const char* kOptions[] = {"ME", "PC", "RT", "CNT", "MF", "QA", "QC2CH", "DIG"};

// The Tavik models need one; odd ones reach the converters' range checks.
constexpr double kSampleRates[] = {2.4e9, 2.0e9, 1.8e9, 1.0e9, 1.5e6, 1.0, 1e15, 0.5};

std::string keywordArguments(const Target& target, std::uint8_t rateByte) {
    boost::json::object keywords;
    if (target.sequencer != nullptr) {
        keywords["sequencer"] = target.sequencer;
    }
    if (std::string(target.model).starts_with("TAVIK")) {
        keywords["samplerate"] = kSampleRates[rateByte % std::size(kSampleRates)];
    }
    const boost::filesystem::path waves = tarvek::fuzz::scratchFolder() / "waves";
    keywords["wavepath"] = waves.string();
    keywords["waveforms"] = nullptr;
    return boost::json::serialize(keywords);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarvek::fuzz::quietProcess();
    tarvek::fuzz::emptyHome();
    boost::filesystem::create_directories(tarvek::fuzz::scratchFolder() / "waves");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvek::fuzz::Input input(data, size);
    const Target& target = kTargets[input.byte() % std::size(kTargets)];
    const std::uint8_t optionBits = input.byte();
    const std::uint8_t rateAndCore = input.byte();
    std::string options;
    for (std::size_t bit = 0; bit < std::size(kOptions); ++bit) {
        if ((optionBits >> bit) & 1U) {
            options += kOptions[bit];
            options += '\n';
        }
    }
    const std::size_t core = rateAndCore >> 6;
    const std::string program = input.rest();

    std::pair<std::string, std::string> result;
    try {
        result = tarvek::compileTesk(program, target.model, options, core,
                                     keywordArguments(target, rateAndCore));
    } catch (const tarvek::Exception&) {
        return 0;  // refused arguments or a failed compilation, with its report
    }

    // What was written reads back.
    const std::string& image = result.first;
    if (image.size() % 4 != 0) {
        std::abort();
    }
    try {
        const tarvek::ElfReader reader =
            tarvek::ElfReader::fromImage(std::vector<char>(image.begin(), image.end()));
        reader.getCode();
        reader.getLineMap();
    } catch (const ElfException&) {
        std::abort();
    }
    boost::system::error_code ec;
    boost::json::parse(result.second, ec);
    if (ec) {
        std::abort();
    }
    return 0;
}
