#pragma once

// A span around a piece of work: started and made current when tracing is
// enabled, inert otherwise (one flag test, no allocation, no context change).

#include <memory>
#include <optional>
#include <string_view>

#include "foundation/tracing/attributes.hpp"
#include "foundation/tracing/span.hpp"
#include "foundation/tracing/trace_provider.hpp"

namespace tarvek::tracing {

class ScopedSpan {
  public:
    ScopedSpan(std::string_view tracerName, std::string_view spanName) {
        if (TraceProvider::enabled.load(std::memory_order_acquire)) {
            start(tracerName, spanName, {});
        }
    }

    ScopedSpan(std::string_view tracerName, std::string_view spanName,
               const AttributeList& attributes) {
        if (TraceProvider::enabled.load(std::memory_order_acquire)) {
            start(tracerName, spanName, attributes);
        }
    }

    // Restores the span that was current before, then releases the span; the
    // span ends when its last reference goes.
    ~ScopedSpan() {
        scope.reset();
        span.reset();
    }

    ScopedSpan(const ScopedSpan&) = delete;
    ScopedSpan& operator=(const ScopedSpan&) = delete;

    // Null while tracing is off.
    const std::shared_ptr<Span>& getSpan() const noexcept { return span; }

  private:
    void start(std::string_view tracerName, std::string_view spanName,
               const AttributeList& attributes);

    std::shared_ptr<Span> span;
    std::optional<Scope> scope;
};

}  // namespace tarvek::tracing
