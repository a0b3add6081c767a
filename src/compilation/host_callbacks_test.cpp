/*
 * Checks that the two host helpers reach a live callback and do nothing harmful when the weak
 * reference is empty or its owner has gone.
 */
#include "compilation/host_callbacks.hpp"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

class CountingCancel : public CancelCallback {
  public:
    explicit CountingCancel(bool answer) : answer_(answer) {}
    bool shouldCancel() override {
        ++queries;
        return answer_;
    }
    // Counts the calls, to show that one request asks the host exactly once.
    int queries = 0;

  private:
    bool answer_;
};

class RecordingProgress : public ProgressCallback {
  public:
    void setProgress(double fraction) override { last = fraction; }
    // Starts outside the range 0.0 to 1.0, so a delivered report cannot be mistaken for the
    // initial value.
    double last = -1.0;
};

TEST(HostCallbacks, WeakReferences) {
    std::weak_ptr<CancelCallback> empty;
    EXPECT_FALSE(cancelRequested(empty));

    auto yes = std::make_shared<CountingCancel>(true);
    std::weak_ptr<CancelCallback> weak = yes;
    EXPECT_TRUE(cancelRequested(weak));
    EXPECT_EQ(yes->queries, 1);
    // Drops the only owner, so the weak reference can no longer be locked.
    yes.reset();
    EXPECT_FALSE(cancelRequested(weak));

    auto no = std::make_shared<CountingCancel>(false);
    // Here false is the live callback's own answer.
    EXPECT_FALSE(cancelRequested(no));

    auto progress = std::make_shared<RecordingProgress>();
    reportProgress(progress, 0.5);
    EXPECT_EQ(progress->last, 0.5);
    reportProgress(std::weak_ptr<ProgressCallback>(), 1.0);
    ProgressCallback base;
    base.setProgress(1.0);  // ignored
}

}  // namespace
}  // namespace tarvek
