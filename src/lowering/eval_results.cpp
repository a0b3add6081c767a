/*
 * Fills and reads the value entries of an evaluation result. The setters narrow down to one helper
 * that empties the list and appends a single entry, so a result set twice keeps just the later
 * value. Overloads given no register pass on -1, the empty handle. Reading looks at the last
 * entry.
 */
#include "lowering/eval_results.hpp"

#include <utility>

namespace tarvek {

namespace {

// `value` is a parameter of its own, so clearing the list cannot destroy it even when the caller
// read it from these same `values`.
void assignOne(EvalResultValues& values, VarType type, VarSubType subType, Value value,
               AsmRegister reg) {
    values.clear();
    values.push_back(EvalResultValue{type, subType, std::move(value), reg});
}

}  // namespace

EvalResults::EvalResults(VarType type) {
    setValue(type);
}

void EvalResults::setValue(VarType type) {
    setValue(type, VarSubType::None, Value());
}

void EvalResults::setValue(VarType type, int reg) {
    assignOne(values, type, VarSubType::None, Value(), AsmRegister(reg));
}

void EvalResults::setValue(VarType type, std::string text) {
    setValue(type, VarSubType::None, Value(std::move(text)));
}

void EvalResults::setValue(VarType type, Value value) {
    setValue(type, VarSubType::None, std::move(value));
}

void EvalResults::setValue(VarType type, Value value, int reg) {
    setValue(type, VarSubType::None, std::move(value), reg);
}

void EvalResults::setValue(VarType type, VarSubType subType, Value value) {
    assignOne(values, type, subType, std::move(value), AsmRegister(-1));
}

void EvalResults::setValue(VarType type, VarSubType subType, Value value, int reg) {
    assignOne(values, type, subType, std::move(value), AsmRegister(reg));
}

void EvalResults::setValue(double value) {
    setValue(VarType::Const, VarSubType::None, Value(value));
}

void EvalResults::setValue(Value value) {
    setValue(VarType::Const, VarSubType::None, std::move(value));
}

// Tests for an empty list first, since back() on one is undefined.
Value EvalResults::getValue() const {
    return values.empty() ? Value() : values.back().value;
}

}  // namespace tarvek
