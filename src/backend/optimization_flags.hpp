#pragma once

// The bits of the optimisation flag word (`AWGCompilerConfig::optimizationFlags`)
// and the passes each one switches on. Bits 32, 64 and 128 switch nothing.

#include <cstdint>

namespace tarvek::optimization {

// Branches to the label right after them.
inline constexpr std::uint64_t oneStepJumps = 1;
// Labels no branch names, then runs of adjacent labels.
inline constexpr std::uint64_t labels = 2;
// Code after an unconditional jump that no earlier branch can reach
// (before the waveform planning).
inline constexpr std::uint64_t deadCode = 4;
// ADDI rD, r0, 0 followed by ADDIU rD, rD, k; also lets the register pass drop
// dead first writes and fold register copies.
inline constexpr std::uint64_t registerZeroing = 8;
// Register bound, then register allocation with its one retry.
inline constexpr std::uint64_t registers = 16;

}  // namespace tarvek::optimization
