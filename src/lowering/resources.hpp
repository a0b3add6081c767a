#pragma once

// One scope of the symbol table. Evaluation runs against a tree of scopes:
// the root is the compilation's global scope (GlobalResources), and every
// block that needs names of its own (a branch, a loop body, a case, a user
// function) gets a child. Beside the tree stands the static scope
// (StaticResources) with the predefined constants; every lookup that leaves
// the tree at its root ends there.
//
// A scope holds its symbols (var, string, wave, const and cvar), its user
// functions, whether it is a loop or branch decided at run time, a dry-run
// flag and, for a function scope, the return type, value and register. It
// also hands out the compilation's fresh register numbers and labels, which
// it draws from the counters of the global scope it belongs to.
//
// Failures are ResourcesException with a catalogue text. A failed
// declaration or assignment changes nothing (apart from the `touched` mark
// its lookup sets).
//
// Symbols live in a deque, so a pointer from getVariable stays valid while
// the scope grows; one that holds no symbol takes no memory for them (most
// scopes of blocks and unrolled iterations declare nothing). Names are found through a hash index once a scope holds
// more than a handful of them; the deque keeps the declaration order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/container/deque.hpp>

#include "foundation/compiler_limits.hpp"
#include "foundation/large_buffer_allocator.hpp"
#include "foundation/pool_allocator.hpp"

#include "asm/asm_register.hpp"
#include "frontend/expression.hpp"
#include "lowering/eval_results.hpp"
#include "lowering/scope_name.hpp"
#include "lowering/symbol_index.hpp"
#include "value/value.hpp"
#include "value/var_type.hpp"

namespace tarvek {

class GlobalResources;

class Resources : public std::enable_shared_from_this<Resources> {
  public:
    // Whether the block is repeated or chosen at run time. Sticky: once not
    // None, any further setState gives LoopedBranch.
    enum class State : std::int32_t {
        None = 0,
        Loop = 1,
        Branch = 2,
        LoopedBranch = 3,
    };

    // One symbol. Its name is the key of the scope's index: never change it.
    struct Variable {
        VarType type = VarType::NoType;
        VarSubType subType = VarSubType::None;
        // Text for string and wave symbols (a wave's waveform name), a number
        // for const and cvar; int 0 for var symbols and symbols without value.
        Value value = Value(std::int32_t{0});
        // The register of a var; the empty handle for the other kinds until
        // getRegister gives them one.
        AsmRegister reg{-1};
        std::string name;
        // Assigned at least once.
        bool set = false;
        // Last looked up through a scope in dry run.
        bool touched = false;
    };

    // A user function in the function table of its defining scope
    // (resources_function.hpp).
    class Function;

    // `parent` may be empty (a root). When the parent is alive, the static
    // scope and the global scope are taken over from it.
    Resources(std::string name, std::weak_ptr<Resources> parent);
    Resources(ScopeName name, std::weak_ptr<Resources> parent);
    // A scope in the memory of the compilation running on this thread (see
    // PoolAllocator): a program makes one per block and call.
    static std::shared_ptr<Resources> make(std::string name, std::weak_ptr<Resources> parent);
    static std::shared_ptr<Resources> make(ScopeName name, std::weak_ptr<Resources> parent);
    // Releases the subtree without recursion and without allocating, so
    // neither a deep tree nor a full heap can make it fail.
    virtual ~Resources();
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    // ---- The scope tree

    // A child named "<this name>:<name>", appended to `children`. The scope
    // must be held by a shared pointer (else std::bad_weak_ptr).
    std::shared_ptr<Resources> createSubScope(const std::string& name);
    // Points `parent` at `scope`; nothing else changes.
    void updateParent(const std::shared_ptr<Resources>& scope);
    // Lets go of the children made after the first `kept` (scopes of blocks
    // and calls whose evaluation has finished), unless the compilation keeps
    // finished scopes for the scope dump (GlobalResources::keepFinishedScopes).
    // Evaluation creates and finishes scopes in nested order, so the ones it
    // releases are always the last. Never allocates or throws.
    void releaseChildrenAfter(std::size_t kept) noexcept;
    // Readies a scope whose block has finished for the next repetition of
    // the same block (the next iteration of an unrolled loop) as if it were
    // new, when nothing of the last repetition stayed in it: no symbol,
    // function or child scope. False, and nothing changed, otherwise. The
    // caller holds the only reference to it.
    bool renewForRepetition();
    void setState(State state);
    bool hasMain() const;

