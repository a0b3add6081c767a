#pragma once

// The settings of one waveform play and their packing into the 32-bit play
// word that the "cwvf" instruction (or "cwvfr" from a register) loads.

#include <cstdint>

#include <boost/json/fwd.hpp>

namespace tarvek {

struct PlayConfig {
    // Bit layout of the play word.
    static constexpr std::int32_t channelsShift = 0;
    static constexpr std::uint32_t channelsMask = 0x3;
    static constexpr std::int32_t rateShift = 2;
    static constexpr std::uint32_t rateMask = 0x3C;
    static constexpr std::int32_t suppressShift = 6;
    static constexpr std::uint32_t suppressMask = 0xFFFC0;
    static constexpr std::int32_t fourChannelShift = 20;
    static constexpr std::uint32_t fourChannelMask = 0x300000;
    static constexpr std::int32_t defaultRateShift = 22;
    static constexpr std::uint32_t defaultRateMask = 0x400000;
    static constexpr std::int32_t dummyShift = 23;
    static constexpr std::uint32_t dummyMask = 0x800000;
    static constexpr std::int32_t markerBitsShift = 24;
    static constexpr std::uint32_t markerBitsMask = 0xF000000;
    static constexpr std::int32_t triggerShift = 28;
    static constexpr std::uint32_t triggerMask = 0x30000000;
    static constexpr std::int32_t precompFlagShift = 30;
    static constexpr std::uint32_t precompFlagMask = 0xC0000000;
    // The suppress value of a hold play.
    static constexpr std::uint32_t holdSuppressExceptSigouts = 636;

    // The name of the predefined constant for the AWG integration trigger.
    static constexpr const char* constAwgIntegrationTrigger = "AWG_INTEGRATION_TRIGGER";

    // The play word. A negative `rate` stands for `defaultRate`; when both are
    // negative the default-rate bit is set instead. A dummy or hold play
    // plays channel value 1 with the dummy bit; a hold play suppresses
    // `holdSuppressExceptSigouts`. Every field is shifted, then masked, so
    // bits that do not fit their field are dropped. `now` takes no part.
    std::uint32_t encodeCwvf(std::int32_t defaultRate) const;

    // The JSON form: "channelMask", "rate", "suppress", "is4Channel",
    // "markerBits", "trigger", "precompFlags", "now", "hold", "dummy", in
    // this order.
    boost::json::object toJson() const;
    // Reads the members of toJson. An unsigned member is a non-negative
    // integer, or a floating-point number that is exactly one, cut to 32
    // bits. A missing member or one of the wrong kind throws the JSON
    // library's exception.
    static PlayConfig fromJson(const boost::json::value& json);

    bool operator==(const PlayConfig& other) const = default;

    // The flags after the words, so that a configuration takes 28 bytes: a
    // play node holds three.
    std::uint32_t channelMask = 0xFFFFFFFF;
    std::int32_t rate = 0;  // rate exponent; negative: the default rate
    std::uint32_t suppress = 0;
    std::uint32_t markerBits = 0;
    std::uint32_t trigger = 0;
    std::uint32_t precompFlags = 0;
    bool is4Channel = false;
    bool now = false;
    bool hold = false;
    bool dummy = false;
};

static_assert(sizeof(PlayConfig) == 28);

}  // namespace tarvek
