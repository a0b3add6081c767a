/*
 * Pins how a model code and a sequencer choice become an AWG kind, the text of a choice, the
 * wording of the unsupported-target message and the behaviour of kind masks. A table covers the
 * models whose kind does not depend on the choice, and KELONO is checked by itself because its
 * kind does. Integers cast to the enums exercise the fallbacks for values that have no enumerator.
 */
#include "device/awg_device_type.hpp"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

using C = DeviceTypeCode;
using K = AwgDeviceType;
using S = AwgSequencerType;

TEST(AwgDeviceType, EveryModelUnderEverySequencerChoice) {
    // The kind of each code; KELONO is checked apart below.
    struct Case {
        DeviceTypeCode code;
        AwgDeviceType kind;
    };
    // The last two rows cast plain integers, so a code from outside must come back as unsupported
    // too.
    const Case cases[] = {
        {C::none, K::unsupported},
        {C::NESK, K::unsupported},
        {C::NESKKA, K::unsupported},
        {C::NESKPE, K::unsupported},
        {C::DORV, K::baltor},
        {C::DORVKA, K::baltor},
        {C::DORVTU, K::baltor},
        {C::DORVRE, K::fendral},
        {C::DORVMO, K::baltor},
        {C::LUMO, K::unsupported},
        {C::LUMOKA, K::unsupported},
        {C::LUMOMO, K::unsupported},
        {C::TAVIK, K::unsupported},
        {C::TAVIK4, K::quensa},
        {C::TAVIK8, K::quensa},
        {C::KELO, K::unsupported},
        {C::KELORE2, K::vardel_qa},
        {C::KELORE4, K::vardel_qa},
        {C::KELOVI2, K::vardel_sg},
        {C::KELOVI4, K::vardel_sg},
        {C::KELOVI8, K::vardel_sg},
        {C::KELOKA, K::vardel_li},
        {C::ROBAN, K::unsupported},
        {C::KELOWOL, K::unsupported},
        {C::KELODAX2, K::unsupported},
        {C::KELODAX4, K::unsupported},
        {C::JARN, K::unsupported},
        {C::JARNKA, K::palmevo},
        {C::HWMOCK, K::unsupported},
        {C::WEXO, K::unsupported},
        {C::PIREL, K::unsupported},
        {C::PIRELKA, K::duvrik},
        {C::unknown, K::unsupported},
        {static_cast<C>(34), K::unsupported},
        {static_cast<C>(0xFFFFFFFF), K::unsupported},
    };
    for (const auto& c : cases) {
        // Running each row under every choice, including 7, which is no enumerator, proves that
        // the choice is ignored for these models.
        for (const auto s : {S::autoSelect, S::QA, S::SG, static_cast<S>(7)}) {
            EXPECT_EQ(toAwgDeviceType(c.code, s), c.kind)
                << toString(c.code) << " with sequencer " << static_cast<unsigned>(s);
        }
    }
    EXPECT_EQ(toAwgDeviceType(C::KELONO, S::SG), K::vardel_qc_sg);
    EXPECT_EQ(toAwgDeviceType(C::KELONO, S::QA), K::vardel_qa);
    // KELONO has no default kind: leaving the choice on auto is as unsupported as the undefined
    // value 3.
    EXPECT_EQ(toAwgDeviceType(C::KELONO, S::autoSelect), K::unsupported);
    EXPECT_EQ(toAwgDeviceType(C::KELONO, static_cast<S>(3)), K::unsupported);
}

TEST(AwgDeviceType, SequencerChoiceText) {
    EXPECT_EQ(toString(S::autoSelect), "auto");
    EXPECT_EQ(toString(S::QA), "QA");
    EXPECT_EQ(toString(S::SG), "SG");
    EXPECT_EQ(toString(static_cast<S>(3)), "unknown");
}

TEST(AwgDeviceType, UnsupportedMessage) {
    EXPECT_EQ(makeUnsupportedAwgSequencerErrorMessage(C::KELONO, S::autoSelect),
              "Unsupported device or sequencer type (KELONO, sequencer: auto).");
    // The text of the model none is empty, so the message has nothing between the bracket and the
    // comma.
    EXPECT_EQ(makeUnsupportedAwgSequencerErrorMessage(C::none, S::QA),
              "Unsupported device or sequencer type (, sequencer: QA).");
    EXPECT_EQ(makeUnsupportedAwgSequencerErrorMessage(C::unknown, static_cast<S>(9)),
              "Unsupported device or sequencer type (unknown, sequencer: unknown).");
    EXPECT_EQ(makeUnsupportedAwgSequencerErrorMessage(C::TAVIK, S::SG),
              "Unsupported device or sequencer type (TAVIK, sequencer: SG).");
}

TEST(AwgDeviceType, Masks) {
    // 1 | 4 gives 5; constexpr also proves that the operator works in constant expressions.
    constexpr auto mask = K::baltor | K::fendral;
    EXPECT_EQ(mask, 5u);
    EXPECT_TRUE(isIn(K::fendral, mask));
    EXPECT_FALSE(isIn(K::quensa, mask));
    // unsupported is 0 and shares no bit with a mask, so it is in no set.
    EXPECT_FALSE(isIn(K::unsupported, mask));
    // This takes the overload with a mask on the left: 5 | 256 = 261.
    EXPECT_TRUE(isIn(K::duvrik, mask | K::duvrik));
}

}  // namespace
}  // namespace tarvek
