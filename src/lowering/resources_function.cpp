/*
 * Records user-defined functions per scope and resolves calls to them by name and argument-type
 * string. A definition is appended to its scope's table, and a name index over that table is
 * filled in when a lookup first needs it. Lookups start at the calling scope and go outwards,
 * jumping over scopes without functions as long as a counter kept in the global scope shows that
 * no definition was added since the jump was recorded. Each function record also carries its
 * parameters, body and own scope; parameters must be added before resetScope, which rebuilds the
 * scope from the recorded ones.
 */
#include "lowering/resources_function.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "foundation/error_messages.hpp"
#include "frontend/expression.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "lowering/global_resources.hpp"
#include "value/resources_exception.hpp"

namespace tarvek {

namespace {

// Reads an argument-type string with "cvar" and "const" read as "var",
// one character at a time, without copying it.
class VarKindReader {
  public:
    // The reader keeps only a view, so the string behind `text` must outlive it.
    explicit VarKindReader(std::string_view text) : text_(text) {}
    // The next character; -1 at the end.
    int next() {
        // `pending_` holds what is left of a substituted "var" and is drained before more text is
        // read. So "(const)" comes out as "(", "v", "a", "r", ")".
        if (pending_.empty()) {
            if (at_ == text_.size()) {
                return -1;
            }
            // `at_` is below the size here, and substr cuts its count to what is left, so a tail
            // shorter than the keyword simply fails to match.
            const std::string_view rest = text_.substr(at_);
            if (rest.substr(0, 4) == "cvar") {
                pending_ = "var";
                at_ += 4;
            } else if (rest.substr(0, 5) == "const") {
                pending_ = "var";
                at_ += 5;
            } else {
                // The cast keeps bytes above 127 from turning negative, where they could be taken
                // for the -1 that marks the end.
                return static_cast<unsigned char>(text_[at_++]);
            }
        }
        const char first = pending_.front();
        pending_.remove_prefix(1);
        return static_cast<unsigned char>(first);
    }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::string_view pending_;
};

// Reading "const" or "cvar" as "var" adds and removes no comma, so strings with different counts
// cannot match. "(var, const)" has 1.
std::size_t commasIn(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
}

// Whether two argument-type strings are equal once const and cvar are read
// as var: in time linear in their length, however many parameters they name.
bool equalAsVarKinds(std::string_view a, std::string_view b) {
    VarKindReader left(a);
    VarKindReader right(b);
    for (;;) {
        // If one string ends first, its -1 meets a character of the other and the loop returns
        // false; both must end together to be equal.
        const int c = left.next();
        if (c != right.next()) {
            return false;
        }
        if (c < 0) {
            return true;
        }
    }
}

}  // namespace

// ---- The function record

Resources::Function::Function(std::string name, std::string argString, VarType returnType,
                              std::weak_ptr<Resources> parent)
    : name(std::move(name)),
      argString(std::move(argString)),
      returnType(returnType),
      scope(Resources::make(this->name, std::move(parent))),
      commas_(commasIn(this->argString)) {
    // The initialisers read this->name and this->argString because the parameters of those names
    // have been moved from. This relies on both members being declared before `scope` and
    // `commas_`.
    scope->setReturnType(returnType);
}

// Defined here because destroying `body` needs the complete node type, which the header only
// forward-declares.
Resources::Function::~Function() = default;

void Resources::Function::addArgument(const std::string& paramName, VarType type) {
    switch (type) {
        case VarType::Var:
            // Checked before the scope is touched, so a refused var parameter leaves neither a
            // declaration nor a record.
            if (returnType != VarType::Void && returnType != VarType::Var) {
                throw ResourcesException(
                    ErrorMessages::format(ErrorMessageT::MSG_170, name, str(returnType)));
            }
            scope->addVar(paramName, VarSubType::Arg);
            break;
        case VarType::String:
            scope->addString(paramName, VarSubType::Arg);
            break;
        case VarType::Const:
            scope->addConst(paramName, VarSubType::Arg);
            break;
        case VarType::Wave:
            scope->addWave(paramName, VarSubType::Arg);
            break;
        case VarType::CVar:
            scope->addCvar(paramName, VarSubType::Arg);
            break;
        // NoType, which addArguments passes for a node without a type, is refused here as well.
        default:
            throw ResourcesException(ErrorMessages::format(ErrorMessageT::MSG_70, str(type), name,
                                                           paramName,
                                                           "const, cvar, string, wave or var"));
    }
    // The record comes after the declaration, so `args` gains nothing when the scope throws.
    // resetScope later copies these records.
    Variable record;
    record.type = type;
    record.name = paramName;
    record.set = true;
    args.push_back(std::move(record));
}

void Resources::Function::addArguments(const TeskAstNode& params) {
    // The name and the type are read through two separate casts. A null or untyped element yields
    // NoType, so addArgument throws; the parameters before it stay added.
    const auto addOne = [this](const TeskAstNode* param) {
        const auto* variable = dynamic_cast<const TeskVariable*>(param);
        const auto* operation = dynamic_cast<const TeskOperation*>(param);
        addArgument(variable != nullptr ? variable->name : std::string(),
                    operation != nullptr ? operation->type : VarType::NoType);
    };
    if (const auto* list = dynamic_cast<const TeskParamList*>(&params)) {
        for (const TeskAstNode* param : list->params()) {
            addOne(param);
        }
    } else {
        addOne(&params);
    }
}

void Resources::Function::addArguments(const std::shared_ptr<Expression>& params) {
    // No parse tree means no parameters, not an error.
    if (!params) {
        return;
    }
    const auto addOne = [this](const Expression* param) {
        addArgument(param != nullptr ? param->text : std::string(),
                    param != nullptr ? param->varType : VarType::NoType);
    };
    if (params->operation == EOperationType::ePARAMLIST) {
        for (const auto& param : params->children) {
            addOne(param.get());
        }
    } else {
        addOne(params.get());
    }
}

void Resources::Function::addBody(const TeskAstNode& node) {
    body = node.clone();
}

std::unique_ptr<TeskAstNode> Resources::Function::getBody() const {
    return body ? body->clone() : nullptr;
}

void Resources::Function::resetScope() {
    // These values and the parent link are read from the old scope, so they must be fetched before
    // `scope` is replaced at the end. Variables the old scope gained beyond the parameters are not
    // carried over.
    const VarType keptType = scope->returnType;
    const Value keptValue = scope->returnValue;
    const AsmRegister keptReg = scope->returnReg;
    auto fresh = Resources::make(name + argString, scope->parent.lock());
    for (const Variable& record : args) {
        fresh->appendVariable(record);
    }
    fresh->returnType = keptType;
    fresh->returnValue = keptValue;
    fresh->returnReg = keptReg;
    scope = std::move(fresh);
}

bool Resources::Function::isSame(const std::string& otherName,
                                 const std::string& otherArgString) const {
    return name == otherName && sameArgString(otherArgString);
}

bool Resources::Function::sameArgString(const std::string& given) const {
    return sameArgString(given, commasIn(given));
}

bool Resources::Function::sameArgString(const std::string& given, std::size_t givenCommas) const {
    // Both "" and "()" are shorter than 3 characters and accept any call. The test looks at the
    // stored string only, so the match is not symmetric: a stored "(var)" does not accept "".
    if (argString.size() < 3) {
        return true;
    }
    // The cheap count comes first. "(var, const)" and "(cvar, var)" both have 1 comma and both
    // read as "(var, var)", so they match.
    return givenCommas == commas_ && equalAsVarKinds(argString, given);
}

// ---- The function table of a scope

std::uint64_t Resources::functionsStampNow() const {
    const std::shared_ptr<Resources> global = global_.lock();
    // Without a global scope there is no counter to compare, and kNoStamp makes the walk go parent
    // by parent.
    return global ? global->asGlobal()->functionsAdded : kNoStamp;
}

std::shared_ptr<const Resources> Resources::nextFunctionScope(std::uint64_t stamp) const {
    // The scopes skipped held no function when this one was made, and none
    // was added anywhere since.
    if (stamp != kNoStamp && stamp == functionsStamp_) {
        return functionsAbove_.lock();
    }
    return parent.lock();
}

const Resources::FunctionPositions* Resources::functionsNamed(const std::string& key) const {
    // A table shorter than the indexed count has lost entries, so stored positions could point
    // past its end; the index is rebuilt from zero.
    if (functionsIndexed_ > functions.size()) {
        functionIndex_.clear();
        functionsIndexed_ = 0;
    }
    // Only entries added since the last lookup are indexed: with 1 done and 3 present, positions 1
    // and 2 follow. Positions stay in ascending order, so callers try earlier definitions first.
    // Null entries are counted but not listed.
    for (; functionsIndexed_ < functions.size(); ++functionsIndexed_) {
        if (const auto& function = functions[functionsIndexed_]) {
            functionIndex_[function->name].push_back(functionsIndexed_);
        }
    }
    const auto found = functionIndex_.find(key);
    return found == functionIndex_.end() ? nullptr : &found->second;
}

// Looks at this scope alone, so an inner scope may define a function that an outer one already
// has.
bool Resources::functionExistsInScope(const std::string& key, const std::string& argString) const {
    const std::size_t commas = commasIn(argString);
    if (const auto* positions = functionsNamed(key)) {
        for (const std::size_t position : *positions) {
            const auto& function = functions[position];
            if (function && function->name == key && function->sameArgString(argString, commas)) {
                return true;
            }
        }
    }
    return false;
}

// The innermost scope with a match wins, and within it the earliest definition. The given string's
// commas are counted once for the whole walk.
std::shared_ptr<Resources::Function> Resources::getFunction(const std::string& key,
                                                            const std::string& argString) const {
    const std::uint64_t stamp = functionsStampNow();
    const std::size_t commas = commasIn(argString);
    const Resources* scope = this;
    std::shared_ptr<const Resources> hold;
    WalkSteps steps(*this);
    for (;;) {
        if (const auto* positions = scope->functionsNamed(key)) {
            for (const std::size_t position : *positions) {
                const auto& function = scope->functions[position];
                if (function && function->name == key &&
                    function->sameArgString(argString, commas)) {
                    return function;
                }
            }
        }
        steps.step();
        std::shared_ptr<const Resources> up = scope->nextFunctionScope(stamp);
        if (!up) {
            return nullptr;
        }
        // `up` was locked while the current scope was still held. Replacing `hold` releases that
        // scope and keeps the next one alive, as the links between scopes are weak.
        hold = std::move(up);
        scope = hold.get();
    }
}

bool Resources::functionExists(const std::string& key, const std::string& argString) const {
    // An empty string here asks for the name with any parameters, unlike getFunction, where ""
    // does not match a stored "(var)".
    if (!argString.empty()) {
        return getFunction(key, argString) != nullptr;
    }
    const std::uint64_t stamp = functionsStampNow();
    const Resources* scope = this;
    std::shared_ptr<const Resources> hold;
    WalkSteps steps(*this);
    for (;;) {
        if (const auto* positions = scope->functionsNamed(key); positions && !positions->empty()) {
            return true;
        }
        steps.step();
        std::shared_ptr<const Resources> up = scope->nextFunctionScope(stamp);
        if (!up) {
            return false;
        }
        hold = std::move(up);
        scope = hold.get();
    }
}

// Gathers names with their argument strings, such as "f(var, const)", from the inner scope
// outwards. A signature defined in several scopes is listed once for each.
std::vector<std::string> Resources::getPossibleFunctions(const std::string& key) const {
    std::vector<std::string> candidates;
    const std::uint64_t stamp = functionsStampNow();
    const Resources* scope = this;
    std::shared_ptr<const Resources> hold;
    WalkSteps steps(*this);
    for (;;) {
        if (const auto* positions = scope->functionsNamed(key)) {
            for (const std::size_t position : *positions) {
                const auto& function = scope->functions[position];
                if (function && function->name == key) {
                    candidates.push_back(function->name + function->argString);
                }
            }
        }
        steps.step();
        std::shared_ptr<const Resources> up = scope->nextFunctionScope(stamp);
        if (!up) {
            return candidates;
        }
        hold = std::move(up);
        scope = hold.get();
    }
}

std::shared_ptr<Resources::Function> Resources::addFunction(const std::string& key,
                                                            const std::string& argString,
                                                            VarType returnType) {
    if (functionExistsInScope(key, argString)) {
        throw ResourcesException(ErrorMessages::format(ErrorMessageT::MSG_171, key));
    }
    // The scope must already be owned by a shared_ptr, or this throws. The function takes it as a
    // weak parent, so scope and function do not keep each other alive.
    const std::shared_ptr<Resources> self = shared_from_this();
    // A program defines functions by the thousand: they are the
    // compilation's memory, like its scopes.
    auto function = std::allocate_shared<Function>(PoolAllocator<Function>(), key, argString,
                                                   returnType, self);
    functions.push_back(function);
    // Raising the counter outdates the recorded shortcuts at once, without visiting the scopes
    // that hold them. If no global scope can be reached, nothing is counted.
    if (GlobalResources* global = asGlobal()) {
        ++global->functionsAdded;
    } else if (const std::shared_ptr<Resources> root = global_.lock()) {
        ++root->asGlobal()->functionsAdded;
    }
    return function;
}

}  // namespace tarvek