    // ---- Function scopes. Each walks up to the nearest scope whose
    // returnType is not notype; without one: message 173.

    void setReturnType(VarType type) { returnType = type; }
    VarType getReturnType() const;
    // Stores the value in every scope from this one up to the function
    // scope; a scope in dry run, and every scope above it, keeps its value.
    void setReturnValue(const Value& value);
    void setReturnValue(double value) { setReturnValue(Value(value)); }
    Value getReturnValue() const;
    // Stores AsmRegister(reg) in every scope up to the function scope.
    void setReturnReg(int reg);
    int getReturnReg() const;

    // ---- Lookups

    // The symbol along the chain: this scope, its ancestors, then the static
    // scope; null when none declares it. Marks the symbol `touched` when a
    // scope between this one and the declaring one (both included) is in dry
    // run, and clears the mark otherwise.
    virtual Variable* getVariable(const std::string& name);
    // The same chain, without side effects.
    bool variableExists(const std::string& name) const;
    // The symbol along the same chain, without side effects (no `touched`
    // mark, no deprecation warning, no record of a read); null when none
    // declares it.
    const Variable* peekVariable(const std::string& name) const { return find(name); }
    // This scope and the static scope only.
    bool variableExistsInScope(const std::string& name) const;
    // Whether an assignment to `name` from here would happen inside a block
    // repeated or chosen at run time.
    bool variableDependsOnVar(const std::string& name) const;
    // 177 for an undeclared name. No side effects.
    VarType getVariableType(const std::string& name) const;
    VarSubType getVariableSubType(const std::string& name) const;
    // The symbol's `set` flag; 176 for an undeclared name.
    bool constIsSet(const std::string& name);

    // ---- Declarations: 171 when this scope or the static scope declares
    // the name already. A name of an ancestor may be declared again.

    // A var in a new register; set when `subType` is arg (which is not
    // stored).
    void addVar(const std::string& name, VarSubType subType);
    void addString(const std::string& name, const std::string& value);
    void addString(const std::string& name, VarSubType subType);
    void addWave(const std::string& name, const std::string& value);
    void addWave(const std::string& name, VarSubType subType);
    void addConst(const std::string& name, double value, VarSubType subType);
    void addConst(const std::string& name, VarSubType subType);
    void addCvar(const std::string& name, double value, VarSubType subType);
    void addCvar(const std::string& name, VarSubType subType);

    // ---- Assignments. The value and subtype are kept when the symbol is
    // `touched`; `set` becomes true in every case.

    void updateVar(const std::string& name);
    void updateString(const std::string& name, const std::string& value, VarSubType subType);
    void updateWave(const std::string& name, const std::string& value, VarSubType subType);
    void updateConst(const std::string& name, double value, VarSubType subType, bool allowReassign);
    void updateCvar(const std::string& name, double value, VarSubType subType);

    // ---- Reads. With a direction other than eIN the symbol must be set.

    EvalResultValue readString(const std::string& name, EDirection direction);
    EvalResultValue readWave(const std::string& name, EDirection direction);
    EvalResultValue readConst(const std::string& name, EDirection direction);
    EvalResultValue readCvar(const std::string& name, EDirection direction);
    // The var must be set; a string is refused, other kinds pass.
    void checkVar(const std::string& name);

    // ---- Registers and labels of the compilation

    // The global scope of the compilation this scope belongs to (itself for
    // the global scope), taken over from the parent at construction. Raises
    // ResourcesException for a scope outside any compilation.
    GlobalResources& globalResources();
    // The global scope's register counter, then increments it.
    int getRegisterNumber();
    // The symbol's register, given a fresh one on first use (r0 and the
    // empty handle count as none).
    int getRegister(const std::string& name);
    // `prefix` ("label" when empty) and the global label counter, which then
    // increments; one counter for every prefix.
    std::string newLabel(const std::string& prefix);

