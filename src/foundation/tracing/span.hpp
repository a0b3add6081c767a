#pragma once

// A span in progress. It ends when end() is called or when its last
// reference goes away, and is then handed to its provider's processor.

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "foundation/tracing/attributes.hpp"
#include "foundation/tracing/span_data.hpp"

namespace tarvek::tracing {

class TracerContext;

class Span {
  public:
    Span(std::shared_ptr<TracerContext> context, std::unique_ptr<SpanData> data);
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

    // Ignored once the span has ended.
    void setAttribute(std::string_view key, const AttributeValue& value);
    // Ends the span; later calls do nothing.
    void end() noexcept;
    bool isRecording() const noexcept { return !ended_.load(std::memory_order_acquire); }

    const TraceId& getTraceId() const noexcept { return traceId_; }
    const SpanId& getSpanId() const noexcept { return spanId_; }

  private:
    std::shared_ptr<TracerContext> context_;
    const TraceId traceId_;
    const SpanId spanId_;
    std::mutex mutex_;
    std::unique_ptr<SpanData> data_;
    std::atomic<bool> ended_{false};
};

// The span current on the calling thread (null when there is none).
std::shared_ptr<Span> getCurrentSpan() noexcept;

// Makes a span current on the calling thread for the scope's lifetime; the
// span that was current before becomes current again when it ends. Scopes
// end in the reverse order of their creation.
class Scope {
  public:
    explicit Scope(std::shared_ptr<Span> span) noexcept;
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    std::shared_ptr<Span> previous_;
};

}  // namespace tarvek::tracing
