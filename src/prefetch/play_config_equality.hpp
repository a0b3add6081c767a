#pragma once

// When two play configurations count as the same for the sequencer's play
// configuration register, and the configuration that stands for "not known".

#include "asm/play_config.hpp"

namespace tarvek {

// What is in force where nothing is known (after branches that end
// differently, in a loop body that changes it): every channel, nothing else.
inline PlayConfig unknownPlayConfig() {
    return PlayConfig{};
}

// Every field but `now`; `hold` only when `a` plays at a rate of 1 or more
// (at the default rate a hold play keeps what it holds).
inline bool equalConfigurations(const PlayConfig& a, const PlayConfig& b) {
    return a.channelMask == b.channelMask && a.rate == b.rate && a.suppress == b.suppress &&
           a.is4Channel == b.is4Channel && a.markerBits == b.markerBits && a.trigger == b.trigger &&
           a.precompFlags == b.precompFlags && a.dummy == b.dummy &&
           (a.rate < 1 || a.hold == b.hold);
}

// Whether every field but `hold` and `now` is that of the unknown
// configuration.
inline bool isUnknownConfiguration(const PlayConfig& c) {
    const PlayConfig unknown = unknownPlayConfig();
    return c.channelMask == unknown.channelMask && c.rate == unknown.rate &&
           c.suppress == unknown.suppress && c.is4Channel == unknown.is4Channel &&
           c.markerBits == unknown.markerBits && c.trigger == unknown.trigger &&
           c.precompFlags == unknown.precompFlags && c.dummy == unknown.dummy;
}

}  // namespace tarvek
