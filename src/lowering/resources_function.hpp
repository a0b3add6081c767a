#pragma once

// A user-defined function, held by the function table of the scope that
// defines it. It owns its function scope (the scope its body is evaluated
// in, whose return type makes it a function scope) and a private copy of its
// body for inlining.

#include <memory>
#include <string>
#include <vector>

#include "foundation/large_buffer_allocator.hpp"
#include "lowering/resources.hpp"
#include "value/var_type.hpp"

namespace tarvek {

class Expression;
class TeskAstNode;

class Resources::Function {
  public:
    // A function scope named `name` below `parent` (not listed among the
    // parent's children) with `returnType`; no parameters and no body.
    Function(std::string name, std::string argString, VarType returnType,
             std::weak_ptr<Resources> parent);
    ~Function();
    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;

    // Declares the parameter in the function scope (subtype arg) and
    // appends its record to `args`. ResourcesException: 170 for a var
    // parameter of a function returning neither void nor var, 70 for a
    // parameter of no value type, or the scope's refusal (nothing appended).
    void addArgument(const std::string& paramName, VarType type);
    // addArgument for each element of a parameter list, in order; any other
    // node is taken as the one parameter.
    void addArguments(const TeskAstNode& params);
    // The same over a parameter list of the parse tree.
    void addArguments(const std::shared_ptr<Expression>& params);
    // Keeps a copy of `node` as the body, replacing an earlier one.
    void addBody(const TeskAstNode& node);
    // A new copy of the body; empty when the function has none.
    std::unique_ptr<TeskAstNode> getBody() const;
    // A fresh function scope for one call: named name + argString, below the
    // same parent, holding copies of the parameter records and the return
    // type, value and register of the scope it replaces. The old scope lives
    // on while someone (an outer call of the same function) holds it.
    void resetScope();

    bool isSame(const std::string& otherName, const std::string& otherArgString) const;
    // Whether a call with the argument-type string `given` matches: always
    // without parameters; else equal once "cvar" and "const" are read as
    // "var".
    bool sameArgString(const std::string& given) const;
    // The same for a string with `givenCommas` commas (of a call that tries
    // many functions): a function with another count is passed over at once.
    bool sameArgString(const std::string& given, std::size_t givenCommas) const;

    std::string name;
    // Empty without a parameter list, else "(" + type names joined by ", "
    // + ")", for example "(var, const)".
    std::string argString;
    VarType returnType;
    // One record per parameter, in order.
    LargeBufferVector<Variable> args;
    std::shared_ptr<Resources> scope;
    // Empty for "main", for a definition without body and for one whose
    // parameters were refused.
    std::unique_ptr<TeskAstNode> body;

  private:
    // Commas in argString, which stays as the record was made with it.
    std::size_t commas_;
};

}  // namespace tarvek
