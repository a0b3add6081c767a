// The JSON form of a play configuration.

#include <boost/json.hpp>

#include "asm/play_config.hpp"

namespace tarvek {

namespace {

// A non-negative integer, or a floating-point number that is exactly one,
// cut to 32 bits; anything else throws the JSON library's exception.
std::uint32_t unsignedMember(const boost::json::object& json, const char* key) {
    return static_cast<std::uint32_t>(json.at(key).to_number<std::uint64_t>());
}

}  // namespace

boost::json::object PlayConfig::toJson() const {
    boost::json::object json;
    json["channelMask"] = channelMask;
    json["rate"] = rate;
    json["suppress"] = suppress;
    json["is4Channel"] = is4Channel;
    json["markerBits"] = markerBits;
    json["trigger"] = trigger;
    json["precompFlags"] = precompFlags;
    json["now"] = now;
    json["hold"] = hold;
    json["dummy"] = dummy;
    return json;
}

PlayConfig PlayConfig::fromJson(const boost::json::value& value) {
    const auto& json = value.as_object();
    PlayConfig config;
    config.now = json.at("now").as_bool();
    config.hold = json.at("hold").as_bool();
    config.dummy = json.at("dummy").as_bool();
    config.channelMask = unsignedMember(json, "channelMask");
    config.rate = static_cast<std::int32_t>(json.at("rate").as_int64());
    config.suppress = unsignedMember(json, "suppress");
    config.is4Channel = json.at("is4Channel").as_bool();
    config.markerBits = unsignedMember(json, "markerBits");
    config.trigger = unsignedMember(json, "trigger");
    config.precompFlags = unsignedMember(json, "precompFlags");
    return config;
}

}  // namespace tarvek
