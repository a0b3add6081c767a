#pragma once

// Tracers and the provider that hands them out. Tracers and spans keep the
// provider's processor and resource alive, so a span that outlives a
// replaced provider still ends in the processor it started with.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>

#include "foundation/tracing/span.hpp"
#include "foundation/tracing/span_processor.hpp"

namespace tarvek::tracing {

class TracerContext {
  public:
    TracerContext(std::unique_ptr<SpanProcessor> processor, Resource resource);

    SpanProcessor& getProcessor() const noexcept { return *processor_; }
    const std::shared_ptr<const Resource>& getResource() const noexcept { return resource_; }
    bool isShutdown() const noexcept { return shutdown_.load(std::memory_order_acquire); }
    // Shuts the processor down once; returns false when it already was.
    bool shutdown(std::chrono::microseconds timeout) noexcept;

  private:
    std::unique_ptr<SpanProcessor> processor_;
    std::shared_ptr<const Resource> resource_;
    std::atomic<bool> shutdown_{false};
};

class Tracer {
  public:
    Tracer(std::shared_ptr<TracerContext> context, InstrumentationScope scope);

    // Starts a span whose parent is the span current on this thread (a new
    // trace when there is none), of kind internal, starting now. Returns null
    // once the provider was shut down.
    std::shared_ptr<Span> startSpan(std::string_view name, AttributeList attributes = {});

    const InstrumentationScope& getScope() const noexcept { return scope_; }

  private:
    std::shared_ptr<TracerContext> context_;
    InstrumentationScope scope_;
};

class TracerProvider {
  public:
    // Throws Exception (KQ_ERROR_INVALID_ARGUMENT) for a null processor.
    TracerProvider(std::unique_ptr<SpanProcessor> processor, Resource resource);
    ~TracerProvider();

    // The same tracer for the same name, version and schema URL.
    std::shared_ptr<Tracer> getTracer(std::string_view name, std::string_view version = {},
                                      std::string_view schemaUrl = {});

    const Resource& getResource() const noexcept { return *context_->getResource(); }
    bool forceFlush(std::chrono::microseconds timeout) noexcept;
    bool shutdown(std::chrono::microseconds timeout = std::chrono::microseconds::max()) noexcept;

  private:
    std::shared_ptr<TracerContext> context_;
    std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, std::string>, std::shared_ptr<Tracer>,
             std::less<>>
        tracers_;
};

}  // namespace tarvek::tracing
