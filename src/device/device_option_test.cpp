/*
 * Checks option names, the splitting of option text, and the option set built from them. The cases
 * follow the path of real input: text is split into names, names become a set, and the set is read
 * back through its iterators or as joined text. Several expectations fix what is dropped or
 * refused, since the strict lookup throws while the set builder skips.
 */
#include "device/device_option.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"

namespace tarvek {
namespace {

using O = DeviceOption;
using F = DeviceFamily;

// Copies the options in iteration order, so comparing the result with a vector checks order as
// well as membership.
std::vector<O> members(const DeviceOptionSet& set) {
    return {set.begin(), set.end()};
}

// Runs over all 31 values, 0 to 30. The NESK half passes only because the lookup knows "MFK" and
// "RTK" next to the plain names.
TEST(DeviceOption, EveryNameRoundTrips) {
    for (std::uint32_t value = 0; value <= 30; ++value) {
        const auto option = static_cast<O>(value);
        EXPECT_EQ(toDeviceOption(toString(option, F::TAVIK)), option) << value;
        EXPECT_EQ(toDeviceOption(toString(option, F::NESK)), option) << value;
    }
    EXPECT_EQ(toString(O::_10G, F::DORV), "10G");
    EXPECT_EQ(toString(O::_16W, F::KELO), "16W");
    EXPECT_EQ(toString(O::F200M, F::PIREL), "F200M");
    // 31 is one past the last option and must give the empty text instead of reading beyond the
    // name table.
    EXPECT_EQ(toString(static_cast<O>(31), F::KELO), "");
}

TEST(DeviceOption, NeskSpellings) {
    EXPECT_EQ(toString(O::MF, F::NESK), "MFK");
    EXPECT_EQ(toString(O::RT, F::NESK), "RTK");
    EXPECT_EQ(toString(O::MF, F::TAVIK), "MF");
    EXPECT_EQ(toString(O::RT, F::KELO), "RT");
    // A combination that contains NESK is not NESK itself, so the special spelling must not
    // appear.
    EXPECT_EQ(toString(O::MF, F::NESK | F::DORV), "MF");
    EXPECT_EQ(toDeviceOption("MFK"), O::MF);
    EXPECT_EQ(toDeviceOption("MF"), O::MF);
    EXPECT_EQ(toDeviceOption("RTK"), O::RT);
}

TEST(DeviceOption, RefusedNames) {
    struct Case {
        const char* name;
        const char* message;
    };
    // Lookup neither trims nor folds case, and the message quotes the name as received, including
    // a blank or a carriage return.
    const Case cases[] = {
        {"", "Empty device option string."},
        {"mf", "Unknown device option 'mf'."},
        {" MF", "Unknown device option ' MF'."},
        {"MF\r", "Unknown device option 'MF\r'."},
    };
    for (const auto& c : cases) {
        try {
            toDeviceOption(c.name);
            // Reached only when the call above did not throw; without it an accepted name would
            // pass unnoticed.
            ADD_FAILURE() << "accepted '" << c.name << "'";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.code().value(), 0x8000);
        }
    }
}

TEST(DeviceOption, Splitting) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        V names;
    };
    // Only the outer ends are trimmed, so "ME " keeps its blank in the first row. Text made of
    // white space alone gives no names, whereas a doubled inner line feed gives an empty one.
    const Case cases[] = {
        {" ME \nMF\n", V{"ME ", "MF"}},
        {"\n\n\n", V{}},
        {"", V{}},
        {" \t\r\n", V{}},
        {"ME\n\nMF", V{"ME", "", "MF"}},
        {"ME\r\nMF", V{"ME\r", "MF"}},
        {"ME", V{"ME"}},
        {"ME MF", V{"ME MF"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitDeviceOptions(c.text), c.names) << '"' << c.text << '"';
    }
    EXPECT_TRUE(toDeviceOptions(splitDeviceOptions("ME\r\nMF"), F::TAVIK).contains(O::MF));
    // The first name is "ME\r", which matches no option, so ME is silently left out while MF is
    // found.
    EXPECT_FALSE(toDeviceOptions(splitDeviceOptions("ME\r\nMF"), F::TAVIK).contains(O::ME));
}

// Five names shrink to two members: the empty name and "XYZ" are skipped, and the second "ME" is a
// duplicate.
TEST(DeviceOptionSet, FromNamesSkipsWhatIsNoOption) {
    const auto set = toDeviceOptions({"ME", "", "XYZ", "MF", "ME"}, F::TAVIK);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(members(set), (std::vector<O>{O::ME, O::MF}));
    EXPECT_EQ(set.family(), F::TAVIK);
}

TEST(DeviceOptionSet, OrderFollowsTheFamilyNames) {
    DeviceOptionSet nesk(F::NESK);
    nesk.insert(O::MF);
    nesk.insert(O::MD);
    // The repeated insert must leave neither a second member nor a second entry in the iteration.
    nesk.insert(O::MF);
    EXPECT_EQ(members(nesk), (std::vector<O>{O::MD, O::MF}));
    // The set is keyed by NESK names but written for TAVIK, which shows that the spelling follows
    // the argument.
    EXPECT_EQ(toString(nesk, F::TAVIK, ","), "MD,MF");
    EXPECT_EQ(toString(nesk, F::NESK, ", "), "MD, MFK");
    EXPECT_EQ(toString(DeviceOptionSet(F::NESK), F::NESK, ","), "");

    // "10G" sorts before letters.
    const DeviceOptionSet dorv({O::QE, O::_10G, O::AWG}, F::DORV);
    EXPECT_EQ(toString(dorv, F::DORV, "|"), "10G|AWG|QE");
}

// The names stored in the two sets differ ("MFK" against "MF"), yet they are equal because only
// the option values are compared.
TEST(DeviceOptionSet, EqualityIgnoresFamily) {
    const DeviceOptionSet a({O::MF, O::ME}, F::NESK);
    const DeviceOptionSet b({O::ME, O::MF}, F::TAVIK);
    const DeviceOptionSet c({O::ME}, F::TAVIK);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(DeviceOptionSet().empty());
    EXPECT_TRUE(a.contains(O::ME));
    EXPECT_FALSE(c.contains(O::MF));

    // Inserting into the copy must leave `a` unchanged, so the two compare as different
    // afterwards.
    auto copy = a;
    copy.insert(O::IA);
    EXPECT_FALSE(copy == a);
    EXPECT_EQ(members(copy), (std::vector<O>{O::IA, O::ME, O::MF}));
}

}  // namespace
}  // namespace tarvek
