#pragma once

// The process-wide trace provider. Tracing stays off until a host configures
// it; while off, a ScopedSpan costs one atomic flag test.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/tracing/attributes.hpp"
#include "foundation/tracing/span_processor.hpp"
#include "foundation/tracing/tracer.hpp"

namespace tarvek::tracing {

class ScopedSpan;

class TraceProvider {
  public:
    static TraceProvider& getInstance();

    // Installs a new provider owning the processor, with a resource made from
    // the attributes, and enables tracing. A previous provider is released;
    // spans it started end in its own processor. A null processor throws
    // Exception (KQ_ERROR_INVALID_ARGUMENT) and changes nothing.
    void configure(std::unique_ptr<SpanProcessor> processor,
                   const AttributeMap& resourceAttributes);

    // enable() resumes tracing with the configured provider; it does nothing
    // before the first configure(). Neither touches the provider.
    void enable();
    void disable();
    bool isEnabled() const { return enabled.load(std::memory_order_acquire); }

    std::shared_ptr<TracerProvider> getProvider() const;

    // Both do nothing while tracing is disabled.
    void forceFlush();
    void shutdown();

  private:
    friend class ScopedSpan;

    TraceProvider() = default;
    ~TraceProvider() { enabled.store(false, std::memory_order_release); }

    // Set only while a provider is installed, so "enabled" implies a provider.
    static inline std::atomic<bool> enabled{false};

    mutable std::mutex mutex_;
    std::shared_ptr<TracerProvider> provider;
};

// The export of spans to a collector over HTTP is not part of this build;
// this throws Exception (KQ_ERROR_NOT_SUPPORTED) naming the URL. Hosts pass
// their own SpanProcessor to configure() instead.
std::unique_ptr<SpanProcessor> makeDefaultSpanProcessor(const std::string& url);

// "service.name", "service.namespace", "service.version" (year and month of
// the suite's version) and "service.commitHash"; built once.
const AttributeMap& getDefaultPendraResource();

}  // namespace tarvek::tracing
