/*
 * Tests tracing from the process-wide provider down to attributes and the default resource,
 * recording spans in an in-memory store that each test reads back. Replaced allocation operators
 * count the program's allocations, to show that a span costs none while tracing is off. The
 * TraceProvider tests share one singleton and leave it configured, so the check of the initial
 * state has to come before them. Those that need a clean store install a new provider, which also
 * turns tracing on.
 */
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"
#include "foundation/tracing/in_memory_span_processor.hpp"
#include "foundation/tracing/scoped_span.hpp"
#include "foundation/tracing/trace_provider.hpp"

// Every allocation of this test program is counted, so that a test can show
// that a piece of code allocates nothing.
namespace {
// Counts calls, not bytes, and is not lowered by a delete, so tests compare a value taken before
// with one taken after. Relaxed order is enough for a plain count.
std::atomic<std::size_t> gAllocations{0};

// malloc(0) may return null, which would look like exhausted memory here; asking for one byte
// keeps a zero-size new valid.
void* countedAlloc(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
    return countedAlloc(size);
}
void* operator new[](std::size_t size) {
    return countedAlloc(size);
}
// The nothrow forms are replaced too, so that allocations made through them are counted; they
// report failure as null instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
// Memory from the operators above comes from malloc, so each replaced delete has to give it back
// with free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace tarvek::tracing {
namespace {

// Both values are read during static initialisation, ahead of the test bodies, so they show the
// state that loading the program leaves behind.
const bool kEnabledAtLoad = TraceProvider::getInstance().isEnabled();
const bool kProviderAtLoad = TraceProvider::getInstance().getProvider() != nullptr;

// The test and the processor share the store, so its contents can still be read after the provider
// that filled it has been replaced. Each call brings a new, empty store and enables tracing.
std::shared_ptr<InMemorySpanStore> configureInMemory(const AttributeMap& resource = {}) {
    auto store = std::make_shared<InMemorySpanStore>();
    TraceProvider::getInstance().configure(std::make_unique<InMemorySpanProcessor>(store),
                                           resource);
    return store;
}

// Opens the span the Python binding opens around a compilation.
void openCompileSpan(const std::string& code) {
    // The attributes are literals, a number and views, so building the list copies no text, not
    // even the 4096 characters one caller passes as code. The two checks below hold only while
    // tracing is off.
    const ScopedSpan span("tarvek.core", "compile_tesk()",
                          {{"devtype", "TAVIK8"},
                           {"code", std::string_view(code)},
                           {"index", 0},
                           {"options", std::string_view("MF\nPC\n")},
                           {"kwargs", "{\"samplerate\": 2.4e9}"}});
    EXPECT_EQ(span.getSpan(), nullptr);
    EXPECT_EQ(getCurrentSpan(), nullptr);
}

// Runs first: the provider is off and empty until something configures it.
TEST(TraceProvider, InitialStateIsInert) {
    EXPECT_FALSE(kEnabledAtLoad);
    EXPECT_FALSE(kProviderAtLoad);
    auto& provider = TraceProvider::getInstance();
    ASSERT_EQ(provider.getProvider(), nullptr) << "a test configured tracing before this one";
    EXPECT_FALSE(provider.isEnabled());
    // With no provider installed, both calls have to return without touching one.
    provider.forceFlush();
    provider.shutdown();
    // Enabling without a provider leaves tracing off.
    provider.enable();
    EXPECT_FALSE(provider.isEnabled());
    {
        const ScopedSpan span("tarvek.core", "work");
        EXPECT_EQ(span.getSpan(), nullptr);
        EXPECT_EQ(getCurrentSpan(), nullptr);
    }
    EXPECT_EQ(getCurrentSpan(), nullptr);
}

TEST(TraceProvider, OffSpanRecordsAndAllocatesNothing) {
    const std::string code(4096, 'x');
    auto& provider = TraceProvider::getInstance();
    // The baseline is taken after the code string exists, so its own allocation does not count
    // against the span.
    std::size_t before = gAllocations.load();
    openCompileSpan(code);
    EXPECT_EQ(gAllocations.load() - before, 0u) << "never configured";

    const auto store = configureInMemory();
    // configure() has just enabled tracing, so it is switched off again to test the second way of
    // being off: a provider is present but unused.
    provider.disable();
    before = gAllocations.load();
    openCompileSpan(code);
    EXPECT_EQ(gAllocations.load() - before, 0u) << "configured, then disabled";
    EXPECT_EQ(store->started(), 0u);
    EXPECT_EQ(store->size(), 0u);

    // The counter does see the work of an enabled span.
    provider.enable();
    before = gAllocations.load();
    { const ScopedSpan span("tarvek.core", "counted"); }
    // Guards the zero checks above: a counter that never moved would pass them too.
    EXPECT_GT(gAllocations.load() - before, 0u);
    EXPECT_EQ(store->size(), 1u);
}

TEST(TraceProvider, SpansNestAndRestoreTheCurrentSpan) {
    const auto store = configureInMemory({{"service.name", "test"}, {"run", 7}});
    ASSERT_TRUE(TraceProvider::getInstance().isEnabled());
    // The ids are copied out because both spans have ended by the time the recorded data is
    // compared with them.
    SpanId outerId{};
    TraceId traceId{};
    {
        const ScopedSpan outer("tarvek.core", "outer", {{"level", 1}});
        ASSERT_NE(outer.getSpan(), nullptr);
        EXPECT_EQ(getCurrentSpan(), outer.getSpan());
        outerId = outer.getSpan()->getSpanId();
        traceId = outer.getSpan()->getTraceId();
        {
            const ScopedSpan inner("tarvek.other", "inner");
            ASSERT_NE(inner.getSpan(), nullptr);
            EXPECT_EQ(getCurrentSpan(), inner.getSpan());
            // Attributes may still be added after the start, for as long as the span is recording.
            inner.getSpan()->setAttribute("flag", true);
            inner.getSpan()->setAttribute("ratio", 0.5);
            inner.getSpan()->setAttribute("text", std::string("owned"));
        }
        // Closing the inner scope must bring the outer span back as the current one, not clear it.
        EXPECT_EQ(getCurrentSpan(), outer.getSpan());
        EXPECT_EQ(store->size(), 1u) << "the inner span ends with its scope";
    }
    EXPECT_EQ(getCurrentSpan(), nullptr);

    const auto spans = store->takeSpans();
    // Spans are recorded in the order they end, so the inner one comes first although it started
    // second.
    ASSERT_EQ(spans.size(), 2u);
    const SpanData& inner = *spans[0];
    const SpanData& outer = *spans[1];
    EXPECT_EQ(inner.name, "inner");
    EXPECT_EQ(inner.scope.name, "tarvek.other");
    EXPECT_EQ(inner.parentSpanId, outerId);
    EXPECT_EQ(inner.traceId, traceId);
    EXPECT_NE(inner.spanId, outerId);
    // The text was set from a std::string and is compared with one built from a literal; both have
    // to end up as equal owned values.
    EXPECT_EQ(inner.attributes, AttributeMap({{"flag", true}, {"ratio", 0.5}, {"text", "owned"}}));
    EXPECT_EQ(outer.name, "outer");
    EXPECT_EQ(outer.scope.name, "tarvek.core");
    EXPECT_EQ(outer.scope.version, "");
    // The outer span started with no current span, so it has a zero parent id and a newly drawn
    // trace id.
    EXPECT_EQ(outer.parentSpanId, SpanId{});
    EXPECT_NE(outer.traceId, TraceId{});
    EXPECT_EQ(outer.kind, SpanKind::Internal);
    // Equal times are allowed, as two readings of the clock can fall on the same tick.
    EXPECT_LE(outer.startTime, inner.startTime);
    EXPECT_LE(inner.endTime, outer.endTime);
    EXPECT_EQ(outer.attributes, AttributeMap({{"level", 1}}));

    const AttributeMap& resource = outer.resource->getAttributes();
    ASSERT_NE(resource.findText("service.name"), nullptr);
    EXPECT_EQ(*resource.findText("service.name"), "test");
    EXPECT_EQ(*resource.find("run"), OwnedAttributeValue(7));
    // This key was not passed to configure(), so it shows that the resource gains attributes of
    // its own.
    EXPECT_NE(resource.findText("telemetry.sdk.language"), nullptr);
    // Compares pointers: the spans come from different tracers but share the one resource held by
    // the provider's context.
    EXPECT_EQ(outer.resource, inner.resource);
}

TEST(TraceProvider, CurrentSpanBelongsToItsThread) {
    const auto store = configureInMemory();
    const ScopedSpan outer("tarvek.core", "main thread");
    // The current span is kept per thread, so the worker sees none and its span opens a new trace.
    // Joining at once keeps the captured references valid and ends the worker's span before the
    // store is read.
    std::thread([&] {
        EXPECT_EQ(getCurrentSpan(), nullptr);
        const ScopedSpan other("tarvek.core", "worker");
        ASSERT_NE(other.getSpan(), nullptr);
        EXPECT_NE(other.getSpan()->getTraceId(), outer.getSpan()->getTraceId());
    }).join();
    EXPECT_EQ(getCurrentSpan(), outer.getSpan());
    const auto spans = store->takeSpans();
    // The outer span is still open here, so only the worker's has been recorded.
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0]->parentSpanId, SpanId{});
}

