#pragma once

// The generic syntax-tree classes: values, names, types, functions, calls,
// indexing and the four list classes.

#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "frontend/tesk_ast.hpp"

namespace tarvek {

// Members every concrete class declares: deep copy, the copy without
// children, assignment by swap, the label print, the clone and its own
// evaluation.
#define TARVEK_TESK_NODE_MEMBERS(Class)                                                     \
  public:                                                                                   \
    Class(const Class& other);                                                              \
    Class(const Class& other, WithoutChildren tag);                                         \
    Class& operator=(Class other) noexcept {                                                \
        swap(other);                                                                        \
        return *this;                                                                       \
    }                                                                                       \
    void swap(Class& other) noexcept;                                                       \
    using TeskAstNode::print;                                                               \
    void print(std::ostream& out) const override;                                           \
    TeskAstNodePtr clone() const override;                                                  \
    TeskEvalResult evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,      \
                            FrontendLoweringContext& context, FrontendLoweringState& state) \
        const override;                                                                     \
                                                                                            \
  protected:                                                                                \
    TeskAstNodePtr copyWithoutChildren() const override;                                    \
                                                                                            \
  public:                                                                                   \
    ~Class() override

// A number literal (type notype) or a string literal (type string).
class TeskValue : public TeskOperation {
    TARVEK_TESK_NODE_MEMBERS(TeskValue);

  public:
    TeskValue(EValueCategory category, int line, EDirection direction, VarType type,
              std::string text);
    TeskValue(EValueCategory category, int line, EDirection direction, VarType type, double number);

    std::variant<std::string, double> value;
};

class TeskVariable : public TeskOperation {
    TARVEK_TESK_NODE_MEMBERS(TeskVariable);

  public:
    TeskVariable(EValueCategory category, int line, EDirection direction, VarType type,
                 std::string name);
    // One entry: the name.
    std::vector<std::string> getListElements() const override;

    std::string name;
};

// A type keyword; the keyword's type is `type`.
class TeskVariableType : public TeskOperation {
    TARVEK_TESK_NODE_MEMBERS(TeskVariableType);

  public:
    TeskVariableType(EValueCategory category, int line, EDirection direction, VarType type);
};

class TeskFunctionCall : public TeskOperation {
    TARVEK_TESK_NODE_MEMBERS(TeskFunctionCall);

  public:
    TeskFunctionCall(EValueCategory category, int line, EDirection direction, VarType type,
                     std::unique_ptr<TeskVariable> funName, TeskAstNodePtr arguments);

    const TeskVariable* funName() const;
    const TeskAstNode* arguments() const { return slot(1); }
};

class TeskFunction : public TeskOperation {
    TARVEK_TESK_NODE_MEMBERS(TeskFunction);

  public:
    TeskFunction(EValueCategory category, int line, EDirection direction, VarType type,
                 std::unique_ptr<TeskFunctionCall> call, TeskAstNodePtr params, TeskAstNodePtr body,
                 std::unique_ptr<TeskVariableType> retType);

    const TeskFunctionCall* call() const;
    const TeskAstNode* params() const { return slot(1); }
    const TeskAstNode* body() const { return slot(2); }
    TeskAstNode* body() { return slot(2); }
    const TeskVariableType* retType() const;
};

class TeskArray : public TeskOperation {
    TARVEK_TESK_NODE_MEMBERS(TeskArray);

  public:
    TeskArray(EValueCategory category, int line, EDirection direction, VarType type,
              std::unique_ptr<TeskVariable> array, TeskAstNodePtr index);

    const TeskVariable* array() const;
    const TeskAstNode* index() const { return slot(1); }
};

// What the four list classes share: entries in source order, any of them
// possibly null; a copy leaves the null entries out.
class TeskListBase : public TeskOperation {
  public:
    // The concatenation of the entries' lists; an absent entry gives one
    // empty text, so positions stay those of the entries.
    std::vector<std::string> getListElements() const override;
    std::vector<const TeskAstNode*> entries() const { return slotPointers(); }
    // Entry `index`, null when absent or beyond the list.
    TeskAstNode* entry(std::size_t index) { return slot(index); }
    const TeskAstNode* entry(std::size_t index) const { return slot(index); }
    std::size_t entryCount() const noexcept { return slots_.size(); }
    // Destroys entry `index` (nothing when there is none) and leaves its
    // place empty: for an owner that has finished with a statement and wants
    // its memory back before the rest of the tree goes.
    void releaseEntry(std::size_t index) noexcept {
        if (index < slots_.size()) {
            slots_[index].reset();
        }
    }
    // Adds `entry` (possibly absent) as the new last entry: for a list that
    // is built while its program is parsed.
    void appendEntry(TeskAstNodePtr entry) { slots_.push_back(std::move(entry)); }

  protected:
    TeskListBase(EValueCategory category, int line, EDirection direction, VarType type,
                 std::vector<TeskAstNodePtr> entries);
    TeskListBase(EValueCategory category, int line, EDirection direction, VarType type,
                 TeskAstSlots&& entries);
    TeskListBase(const TeskListBase& other);
    TeskListBase(const TeskListBase& other, WithoutChildren tag) : TeskOperation(other, tag) {}
    bool copiesEmptySlots() const override { return false; }
    void swapList(TeskListBase& other) noexcept;
};

class TeskArgList : public TeskListBase {
    TARVEK_TESK_NODE_MEMBERS(TeskArgList);

  public:
    TeskArgList(EValueCategory category, int line, EDirection direction, VarType type,
                std::vector<TeskAstNodePtr> entries);
    TeskArgList(EValueCategory category, int line, EDirection direction, VarType type,
                TeskAstSlots&& entries);
    std::vector<const TeskAstNode*> params() const { return entries(); }
};

class TeskDeclList : public TeskListBase {
    TARVEK_TESK_NODE_MEMBERS(TeskDeclList);

  public:
    TeskDeclList(EValueCategory category, int line, EDirection direction, VarType type,
                 std::vector<TeskAstNodePtr> entries);
    TeskDeclList(EValueCategory category, int line, EDirection direction, VarType type,
                 TeskAstSlots&& entries);
    std::vector<const TeskAstNode*> decls() const { return entries(); }
};

class TeskParamList : public TeskListBase {
    TARVEK_TESK_NODE_MEMBERS(TeskParamList);

  public:
    TeskParamList(EValueCategory category, int line, EDirection direction, VarType type,
                  std::vector<TeskAstNodePtr> entries);
    TeskParamList(EValueCategory category, int line, EDirection direction, VarType type,
                  TeskAstSlots&& entries);
    std::vector<const TeskAstNode*> params() const { return entries(); }
    // One type text per parameter; "notype" for an absent entry.
    std::vector<std::string> getVarTypes() const override;
};

class TeskStmtList : public TeskListBase {
    TARVEK_TESK_NODE_MEMBERS(TeskStmtList);

  public:
    TeskStmtList(EValueCategory category, int line, EDirection direction, VarType type,
                 std::vector<TeskAstNodePtr> entries);
    TeskStmtList(EValueCategory category, int line, EDirection direction, VarType type,
                 TeskAstSlots&& entries);
    std::vector<const TeskAstNode*> stmts() const { return entries(); }
};

class TeskLabel : public TeskOperation {
    TARVEK_TESK_NODE_MEMBERS(TeskLabel);

  public:
    TeskLabel(EValueCategory category, int line, EDirection direction, VarType type);
};

}  // namespace tarvek
