/*
 * Runs onFirstThread on the test's own thread and on a spawned one, expecting true, then false.
 */
#include "foundation/first_thread.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

TEST(FirstThread, OnlyTheProcesssFirstThreadIsIt) {
    EXPECT_TRUE(onFirstThread());
    // Starts as true so that a lambda that never wrote it would fail the test.
    bool onOther = true;
    std::thread other([&onOther] { onOther = onFirstThread(); });
    other.join();
    EXPECT_FALSE(onOther);
}

}  // namespace
}  // namespace tarvek