TEST(TraceProvider, DisableAndEnableKeepTheProvider) {
    const auto store = configureInMemory();
    auto& traceProvider = TraceProvider::getInstance();
    const auto provider = traceProvider.getProvider();

    traceProvider.disable();
    EXPECT_FALSE(traceProvider.isEnabled());
    EXPECT_EQ(traceProvider.getProvider(), provider);
    { const ScopedSpan span("tarvek.core", "while disabled"); }
    EXPECT_EQ(store->started(), 0u);
    // While tracing is off, neither call may reach the processor; otherwise the provider could not
    // be used again after enable().
    traceProvider.forceFlush();
    traceProvider.shutdown();
    EXPECT_EQ(store->flushes(), 0u);
    EXPECT_FALSE(store->isShutdown());

    traceProvider.enable();
    EXPECT_TRUE(traceProvider.isEnabled());
    EXPECT_EQ(traceProvider.getProvider(), provider);
    { const ScopedSpan span("tarvek.core", "after enable"); }
    const auto spans = store->takeSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0]->name, "after enable");

    traceProvider.forceFlush();
    EXPECT_EQ(store->flushes(), 1u);
    traceProvider.shutdown();
    EXPECT_TRUE(store->isShutdown());
    {
        const ScopedSpan span("tarvek.core", "after shutdown");
        EXPECT_EQ(span.getSpan(), nullptr);
        EXPECT_EQ(getCurrentSpan(), nullptr);
    }
}