    // ---- User functions (resources_function.cpp). A function without
    // parameters matches every argument-type string; otherwise var, const
    // and cvar count as one kind (Function::sameArgString).

    // Registers a new function in this scope; 171 when one of this scope
    // matches the name and argument-type string already. The scope must be
    // held by a shared pointer (else std::bad_weak_ptr).
    std::shared_ptr<Function> addFunction(const std::string& name, const std::string& argString,
                                          VarType returnType);
    // The first match in this scope in definition order, else in the
    // parent, up to the root; empty when none.
    std::shared_ptr<Function> getFunction(const std::string& name,
                                          const std::string& argString) const;
    // With an empty argString: whether any function of that name exists
    // here or above. Otherwise whether getFunction finds one.
    bool functionExists(const std::string& name, const std::string& argString) const;
    // getFunction in this scope only.
    bool functionExistsInScope(const std::string& name, const std::string& argString) const;
    // name + argString of every function of that name: this scope's in
    // definition order, then the parent's, and so on.
    std::vector<std::string> getPossibleFunctions(const std::string& name) const;

    // The compilation's GlobalResources::scopeWork, the global scope
    // held with it; null for a scope of no compilation.
    std::shared_ptr<const std::int64_t> scopeWorkCounter();

    // ---- Dumps

    std::string toString() const;
    // The ancestors' dumps, the root's first, then this scope's.
    void print(std::ostream& out) const;
    void print() const;
    // This scope's dump, then its descendants' depth first in creation order.
    void printAll(std::ostream& out) const;
    void printAll() const;
    // The descendants' dumps only.
    void printScopes(std::ostream& out) const;
    void printScopes() const;

    // ---- Symbols

    // The symbols of this scope in declaration order.
    using Variables = boost::container::deque<Variable, PoolAllocator<Variable>>;
    const Variables& variables() const { return variables_; }
    // Appends a symbol as given (the function machinery copies its parameter
    // records into a fresh scope). 171 when this scope holds the name.
    Variable& appendVariable(Variable variable);

    std::shared_ptr<Resources> staticResources;
    ScopeName name;
    std::weak_ptr<Resources> parent;
    State state = State::None;
    // Any other value than notype makes the scope a function scope.
    VarType returnType = VarType::NoType;
    Value returnValue = Value(std::int32_t{0});
    AsmRegister returnReg{0};
    bool dryRun = false;
    // Set by the lowering of a switch on a compile-time value once a case
    // matched.
    bool caseMatched = false;
    // Filled by addFunction. A function pushed here directly is found by
    // lookups from this scope and from scopes made below it afterwards.
    std::vector<std::shared_ptr<Function>> functions;
    std::vector<std::shared_ptr<Resources>> children;

  protected:
    // True for a scope whose getVariable does more than the chain walk; the
    // walk then hands the lookup to it.
    virtual bool hasOwnLookup() const { return false; }
    // The global scope itself; null for every other scope.
    virtual GlobalResources* asGlobal() { return nullptr; }

  private:
    // The name and, once a scope of the walk needs it, its hash.
    struct Key {
        explicit Key(const std::string& name) : name(name) {}
        std::uint32_t hash() const;
        const std::string& name;
        mutable std::uint32_t hash_ = 0;
        mutable bool hashed_ = false;
    };
    const Variable* findLocal(const Key& key) const;
    Variable* findLocal(const Key& key);
    // The chain without side effects.
    const Variable* find(const std::string& name) const;
    // 171 unless the name is new here and not predefined.
    void checkDeclarable(const std::string& name) const;
    Variable& push(Variable variable);
    Variable& declare(VarType type, VarSubType subType, Value value, AsmRegister reg,
                      const std::string& name, bool set);
    // The checks and the store shared by the compile-time assignments.
    void assign(const std::string& name, VarType kind, Value value, VarSubType subType,
                bool checkReassign);
    // The symbol for a read; 176 when it is undeclared, or unset and read
    // with a direction other than eIN.
    const Variable& readable(const std::string& name, EDirection direction);
    // The function scope at or above this one (173 when there is none).
    const Resources& functionScope() const;
    // Applies `store` to this scope and each parent up to the function
    // scope (stopping early at a scope in dry run when `stopAtDryRun`); 173
    // and nothing stored when no function scope encloses this one.
    template <typename Store>
    void storeUpToFunction(bool stopAtDryRun, Store store);
    void writeTree(std::ostream& out, bool withSelf) const;
    // Positions in `functions` of the functions named `name`, in definition
    // order (null when none).
    using FunctionPositions = LargeBufferVector<std::size_t>;
    const FunctionPositions* functionsNamed(const std::string& name) const;

