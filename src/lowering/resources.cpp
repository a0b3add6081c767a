#include "lowering/resources.hpp"

#include <algorithm>
#include <iostream>
#include <limits>
#include <sstream>
#include <utility>

#include "foundation/error_messages.hpp"
#include "lowering/global_resources.hpp"
#include "lowering/resources_function.hpp"
#include "value/resources_exception.hpp"

namespace tarvek {

namespace {

// Scopes with at most this many symbols are scanned; larger ones indexed.
constexpr std::size_t kScanLimit = 8;

template <typename... Args>
[[noreturn]] void fail(ErrorMessageT id, const Args&... args) {
    throw ResourcesException(ErrorMessages::format(id, args...));
}

[[noreturn]] void failNotInFunction() {
    fail(ErrorMessageT::MSG_173);
}

const char* stateName(Resources::State state) {
    switch (state) {
        case Resources::State::Loop:
            return "Loop";
        case Resources::State::Branch:
            return "Branch";
        case Resources::State::LoopedBranch:
            return "LoopedBranch";
        default:
            return "";
    }
}

// A dump never fails on a symbol without a value (a copied parameter
// record): such values print as "unspecified".
void writeNumber(std::ostream& out, const Value& value) {
    switch (value.type) {
        case Value::Type::Int:
        case Value::Type::Bool:
        case Value::Type::Double:
            out << value.toDouble();
            break;
        case Value::Type::String:
            out << value.toString();
            break;
        default:
            out << "unspecified";
    }
}

void writeText(std::ostream& out, const Value& value) {
    if (value.type == Value::Type::Unspecified) {
        out << "unspecified";
    } else {
        out << value.toString();
    }
}

}  // namespace

Resources::Resources(std::string name, std::weak_ptr<Resources> parent)
    : Resources(ScopeName(std::move(name)), std::move(parent)) {}

Resources::Resources(ScopeName name, std::weak_ptr<Resources> parent)
    : name(std::move(name)), parent(std::move(parent)) {
    if (const auto up = this->parent.lock()) {
        staticResources = up->staticResources;
        global_ = up->asGlobal() != nullptr ? up->weak_from_this() : up->global_;
        functionsStamp_ = functionsStampNow();
        const bool skipsUp = functionsStamp_ != kNoStamp && up->functionsStamp_ == functionsStamp_ &&
                             up->functions.empty();
        functionsAbove_ = skipsUp ? up->functionsAbove_ : std::weak_ptr<Resources>(up);
    }
}

// The subtree is released scope by scope: every child that nobody else holds
// is put on a list threaded through nextReleased_ after its own children
// were taken from it, so no destructor recurses into another and the walk
// allocates nothing. Children held elsewhere just lose this reference.
Resources::~Resources() {
    std::shared_ptr<Resources> pending;
    const auto takeChildren = [&pending](std::vector<std::shared_ptr<Resources>>& list) noexcept {
        for (auto& child : list) {
            if (child && child.use_count() == 1) {
                child->nextReleased_ = std::move(pending);
                pending = std::move(child);
            }
        }
        list.clear();
    };
    takeChildren(children);
    while (pending) {
        std::shared_ptr<Resources> scope = std::move(pending);
        pending = std::move(scope->nextReleased_);
        takeChildren(scope->children);
    }
}

// ---- The scope tree

std::shared_ptr<Resources> Resources::make(std::string name, std::weak_ptr<Resources> parent) {
    return make(ScopeName(std::move(name)), std::move(parent));
}

std::shared_ptr<Resources> Resources::make(ScopeName name, std::weak_ptr<Resources> parent) {
    return std::allocate_shared<Resources>(PoolAllocator<Resources>(), std::move(name),
                                           std::move(parent));
}

std::shared_ptr<Resources> Resources::createSubScope(const std::string& childName) {
    const std::shared_ptr<Resources> self = shared_from_this();
    auto child = make(ScopeName(name, childName), self);
    children.push_back(child);
    return child;
}

void Resources::updateParent(const std::shared_ptr<Resources>& scope) {
    parent = scope;
    functionsAbove_ = scope;
    functionsStamp_ = functionsStampNow();
}

bool Resources::keepsFinishedScopes() noexcept {
    const std::shared_ptr<Resources> global = global_.lock();
    const GlobalResources* root = global ? global->asGlobal() : asGlobal();
    return root != nullptr && root->keepFinishedScopes;
}

void Resources::releaseChildrenAfter(std::size_t kept) noexcept {
    if (children.size() <= kept || keepsFinishedScopes()) {
        return;
    }
    // Destroying a child never throws; the last ones go first, in the order
    // they would have been released at the end of the compilation.
    while (children.size() > kept) {
        children.pop_back();
    }
}

bool Resources::renewForRepetition() {
    if (!variables_.empty() || !functions.empty() || !children.empty()) {
        return false;
    }
    state = State::None;
    returnType = VarType::NoType;
    returnValue = Value(std::int32_t{0});
    returnReg = AsmRegister(0);
    dryRun = false;
    caseMatched = false;
    functionIndex_.clear();
    functionsIndexed_ = 0;
    return true;
}

void Resources::setState(State newState) {
    state = state != State::None ? State::LoopedBranch : newState;
}

bool Resources::hasMain() const {
    return std::any_of(functions.begin(), functions.end(),
                       [](const auto& function) { return function && function->name == "main"; });
}

// ---- The cost of walks

std::shared_ptr<const std::int64_t> Resources::scopeWorkCounter() {
    std::shared_ptr<Resources> global = asGlobal() != nullptr ? shared_from_this() : global_.lock();
    if (!global) {
        return nullptr;
    }
    GlobalResources* root = global->asGlobal();
    return {std::move(global), &root->scopeWork};
}

void Resources::chargeStringCopy(std::size_t length) const noexcept {
    if (length >= kFreeStringCopyBytes) [[unlikely]] {
        const auto characters = static_cast<std::int64_t>(length);
        chargeDeepWalk(length >= kLargeStringCopyBytes ? characters / kLargeStringBytesPerLookupStep
                                                       : characters / kStringBytesPerLookupStep);
    }
}

void Resources::chargeDeepWalk(std::int64_t steps) const noexcept {
    const std::shared_ptr<Resources> global = global_.lock();
    // The global scope charges itself (its top-level statements copy
    // strings too). Scopes are never made const.
    GlobalResources* root =
        global ? global->asGlobal() : const_cast<Resources*>(this)->asGlobal();
    if (root != nullptr) {
        root->scopeWork += steps;
    }
}

// ---- Function scopes

const Resources& Resources::functionScope() const {
    const Resources* scope = this;
    std::shared_ptr<const Resources> hold;
    WalkSteps steps(*this);
    while (scope->returnType == VarType::NoType) {
        steps.step();
        std::shared_ptr<const Resources> up = scope->parent.lock();
        if (!up) {
            failNotInFunction();
        }
        hold = std::move(up);
        scope = hold.get();
    }
    return *scope;
}

VarType Resources::getReturnType() const {
    return functionScope().returnType;
}

Value Resources::getReturnValue() const {
    return functionScope().returnValue;
}

int Resources::getReturnReg() const {
    return static_cast<int>(functionScope().returnReg);
}

template <typename Store>
void Resources::storeUpToFunction(bool stopAtDryRun, Store store) {
    // Collected first, so that nothing is stored when no function scope
    // encloses this one; `holds` keeps the parents alive meanwhile.
    std::vector<std::shared_ptr<Resources>> holds;
    std::vector<Resources*> targets;
    Resources* scope = this;
    WalkSteps steps(*this);
    while (!(stopAtDryRun && scope->dryRun)) {
        steps.step();
        targets.push_back(scope);
        if (scope->returnType != VarType::NoType) {
            break;
        }
        std::shared_ptr<Resources> up = scope->parent.lock();
        if (!up) {
            failNotInFunction();
        }
        scope = up.get();
        holds.push_back(std::move(up));
    }
    for (Resources* target : targets) {
        store(*target);
    }
}

void Resources::setReturnValue(const Value& value) {
    storeUpToFunction(true, [&value](Resources& target) { target.returnValue = value; });
}

void Resources::setReturnReg(int reg) {
    storeUpToFunction(false, [reg](Resources& target) { target.returnReg = AsmRegister(reg); });
}

// ---- Lookups

std::uint32_t Resources::Key::hash() const {
    if (!hashed_) {
        hash_ = detail::SymbolIndex::hash(name);
        hashed_ = true;
    }
    return hash_;
}

const Resources::Variable* Resources::findLocal(const Key& key) const {
    if (index_.empty()) {
        for (const Variable& variable : variables_) {
            if (variable.name == key.name) {
                return &variable;
            }
        }
        return nullptr;
    }
    const std::size_t position =
        index_.find(key.hash(), key.name,
                    [this](std::size_t i) -> const std::string& { return variables_[i].name; });
    return position == detail::SymbolIndex::npos ? nullptr : &variables_[position];
}

Resources::Variable* Resources::findLocal(const Key& key) {
    return const_cast<Variable*>(std::as_const(*this).findLocal(key));
}

const Resources::Variable* Resources::find(const std::string& symbol) const {
    const Key key(symbol);
    const Resources* scope = this;
    std::shared_ptr<const Resources> hold;
    WalkSteps steps(*this);
    for (;;) {
        if (const Variable* variable = scope->findLocal(key)) {
            return variable;
        }
        steps.step();
        std::shared_ptr<const Resources> up = scope->parent.lock();
        if (!up) {
            return scope->staticResources ? scope->staticResources->findLocal(key) : nullptr;
        }
        hold = std::move(up);
        scope = hold.get();
    }
}

// The walk that the chain of virtual calls would make: each scope passed on
// the way up ORs its dry-run flag into the mark of the symbol found above it;
// the scope that hands the lookup to the static scope does not.
Resources::Variable* Resources::getVariable(const std::string& symbol) {
    const Key key(symbol);
    bool dryBelow = false;
    Resources* scope = this;
    std::shared_ptr<Resources> hold;
    WalkSteps steps(*this);
    for (;;) {
        if (Variable* variable = scope->findLocal(key)) {
            variable->touched = scope->dryRun || dryBelow;
            return variable;
        }
        steps.step();
        std::shared_ptr<Resources> up = scope->parent.lock();
        Variable* found = nullptr;
        if (!up) {
            found = scope->staticResources ? scope->staticResources->getVariable(symbol) : nullptr;
        } else {
            dryBelow = dryBelow || scope->dryRun;
            if (!up->hasOwnLookup()) {
                hold = std::move(up);
                scope = hold.get();
                continue;
            }
            found = up->getVariable(symbol);
        }
        if (found != nullptr && dryBelow) {
            found->touched = true;
        }
        return found;
    }
}

bool Resources::variableExists(const std::string& key) const {
    return find(key) != nullptr;
}

bool Resources::variableExistsInScope(const std::string& symbol) const {
    const Key key(symbol);
    return findLocal(key) != nullptr ||
           (staticResources && staticResources->findLocal(key) != nullptr);
}

bool Resources::variableDependsOnVar(const std::string& symbol) const {
    const Key key(symbol);
    bool below = false;
    const Resources* scope = this;
    std::shared_ptr<const Resources> hold;
    WalkSteps steps(*this);
    for (;;) {
        if (scope->findLocal(key) != nullptr) {
            return below || scope->state != State::None;
        }
        steps.step();
        std::shared_ptr<const Resources> up = scope->parent.lock();
        if (!up) {
            return below;
        }
        below = below || scope->state != State::None;
        hold = std::move(up);
        scope = hold.get();
    }
}

VarType Resources::getVariableType(const std::string& key) const {
    const Variable* variable = find(key);
    if (variable == nullptr) {
        fail(ErrorMessageT::MSG_177, key);
    }
    return variable->type;
}

VarSubType Resources::getVariableSubType(const std::string& key) const {
    const Variable* variable = find(key);
    if (variable == nullptr) {
        fail(ErrorMessageT::MSG_177, key);
    }
    return variable->subType;
}

bool Resources::constIsSet(const std::string& key) {
    const Variable* variable = getVariable(key);
    if (variable == nullptr) {
        fail(ErrorMessageT::MSG_176, key);
    }
    return variable->set;
}

// ---- Declarations

void Resources::checkDeclarable(const std::string& key) const {
    if (variableExistsInScope(key)) {
        fail(ErrorMessageT::MSG_171, key);
    }
}

Resources::Variable& Resources::push(Variable variable) {
    variables_.push_back(std::move(variable));
    const std::size_t position = variables_.size() - 1;
    if (!index_.empty()) {
        index_.insert(detail::SymbolIndex::hash(variables_.back().name), position);
    } else if (variables_.size() > kScanLimit) {
        for (std::size_t i = 0; i < variables_.size(); ++i) {
            index_.insert(detail::SymbolIndex::hash(variables_[i].name), i);
        }
    }
    return variables_.back();
}

Resources::Variable& Resources::appendVariable(Variable variable) {
    if (findLocal(Key(variable.name)) != nullptr) {
        fail(ErrorMessageT::MSG_171, variable.name);
    }
    return push(std::move(variable));
}

Resources::Variable& Resources::declare(VarType type, VarSubType subType, Value value,
                                        AsmRegister reg, const std::string& key, bool set) {
    return push(Variable{type, subType, std::move(value), reg, key, set, false});
}

void Resources::addVar(const std::string& key, VarSubType subType) {
    checkDeclarable(key);
    const int reg = getRegisterNumber();
    declare(VarType::Var, VarSubType::None, Value(std::int32_t{0}), AsmRegister(reg), key,
            subType == VarSubType::Arg);
}

void Resources::addString(const std::string& key, const std::string& value) {
    checkDeclarable(key);
    chargeStringCopy(value.size());
    declare(VarType::String, VarSubType::None, Value(value), AsmRegister(-1), key, true);
}

void Resources::addString(const std::string& key, VarSubType subType) {
    checkDeclarable(key);
    declare(VarType::String, subType, Value(std::string()), AsmRegister(-1), key,
            subType == VarSubType::Arg);
}

void Resources::addWave(const std::string& key, const std::string& value) {
    checkDeclarable(key);
    declare(VarType::Wave, VarSubType::None, Value(value), AsmRegister(-1), key, true);
}

void Resources::addWave(const std::string& key, VarSubType subType) {
    checkDeclarable(key);
    declare(VarType::Wave, subType, Value(std::string()), AsmRegister(-1), key, true);
}

void Resources::addConst(const std::string& key, double value, VarSubType subType) {
    checkDeclarable(key);
    declare(VarType::Const, subType, Value(value), AsmRegister(-1), key, true);
}

void Resources::addConst(const std::string& key, VarSubType subType) {
    checkDeclarable(key);
    declare(VarType::Const, subType, Value(std::int32_t{0}), AsmRegister(-1), key,
            subType == VarSubType::Arg);
}

void Resources::addCvar(const std::string& key, double value, VarSubType subType) {
    checkDeclarable(key);
    declare(VarType::CVar, subType, Value(value), AsmRegister(-1), key, true);
}

void Resources::addCvar(const std::string& key, VarSubType subType) {
    checkDeclarable(key);
    declare(VarType::CVar, subType, Value(std::int32_t{0}), AsmRegister(-1), key,
            subType == VarSubType::Arg);
}

// ---- Assignments

void Resources::updateVar(const std::string& key) {
    Variable* variable = getVariable(key);
    if (variable == nullptr) {
        fail(ErrorMessageT::MSG_176, key);
    }
    if (variable->type != VarType::Var) {
        fail(ErrorMessageT::MSG_175, "var", str(variable->type));
    }
    variable->set = true;
}

void Resources::assign(const std::string& key, VarType kind, Value value, VarSubType subType,
                       bool checkReassign) {
    Variable* variable = getVariable(key);
    if (variable == nullptr) {
        fail(ErrorMessageT::MSG_176, key);
    }
    if (variable->type != kind) {
        fail(ErrorMessageT::MSG_175, str(kind), str(variable->type));
    }
    if (variableDependsOnVar(key)) {
        fail(ErrorMessageT::MSG_230, str(kind));
    }
    if (checkReassign && variable->set) {
        fail(ErrorMessageT::MSG_32);
    }
    if (!variable->touched) {
        variable->value = std::move(value);
        variable->subType = subType;
    }
    variable->set = true;
}

void Resources::updateString(const std::string& key, const std::string& value, VarSubType subType) {
    chargeStringCopy(value.size());
    assign(key, VarType::String, Value(value), subType, false);
}

void Resources::updateWave(const std::string& key, const std::string& value, VarSubType subType) {
    chargeStringCopy(value.size());
    assign(key, VarType::Wave, Value(value), subType, false);
}

void Resources::updateConst(const std::string& key, double value, VarSubType subType,
                            bool allowReassign) {
    assign(key, VarType::Const, Value(value), subType, !allowReassign);
}

void Resources::updateCvar(const std::string& key, double value, VarSubType subType) {
    assign(key, VarType::CVar, Value(value), subType, false);
}

// ---- Reads

const Resources::Variable& Resources::readable(const std::string& key, EDirection direction) {
    const Variable* variable = getVariable(key);
    if (variable == nullptr || (direction != EDirection::eIN && !variable->set)) {
        fail(ErrorMessageT::MSG_176, key);
    }
    return *variable;
}

EvalResultValue Resources::readString(const std::string& key, EDirection direction) {
    const Variable& variable = readable(key, direction);
    if (variable.type != VarType::String) {
        fail(ErrorMessageT::MSG_174, str(variable.type), "string");
    }
    std::string text = variable.value.toString();
    chargeStringCopy(text.size());
    return EvalResultValue{VarType::String, variable.subType, Value(std::move(text)),
                           AsmRegister(-1)};
}

EvalResultValue Resources::readWave(const std::string& key, EDirection direction) {
    const Variable& variable = readable(key, direction);
    if (variable.type != VarType::Wave) {
        fail(ErrorMessageT::MSG_174, str(variable.type), "wave");
    }
    // A wave's value is its waveform's name, which a copy of a copy makes long.
    std::string name = variable.value.toString();
    chargeStringCopy(name.size());
    return EvalResultValue{VarType::Wave, variable.subType, Value(std::move(name)),
                           AsmRegister(-1)};
}

EvalResultValue Resources::readConst(const std::string& key, EDirection direction) {
    const Variable& variable = readable(key, direction);
    if (variable.type != VarType::Const) {
        fail(ErrorMessageT::MSG_175, "const", str(variable.type));
    }
    return EvalResultValue{VarType::Const, variable.subType, variable.value, AsmRegister(-1)};
}

EvalResultValue Resources::readCvar(const std::string& key, EDirection direction) {
    const Variable& variable = readable(key, direction);
    if (variable.type != VarType::CVar) {
        fail(ErrorMessageT::MSG_175, "CVAR", str(variable.type));
    }
    return EvalResultValue{VarType::CVar, variable.subType, variable.value, AsmRegister(-1)};
}

void Resources::checkVar(const std::string& key) {
    const Variable* variable = getVariable(key);
    if (variable == nullptr || !variable->set) {
        fail(ErrorMessageT::MSG_176, key);
    }
    if (variable->type == VarType::String) {
        fail(ErrorMessageT::MSG_174, "string", "var");
    }
}

// ---- Registers and labels

GlobalResources& Resources::globalResources() {
    if (GlobalResources* self = asGlobal()) {
        return *self;
    }
    const std::shared_ptr<Resources> global = global_.lock();
    if (!global) {
        throw ResourcesException("Internal compiler exception, scope '" + name.str() +
                                 "' belongs to no compilation");
    }
    // Held by others as well: the lock succeeded.
    return *global->asGlobal();
}

int Resources::getRegisterNumber() {
    GlobalResources& global = globalResources();
    if (global.regNumber == std::numeric_limits<std::int32_t>::max()) {
        throw ResourcesException("Internal compiler exception, register numbers exhausted");
    }
    return global.regNumber++;
}

int Resources::getRegister(const std::string& key) {
    Variable* variable = getVariable(key);
    if (variable == nullptr) {
        fail(ErrorMessageT::MSG_176, key);
    }
    if (variable->reg.isValid() && static_cast<int>(variable->reg) != 0) {
        return static_cast<int>(variable->reg);
    }
    const int reg = getRegisterNumber();
    variable->reg = AsmRegister(reg);
    return reg;
}

std::string Resources::newLabel(const std::string& prefix) {
    GlobalResources& global = globalResources();
    if (global.labelIndex == std::numeric_limits<std::int32_t>::max()) {
        throw ResourcesException("Internal compiler exception, label numbers exhausted");
    }
    return (prefix.empty() ? std::string("label") : prefix) + std::to_string(global.labelIndex++);
}

// ---- Dumps

// Symbols up to and including the first one named "false" (the last
// predefined constant) are passed over, and "false" is never listed.
std::string Resources::toString() const {
    std::ostringstream out;
    out << "scope " << name << " (" << static_cast<const void*>(this) << ", " << stateName(state)
        << (dryRun ? " L" : "") << ")\n";
    out << std::string(36, '-') << "\n";
    bool listing = false;
    for (const Variable& variable : variables_) {
        if (variable.name == "false") {
            listing = true;
            continue;
        }
        if (!listing) {
            continue;
        }
        switch (variable.type) {
            case VarType::Var:
                out << "v: " << variable.name << "(Reg: " << static_cast<int>(variable.reg)
                    << ")\n";
                break;
            case VarType::String:
                out << "s: " << variable.name << " -> ";
                writeText(out, variable.value);
                out << "\n";
                break;
            case VarType::Const:
                out << "c: " << variable.name << " -> ";
                writeNumber(out, variable.value);
                out << "\n";
                break;
            case VarType::Wave:
                out << "w: " << variable.name << " -> ";
                writeText(out, variable.value);
                out << "\n";
                break;
            case VarType::CVar:
                out << "cv:" << variable.name << " -> ";
                writeNumber(out, variable.value);
                out << "\n";
                break;
            default:
                out << "?: " << variable.name << "\n";
        }
    }
    for (const auto& function : functions) {
        if (function) {
            out << "f: " << function->name << function->argString << "\n";
        }
    }
    out << "\n";
    return out.str();
}

void Resources::print(std::ostream& out) const {
    std::vector<std::shared_ptr<const Resources>> ancestors;
    for (auto up = parent.lock(); up; up = up->parent.lock()) {
        ancestors.push_back(up);
    }
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        out << (*it)->toString();
    }
    out << toString();
}

void Resources::writeTree(std::ostream& out, bool withSelf) const {
    std::vector<const Resources*> stack;
    const auto pushChildren = [&stack](const Resources& scope) {
        for (auto it = scope.children.rbegin(); it != scope.children.rend(); ++it) {
            if (*it) {
                stack.push_back(it->get());
            }
        }
    };
    if (withSelf) {
        stack.push_back(this);
    } else {
        pushChildren(*this);
    }
    while (!stack.empty()) {
        const Resources* scope = stack.back();
        stack.pop_back();
        out << scope->toString();
        pushChildren(*scope);
    }
}

void Resources::print() const {
    print(std::cout);
}

void Resources::printAll(std::ostream& out) const {
    writeTree(out, true);
}

void Resources::printAll() const {
    printAll(std::cout);
}

void Resources::printScopes(std::ostream& out) const {
    writeTree(out, false);
}

void Resources::printScopes() const {
    printScopes(std::cout);
}

}  // namespace tarvek
