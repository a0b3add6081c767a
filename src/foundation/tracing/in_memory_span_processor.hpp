#pragma once

// A span processor that keeps every ended span in memory, for tests and for
// hosts that inspect their own traces. The store is shared so that the spans
// stay reachable after the processor was handed to a provider.

#include <memory>
#include <mutex>
#include <vector>

#include "foundation/tracing/span_processor.hpp"

namespace tarvek::tracing {

class InMemorySpanStore {
  public:
    void add(std::unique_ptr<SpanData> span);
    // Takes every stored span out of the store, in the order they ended.
    std::vector<std::unique_ptr<SpanData>> takeSpans();
    std::size_t size() const;

    std::size_t started() const;
    std::size_t flushes() const;
    bool isShutdown() const;

  private:
    friend class InMemorySpanProcessor;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<SpanData>> spans_;
    std::size_t started_ = 0;
    std::size_t flushes_ = 0;
    bool shutdown_ = false;
};

class InMemorySpanProcessor final : public SpanProcessor {
  public:
    explicit InMemorySpanProcessor(std::shared_ptr<InMemorySpanStore> store);

    void onStart(const SpanData& span) noexcept override;
    void onEnd(std::unique_ptr<SpanData> span) noexcept override;
    bool forceFlush(std::chrono::microseconds timeout) noexcept override;
    bool shutdown(std::chrono::microseconds timeout) noexcept override;

  private:
    std::shared_ptr<InMemorySpanStore> store_;
};

}  // namespace tarvek::tracing