TEST(TraceProvider, SecondConfigureReplacesTheProvider) {
    const auto first = configureInMemory();
    auto& traceProvider = TraceProvider::getInstance();
    // A weak pointer, since a shared one would itself keep the first provider alive and the expiry
    // check below would fail.
    std::weak_ptr<TracerProvider> firstProvider = traceProvider.getProvider();
    { const ScopedSpan span("tarvek.core", "first"); }

    // Tracing is turned off first so that the next check can only pass if configure() itself turns
    // it on.
    traceProvider.disable();
    const auto second = configureInMemory();
    EXPECT_TRUE(traceProvider.isEnabled()) << "configure enables";
    EXPECT_TRUE(firstProvider.expired()) << "the previous provider is released";
    // Releasing the last reference runs the provider's destructor, which shuts its processor down
    // without an explicit call.
    EXPECT_TRUE(first->isShutdown());
    { const ScopedSpan span("tarvek.core", "second"); }

    const auto firstSpans = first->takeSpans();
    const auto secondSpans = second->takeSpans();
    ASSERT_EQ(firstSpans.size(), 1u);
    EXPECT_EQ(firstSpans[0]->name, "first");
    ASSERT_EQ(secondSpans.size(), 1u);
    EXPECT_EQ(secondSpans[0]->name, "second");
}

TEST(TraceProvider, ConfigureWithoutProcessorIsRefusedAndKeepsTheProvider) {
    const auto store = configureInMemory();
    auto& traceProvider = TraceProvider::getInstance();
    const auto installed = traceProvider.getProvider();
    // Turned off beforehand to show that a refused configure() does not enable tracing either.
    traceProvider.disable();
    try {
        traceProvider.configure(nullptr, {});
        ADD_FAILURE() << "a null processor was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code().value(), KQ_ERROR_INVALID_ARGUMENT);
    }
    EXPECT_FALSE(traceProvider.isEnabled());
    EXPECT_EQ(traceProvider.getProvider(), installed);
    // The provider's constructor makes the same refusal by itself, before any context is created.
    EXPECT_THROW(TracerProvider(nullptr, Resource::create({})), Exception);
}

