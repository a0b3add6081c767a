/*
 * Renders ids as hexadecimal text and builds the resource that describes the traced service.
 */
#include "foundation/tracing/span_data.hpp"

namespace tarvek::tracing {

namespace {

template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * N);
    for (const std::uint8_t b : bytes) {
        // The high half of the byte comes first: 0xAF gives "a", then "f".
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

}  // namespace

std::string toHex(const TraceId& id) {
    return hex(id);
}
std::string toHex(const SpanId& id) {
    return hex(id);
}

Resource Resource::create(const AttributeMap& attributes, std::string schemaUrl) {
    // The telemetry entries overwrite the caller's values for those keys, whereas a service.name
    // given by the caller is kept.
    AttributeMap merged = attributes;
    merged.setAttribute("telemetry.sdk.language", "cpp");
    merged.setAttribute("telemetry.sdk.name", "tarvek.tracing");
    if (merged.find("service.name") == nullptr) {
        merged.setAttribute("service.name", "unknown_service");
    }
    return Resource(std::move(merged), std::move(schemaUrl));
}

}  // namespace tarvek::tracing
