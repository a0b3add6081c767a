/*
 * Holds a span's data until it ends, then passes it to the processor, and tracks the current span
 * per thread.
 */
#include "foundation/tracing/span.hpp"

#include "foundation/tracing/tracer.hpp"

namespace tarvek::tracing {

namespace {
thread_local std::shared_ptr<Span> tCurrentSpan;
}  // namespace

// Members are initialised in declaration order, so both ids are read before data is moved into
// data_.
Span::Span(std::shared_ptr<TracerContext> context, std::unique_ptr<SpanData> data)
    : context_(std::move(context)),
      traceId_(data->traceId),
      spanId_(data->spanId),
      data_(std::move(data)) {}

Span::~Span() {
    end();
}

void Span::setAttribute(std::string_view key, const AttributeValue& value) {
    const std::lock_guard lock(mutex_);
    if (data_) {
        data_->attributes.setAttribute(key, value);
    }
}

void Span::end() noexcept {
    std::unique_ptr<SpanData> data;
    {
        const std::lock_guard lock(mutex_);
        if (!data_) {
            return;
        }
        // Taking the data under the lock lets just one caller end the span; the processor then
        // runs with the lock released.
        data = std::move(data_);
        ended_.store(true, std::memory_order_release);
    }
    data->endTime = std::chrono::system_clock::now();
    context_->getProcessor().onEnd(std::move(data));
}

std::shared_ptr<Span> getCurrentSpan() noexcept {
    return tCurrentSpan;
}

// The old current span is saved here for the destructor to restore.
Scope::Scope(std::shared_ptr<Span> span) noexcept
    : previous_(std::exchange(tCurrentSpan, std::move(span))) {}

Scope::~Scope() {
    tCurrentSpan = std::move(previous_);
}

}  // namespace tarvek::tracing
