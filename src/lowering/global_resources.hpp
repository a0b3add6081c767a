#pragma once

// The root of a compilation's scope tree, named "global": the scope of the
// program's top-level declarations. It owns the numbering of the
// compilation: the register and label counters and the random engine. They
// are members, not process-wide state, so compilations on different threads
// (or interleaved on one) never share them. Every scope below it draws its
// registers and labels from here.

#include <cstdint>
#include <memory>
#include <random>

#include "lowering/resources.hpp"

namespace tarvek {

class GlobalResources : public Resources {
  public:
    // The seed of the random engine at construction.
    static constexpr std::uint64_t kRandomSeed = 5489;

    // `staticScope` ends every lookup that leaves the tree.
    explicit GlobalResources(std::shared_ptr<Resources> staticScope);
    ~GlobalResources() override;

    // The next register number (post-increment). r0 is reserved, so it
    // starts at 1. The optimiser raises it above the largest register of the
    // program list and draws further registers from it.
    std::int32_t regNumber = 1;
    // The next label number, one counter for every label prefix.
    std::int32_t labelIndex = 0;
    // The 64-bit Mersenne Twister of the random waveforms; the random-seed
    // built-in reseeds it.
    std::mt19937_64 random{kRandomSeed};
    // Keep the scopes of finished blocks and calls in the tree, for the dump
    // of every scope the program made. Off, they are released as soon as
    // their evaluation ends, so memory follows what the program produces,
    // not how often its loops and calls ran.
    bool keepFinishedScopes = false;
    // Functions added to any scope of the compilation so far: a scope made
    // since the last one skips, in function lookups, the scopes above it
    // that held no function when it was made.
    std::uint64_t functionsAdded = 0;
    // The work of the scopes that their evaluations do not count, in scopes
    // passed by look-ups: the scopes that walks up the chain passed beyond
    // kFreeLookupSteps each, and the long strings they copied
    // (kStringBytesPerLookupStep characters as one). Charged to the
    // compilation's bound on evaluations.
    std::int64_t scopeWork = 0;

  protected:
    GlobalResources* asGlobal() override { return this; }
};

}  // namespace tarvek
