#pragma once

// What the lowering of the operators shares: the view of an evaluated
// operand (its kind, subtype, register and constant), the taking over of an
// operand's instruction records and text, the compile-time waveform
// arithmetic and the conversion of a value into a 0/1 boolean.
//
// An operand counts only when its result holds exactly one value (it is
// "single"); a result with no value or several is of kind notype.
// Compile-time operands are those of kind const or cvar.

#include <cstdint>
#include <optional>
#include <string>

#include "asm/asm_list.hpp"
#include "asm/asm_register.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "foundation/error_messages.hpp"
#include "frontend/tesk_ast.hpp"
#include "lowering/eval_results.hpp"
#include "lowering/frontend_lowering_context.hpp"
#include "value/value.hpp"
#include "value/var_type.hpp"

namespace tarvek::operators {

// ---- The operand view

inline bool isSingle(const EvalResults& operand) {
    return operand.values.size() == 1;
}
// The type of the single value; notype otherwise.
inline VarType kindOf(const EvalResults& operand) {
    return isSingle(operand) ? operand.values.front().type : VarType::NoType;
}
// The subtype of the single value; none otherwise.
inline VarSubType subTypeOf(const EvalResults& operand) {
    return isSingle(operand) ? operand.values.front().subType : VarSubType::None;
}
// The register of the last value; r0 when there is none.
inline AsmRegister registerOf(const EvalResults& operand) {
    return operand.values.empty() ? AsmRegister(0) : operand.values.back().reg;
}
inline bool isCompileTime(VarType kind) {
    return kind == VarType::Const || kind == VarType::CVar;
}
// The kind's name as messages spell it ("notype" for no single value).
inline std::string kindName(const EvalResults& operand) {
    return str(kindOf(operand));
}

// ---- Records and texts

// Appends the operand's instruction records to `into`. The operands of the
// operator being applied that nobody else holds give theirs up (moved); any
// other operand is copied and stays as it is.
void takeRecords(EvalResults& into, const EvalResults& operand, FrontendLoweringState& state);
inline void appendRecords(EvalResults& into, AsmList records) {
    into.asmList.append(std::move(records));
}
inline void appendRecord(EvalResults& into, AsmList::Asm record) {
    into.asmList.append(std::move(record));
}

// While it lives, the two operands (each when nobody else holds it) are
// the spare operands of the operation being applied.
class SpareOperands {
  public:
    SpareOperands(FrontendLoweringState& state, const TeskEvalResult& lhs,
                  const TeskEvalResult& rhs);
    ~SpareOperands();
    SpareOperands(const SpareOperands&) = delete;
    SpareOperands& operator=(const SpareOperands&) = delete;

  private:
    FrontendLoweringState& state_;
    const EvalResults* saved_[2];
};

// "<lhs text><sign><rhs text>", the text of a binary operation; `sign`
// carries its blanks (" + ").
std::string operatorText(const EvalResults& lhs, const char* sign, const EvalResults& rhs,
                         FrontendLoweringState& state);

// ---- Messages

// Reports the catalogue message as an error at the current line.
template <typename... Args>
void reportError(FrontendLoweringContext& context, ErrorMessageT id, const Args&... args) {
    context.messages.errorMessage(ErrorMessages::format(id, args...));
}

// A compile-time operand that holds NaN has no 32-bit integer (the register
// code and the integer folds would see -2^31): reports it when `a` or `b`
// is one, and says whether it did.
bool refuseNaN(const EvalResults& a, const EvalResults& b, FrontendLoweringContext& context);

// ---- Waveform arithmetic, at compile time through the waveform functions.
// A failure of the waveform function is reported as an error with its text
// and gives a result without value. A wave of subtype arg (a parameter of a
// user function, checked at its definition) stands for no waveform yet and
// is passed through (a copy of its result).

// The two-waveform function `name` ("add", "multiply") applied to a and b.
TeskEvalResult combineWaveforms(const std::string& name, const EvalResults& a, const EvalResults& b,
                                FrontendLoweringContext& context);
// A constant waveform of `length` samples of `value` ("rect").
TeskEvalResult constWaveform(std::int64_t length, double value, FrontendLoweringContext& context);
// The waveform scaled by the number ("scale").
TeskEvalResult scaleWaveform(int factor, const EvalResults& wave, FrontendLoweringContext& context);
// The waveform scaled by the scalar that `factor` holds.
TeskEvalResult scaleWaveform(const EvalResults& factor, const EvalResults& wave,
                             FrontendLoweringContext& context);
// The sample length of the waveform that `wave`'s value names; empty, with
// the error reported, when the name holds no waveform yet (a wave declared
// without value).
std::optional<std::int64_t> waveformLength(const EvalResults& wave,
                                           FrontendLoweringContext& context);

// ---- Waveform elements

// Sample `element` (the element record of an indexed read w[i]) of the
// waveform that the wave variable `arrayName` holds becomes `value`, at
// compile time; the marker byte of the sample is cleared and the waveform
// marked as edited. A waveform that more than one name holds is copied
// first and the variable bound to the copy (with `subType`). Nothing changes
// in a dry run; a reserve-only waveform or an index beyond the samples is
// reported; inside a block decided at run time the change is refused with
// a ResourcesException (230), as binding a wave there is.
void assignElement(const EvalResults& element, const std::string& arrayName, double value,
                   VarSubType subType, const TeskScope& scope, FrontendLoweringContext& context);

// ---- Booleans

// The value as 0 or 1: the result itself when it holds one value of
// subtype bool; otherwise a new result with its instructions, and for a var
// a fresh register set to 0 or 1 (subtype bool), for a string, const or
// cvar the int 0 or 1 (a text is true when it is not empty, a number when
// its integer part is not 0). Any other kind reports message 17 and gives a
// result without value.
// A value handed over by its only holder gives its records up.
TeskEvalResult valueToBool(TeskEvalResult value, const TeskScope& scope,
                           FrontendLoweringContext& context);

// ---- 32-bit integer arithmetic that wraps as the sequencer's does

inline std::int32_t wrappingNegate(std::int32_t value) {
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value));
}
inline std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t wrappingSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace tarvek::operators