TEST(TracerProvider, TracersAreSharedByNameVersionAndSchema) {
    TracerProvider provider(
        std::make_unique<InMemorySpanProcessor>(std::make_shared<InMemorySpanStore>()),
        Resource::create({}));
    // Tracers are compared by address. The provider's cache keeps each one alive, so two different
    // tracers cannot end up at the same address.
    EXPECT_EQ(provider.getTracer("a"), provider.getTracer("a"));
    EXPECT_NE(provider.getTracer("a"), provider.getTracer("b"));
    EXPECT_NE(provider.getTracer("a"), provider.getTracer("a", "1.0"));
    EXPECT_NE(provider.getTracer("a"), provider.getTracer("a", "", "https://schema"));
    EXPECT_EQ(*provider.getResource().getAttributes().findText("service.name"), "unknown_service");
}

TEST(TracerProvider, SpanEndsOnceAndIgnoresLateAttributes) {
    const auto store = std::make_shared<InMemorySpanStore>();
    TracerProvider provider(std::make_unique<InMemorySpanProcessor>(store), Resource::create({}));
    auto span = provider.getTracer("t")->startSpan("s", {{"k", "v"}});
    ASSERT_NE(span, nullptr);
    EXPECT_TRUE(span->isRecording());
    span->end();
    EXPECT_FALSE(span->isRecording());
    span->setAttribute("late", 1);
    // The span gets three chances to end: two calls and the release of its last reference. Only
    // the first may record it, and without the attribute set in between.
    span->end();
    span.reset();
    const auto spans = store->takeSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0]->attributes, AttributeMap({{"k", "v"}}));
}

TEST(Attributes, OwnCopiesOfEveryValueKind) {
    std::string text = "temporary";
    // A typed variable is needed, as a bare nullptr would not be a const char*; the map stores
    // such a pointer as empty text.
    const char* nullText = nullptr;
    const AttributeMap map{{"b", false},
                           {"i32", std::int32_t{-3}},
                           {"i64", std::int64_t{-4}},
                           {"u32", std::uint32_t{5}},
                           {"u64", std::uint64_t{6}},
                           {"d", 1.5},
                           {"c", "literal"},
                           {"null", nullText},
                           {"sv", std::string_view(text)}};
    // Changing the source after the map is built shows that the view's text was copied: "sv" still
    // reads "temporary".
    text.assign("changed");
    EXPECT_EQ(map.size(), 9u);
    EXPECT_EQ(*map.find("i32"), OwnedAttributeValue(std::int32_t{-3}));
    EXPECT_EQ(*map.find("u64"), OwnedAttributeValue(std::uint64_t{6}));
    EXPECT_EQ(*map.findText("c"), "literal");
    EXPECT_EQ(*map.findText("null"), "");
    EXPECT_EQ(*map.findText("sv"), "temporary");
    // The key "d" exists but holds a number, so the text lookup gives null just as a missing key
    // does.
    EXPECT_EQ(map.findText("d"), nullptr);
    EXPECT_EQ(map.find("missing"), nullptr);
}

TEST(DefaultResource, FourAttributesBuiltOnce) {
    const AttributeMap& resource = getDefaultPendraResource();
    // Equal addresses show that the second call returns the same object instead of building
    // another.
    EXPECT_EQ(&resource, &getDefaultPendraResource());
    ASSERT_EQ(resource.size(), 4u);
    EXPECT_EQ(*resource.findText("service.name"), "pendra");
    EXPECT_EQ(*resource.findText("service.namespace"), "tarvek");
    EXPECT_EQ(*resource.findText("service.version"), "26.07");
    const std::string* hash = resource.findText("service.commitHash");
    ASSERT_NE(hash, nullptr);
    // Only the form of the hash is checked: 40 characters, none of them outside the lowercase hex
    // digits.
    EXPECT_EQ(hash->size(), 40u);
    EXPECT_EQ(hash->find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(DefaultSpanProcessor, ExportIsNotAvailable) {
    // Caught by hand rather than with EXPECT_THROW, because both the code and the URL in the
    // message are checked.
    try {
        makeDefaultSpanProcessor("http://localhost:4318/v1/traces");
        FAIL() << "expected an exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code().value(), KQ_ERROR_NOT_SUPPORTED);
        EXPECT_NE(std::string(e.what()).find("http://localhost:4318/v1/traces"), std::string::npos);
    }
}

}  // namespace
}  // namespace tarvek::tracing
