#pragma once

// A user-defined function, held by the function table of the scope that
// defines it. It owns its function scope (the scope its body is evaluated
// in, whose return type makes it a function scope) and a private copy of its
// body for inlining.

#include <memory>
#include <string>
#include <vector>

#include "lowering/resources.hpp"
#include "value/var_type.hpp"

namespace tarvek {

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

    std::string name;
    // Empty without a parameter list, else "(" + type names joined by ", "
    // + ")", for example "(var, const)".
    std::string argString;
    VarType returnType;
    // One record per parameter, in order.
    std::vector<Variable> args;
    std::shared_ptr<Resources> scope;
    // Empty for "main", for a definition without body and for one whose
    // parameters were refused.
    std::unique_ptr<TeskAstNode> body;
};

}  // namespace tarvek
