/*
 * Builds, copies, swaps, prints and evaluates the syntax-tree nodes for literals, names, types,
 * calls, functions, array accesses, lists and labels. Nodes of fixed shape keep their children by
 * position in the inherited slots_, so constructor, accessors and copy checks must agree on each
 * position. List nodes hold any number of entries, null ones included, and lose the null ones when
 * copied. clone() runs the copy constructor, assignment copies and then swaps, and evaluate()
 * hands the node to the evaluator the caller passes in.
 */
#include "frontend/tesk_ast_generic.hpp"

#include <array>
#include <charconv>
#include <iterator>
#include <utility>

#include "frontend/tesk_ast_node_members.hpp"

namespace tarvek {

namespace {

// Pushes the two children one by one because an initializer list would have to copy them, and
// owning pointers can only be moved. A null child still takes its place, so b is at position 1
// even when a is absent.
TeskAstSlots slotsOf(TeskAstNodePtr a, TeskAstNodePtr b) {
    TeskAstSlots slots;
    slots.reserve(2);
    slots.push_back(std::move(a));
    slots.push_back(std::move(b));
    return slots;
}

}  // namespace

// TeskValue

TeskValue::TeskValue(EValueCategory category, int line, EDirection direction, VarType type,
                     std::string text)
    : TeskOperation(category, line, direction, type), value(std::move(text)) {}

// The type is stored as given and not checked against the alternative held, so the caller has to
// pass a type that fits a number.
TeskValue::TeskValue(EValueCategory category, int line, EDirection direction, VarType type,
                     double number)
    : TeskOperation(category, line, direction, type), value(number) {}

TeskValue::TeskValue(const TeskValue& other) = default;

// A hand-written copy constructor copies only what it names: without value in this list the copy
// would compile and hold an empty string.
TeskValue::TeskValue(const TeskValue& other, WithoutChildren tag)
    : TeskOperation(other, tag), value(other.value) {}

// Assignment takes its argument by value and then calls this, so a field left out here would
// silently keep its old value after an assignment.
void TeskValue::swap(TeskValue& other) noexcept {
    TeskOperation::swap(other);
    value.swap(other.value);
}

void TeskValue::print(std::ostream& out) const {
    out << "Value = ";
    if (const auto* text = std::get_if<std::string>(&value)) {
        out << *text;
        return;
    }
    // Fixed notation with six decimals; the longest double needs 317 places.
    std::array<char, 400> buffer{};
    // The result needs no error check because the buffer exceeds the longest possible text: sign,
    // 309 digits, point and six decimals. to_chars writes no terminating zero, so the length comes
    // from result.ptr; 2.5 gives "2.500000" whatever the stream's precision or locale.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      std::get<double>(value), std::chars_format::fixed, 6);
    out.write(buffer.data(), result.ptr - buffer.data());
}

// Spelled out here, as for TeskVariable, because the shared macro also defines print and can only
// give it a fixed text.
TeskAstNodePtr TeskValue::clone() const {
    return std::make_unique<TeskValue>(*this);
}

TeskAstNodePtr TeskValue::copyWithoutChildren() const {
    return TeskAstNodePtr(new TeskValue(*this, WithoutChildren{}));
}

// The virtual call finds the node's class; inside, *this has the static type TeskValue, which
// selects the evaluator's overload. Moving this body to a base class would lose that.
TeskEvalResult TeskValue::evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,
                                   FrontendLoweringContext& context,
                                   FrontendLoweringState& state) const {
    return evaluator.evaluate(*this, scope, context, state);
}

TeskValue::~TeskValue() = default;

// TeskVariable

TeskVariable::TeskVariable(EValueCategory category, int line, EDirection direction, VarType type,
                           std::string name)
    : TeskOperation(category, line, direction, type), name(std::move(name)) {}

TeskVariable::TeskVariable(const TeskVariable& other) = default;

TeskVariable::TeskVariable(const TeskVariable& other, WithoutChildren tag)
    : TeskOperation(other, tag), name(other.name) {}

void TeskVariable::swap(TeskVariable& other) noexcept {
    TeskOperation::swap(other);
    name.swap(other.name);
}

void TeskVariable::print(std::ostream& out) const {
    out << "Variable: " << name;
    // An untyped name prints no parentheses at all, while the direction in brackets is printed in
    // every case.
    if (type != VarType::NoType) {
        out << " (" << str(type) << ")";
    }
    out << " [" << str(direction) << "]";
}

TeskAstNodePtr TeskVariable::clone() const {
    return std::make_unique<TeskVariable>(*this);
}

TeskAstNodePtr TeskVariable::copyWithoutChildren() const {
    return TeskAstNodePtr(new TeskVariable(*this, WithoutChildren{}));
}

