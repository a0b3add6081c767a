#pragma once

// The type vocabulary of the evaluator: the type of a declaration or of an
// evaluated value, its refinement, and the result type of binary operations.

#include <cstdint>
#include <string>

namespace tarvek {

enum class VarType : std::int32_t {
    NoType = 0,  // a use of a name, or a result without a typed value
    Void = 1,
    Var = 2,  // run-time value in a sequencer register
    String = 3,
    Const = 4,  // compile-time number set once
    Wave = 5,   // a waveform; its value is the waveform's name
    CVar = 6,   // compile-time number that may be assigned again
};

enum class VarSubType : std::int32_t {
    None = 0,
    Bool = 1,  // made by a comparison or a logical operation
    Arg = 2,   // a parameter of a user function
    Vect = 3,  // an element of a waveform reached by an index
};

// Numbers outside the enumerations print as "notype" and "none".
std::string str(VarType type);
std::string str(VarSubType subType);

VarSubType combine(VarSubType a, VarSubType b);
// The type of `a op b`; not symmetric. Raises VarTypeException for a number
// outside the enumeration.
VarType combine(VarType a, VarType b);

}  // namespace tarvek
