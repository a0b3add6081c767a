#include "lowering/resources_function.hpp"

#include <utility>

#include "frontend/tesk_ast.hpp"

namespace tarvek {

Resources::Function::Function(std::string name, std::string argString, VarType returnType,
                              std::weak_ptr<Resources> parent)
    : name(std::move(name)),
      argString(std::move(argString)),
      returnType(returnType),
      scope(std::make_shared<Resources>(this->name, std::move(parent))) {
    scope->setReturnType(returnType);
}

Resources::Function::~Function() = default;

}  // namespace tarvek