TeskEvalResult TeskVariable::evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,
                                      FrontendLoweringContext& context,
                                      FrontendLoweringState& state) const {
    return evaluator.evaluate(*this, scope, context, state);
}

TeskVariable::~TeskVariable() = default;

std::vector<std::string> TeskVariable::getListElements() const {
    // The braces make a vector of one string, which a surrounding list appends to its own
    // elements.
    return {name};
}

// TeskVariableType

TeskVariableType::TeskVariableType(EValueCategory category, int line, EDirection direction,
                                   VarType type)
    : TeskOperation(category, line, direction, type) {}

TeskVariableType::TeskVariableType(const TeskVariableType& other) = default;

TeskVariableType::TeskVariableType(const TeskVariableType& other, WithoutChildren tag)
    : TeskOperation(other, tag) {}

// The class has no fields of its own, so the base swap is complete; a field added later has to be
// swapped here too.
void TeskVariableType::swap(TeskVariableType& other) noexcept {
    TeskOperation::swap(other);
}

TARVEK_DEFINE_TESK_NODE_MEMBERS(TeskVariableType, "VariableType")

// TeskFunctionCall

TeskFunctionCall::TeskFunctionCall(EValueCategory category, int line, EDirection direction,
                                   VarType type, std::unique_ptr<TeskVariable> funName,
                                   TeskAstNodePtr arguments)
    : TeskOperation(category, line, direction, type) {
    // slots_ belongs to a base class and so is filled in the body, not in the initializer list.
    // Position 0 is the name, position 1 the arguments.
    slots_ = slotsOf(std::move(funName), std::move(arguments));
}

TeskFunctionCall::TeskFunctionCall(const TeskFunctionCall& other, WithoutChildren tag)
    : TeskOperation(other, tag) {}

TeskFunctionCall::TeskFunctionCall(const TeskFunctionCall& other) : TeskOperation(other) {
    // The constructor's parameter type guarantees a TeskVariable at position 0, but the base
    // copies children as plain nodes, so the class is checked again on the copy.
    requireSlotClass<TeskVariable>(0);
}

void TeskFunctionCall::swap(TeskFunctionCall& other) noexcept {
    TeskOperation::swap(other);
}

// Null when position 0 is empty or holds another class, so callers test the result before using
// it.
const TeskVariable* TeskFunctionCall::funName() const {
    return dynamic_cast<const TeskVariable*>(slot(0));
}

TARVEK_DEFINE_TESK_NODE_MEMBERS(TeskFunctionCall, "FunctionCall")

// TeskFunction

TeskFunction::TeskFunction(EValueCategory category, int line, EDirection direction, VarType type,
                           std::unique_ptr<TeskFunctionCall> call, TeskAstNodePtr params,
                           TeskAstNodePtr body, std::unique_ptr<TeskVariableType> retType)
    : TeskOperation(category, line, direction, type) {
    // The order is the contract with the accessors: 0 call, 1 params, 2 body, 3 return type. An
    // absent part is pushed as null, so the later ones do not move up.
    slots_.reserve(4);
    slots_.push_back(std::move(call));
    slots_.push_back(std::move(params));
    slots_.push_back(std::move(body));
    slots_.push_back(std::move(retType));
}

TeskFunction::TeskFunction(const TeskFunction& other, WithoutChildren tag)
    : TeskOperation(other, tag) {}

TeskFunction::TeskFunction(const TeskFunction& other) : TeskOperation(other) {
    // Only positions 0 and 3 have a required class; params and body are accepted as any node.
    requireSlotClass<TeskFunctionCall>(0);
    requireSlotClass<TeskVariableType>(3);
}

void TeskFunction::swap(TeskFunction& other) noexcept {
    TeskOperation::swap(other);
}

const TeskFunctionCall* TeskFunction::call() const {
    return dynamic_cast<const TeskFunctionCall*>(slot(0));
}

const TeskVariableType* TeskFunction::retType() const {
    return dynamic_cast<const TeskVariableType*>(slot(3));
}

TARVEK_DEFINE_TESK_NODE_MEMBERS(TeskFunction, "Function")

// TeskArray

TeskArray::TeskArray(EValueCategory category, int line, EDirection direction, VarType type,
                     std::unique_ptr<TeskVariable> array, TeskAstNodePtr index)
    : TeskOperation(category, line, direction, type) {
    // Position 0 is the array's name, position 1 the index expression; array() and index() read
    // them there.
    slots_ = slotsOf(std::move(array), std::move(index));
}

TeskArray::TeskArray(const TeskArray& other, WithoutChildren tag) : TeskOperation(other, tag) {}

TeskArray::TeskArray(const TeskArray& other) : TeskOperation(other) {
    requireSlotClass<TeskVariable>(0);
}

