#pragma once

// Receives spans as they start and end. A tracer provider owns exactly one.

#include <chrono>
#include <memory>

#include "foundation/tracing/span_data.hpp"

namespace tarvek::tracing {

class SpanProcessor {
  public:
    virtual ~SpanProcessor() = default;

    // Called on the thread that starts the span, before it becomes current.
    virtual void onStart(const SpanData& span) noexcept = 0;
    // Called once per span when it ends, on the thread that ends it.
    virtual void onEnd(std::unique_ptr<SpanData> span) noexcept = 0;
    // Both return whether the work finished within the time-out.
    virtual bool forceFlush(std::chrono::microseconds timeout) noexcept = 0;
    virtual bool shutdown(std::chrono::microseconds timeout) noexcept = 0;
};

}  // namespace tarvek::tracing
