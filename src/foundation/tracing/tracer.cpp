/*
 * Builds spans and hands them to a span processor. A provider makes one context holding the
 * processor, the resource and a shutdown flag, and shares it with the tracers it caches and the
 * spans they start. Starting a span fills its data, links it to the thread's current span and
 * reports it to the processor. Once the flag is set, later starts give null and a flush gives
 * false.
 */
#include "foundation/tracing/tracer.hpp"

#include <random>

#include "foundation/exception.hpp"

namespace tarvek::tracing {

namespace {

// Fills the id with random bytes, never all zero (an all-zero id is invalid).
template <std::size_t N>
void randomId(std::array<std::uint8_t, N>& id) {
    // One engine per thread, seeded on first use, so drawing ids needs no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    do {
        for (std::size_t i = 0; i < N; i += 8) {
            std::uint64_t bits = engine();
            // Each draw supplies eight bytes, lowest first; with N = 12 the second draw fills
            // bytes 8 to 11 and j < N drops the rest.
            for (std::size_t j = i; j < i + 8 && j < N; ++j, bits >>= 8) {
                id[j] = static_cast<std::uint8_t>(bits);
            }
        }
    } while (id == std::array<std::uint8_t, N>{});
}

}  // namespace

TracerContext::TracerContext(std::unique_ptr<SpanProcessor> processor, Resource resource)
    : processor_(std::move(processor)),
      resource_(std::make_shared<const Resource>(std::move(resource))) {}

bool TracerContext::shutdown(std::chrono::microseconds timeout) noexcept {
    // The exchange lets one caller through, so an explicit shutdown followed by the provider's
    // destructor reaches the processor once. The flag is set first, so new spans are already
    // refused while the processor shuts down.
    if (shutdown_.exchange(true, std::memory_order_acq_rel)) {
        return false;
    }
    return processor_->shutdown(timeout);
}

Tracer::Tracer(std::shared_ptr<TracerContext> context, InstrumentationScope scope)
    : context_(std::move(context)), scope_(std::move(scope)) {}

std::shared_ptr<Span> Tracer::startSpan(std::string_view name, AttributeList attributes) {
    if (context_->isShutdown()) {
        return nullptr;
    }
    auto data = std::make_unique<SpanData>();
    data->name = std::string(name);
    data->scope = scope_;
    data->resource = context_->getResource();
    data->attributes = AttributeMap(attributes);
    if (const std::shared_ptr<Span> parent = getCurrentSpan()) {
        data->traceId = parent->getTraceId();
        data->parentSpanId = parent->getSpanId();
    } else {
        randomId(data->traceId);
    }
    randomId(data->spanId);
    data->startTime = std::chrono::system_clock::now();
    // The processor sees the data with its ids and start time set, before ownership moves into the
    // span.
    context_->getProcessor().onStart(*data);
    return std::make_shared<Span>(context_, std::move(data));
}

namespace {
// Every span ends in the processor, and so does the provider's shutdown: a
// provider without one is refused before anything is installed.
std::unique_ptr<SpanProcessor> requireProcessor(std::unique_ptr<SpanProcessor> processor) {
    if (!processor) {
        BOOST_THROW_EXCEPTION(
            Exception(KQ_ERROR_INVALID_ARGUMENT, "A tracer provider needs a span processor."));
    }
    return processor;
}
}  // namespace

TracerProvider::TracerProvider(std::unique_ptr<SpanProcessor> processor, Resource resource)
    : context_(std::make_shared<TracerContext>(requireProcessor(std::move(processor)),
                                               std::move(resource))) {}

TracerProvider::~TracerProvider() {
    context_->shutdown(std::chrono::microseconds::max());
}

std::shared_ptr<Tracer> TracerProvider::getTracer(std::string_view name, std::string_view version,
                                                  std::string_view schemaUrl) {
    auto key = std::make_tuple(std::string(name), std::string(version), std::string(schemaUrl));
    const std::lock_guard lock(mutex_);
    auto it = tracers_.find(key);
    if (it == tracers_.end()) {
        // The scope copies the strings out of the key, which must happen before the key is moved
        // into the map below.
        auto tracer = std::make_shared<Tracer>(
            context_, InstrumentationScope{std::get<0>(key), std::get<1>(key), std::get<2>(key)});
        it = tracers_.emplace(std::move(key), std::move(tracer)).first;
    }
    return it->second;
}

bool TracerProvider::forceFlush(std::chrono::microseconds timeout) noexcept {
    return !context_->isShutdown() && context_->getProcessor().forceFlush(timeout);
}

bool TracerProvider::shutdown(std::chrono::microseconds timeout) noexcept {
    return context_->shutdown(timeout);
}

}  // namespace tarvek::tracing