void TeskArray::swap(TeskArray& other) noexcept {
    TeskOperation::swap(other);
}

const TeskVariable* TeskArray::array() const {
    return dynamic_cast<const TeskVariable*>(slot(0));
}

TARVEK_DEFINE_TESK_NODE_MEMBERS(TeskArray, "Array")

// The list classes

TeskListBase::TeskListBase(EValueCategory category, int line, EDirection direction, VarType type,
                           std::vector<TeskAstNodePtr> entries)
    : TeskOperation(category, line, direction, type) {
    // Move iterators transfer ownership entry by entry. Null entries are kept here, so the count
    // equals that of the vector passed in.
    slots_.assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

TeskListBase::TeskListBase(EValueCategory category, int line, EDirection direction, VarType type,
                           TeskAstSlots&& entries)
    : TeskOperation(category, line, direction, type) {
    slots_ = std::move(entries);
}

// Entries {a, null, b} are copied as {a, b}: entryCount() falls from 3 to 2 and b moves from index
// 2 to 1. Indexes taken from the original, for instance after releaseEntry(), therefore do not
// carry over to a copy.
TeskListBase::TeskListBase(const TeskListBase& other)
    : TeskOperation(other, /*dropEmptySlots=*/true) {}

void TeskListBase::swapList(TeskListBase& other) noexcept {
    TeskOperation::swap(other);
}

std::vector<std::string> TeskListBase::getListElements() const {
    std::vector<std::string> elements;
    // Only a first estimate: an entry that is itself a list can add several elements or none.
    // Variables a and b with a null between them give "a", "", "b".
    elements.reserve(slots_.size());
    for (const auto& entry : slots_) {
        if (!entry) {
            elements.emplace_back();
            continue;
        }
        for (auto& element : entry->getListElements()) {
            elements.push_back(std::move(element));
        }
    }
    return elements;
}

// Defines everything a list class needs apart from its own accessors. The defaulted copy goes
// through TeskListBase and so drops null entries as well, and swap accepts only the same class,
// which keeps swapList from exchanging entries between different kinds of list.
#define TARVEK_DEFINE_TESK_LIST(Class, Text)                                            \
    Class::Class(EValueCategory category, int line, EDirection direction, VarType type, \
                 std::vector<TeskAstNodePtr> entries)                                   \
        : TeskListBase(category, line, direction, type, std::move(entries)) {}          \
    Class::Class(EValueCategory category, int line, EDirection direction, VarType type, \
                 TeskAstSlots&& entries)                                                \
        : TeskListBase(category, line, direction, type, std::move(entries)) {}          \
    Class::Class(const Class& other) = default;                                         \
    Class::Class(const Class& other, WithoutChildren tag) : TeskListBase(other, tag) {} \
    void Class::swap(Class& other) noexcept {                                           \
        swapList(other);                                                                \
    }                                                                                   \
    TARVEK_DEFINE_TESK_NODE_MEMBERS(Class, Text)

TARVEK_DEFINE_TESK_LIST(TeskArgList, "ArgList")
TARVEK_DEFINE_TESK_LIST(TeskDeclList, "DeclList")
TARVEK_DEFINE_TESK_LIST(TeskParamList, "ParamList")
TARVEK_DEFINE_TESK_LIST(TeskStmtList, "StmtList")

#undef TARVEK_DEFINE_TESK_LIST

std::vector<std::string> TeskParamList::getVarTypes() const {
    std::vector<std::string> types;
    types.reserve(slots_.size());
    for (const auto& entry : slots_) {
        // The cast yields null for an absent entry and also for a node that is not a
        // TeskOperation; both add one "notype" text, so later parameters keep their place.
        const auto* parameter = dynamic_cast<const TeskOperation*>(entry.get());
        if (parameter == nullptr) {
            types.push_back(str(VarType::NoType));
            continue;
        }
        for (auto& text : parameter->getVarTypes()) {
            types.push_back(std::move(text));
        }
    }
    return types;
}

// TeskLabel

TeskLabel::TeskLabel(EValueCategory category, int line, EDirection direction, VarType type)
    : TeskOperation(category, line, direction, type) {}

TeskLabel::TeskLabel(const TeskLabel& other) = default;

TeskLabel::TeskLabel(const TeskLabel& other, WithoutChildren tag) : TeskOperation(other, tag) {}

// Everything a label carries is in TeskOperation, so the base swap covers it; print writes only
// the fixed word, without type or direction.
void TeskLabel::swap(TeskLabel& other) noexcept {
    TeskOperation::swap(other);
}

TARVEK_DEFINE_TESK_NODE_MEMBERS(TeskLabel, "Label")

}  // namespace tarvek
