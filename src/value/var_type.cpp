/*
 * Turns value types and subtypes into text and works out which one results when two operands meet.
 * For types, combine looks the answer up in a table indexed by the enumerators' numbers; for
 * subtypes it runs a chain of precedence tests. Since str accepts numbers outside the enumeration,
 * combine can use it to word its own error about them.
 */
#include "value/var_type.hpp"

#include <array>

#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "value/value_exception.hpp"

namespace tarvek {
namespace {

// Sizes the name list and both sides of the table, which are indexed by enumerator number and so
// must keep that order.
constexpr int kVarTypeCount = 7;

bool isValid(VarType t) {
    const auto n = static_cast<std::int32_t>(t);
    return n >= 0 && n < kVarTypeCount;
}

}  // namespace

std::string str(VarType type) {
    static constexpr std::array<const char*, kVarTypeCount> names = {
        "notype", "void", "var", "string", "const", "wave", "cvar"};
    return isValid(type) ? names[static_cast<std::size_t>(type)] : "notype";
}

std::string str(VarSubType subType) {
    switch (subType) {
        case VarSubType::Bool:
            return "bool";
        case VarSubType::Arg:
            return "arg";
        case VarSubType::Vect:
            return "vect";
        default:
            return "none";
    }
}

VarSubType combine(VarSubType a, VarSubType b) {
    if (a == VarSubType::None) {
        return b;
    }
    if (b == VarSubType::None) {
        return a;
    }
    // The order of tests is the precedence: Bool with Arg gives Arg, Bool with Vect gives Bool,
    // and Vect with Vect falls through to None.
    if (a == VarSubType::Arg || b == VarSubType::Arg) {
        return VarSubType::Arg;
    }
    if (a == VarSubType::Bool || b == VarSubType::Bool) {
        return VarSubType::Bool;
    }
    return VarSubType::None;
}

VarType combine(VarType a, VarType b) {
    using T = VarType;
    // Rows: left operand; columns: right operand.
    static constexpr T table[kVarTypeCount][kVarTypeCount] = {
        /* notype */ {T::NoType, T::Void, T::Var, T::String, T::Const, T::Wave, T::CVar},
        /* void   */ {T::Void, T::Void, T::Var, T::String, T::Var, T::Wave, T::Var},
        /* var    */ {T::Var, T::Void, T::Var, T::String, T::Var, T::Wave, T::Var},
        /* string */ {T::String, T::Void, T::Var, T::String, T::String, T::Wave, T::String},
        /* const  */ {T::Const, T::Void, T::Var, T::Wave, T::Const, T::Wave, T::CVar},
        /* wave   */ {T::Wave, T::Void, T::Var, T::Wave, T::Wave, T::Wave, T::Wave},
        /* cvar   */ {T::CVar, T::Void, T::Var, T::Wave, T::CVar, T::Wave, T::CVar},
    };
    // Must come before the lookup, because a number such as 9 or -1 would index outside the table.
    if (!isValid(a) || !isValid(b)) {
        BOOST_THROW_EXCEPTION(
            VarTypeException(ErrorMessages::format(ErrorMessageT::MSG_145, str(a), str(b))));
    }
    // The left operand picks the row: Void with Const gives Var, while Const with Void gives Void.
    return table[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

}  // namespace tarvek
