/*
 * Tests the logger from end to end: records written through LogRecord pass through the Boost.Log
 * core into a sink that stores them, while std::clog is redirected into a string to catch failure
 * reports. The fixture changes process-wide state, the core's sinks and the buffer of std::clog,
 * and puts it back after each test. The last tests call logExceptionToClog directly and compare
 * the text it writes.
 */
#include "foundation/logging.hpp"

#include <atomic>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/expressions/message.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>
#include <boost/system/error_code.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/exception.hpp"
#include "foundation/result_code.hpp"

namespace tarvek::logging {
namespace {

namespace blog = boost::log;

// Keeps every record it receives; throws instead when asked to.
class RecordingBackend : public blog::sinks::basic_sink_backend<blog::sinks::synchronized_feeding> {
  public:
    explicit RecordingBackend(bool fail) : fail_(fail) {}

    void consume(const blog::record_view& record) {
        if (fail_) {
            throw std::runtime_error("x");
        }
        // The fallbacks differ from real values, so a missing attribute is not mistaken for an
        // empty message or a valid severity.
        messages.push_back(
            blog::extract_or_default<std::string>("Message", record, std::string("<none>")));
        severities.push_back(blog::extract_or_default<Severity>("Severity", record, Severity{-1}));
    }

    std::vector<std::string> messages;
    std::vector<Severity> severities;

  private:
    bool fail_;
};

using RecordingSink = blog::sinks::synchronous_sink<RecordingBackend>;

// Routes records into one recording sink and captures std::clog.
class Logging : public ::testing::Test {
  protected:
    void install(bool failingSink = false) {
        backend_ = boost::make_shared<RecordingBackend>(failingSink);
        sink_ = boost::make_shared<RecordingSink>(backend_);
        blog::core::get()->add_sink(sink_);
    }

    void SetUp() override {
        // The old buffer is saved because TearDown has to put it back.
        savedClog_ = std::clog.rdbuf(clog_.rdbuf());
        install();
    }

    void TearDown() override {
        blog::core::get()->remove_all_sinks();
        // One test switches the core off, and the setting would carry over to later tests in the
        // process.
        blog::core::get()->set_logging_enabled(true);
        // std::clog must stop using clog_ before the fixture, and the buffer with it, is
        // destroyed.
        std::clog.rdbuf(savedClog_);
    }

    void replaceWithFailingSink() {
        // The first sink goes away so that only the failing one gets the record; received() then
        // refers to the new backend.
        blog::core::get()->remove_all_sinks();
        install(true);
    }

    const RecordingBackend& received() const { return *backend_; }
    std::string clogText() const { return clog_.str(); }

  private:
    boost::shared_ptr<RecordingBackend> backend_;
    boost::shared_ptr<RecordingSink> sink_;
    std::ostringstream clog_;
    std::streambuf* savedClog_ = nullptr;
};

TEST_F(Logging, RecordIsHandedOverWhenItEnds) {
    { detail::LogRecord record(Severity::warning); }
    {
        // The temporary lives until the end of the full expression, so the record is handed over
        // at the semicolon, after the last value.
        detail::LogRecord(Severity::error)
            << "code " << make_error_code(KQ_ERROR_FILE) << ' ' << 42 << ' ' << 2.5;
    }
    ASSERT_EQ(received().messages.size(), 2u);
    EXPECT_EQ(received().messages[0], "");
    EXPECT_EQ(received().severities[0], Severity::warning);
    EXPECT_EQ(received().messages[1], "code kq:api:32785 42 2.5");
    EXPECT_EQ(received().severities[1], Severity::error);
    EXPECT_EQ(static_cast<int>(Severity::debug), 1);
    EXPECT_EQ(static_cast<int>(Severity::warning), 4);
    EXPECT_EQ(static_cast<int>(Severity::error), 5);
    EXPECT_EQ(clogText(), "");
}

TEST_F(Logging, DisabledCoreMakesRecordsNoOps) {
    blog::core::get()->set_logging_enabled(false);
    EXPECT_NO_THROW({ detail::LogRecord(Severity::error) << "dropped " << 1; });
    EXPECT_TRUE(received().messages.empty());
    EXPECT_EQ(clogText(), "");
}

TEST_F(Logging, FailedHandOverIsReportedOnClogAndDropped) {
    replaceWithFailingSink();
    EXPECT_NO_THROW({ detail::LogRecord(Severity::warning) << "lost"; });
    // The "x" is the text of the exception thrown by the failing backend.
    EXPECT_EQ(clogText(), "Exception caught in LogRecord dtor: x\n");
}

TEST_F(Logging, ConcurrentRecordsAllArrive) {
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                // The backend asks for synchronized feeding, so its vectors are filled by one
                // thread at a time and need no lock of their own.
                detail::LogRecord(Severity::debug) << t << ":" << i;
            }
        });
    }
    for (auto& thread : pool) {
        thread.join();
    }
    // 4 threads with 200 records each make 800; reading without a lock is fine once all threads
    // are joined.
    EXPECT_EQ(received().messages.size(), std::size_t{threads * perThread});
}

TEST_F(Logging, ExceptionDescriptions) {
    const struct {
        std::exception_ptr exception;
        const char* where;
        const char* expected;
    } cases[] = {
        {nullptr, "LogRecord dtor", ""},
        {std::make_exception_ptr(std::runtime_error("x")), "LogRecord dtor",
         "Exception caught in LogRecord dtor: x\n"},
        {std::make_exception_ptr(std::runtime_error("x")), nullptr, "Exception caught: x\n"},
        {std::make_exception_ptr(7), "here", "Exception caught in here: Unknown exception.\n"},
    };
    // The captured text is not cleared between cases, so the expected text grows with it; the null
    // exception adds nothing.
    std::string expected;
    for (const auto& c : cases) {
        detail::logExceptionToClog(c.exception, c.where, false);
        expected += c.expected;
        EXPECT_EQ(clogText(), expected) << c.expected;
    }
}

TEST_F(Logging, OwnExceptionIsDescribedWithItsThrowSite) {
    std::exception_ptr thrown;
    int line = 0;
    try {
        // The throw must stay on the line directly after this one, or the line number expected
        // below is wrong.
        line = __LINE__ + 1;
        BOOST_THROW_EXCEPTION(RIZUZCompilerException("no waveform"));
    } catch (...) {
        thrown = std::current_exception();
    }
    detail::logExceptionToClog(thrown, "LogRecord dtor", true);
    const auto text = clogText();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(text.rfind("Exception caught in LogRecord dtor: ", 0), 0u) << text;
    EXPECT_NE(text.find("logging_test.cpp(" + std::to_string(line) + ")"), std::string::npos)
        << text;
    // TestBody is the function GoogleTest generates around the test, so the description names the
    // throwing function too.
    EXPECT_NE(text.find("TestBody"), std::string::npos) << text;
    EXPECT_NE(text.find("no waveform"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace tarvek::logging
