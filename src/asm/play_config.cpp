/*
 * Packs one play's settings into a single 32-bit word. Hold and dummy first override the channel
 * value, hold the suppress value as well, and a negative rate falls back to the caller's default.
 */
#include "asm/play_config.hpp"

namespace tarvek {

std::uint32_t PlayConfig::encodeCwvf(std::int32_t defaultRate) const {
    const bool dummyPlay = dummy || hold;
    const std::uint32_t channels = dummyPlay ? 1u : channelMask;
    const std::int32_t effectiveRate = rate >= 0 ? rate : defaultRate;
    // A rate still negative goes in as 0, as its sign bits would fill the field. Rate -1 with
    // default 3 gives 0xC; with default -1 it gives only the bit 0x400000.
    const std::uint32_t rateValue =
        effectiveRate > 0 ? static_cast<std::uint32_t>(effectiveRate) : 0u;
    const std::uint32_t defaultRateBit = effectiveRate < 0 ? 1u : 0u;
    const std::uint32_t suppressValue = hold ? holdSuppressExceptSigouts : suppress;
    const std::uint32_t fourChannels = is4Channel ? channelMask : 0u;
    const std::uint32_t dummyBit = dummyPlay ? 1u : 0u;

    // Unsigned shifts: bits beyond 32 are dropped, never undefined.
    return ((channels << channelsShift) & channelsMask) | ((rateValue << rateShift) & rateMask) |
           ((suppressValue << suppressShift) & suppressMask) |
           ((fourChannels << fourChannelShift) & fourChannelMask) |
           ((defaultRateBit << defaultRateShift) & defaultRateMask) |
           ((dummyBit << dummyShift) & dummyMask) |
           ((markerBits << markerBitsShift) & markerBitsMask) |
           ((trigger << triggerShift) & triggerMask) |
           ((precompFlags << precompFlagShift) & precompFlagMask);
}

}  // namespace tarvek
