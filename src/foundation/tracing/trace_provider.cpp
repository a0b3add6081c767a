#include "foundation/tracing/trace_provider.hpp"

#include <chrono>

#include "foundation/exception.hpp"
#include "foundation/source_revision.hpp"

namespace tarvek::tracing {

TraceProvider& TraceProvider::getInstance() {
    static TraceProvider instance;
    return instance;
}

void TraceProvider::configure(std::unique_ptr<SpanProcessor> processor,
                              const AttributeMap& resourceAttributes) {
    auto provider = std::make_shared<TracerProvider>(std::move(processor),
                                                     Resource::create(resourceAttributes));
    std::shared_ptr<TracerProvider> previous;
    {
        const std::lock_guard lock(mutex_);
        previous = std::exchange(provider_, std::move(provider));
        enabled_.store(true, std::memory_order_release);
    }
}

void TraceProvider::enable() {
    const std::lock_guard lock(mutex_);
    if (provider_) {
        enabled_.store(true, std::memory_order_release);
    }
}

void TraceProvider::disable() {
    const std::lock_guard lock(mutex_);
    enabled_.store(false, std::memory_order_release);
}

std::shared_ptr<TracerProvider> TraceProvider::getProvider() const {
    const std::lock_guard lock(mutex_);
    return provider_;
}

void TraceProvider::forceFlush() {
    if (!isEnabled()) {
        return;
    }
    if (const auto provider = getProvider()) {
        provider->forceFlush(std::chrono::microseconds::max());
    }
}

void TraceProvider::shutdown() {
    if (!isEnabled()) {
        return;
    }
    if (const auto provider = getProvider()) {
        provider->shutdown();
    }
}

std::unique_ptr<SpanProcessor> makeDefaultSpanProcessor(const std::string& url) {
    BOOST_THROW_EXCEPTION(
        Exception(KQ_ERROR_NOT_SUPPORTED, "Span export to '" + url +
                                              "' is not available in this build; configure tracing "
                                              "with a span processor of your own."));
}

const AttributeMap& getDefaultPendraResource() {
    static const AttributeMap resource{
        {"service.name", "pendra"},
        {"service.namespace", "tarvek"},
        {"service.version", "26.07"},
        {"service.commitHash", TARVEK_SOURCE_REVISION},
    };
    return resource;
}

}  // namespace tarvek::tracing
