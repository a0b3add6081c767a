#pragma once

// What evaluating one node of the syntax tree yields: the typed values the
// node stands for, the instruction records it emitted, whether a return
// statement ran, the first play node of its code, the waveform it denotes,
// its text and, for an indexed waveform read, the element read. Results are
// always held by shared pointer (TeskEvalResult); a copy copies the values,
// records and text and shares the node, the waveform and the element.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "asm/asm_list.hpp"
#include "asm/asm_register.hpp"
#include "foundation/large_buffer_allocator.hpp"
#include "value/value.hpp"
#include "value/var_type.hpp"

namespace tarvek {

class Node;
class WaveformFront;

// One typed value of a result. A run-time value carries its register and an
// unspecified `value`; a compile-time value carries no register (the empty
// handle).
struct EvalResultValue {
    VarType type = VarType::NoType;
    VarSubType subType = VarSubType::None;
    Value value;
    AsmRegister reg{-1};
};

// The values of a result. Nearly every result holds exactly one, which is
// kept in place: evaluating a node then takes no heap block for its value.
// More (a statement list gathers one per statement) are the compilation's
// memory in a large compilation.
// (LargeBufferAllocator by way of an allocator that a small vector may also
// name for void.)
template <class T>
class EvalResultValueAllocator {
  public:
    using value_type = T;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;

    EvalResultValueAllocator() noexcept = default;
    template <class U>
    EvalResultValueAllocator(const EvalResultValueAllocator<U>&) noexcept {}  // NOLINT: implicit

    T* allocate(std::size_t n) { return LargeBufferAllocator<T>().allocate(n); }
    void deallocate(T* values, std::size_t n) noexcept {
        LargeBufferAllocator<T>().deallocate(values, n);
    }

    friend bool operator==(const EvalResultValueAllocator&,
                           const EvalResultValueAllocator&) noexcept {
        return true;
    }
};
using EvalResultValues =
    boost::container::small_vector<EvalResultValue, 1,
                                   EvalResultValueAllocator<EvalResultValue>>;

class EvalResults {
  public:
    EvalResults() = default;
    // One value {type, none, unspecified, no register}.
    explicit EvalResults(VarType type);

    // Each setValue replaces `values` by exactly one entry. A register given
    // as a number n becomes AsmRegister(n).
    void setValue(VarType type);
    void setValue(VarType type, int reg);
    void setValue(VarType type, std::string text);
    void setValue(VarType type, const char* text) { setValue(type, std::string(text)); }
    void setValue(VarType type, Value value);
    void setValue(VarType type, Value value, int reg);
    void setValue(VarType type, VarSubType subType, Value value);
    void setValue(VarType type, VarSubType subType, Value value, int reg);
    // A compile-time constant {const, none, value, no register}.
    void setValue(double value);
    void setValue(Value value);
    // A double or bool given with a type would otherwise be taken as a
    // register number, and a bool alone as the double 1.0: callers wrap such
    // values in Value.
    void setValue(VarType, double) = delete;
    void setValue(VarType, bool) = delete;
    template <typename T>
    requires std::same_as<T, bool>
    void setValue(T) = delete;

    // The value of the last entry; unspecified when there is none.
    Value getValue() const;

    // Appends one record; its play node is shared.
    void addAssembler(AsmList::Asm entry) { asmList.append(std::move(entry)); }

    // The value of an expression is the last entry; lists of arguments or
    // declarators hold one entry per element.
    EvalResultValues values;
    AsmList asmList;
    bool returned = false;
    // The first play node of the evaluated code; later nodes of a statement
    // list hang on it through Node::next.
    std::shared_ptr<Node> node;
    std::shared_ptr<WaveformFront> waveform;
    // A literal's text, a variable's name, list elements joined with ", ".
    std::string text;
    // Indexed waveform reads only: {wave, vect, the index, no register} with
    // the indexed waveform; the assignment writes through it.
    std::shared_ptr<EvalResults> element;
};

}  // namespace tarvek
