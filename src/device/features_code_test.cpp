/*
 * Checks features codes in both directions. Decoding builds a DeviceType from a family and a code
 * and compares model and options; generation turns a name and option text into a number. One test
 * chains the two, so that the masks used for writing and for reading are held against each other.
 * The last one pins down the messages and error code for names that cannot be encoded.
 */
#include "device/features_code.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "device/device_type.hpp"
#include "foundation/exception.hpp"

namespace tarvek {
namespace {

using C = DeviceTypeCode;
using F = DeviceFamily;
using O = DeviceOption;

TEST(FeaturesCode, Decoding) {
    struct Case {
        DeviceFamily family;
        sfc::FeaturesCode code;
        DeviceTypeCode model;
        std::vector<O> options;  // in name order
    };
    // The model number is bits 6 to 8: 0x21C0 has 7 there, which is KELOVI2, and 0x2000 adds RTR.
    // A number the family does not use falls back to its plain model, so DORV with 0x140 (number
    // 5) gives DORV. Options such as IA for DORVMO or AWG for DORVTU appear without a bit in the
    // code.
    const Case cases[] = {
        {F::DORV, 0x40, C::DORVKA, {}},
        {F::DORV, 0x49, C::DORVKA, {O::MF, O::QA}},
        {F::DORV, 0x140, C::DORV, {}},
        {F::DORV, 0x100, C::DORVMO, {O::IA}},
        {F::DORV, 0x80 | 0x1000 | 0x1, C::DORVTU, {O::AWG, O::MF}},
        {F::DORV, 0xC0 | 0x1000 | 0x1, C::DORVRE, {O::AWG, O::QE}},
        {F::DORV, 0x100 | 0x800, C::DORVMO, {O::_10G, O::IA}},
        {F::KELO, 0x21C0, C::KELOVI2, {O::RTR}},
        {F::KELO, 0x20, C::KELO, {O::FF}},
        {F::KELO, 0x1080, C::KELORE4, {}},
        {F::KELO, 0x1040, C::KELORE2, {O::_16W}},
        {F::KELO, 0x140 | 0x8 | 0x800 | 0x8000, C::KELONO, {O::LRT, O::QC2CH, O::QC6CH}},
        {F::KELO, 0x180 | 0x2000 | 0x4000, C::KELOKA, {}},
        {F::KELO, 0x180 | 0x200 | 0x1, C::KELOKA, {O::AWG, O::MF}},
        {F::KELO, 0xC0 | 0x4000, C::KELOVI4, {O::PLUS}},
        {F::KELO, 0x100 | 0x20, C::KELOVI8, {O::FF}},
        {F::TAVIK, 0x280, C::TAVIK8, {O::ME}},
        {F::TAVIK, 0x40 | 0x10000 | 0x8000, C::TAVIK4, {O::CNT, O::PC}},
        {F::TAVIK, 0xC0 | 0x200, C::TAVIK, {}},
        {F::NESK, 0x60, C::NESKKA, {O::PID}},
        {F::NESK, 0x80 | 0x2 | 0x1, C::NESKPE, {O::MF}},
        {F::ROBAN, 0xFFFFFFFF, C::ROBAN, {}},
        {F::WEXO, 0x40, C::WEXO, {}},
        {F::HWMOCK, 0, C::HWMOCK, {O::FF}},
        {F::LUMO, 0x480, C::LUMOMO, {O::DIG, O::IA}},
        {F::LUMO, 0x8041, C::LUMOKA, {O::IA, O::MD}},
        {F::JARN, 0x40 | 0x200 | 0x20, C::JARNKA, {O::AWG, O::FF}},
        {F::JARN, 0x80 | 0x20, C::JARN, {O::FF}},
        {F::PIREL, 0x40 | 0x400 | 0x800, C::PIRELKA, {O::BOX, O::F200M}},
        {F::PIREL, 0x20, C::PIREL, {O::FF}},
        {F::KELOWOL, 0x80 | 0x20, C::KELODAX4, {O::FF}},
        {F::none, 0x49, C::none, {}},
        {F::unknown, 0x49, C::unknown, {}},
        {static_cast<F>(3), 0x49, C::unknown, {}},
        // Options are read from the low 32 bits only.
        {F::DORV, 0x100000000ULL | 0x40, C::DORVKA, {}},
    };
    for (const auto& c : cases) {
        const DeviceType d(c.family, c.code);
        EXPECT_EQ(d.code(), c.model) << std::hex << c.code;
        EXPECT_EQ(std::vector<O>(d.options().begin(), d.options().end()), c.options)
            << std::hex << c.code;
    }
}

TEST(FeaturesCode, Generation) {
    // 0x40 for the model, 0x1 for MD and 0x8000 for IA add up to 0x8041; XYZ is dropped.
    EXPECT_EQ(generateSfc("LUMOKA", "MD\nIA\nXYZ"), 0x8041u);
    EXPECT_EQ(generateSfc("LUMOMO", "IA\nDIG"), 0x480u);
    EXPECT_EQ(generateSfc("LUMOKA", "MF"), 0x40u);
    // All nine Lumo options at once, so a wrong or missing mask changes the sum.
    EXPECT_EQ(generateSfc("LUMOKA", "MD\nPID\nMOD\nFF\nDIG\nF5M\nBOX\nIA\nNOUI"), 0x2CC67u);
}

// The inverse holds for options the model lists. FF, BOX and NOUI survive, as 0x24060 for LUMOKA
// and 0x240A0 for LUMOMO, while MF has no Lumo bit and is lost on the way.
TEST(FeaturesCode, GenerationAndDecodingAreInverse) {
    for (const char* name : {"LUMOKA", "LUMOMO"}) {
        const auto code = generateSfc(name, "FF\nBOX\nMF\nNOUI");
        const DeviceType d(F::LUMO, code);
        EXPECT_EQ(d.code(), toDeviceTypeCode(name));
        EXPECT_TRUE(d.hasOption(O::FF));
        EXPECT_TRUE(d.hasOption(O::BOX));
        EXPECT_TRUE(d.hasOption(O::NOUI));
        EXPECT_FALSE(d.hasOption(O::MF));
    }
}

TEST(FeaturesCode, GenerationRefusals) {
    struct Case {
        const char* name;
        const char* message;
    };
    // The first two rows pass the family check and fail on the model; the others fail on the
    // family. An empty name belongs to the none family, whose text is empty, hence the bare
    // brackets.
    const Case cases[] = {
        {"LUMO", "Requested to generate an SFC for an unsupported device type (LUMO)."},
        {"LUMOKAX", "Requested to generate an SFC for an unsupported device type (unknown)."},
        {"TAVIK8", "Request to generate SFC code for an unsupported device family (TAVIK)."},
        {"", "Request to generate SFC code for an unsupported device family ()."},
        {"xyz", "Request to generate SFC code for an unsupported device family (unknown)."},
    };
    for (const auto& c : cases) {
        try {
            generateSfc(c.name, "ME");
            // Reached when nothing was thrown. ADD_FAILURE does not stop the test, so the
            // remaining rows still run.
            ADD_FAILURE() << "accepted " << c.name;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.code().value(), 0x8000);
        }
    }
}

}  // namespace
}  // namespace tarvek
