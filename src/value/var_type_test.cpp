/*
 * Checks the texts and the combination rules of both enumerations, including numbers that name no
 * enumerator. The type table is restated here as strings of letters, separate from the one in the
 * implementation, and all 49 operand pairs are compared through a small decoder. The subtype rules
 * are sampled with a list of cases instead.
 */
#include "value/var_type.hpp"

#include <gtest/gtest.h>

#include "value/value_exception.hpp"

namespace tarvek {
namespace {

// Each position equals the enumerator's number, so the expected names and rows can be indexed
// alongside it.
constexpr VarType kAll[] = {VarType::NoType, VarType::Void, VarType::Var, VarType::String,
                            VarType::Const,  VarType::Wave, VarType::CVar};

TEST(VarType, Texts) {
    const char* names[] = {"notype", "void", "var", "string", "const", "wave", "cvar"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(str(kAll[i]), names[i]);
    }
    // 7 and -1 lie just past either end of the valid range 0 to 6.
    EXPECT_EQ(str(static_cast<VarType>(7)), "notype");
    EXPECT_EQ(str(static_cast<VarType>(-1)), "notype");
    EXPECT_EQ(str(VarSubType::None), "none");
    EXPECT_EQ(str(VarSubType::Bool), "bool");
    EXPECT_EQ(str(VarSubType::Arg), "arg");
    EXPECT_EQ(str(VarSubType::Vect), "vect");
    EXPECT_EQ(str(static_cast<VarSubType>(4)), "none");
}

TEST(VarType, CombineTable) {
    // Rows left operand, columns right operand, letters in the order of kAll.
    const char* rows[] = {"nVvscwC", "VVvsvwv", "vVvsvwv", "sVvssws",
                          "cVvwcwC", "wVvwwww", "CVvwCwC"};
    // Case matters: V is Void and v is Var, c is Const, and C reaches CVar through the default, as
    // would a mistyped letter.
    auto decode = [](char c) {
        switch (c) {
            case 'n':
                return VarType::NoType;
            case 'V':
                return VarType::Void;
            case 'v':
                return VarType::Var;
            case 's':
                return VarType::String;
            case 'c':
                return VarType::Const;
            case 'w':
                return VarType::Wave;
            default:
                return VarType::CVar;
        }
    };
    for (int a = 0; a < 7; ++a) {
        for (int b = 0; b < 7; ++b) {
            EXPECT_EQ(combine(kAll[a], kAll[b]), decode(rows[a][b]))
                << str(kAll[a]) << " with " << str(kAll[b]);
        }
    }
    // The first two pairs show that swapping operands can change the result; the last two give
    // CVar either way.
    EXPECT_EQ(combine(VarType::String, VarType::Const), VarType::String);
    EXPECT_EQ(combine(VarType::Const, VarType::String), VarType::Wave);
    EXPECT_EQ(combine(VarType::Void, VarType::Const), VarType::Var);
    EXPECT_EQ(combine(VarType::Const, VarType::Void), VarType::Void);
    EXPECT_EQ(combine(VarType::Const, VarType::CVar), VarType::CVar);
    EXPECT_EQ(combine(VarType::CVar, VarType::Const), VarType::CVar);
}

TEST(VarType, CombineRefusesNumbersOutsideTheEnumeration) {
    try {
        combine(static_cast<VarType>(9), VarType::Var);
        // Reached only when combine returns without throwing.
        FAIL();
    } catch (const VarTypeException& e) {
        // The 9 appears as notype because the message is built with str.
        EXPECT_STREQ(e.what(), "can't combine variables of type notype and var");
    }
    EXPECT_THROW(combine(VarType::Var, static_cast<VarType>(-1)), VarTypeException);
}

TEST(VarSubType, Combine) {
    using S = VarSubType;
    struct Case {
        S a, b, out;
    };
    // Vect with itself gives None, whereas Bool with itself stays Bool.
    const Case cases[] = {
        {S::None, S::Vect, S::Vect}, {S::Arg, S::None, S::Arg},   {S::Vect, S::Arg, S::Arg},
        {S::Bool, S::Vect, S::Bool}, {S::Vect, S::Vect, S::None}, {S::Bool, S::Arg, S::Arg},
        {S::None, S::None, S::None}, {S::Bool, S::Bool, S::Bool},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(combine(c.a, c.b), c.out) << str(c.a) << "," << str(c.b);
    }
}

}  // namespace
}  // namespace tarvek
