/*
 * Replaces the engine's state using a single 64-bit draw from the system's random device.
 */
#include "builtins/random_seed.hpp"

namespace tarvek {

void seedRandom(std::mt19937_64& engine) {
    std::random_device device("/dev/urandom");
    engine.seed(drawSeed(device));
}

}  // namespace tarvek
