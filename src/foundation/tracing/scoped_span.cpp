/*
 * Starts a span from the installed provider's named tracer and makes it current on this thread.
 */
#include "foundation/tracing/scoped_span.hpp"

namespace tarvek::tracing {

void ScopedSpan::start(std::string_view tracerName, std::string_view spanName,
                       const AttributeList& attributes) {
    const std::shared_ptr<TracerProvider> provider = TraceProvider::getInstance().getProvider();
    if (!provider) {
        return;
    }
    span = provider->getTracer(tracerName)->startSpan(spanName, attributes);
    // Without a span the scope stays empty and the thread's current span is unchanged.
    if (span) {
        scope.emplace(span);
    }
}

}  // namespace tarvek::tracing
