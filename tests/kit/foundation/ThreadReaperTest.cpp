/*
 * Checks that the reaper takes over running threads without blocking, joins the ones that have
 * finished when a later thread is handed over, and that joinAll waits for the rest. Each Held
 * thread waits on a condition variable until released and then sets a shared flag, so the test
 * decides exactly when each thread may end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/foundation/ThreadReaper.h"
#include "support/TestEnvironment.h"

namespace {

class ThreadReaperTest : public testsupport::KitTest {};

// A thread that sets its flag as its last step, once let go.
struct Held {
    std::mutex mutex;
    std::condition_variable go;
    bool released = false;
    // The reaper gets this flag through adopt, so it outlives the struct. The thread still reaches
    // mutex and go through this, so joinAll must run before the Held objects leave scope.
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
    std::thread start() {
        return std::thread([this, finished = finished] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                go.wait(lock, [this] { return released; });
            }
            finished->store(true, std::memory_order_release);
        });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        go.notify_all();
    }
};

TEST_F(ThreadReaperTest, FinishedThreadsAreJoinedAsOthersComeAndJoinAllWaitsForTheRest) {
    kit::ThreadReaper reaper;
    Held first, second, third;
    reaper.adopt(first.start(), first.finished);
    reaper.adopt(second.start(), second.finished);
    EXPECT_EQ(reaper.pending(), 2u) << "handing over never waits for a running thread";
    first.release();
    ASSERT_TRUE(waitOffLoop([&] { return first.finished->load(); }));
    reaper.adopt(third.start(), third.finished);
    EXPECT_EQ(reaper.pending(), 2u) << "the finished one was joined, the new one kept";
    second.release();
    third.release();
    reaper.joinAll();
    EXPECT_EQ(reaper.pending(), 0u);
}

}  // namespace
