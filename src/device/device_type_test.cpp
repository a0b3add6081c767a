/*
 * Checks DeviceType as a value: how it is built from names, option text or a bare family, and how
 * it then compares, copies, moves, prints and answers predicates. The table-driven tests run each
 * row through a constructor and compare code, family and options, with the row's input streamed
 * into the failure message. Names that match no model are expected to give an unknown device
 * rather than an error, and the none device is kept apart from the unknown one.
 */
#include "device/device_type.hpp"

#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device/device_family_factory.hpp"

namespace tarvek {
namespace {

using C = DeviceTypeCode;
using F = DeviceFamily;
using O = DeviceOption;

// Copies the options in the set's iteration order, so comparing with a listed vector checks order
// as well as content.
std::vector<O> optionsOf(const DeviceType& d) {
    return {d.options().begin(), d.options().end()};
}

// Lookup is exact: lower case, a leading blank or an extra letter gives unknown. Two texts, the
// empty one and "none", parse to the none code, which prints back as the empty one.
TEST(DeviceTypeCode, NamesAndTexts) {
    EXPECT_EQ(toDeviceTypeCode(""), C::none);
    EXPECT_EQ(toDeviceTypeCode("none"), C::none);
    EXPECT_EQ(toDeviceTypeCode("unknown"), C::unknown);
    EXPECT_EQ(toDeviceTypeCode("tavik8"), C::unknown);
    EXPECT_EQ(toDeviceTypeCode(" TAVIK8"), C::unknown);
    EXPECT_EQ(toDeviceTypeCode("TAVIK8X"), C::unknown);
    EXPECT_EQ(toDeviceTypeCode("TAVIK8"), C::TAVIK8);
    EXPECT_EQ(toString(C::none), "");
    EXPECT_EQ(toString(C::unknown), "unknown");
    EXPECT_EQ(toString(static_cast<C>(34)), "unknown");
    // Parsing must undo printing for all 32 models. A code known to one direction alone would come
    // back as unknown and fail here; none is left out because its text is empty.
    for (std::uint32_t code = 1; code <= 32; ++code) {
        const auto text = toString(static_cast<C>(code));
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(toDeviceTypeCode(text), static_cast<C>(code)) << text;
    }
    EXPECT_EQ(toString(C::KELODAX2), DeviceTypeCodeName::kelodax2);
    EXPECT_EQ(DeviceTypeCodeName::none, "none");
    std::ostringstream os;
    os << C::PIRELKA;
    EXPECT_EQ(os.str(), "PIRELKA");
}

TEST(DeviceTypeCode, AllDevices) {
    const auto& all = allDevices();
    // 33 is the none code plus the 32 models; unknown is not counted as a device.
    ASSERT_EQ(all.size(), 33u);
    EXPECT_EQ(*all.begin(), C::none);
    EXPECT_EQ(*all.rbegin(), C::PIRELKA);
    EXPECT_EQ(all.count(C::unknown), 0u);
    // Equal addresses show that both calls hand out the same set, not a fresh copy.
    EXPECT_EQ(&all, &allDevices());
}

TEST(DeviceType, FromNameAndOptionText) {
    struct Case {
        const char* name;
        const char* options;
        DeviceTypeCode code;
        DeviceFamily family;
        std::vector<O> options_;
    };
    // Unknown option names and blank lines are dropped, not refused, so the TAVIK8 row keeps ME
    // and MF. TAVIK9 is no known model, yet it keeps the TAVIK family and its options. The none
    // device drops even a valid option, and NESKKA reads MFK as MF.
    const Case cases[] = {
        {"TAVIK8", "ME\nXYZ\n\nMF", C::TAVIK8, F::TAVIK, {O::ME, O::MF}},
        {"", "ME", C::none, F::none, {}},
        {"none", "ME", C::none, F::none, {}},
        {"TAVIK9", "ME", C::unknown, F::TAVIK, {O::ME}},
        {"DORVKA", "ME", C::DORVKA, F::DORV, {O::ME}},
        {"XYZ", "MF", C::unknown, F::unknown, {O::MF}},
        {"KELODAX2", "", C::KELODAX2, F::KELOWOL, {}},
        {"KELONO", "  \n ", C::KELONO, F::KELO, {}},
        {"NESKKA", "MFK\nRT", C::NESKKA, F::NESK, {O::MF, O::RT}},
    };
    for (const auto& c : cases) {
        const DeviceType d(c.name, c.options);
        EXPECT_EQ(d.code(), c.code) << c.name;
        EXPECT_EQ(d.family(), c.family) << c.name;
        EXPECT_EQ(optionsOf(d), c.options_) << c.name;
        EXPECT_EQ(d.options().family(), c.family) << c.name;
    }
    // The overload taking a vector drops the unknown name bogus just as the text overload drops
    // XYZ.
    EXPECT_EQ(DeviceType("DORVKA", std::vector<std::string>{"MF", "bogus"}).options(),
              DeviceOptionSet({O::MF}, F::DORV));
}

TEST(DeviceType, BelongsToAndDefined) {
    const DeviceType none("", "ME");
    EXPECT_TRUE(none.belongsTo(F::none));
    EXPECT_FALSE(none.belongsTo(F::TAVIK));
    // Even a mask with every bit set must not match none, whose value 0 has no bit to share with
    // it.
    EXPECT_FALSE(none.belongsTo(static_cast<F>(0xFFFFFFFF)));
    EXPECT_FALSE(isDefined(none));

    const DeviceType tavik9("TAVIK9", "ME");
    EXPECT_TRUE(tavik9.belongsTo(F::TAVIK));
    // The argument is a mask of accepted families: TAVIK is 8 and KELO is 16, so 24 accepts a
    // device of either.
    EXPECT_TRUE(tavik9.belongsTo(F::TAVIK | F::KELO));
    EXPECT_FALSE(tavik9.belongsTo(F::KELO));
    EXPECT_FALSE(tavik9.belongsTo(F::none));
    EXPECT_TRUE(isDefined(tavik9));
    // An unknown model still counts as defined; the none device above does not.
    EXPECT_TRUE(isDefined(DeviceType("XYZ", "")));
}

TEST(DeviceType, FromFamily) {
    struct Case {
        std::uint32_t family;
        DeviceTypeCode code;
        DeviceFamily resultFamily;
        std::vector<O> options;
    };
    // Each valid nonzero family is a single bit and gives its plain model. 3 combines NESK and
    // DORV, so it names no single family and ends as unknown. HWMOCK reports FF although no code
    // was given.
    const Case cases[] = {
        {0, C::none, F::none, {}},          {1, C::NESK, F::NESK, {}},
        {2, C::DORV, F::DORV, {}},          {4, C::LUMO, F::LUMO, {}},
        {8, C::TAVIK, F::TAVIK, {}},        {16, C::KELO, F::KELO, {}},
        {32, C::ROBAN, F::ROBAN, {}},       {64, C::HWMOCK, F::HWMOCK, {O::FF}},
        {128, C::KELOWOL, F::KELOWOL, {}},  {256, C::JARN, F::JARN, {}},
        {512, C::WEXO, F::WEXO, {}},        {1024, C::PIREL, F::PIREL, {}},
        {2048, C::unknown, F::unknown, {}}, {3, C::unknown, F::unknown, {}},
        {4096, C::unknown, F::unknown, {}},
    };
    for (const auto& c : cases) {
        const DeviceType d(static_cast<F>(c.family));
        EXPECT_EQ(d.code(), c.code) << c.family;
        EXPECT_EQ(d.family(), c.resultFamily) << c.family;
        EXPECT_EQ(optionsOf(d), c.options) << c.family;
    }
}

TEST(DeviceType, Factories) {
    for (const std::uint32_t family : {0u, 3u, 2048u}) {
        const auto factory = detail::makeDeviceFamilyFactory(static_cast<F>(family));
        const auto expected = family == 0 ? C::none : C::unknown;
        EXPECT_EQ(factory->makeDeviceType()->code(), expected) << family;
        // 0x40 holds model number 1, which must make no difference here: these factories answer
        // the same with or without a code.
        EXPECT_EQ(factory->makeDeviceType(0x40)->code(), expected) << family;
    }
}

TEST(DeviceType, ValueSemantics) {
    const DeviceType a("TAVIK8", "ME");
    const DeviceType b("TAVIK8", "MF");
    // Comparison ignores options: a and b differ in them yet are equal, and a is not less than b.
    // An ordered set using < would therefore keep just one of the two.
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(DeviceType("DORV", "") < DeviceType("TAVIK8", ""));
    EXPECT_FALSE(a < b);

    DeviceType copy(a);
    EXPECT_EQ(copy.code(), C::TAVIK8);
    EXPECT_EQ(copy.family(), F::TAVIK);
    EXPECT_TRUE(copy.hasOption(O::ME));

    DeviceType assigned;
    assigned = b;
    EXPECT_TRUE(assigned.hasOption(O::MF));
    const DeviceType& self = assigned;
    // Assigning a device to itself must leave its options in place.
    assigned = self;
    EXPECT_TRUE(assigned.hasOption(O::MF));

    DeviceType moved(std::move(copy));
    EXPECT_TRUE(moved.hasOption(O::ME));
    // A moved-from device answers as the none device and takes new values.
    EXPECT_EQ(copy.code(), C::none);  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(copy.options().empty());
    EXPECT_FALSE(copy.hasOption(O::ME));
    EXPECT_TRUE(copy.belongsTo(F::none));
    EXPECT_EQ(toString(copy), "");
    // Copying a moved-from device must work too, and gives another none device.
    EXPECT_EQ(DeviceType(copy).code(), C::none);
    copy = DeviceType("KELONO", "");
    EXPECT_EQ(copy.code(), C::KELONO);

    DeviceType x("DORVKA", "MF");
    DeviceType y("PIRELKA", "MD");
    // Options must travel with the code: MF ends up in y, where DORVKA went.
    x.swap(y);
    EXPECT_EQ(x.code(), C::PIRELKA);
    EXPECT_TRUE(y.hasOption(O::MF));

    std::ostringstream os;
    os << x;
    EXPECT_EQ(os.str(), "PIRELKA");
    // For NESKKA the option MF prints as MFK, and the output follows the set's order, not that of
    // the input text.
    EXPECT_EQ(getOptionsAsString(DeviceType("NESKKA", "MF\nMD"), ","), "MD,MFK");
    EXPECT_TRUE(hasOption(y, O::MF));
}

TEST(DeviceType, ModelPredicates) {
    // DORVMO and LUMOMO answer true without the option, DORVKA needs it, and TAVIK8 and KELONO
    // answer false even when the text names IA.
    EXPECT_TRUE(isIa(DeviceType("DORVMO", "")));
    EXPECT_TRUE(isIa(DeviceType("LUMOMO", "")));
    EXPECT_FALSE(isIa(DeviceType("TAVIK8", "IA")));
    EXPECT_FALSE(isIa(DeviceType("KELONO", "IA")));
    EXPECT_FALSE(isIa(DeviceType("", "IA")));
    EXPECT_TRUE(isIa(DeviceType("DORVKA", "IA")));
    EXPECT_TRUE(isIa(DeviceType("PIRELKA", "IA")));
    EXPECT_TRUE(isIa(DeviceType("XYZ", "IA")));
    EXPECT_FALSE(isIa(DeviceType("DORVKA", "")));

    // For LUMOKA the option that counts is MD and MF is ignored; for DORVKA it is the other way
    // round.
    EXPECT_TRUE(hasMf(DeviceType("LUMOKA", "MD")));
    EXPECT_FALSE(hasMf(DeviceType("LUMOKA", "MF")));
    EXPECT_TRUE(hasMf(DeviceType("DORVKA", "MF")));
    EXPECT_FALSE(hasMf(DeviceType("DORVKA", "MD")));

    // KELONO counts as a Kelore but not as a Kelovi, so the two predicates do not simply follow
    // the family.
    EXPECT_TRUE(isKelore(DeviceType("KELONO", "")));
    EXPECT_TRUE(isKelore(DeviceType("KELORE4", "")));
    EXPECT_FALSE(isKelovi(DeviceType("KELONO", "")));
    EXPECT_TRUE(isKelovi(DeviceType("KELOVI2", "")));
    EXPECT_TRUE(isKelono(DeviceType("KELONO", "")));
    EXPECT_TRUE(isKelodax(DeviceType("KELODAX4", "")));
    EXPECT_FALSE(isKelodax(DeviceType("KELOWOL", "")));
    EXPECT_TRUE(isKeloka(DeviceType("KELOKA", "")));
    EXPECT_TRUE(isJarnka(DeviceType("JARNKA", "")));
    EXPECT_TRUE(isPirelka(DeviceType("PIRELKA", "")));
    EXPECT_TRUE(isLumomo(DeviceType("LUMOMO", "")));
    EXPECT_TRUE(isDorvre(DeviceType("DORVRE", "")));
    EXPECT_FALSE(isDorvre(DeviceType("DORVKA", "")));
}

}  // namespace
}  // namespace tarvek
