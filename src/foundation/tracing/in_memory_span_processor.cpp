/*
 * Collects ended spans and counts processor calls in a store that the processor and its readers
 * share. The processor is a friend of the store and locks the store's mutex itself, so every
 * access to the spans and counters goes through that one lock.
 */
#include "foundation/tracing/in_memory_span_processor.hpp"

namespace tarvek::tracing {

// Unlike onEnd, this stores the span even after shutdown and leaves the started count alone.
void InMemorySpanStore::add(std::unique_ptr<SpanData> span) {
    const std::lock_guard lock(mutex_);
    spans_.push_back(std::move(span));
}

std::vector<std::unique_ptr<SpanData>> InMemorySpanStore::takeSpans() {
    const std::lock_guard lock(mutex_);
    // The exchange leaves an empty vector behind, so each span is handed out once; the counters
    // are not reset.
    return std::exchange(spans_, {});
}

std::size_t InMemorySpanStore::size() const {
    const std::lock_guard lock(mutex_);
    return spans_.size();
}

std::size_t InMemorySpanStore::started() const {
    const std::lock_guard lock(mutex_);
    return started_;
}

std::size_t InMemorySpanStore::flushes() const {
    const std::lock_guard lock(mutex_);
    return flushes_;
}

bool InMemorySpanStore::isShutdown() const {
    const std::lock_guard lock(mutex_);
    return shutdown_;
}

InMemorySpanProcessor::InMemorySpanProcessor(std::shared_ptr<InMemorySpanStore> store)
    : store_(std::move(store)) {}

void InMemorySpanProcessor::onStart(const SpanData&) noexcept {
    const std::lock_guard lock(store_->mutex_);
    ++store_->started_;
}

void InMemorySpanProcessor::onEnd(std::unique_ptr<SpanData> span) noexcept {
    const std::lock_guard lock(store_->mutex_);
    // After shutdown an ended span is discarded, while those already stored can still be taken.
    if (!store_->shutdown_) {
        // push_back may throw when memory runs out, and an exception leaving this noexcept method
        // would terminate the program.
        try {
            store_->spans_.push_back(std::move(span));
        } catch (...) {
            // A span that cannot be stored is dropped, as an exporter would.
        }
    }
}

bool InMemorySpanProcessor::forceFlush(std::chrono::microseconds) noexcept {
    const std::lock_guard lock(store_->mutex_);
    ++store_->flushes_;
    return true;
}

bool InMemorySpanProcessor::shutdown(std::chrono::microseconds) noexcept {
    const std::lock_guard lock(store_->mutex_);
    store_->shutdown_ = true;
    return true;
}

}  // namespace tarvek::tracing
