/*
 * Holds the process-wide tracer provider and the flag that switches tracing on. Installing a
 * provider sets the flag, and flushing or shutting down goes to the current provider only while
 * the flag is set. The provider pointer is read and replaced under the mutex.
 */
#include "foundation/tracing/trace_provider.hpp"

#include <chrono>
#include <cstdio>

#include "foundation/calver.hpp"
#include "foundation/exception.hpp"
#include "foundation/source_revision.hpp"

namespace tarvek::tracing {

TraceProvider& TraceProvider::getInstance() {
    static TraceProvider instance;
    return instance;
}

void TraceProvider::configure(std::unique_ptr<SpanProcessor> processor,
                              const AttributeMap& resourceAttributes) {
    auto installed = std::make_shared<TracerProvider>(std::move(processor),
                                                      Resource::create(resourceAttributes));
    // Declared outside the locked block so that this reference to the old provider is released
    // after the mutex is unlocked.
    std::shared_ptr<TracerProvider> previous;
    {
        const std::lock_guard lock(mutex_);
        previous = std::exchange(provider, std::move(installed));
        // Set after the provider is in place, so a thread that sees the flag also finds a
        // provider.
        enabled.store(true, std::memory_order_release);
    }
}

void TraceProvider::enable() {
    const std::lock_guard lock(mutex_);
    // Without a provider the call has no effect and tracing stays off.
    if (provider) {
        enabled.store(true, std::memory_order_release);
    }
}

void TraceProvider::disable() {
    const std::lock_guard lock(mutex_);
    // The provider stays installed, so enable() can resume with it.
    enabled.store(false, std::memory_order_release);
}

std::shared_ptr<TracerProvider> TraceProvider::getProvider() const {
    const std::lock_guard lock(mutex_);
    return provider;
}

void TraceProvider::forceFlush() {
    if (!isEnabled()) {
        return;
    }
    // The local shared pointer keeps the provider alive during the flush, which runs without the
    // mutex held.
    if (const auto current = getProvider()) {
        current->forceFlush(std::chrono::microseconds::max());
    }
}

void TraceProvider::shutdown() {
    if (!isEnabled()) {
        return;
    }
    if (const auto current = getProvider()) {
        current->shutdown();
    }
}

// Always throws, whatever the url; no processor is returned.
std::unique_ptr<SpanProcessor> makeDefaultSpanProcessor(const std::string& url) {
    BOOST_THROW_EXCEPTION(
        Exception(KQ_ERROR_NOT_SUPPORTED, "Span export to '" + url +
                                              "' is not available in this build; configure tracing "
                                              "with a span processor of your own."));
}

namespace {
// Year and month of the suite's version, two digits each ("26.07").
std::string serviceVersion() {
    const CalVer version = getPendraVersion();
    char text[48];
    // The remainder keeps the last two digits and %02llu pads them: year 2026 and month 7 give
    // "26.07".
    std::snprintf(text, sizeof text, "%02llu.%02llu",
                  static_cast<unsigned long long>(version.year() % 100),
                  static_cast<unsigned long long>(version.month() % 100));
    return text;
}
}  // namespace

const AttributeMap& getDefaultPendraResource() {
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const AttributeMap resource{
        {"service.name", "pendra"},
        {"service.namespace", "tarvek"},
        {"service.version", serviceVersion()},
        {"service.commitHash", TARVEK_SOURCE_REVISION},
    };
    return resource;
}

}  // namespace tarvek::tracing
