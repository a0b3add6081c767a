/*
 * Pins the behaviour of compile-time values: the tags the constructors set, the conversions and
 * their failures, equality, and the default texts of the exception classes. Edge values mostly run
 * through tables of inputs and expected results. One test works under a numeric locale with a
 * decimal comma, which the helper class CommaLocale builds and selects, and whose destructor
 * selects the earlier locale again.
 */
#include "value/value.hpp"

#include <stdlib.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>
#include <boost/numeric/conversion/converter_policies.hpp>

#include "value/resources_exception.hpp"
#include "value/value_exception.hpp"

namespace tarvek {
namespace {

TEST(Value, ConstructionSetsTagAndAlternative) {
    EXPECT_EQ(Value().type, Value::Type::Unspecified);
    // A default value still holds the int 0; only the tag marks it as unspecified.
    EXPECT_EQ(std::get<std::int32_t>(Value().data), 0);
    EXPECT_EQ(Value(7).type, Value::Type::Int);
    EXPECT_EQ(Value(true).type, Value::Type::Bool);
    EXPECT_EQ(Value(2.5).type, Value::Type::Double);
    // A pointer converts to bool by a standard conversion, which overload resolution prefers to
    // building a std::string. The const char* constructor is what keeps a literal a text.
    EXPECT_EQ(Value("abc").type, Value::Type::String);
    EXPECT_EQ(Value(std::string("abc")).toString(), "abc");
}

TEST(Value, DoubleToIntRanges) {
    struct Case {
        double in;
        std::int32_t out;
    };
    // The rows sit on both sides of the range limits. 4294967295.5 truncates to 4294967295, whose
    // 32 bits are all set, which reads as -1 when signed.
    const Case cases[] = {
        {2147483647.9, 2147483647},
        {-2147483648.9, INT32_MIN},
        {2147483648.0, INT32_MIN},
        {3000000000.0, -1294967296},
        {4294967295.5, -1},
        {-0.9, 0},
        {1.9, 1},
        {-1.9, -1},
        {4294967295.99, -1},
        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Value(c.in).toInt(), c.out) << c.in;
    }
}

TEST(Value, DoubleToIntOverflowKinds) {
    // The list starts at the first whole number that is refused; the infinities must take the same
    // path as merely large values.
    for (double x : {-2147483649.0, -1e300, -std::numeric_limits<double>::infinity()}) {
        try {
            Value(x).toInt();
            // Reached only when the conversion returned instead of throwing.
            ADD_FAILURE() << x;
        } catch (const boost::numeric::negative_overflow& e) {
            // boost::throw_exception may throw a class derived from the one it is given, so the
            // handler catches by reference to the base.
            EXPECT_STREQ(e.what(), "bad numeric conversion: negative overflow");
        }
    }
    // 4294967296.0 is 2^32, the first value that no longer fits an unsigned 32-bit pattern.
    for (double x : {4294967296.0, 1e300, std::numeric_limits<double>::infinity()}) {
        try {
            Value(x).toInt();
            ADD_FAILURE() << x;
        } catch (const boost::numeric::positive_overflow& e) {
            EXPECT_STREQ(e.what(), "bad numeric conversion: positive overflow");
        }
    }
}

TEST(Value, TextToNumbers) {
    EXPECT_EQ(Value(" -7").toInt(), -7);
    EXPECT_EQ(Value("12abc").toInt(), 12);
    // This is 2^32 + 1, and the low 32 bits that remain are 1.
    EXPECT_EQ(Value("4294967297").toInt(), 1);
    EXPECT_EQ(Value("+3").toInt(), 3);
    EXPECT_THROW(Value("abc").toInt(), std::invalid_argument);
    EXPECT_THROW(Value("").toInt(), std::invalid_argument);
    // About 1e20, above the signed 64-bit limit of roughly 9.2e18, so the parse throws before any
    // cut to 32 bits.
    EXPECT_THROW(Value("99999999999999999999").toInt(), std::out_of_range);
    EXPECT_DOUBLE_EQ(Value(" 2.5e1x").toDouble(), 25.0);
    EXPECT_THROW(Value("x").toDouble(), std::invalid_argument);
    EXPECT_THROW(Value("1e999").toDouble(), std::out_of_range);
}

TEST(Value, ConversionTable) {
    EXPECT_EQ(Value(-5).toDouble(), -5.0);
    EXPECT_EQ(Value(true).toInt(), 1);
    EXPECT_EQ(Value(false).toDouble(), 0.0);
    EXPECT_TRUE(Value(-3).toBool());
    EXPECT_FALSE(Value(0).toBool());
    EXPECT_EQ(Value(-42).toString(), "-42");
    EXPECT_EQ(Value(true).toString(), "1");
    EXPECT_EQ(Value(false).toString(), "0");
    EXPECT_EQ(Value(2.5).toString(), "2.500000");
    EXPECT_EQ(Value(100000.0).toString(), "100000.000000");
    EXPECT_EQ(Value(0.0000005).toString(), "0.000000");  // 5e-7 is a little below the half
    // The sign of a negative zero survives in the text.
    EXPECT_EQ(Value(-0.0).toString(), "-0.000000");
    // The exact decimal expansion runs to hundreds of digits, so std::to_string supplies the
    // expected text here and for the largest double.
    EXPECT_EQ(Value(1e300).toString(), std::to_string(1e300));
    EXPECT_EQ(Value(-std::numeric_limits<double>::max()).toString(),
              std::to_string(-std::numeric_limits<double>::max()));
}

// Switches LC_NUMERIC to a locale whose decimal point is a comma, built with
// localedef in a scratch folder (only its numeric category); inactive when
// that is not possible here.
class CommaLocale {
  public:
    CommaLocale() {
        // With a null name setlocale only queries. The result is copied at once, because a later
        // setlocale call may overwrite its buffer.
        saved_ = std::setlocale(LC_NUMERIC, nullptr);
        char folder[] = "/tmp/value-locale-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return;
        }
        folder_ = folder;
        std::ofstream(folder_ + "/comma.src")
            << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
               "END LC_NUMERIC\n";
        // The -c option makes localedef write its output despite warnings, which a source with a
        // single category provokes. The exit status is ignored, since the setlocale call below
        // shows whether the locale is usable.
        const std::string command = "localedef -c -i " + folder_ + "/comma.src -f ANSI_X3.4-1968 " +
                                    folder_ + "/comma >/dev/null 2>&1";
        (void)std::system(command.c_str());
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        const char* path = std::getenv("LOCPATH");
        savedLocPath_ = path ? path : "";
        // glibc searches the LOCPATH folder for locale names, so it must be set before "comma" is
        // requested.
        setenv("LOCPATH", folder_.c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        if (savedLocPath_.empty()) {
            unsetenv("LOCPATH");
        } else {
            setenv("LOCPATH", savedLocPath_.c_str(), 1);
        }
        if (!folder_.empty()) {
            // The overload with an error code reports a failed deletion without throwing, which
            // matters in a destructor.
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    bool active() const { return active_; }

  private:
    std::string saved_;
    std::string savedLocPath_;
    std::string folder_;
    bool active_ = false;
};

TEST(Value, NumberTextsIgnoreTheHostLocale) {
    // Lives to the end of the test body, so the destructor also runs when the test is skipped or
    // an assertion leaves early.
    const CommaLocale comma;
    if (!comma.active()) {
        GTEST_SKIP() << "no locale with a decimal comma available";
    }
    // An assertion rather than an expectation: without the comma in effect, the checks below would
    // pass and prove nothing.
    ASSERT_EQ(std::to_string(2.5), "2,500000");  // the comma locale is in effect
    EXPECT_EQ(Value(2.5).toString(), "2.500000");
    EXPECT_EQ(Value(-1234567.0).toString(), "-1234567.000000");
    EXPECT_EQ(Value(" 2.5e1x").toDouble(), 25.0);
    // In the "C" locale the comma ends the number and 0 is read; a parse that followed the host
    // locale would give 0.5.
    EXPECT_EQ(Value("0,5").toDouble(), 0.0);
    EXPECT_THROW(Value("x").toDouble(), std::invalid_argument);
    EXPECT_THROW(Value("1e999").toDouble(), std::out_of_range);
}

TEST(Value, ToBool) {
    EXPECT_FALSE(Value(1e-16).toBool());
    // 2^-52 equals the tolerance and is the smallest magnitude that counts as true; 1e-16 lies
    // below it.
    EXPECT_TRUE(Value(std::ldexp(1.0, -52)).toBool());
    EXPECT_TRUE(Value(-0.5).toBool());
    EXPECT_FALSE(Value(std::numeric_limits<double>::quiet_NaN()).toBool());
    EXPECT_TRUE(Value("true").toBool());
    EXPECT_FALSE(Value("True").toBool());
    EXPECT_FALSE(Value("1").toBool());
}

TEST(Value, ConversionsRefuseUnspecifiedAndUnknownTags) {
    const Value unspecified;
    Value unknown;
    // The enum has a fixed underlying type, so 9 is a valid value of it although no enumerator has
    // that number.
    unknown.type = static_cast<Value::Type>(9);
    struct Case {
        const char* name;
        std::function<void(const Value&)> call;
    };
    // The comparison row compares a value with itself, because with different tags operator==
    // would return false before it reaches the failure.
    const Case cases[] = {
        {"toInt conversion", [](const Value& v) { v.toInt(); }},
        {"toDouble conversion", [](const Value& v) { v.toDouble(); }},
        {"toBool conversion", [](const Value& v) { v.toBool(); }},
        {"toString conversion", [](const Value& v) { v.toString(); }},
        {"comparison", [](const Value& v) { (void)(v == v); }},
    };
    for (const auto& c : cases) {
        // The two arrays run in parallel: prefixes[i] is the start of the message expected for
        // values[i].
        const Value* values[] = {&unspecified, &unknown};
        const char* prefixes[] = {"unspecified", "unknown"};
        for (int i = 0; i < 2; ++i) {
            try {
                c.call(*values[i]);
                ADD_FAILURE() << c.name;
            } catch (const ValueException& e) {
                EXPECT_EQ(std::string(e.what()),
                          std::string(prefixes[i]) + " value type detected in " + c.name);
            }
        }
    }
}

TEST(Value, TagAndDataOutOfStepIsRefused) {
    Value v(3);
    // Only the tag changes; the data is still the int 3, so the lookup of a text finds nothing and
    // the conversion throws.
    v.type = Value::Type::String;
    EXPECT_THROW(v.toString(), ValueException);
}

TEST(Value, Equality) {
    EXPECT_FALSE(Value(1) == Value(1.0));
    EXPECT_FALSE(Value() == Value(1));
    EXPECT_FALSE(Value(1) == Value());
    // The two sides differ by about 5.6e-17, a quarter of the tolerance. The 1e-15 in the next
    // check is over four times the tolerance.
    EXPECT_TRUE(Value(0.1 + 0.2) == Value(0.3));
    EXPECT_FALSE(Value(1.0) == Value(1.0 + 1e-15));
    EXPECT_FALSE(Value(std::numeric_limits<double>::quiet_NaN()) ==
                 Value(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(Value("ab") == Value(std::string("ab")));
    EXPECT_FALSE(Value("ab") == Value("ab "));
    EXPECT_TRUE(Value(true) == Value(true));
    EXPECT_TRUE(Value(-4) == Value(-4));
    // Value declares no operator!=; C++20 derives this expression from operator==.
    EXPECT_TRUE(Value(-4) != Value(4));
    // Both tags are equal here, so the comparison goes on to the data and throws, unlike the mixed
    // pairs above that are simply unequal.
    EXPECT_THROW((void)(Value() == Value()), ValueException);
}

TEST(Value, ExceptionDefaults) {
    EXPECT_STREQ(ValueException().what(), "Value Exception");
    EXPECT_STREQ(ValueException("x").what(), "x");
    EXPECT_STREQ(VarTypeException().what(), "VarType Exception");
    EXPECT_STREQ(VarTypeException("y").what(), "y");
    EXPECT_STREQ(ResourcesException().what(), "Resource Exception");
    EXPECT_STREQ(ResourcesException("z").what(), "z");
}

}  // namespace
}  // namespace tarvek