    // Counts the scopes a walk up the chain passes; a walk past more than
    // kFreeLookupSteps charges the rest to the compilation when it ends.
    class WalkSteps {
      public:
        explicit WalkSteps(const Resources& start) noexcept : start_(start) {}
        ~WalkSteps() {
            if (steps_ > kFreeLookupSteps) [[unlikely]] {
                start_.chargeDeepWalk(steps_ - kFreeLookupSteps);
            }
        }
        WalkSteps(const WalkSteps&) = delete;
        WalkSteps& operator=(const WalkSteps&) = delete;
        void step() noexcept { ++steps_; }

      private:
        const Resources& start_;
        std::int64_t steps_ = 0;
    };
    void chargeDeepWalk(std::int64_t steps) const noexcept;
    // Charges the copy of a string of `length` characters, when it is
    // kFreeStringCopyBytes or more.
    void chargeStringCopy(std::size_t length) const noexcept;

    // Whether finished child scopes stay in the tree (the global scope says).
    bool keepsFinishedScopes() noexcept;

    // The compilation's memory: a call makes a fresh scope each time.
    Variables variables_;
    // The next scope to release in a destructor's walk over its subtree: the
    // walk threads its work list through the scopes themselves, so it needs
    // no memory of its own.
    std::shared_ptr<Resources> nextReleased_;
    // Name to position in variables_; built once the scope grows past a
    // few symbols (small scopes are scanned).
    detail::SymbolIndex index_;
    // The global scope, taken over from the parent at construction.
    std::weak_ptr<Resources> global_;
    // Name to positions in `functions`; brought up to date on lookup, so a
    // program with many functions finds each without scanning the table.
    // The compilation's memory in a large compilation, like the functions.
    using FunctionIndex =
        std::unordered_map<std::string, FunctionPositions, std::hash<std::string>,
                           std::equal_to<std::string>,
                           PoolAllocator<std::pair<const std::string, FunctionPositions>>>;
    mutable FunctionIndex functionIndex_;
    mutable std::size_t functionsIndexed_ = 0;
    // The next scope whose functions a lookup reads after this one's: the
    // nearest scope above that held a function when this one was made (or
    // the parent), so a call under thousands of nested blocks does not walk
    // them all. It holds while the compilation has added no function since
    // (functionsStamp_ equals GlobalResources::functionsAdded); otherwise
    // lookups go on to the parent.
    std::weak_ptr<Resources> functionsAbove_;
    static constexpr std::uint64_t kNoStamp = ~std::uint64_t{0};
    std::uint64_t functionsStamp_ = kNoStamp;
    // GlobalResources::functionsAdded of this scope's compilation; kNoStamp
    // for the global scope and for scopes of none.
    std::uint64_t functionsStampNow() const;
    // The scope a function lookup that began when the compilation's count
    // was `stamp` reads after this one; null at the top.
    std::shared_ptr<const Resources> nextFunctionScope(std::uint64_t stamp) const;
};

// Releases, when it ends, the child scopes made under a scope while it
// lived: wraps the evaluation of one node, whose blocks and calls are
// finished when it returns.
class FinishedScopesRelease {
  public:
    explicit FinishedScopesRelease(Resources* scope) noexcept
        : scope_(scope), kept_(scope != nullptr ? scope->children.size() : 0) {}
    ~FinishedScopesRelease() {
        if (scope_ != nullptr) {
            scope_->releaseChildrenAfter(kept_);
        }
    }
    FinishedScopesRelease(const FinishedScopesRelease&) = delete;
    FinishedScopesRelease& operator=(const FinishedScopesRelease&) = delete;

  private:
    Resources* scope_;
    std::size_t kept_;
};

}  // namespace tarvek
