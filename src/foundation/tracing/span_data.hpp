#pragma once

// The record of one span as span processors see it.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/tracing/attributes.hpp"

namespace tarvek::tracing {

using TraceId = std::array<std::uint8_t, 16>;
using SpanId = std::array<std::uint8_t, 8>;

// Lower-case hexadecimal, two digits per byte.
std::string toHex(const TraceId& id);
std::string toHex(const SpanId& id);

enum class SpanKind { Internal, Server, Client, Producer, Consumer };

// The tracer a span came from.
struct InstrumentationScope {
    std::string name;
    std::string version;
    std::string schemaUrl;
};

// The attributes of the traced service, with the defaults the tracing layer
// adds ("telemetry.sdk.*", and "service.name" when none is given).
class Resource {
  public:
    static Resource create(const AttributeMap& attributes, std::string schemaUrl = {});

    const AttributeMap& getAttributes() const { return attributes_; }
    const std::string& getSchemaUrl() const { return schemaUrl_; }

  private:
    Resource(AttributeMap attributes, std::string schemaUrl)
        : attributes_(std::move(attributes)), schemaUrl_(std::move(schemaUrl)) {}

    AttributeMap attributes_;
    std::string schemaUrl_;
};

struct SpanData {
    std::string name;
    InstrumentationScope scope;
    std::shared_ptr<const Resource> resource;
    TraceId traceId{};
    SpanId spanId{};
    // All zero for a span without a parent.
    SpanId parentSpanId{};
    SpanKind kind = SpanKind::Internal;
    std::chrono::system_clock::time_point startTime;
    std::chrono::system_clock::time_point endTime;
    AttributeMap attributes;
};

}  // namespace tarvek::tracing
