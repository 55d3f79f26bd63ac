/*
 * Checks that kit::Cancellable handles own the work they start. Timers, repeating timers, deferred
 * tasks and notification observers are cancelled, and their callbacks destroyed, when the handle
 * is dropped, reassigned or cancelled, unless it is detached. Tests drive the KitTest fixture's
 * loop() through its advance and runUntilIdle helpers. Later tests replace the main loop with
 * RunLoop::resetMain, post to the retired loop from another thread, and check that
 * RunLoop::current answers a loop per thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "support/TestEnvironment.h"

namespace {

using testsupport::KitTest;

class LifetimeHandlesTest : public KitTest {};

// Every kind of loop work, started with a handle.
struct Kind {
    const char* name;
    // start begins one kind of work on the given loop and returns its handle, so one test body
    // runs for every kind.
    std::function<kit::Cancellable(kit::RunLoop&, kit::RunLoop::Task)> start;
};
// The table lets each lifetime test run once per kind, with SCOPED_TRACE naming the kind in any
// failure.
const Kind kKinds[] = {
    {"after", [](kit::RunLoop& l, kit::RunLoop::Task t) { return l.after(1, std::move(t)); }},
    {"every", [](kit::RunLoop& l, kit::RunLoop::Task t) { return l.every(1, std::move(t)); }},
    {"defer", [](kit::RunLoop& l, kit::RunLoop::Task t) { return l.defer(std::move(t)); }},
};

TEST_F(LifetimeHandlesTest, WorkWhoseHandleIsGoneNeverRunsAndItsTaskIsReleased) {
    for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        int ran = 0;
        // capture is owned only by the task once reset below, so the weak_ptr expires exactly when
        // the task object is destroyed.
        auto capture = std::make_shared<int>(0);
        std::weak_ptr<int> captured = capture;
        {
            auto handle = kind.start(loop(), [&ran, capture] { ++ran; });
            capture.reset();
            EXPECT_TRUE(handle.isPending());
        }
        // Checked before any time passes: the task must be destroyed when the handle leaves scope,
        // not later when the loop reaches the work.
        EXPECT_TRUE(captured.expired()) << "the task is destroyed with its handle, not when it was due";
        advance(5);
        EXPECT_EQ(ran, 0);

        // Reassigning a handle cancels what it held; a moved handle keeps it.
        kit::Cancellable held = kind.start(loop(), [&ran] { ran += 100; });
        // This assignment cancels the task adding 100; the one adding 1 then moves to moved,
        // leaving held empty.
        held = kind.start(loop(), [&ran] { ran += 1; });
        kit::Cancellable moved = std::move(held);
        EXPECT_FALSE(held.isPending());
        advance(1);
        // After one tick ran is 1: the replaced task never ran, and the moved-to handle kept the
        // second one alive.
        EXPECT_EQ(ran, 1);
        moved.cancel();
        advance(5);
        // Still 1 after five more ticks, so cancel also stops a repeating every-task.
        EXPECT_EQ(ran, 1);
    }
}

// Cancellables collects handles with += and cancels every one when destroyed; pending counts those
// still waiting.
TEST_F(LifetimeHandlesTest, ABagCancelsTogetherAndADetachedTimerRunsUnowned) {
    int ran = 0;
    {
        kit::Cancellables bag;
        bag += loop().after(1, [&] { ++ran; });
        bag += loop().after(2, [&] { ++ran; });
        bag += loop().defer([&] { ++ran; });
        EXPECT_EQ(bag.pending(), 3u);
        runUntilIdle();
        // runUntilIdle ran only the deferred task, so the two timers remain pending and ran is 1.
        EXPECT_EQ(bag.pending(), 2u);
        EXPECT_EQ(ran, 1);
    }
    advance(5);
    // Destroying the bag cancelled both timers, so ran stays 1 after their due times pass.
    EXPECT_EQ(ran, 1);

    // The temporary handle dies at the end of this statement, yet after detach the timer still
    // fires.
    loop().after(1, [&] { ran = 10; }).detach();
    advance(1);
    EXPECT_EQ(ran, 10);
}

// addObserver returns a Cancellable; when that handle is destroyed the observer is removed, as
// observerCount then shows.
TEST_F(LifetimeHandlesTest, AnObserverLastsAsLongAsItsHandle) {
    auto& centre = kit::NotificationCenter::defaultCenter();
    int heard = 0;
    {
        auto observer = centre.addObserver("LifetimeTest", [&](const kit::Notification&) { ++heard; });
        centre.post("LifetimeTest");
        EXPECT_EQ(centre.observerCount("LifetimeTest"), 1u);
    }
    centre.post("LifetimeTest");
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(centre.observerCount("LifetimeTest"), 0u);

    // A handle may outlive its centre.
    kit::Cancellable late;
    {
        // own is a centre on the stack. Once it is destroyed, the handle it returned reports not
        // pending, and cancel on that handle is still allowed.
        kit::NotificationCenter own;
        late = own.addObserver("N", [](const kit::Notification&) {});
        EXPECT_TRUE(late.isPending());
    }
    EXPECT_FALSE(late.isPending());
    late.cancel();
}

// Records the thread its destructor ran on.
struct Probe {
    // Keeps pointers to the test's id and mutex; the lock is needed because the destructor may run
    // on a thread other than the one reading diedOn.
    explicit Probe(std::thread::id* diedOn, std::mutex* m) : diedOn_(diedOn), m_(m) {}
    ~Probe() {
        std::lock_guard<std::mutex> lock(*m_);
        *diedOn_ = std::this_thread::get_id();
    }
    std::thread::id* diedOn_;
    std::mutex* m_;
};

// The posted task and the timer each hold the only references to probe. Once resetMain returns,
// the old loop and that work must be destroyed, on the calling thread.
TEST_F(LifetimeHandlesTest, AReplacedMainLoopIsGoneWithItsWorkAndPostsToItAreSafe) {
    std::mutex m;
    std::thread::id diedOn;
    // mainRef gives a reference that can still answer isAlive and refuse posts after the loop
    // itself is gone.
    auto old = kit::RunLoop::mainRef();
    EXPECT_TRUE(old.isAlive());
    EXPECT_TRUE(old.isLoopThread());
    auto probe = std::make_shared<Probe>(&diedOn, &m);
    std::weak_ptr<Probe> watched = probe;
    old.post([probe] {});
    auto timer = loop().after(1, [probe] {});
    probe.reset();

    kit::RunLoop::resetMain(std::make_shared<kit::ManualClock>());
    EXPECT_FALSE(old.isAlive()) << "the retired loop is not kept";
    EXPECT_TRUE(watched.expired()) << "nor its pending work";
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(diedOn, std::this_thread::get_id()) << "dropped on the loop's own thread";
    }
    EXPECT_FALSE(timer.isPending());
    timer.cancel();  // harmless after its loop went

    // Another thread posting to the retired loop is refused, and what it
    // posted never runs anywhere.
    std::atomic<int> ran{0};
    bool accepted = true;
    // accepted is written on the poster thread; join orders that write before the check below.
    std::thread poster([&] { accepted = old.post([&] { ++ran; }); });
    poster.join();
    EXPECT_FALSE(accepted);
    // Running the new main loop shows the refused task was not moved to it either.
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ran, 0);
}

// current answers the loop created on the calling thread, so a RunLoop built on another thread is
// that thread's current loop.
TEST_F(LifetimeHandlesTest, EachThreadAnswersItsOwnLoopAsCurrent) {
    EXPECT_EQ(&kit::RunLoop::current(), &kit::RunLoop::main());
    kit::RunLoop* seen = nullptr;
    kit::RunLoop* made = nullptr;
    std::thread other([&] {
        kit::RunLoop own(std::make_shared<kit::ManualClock>());
        made = &own;
        // Taken while own is alive; both pointers are only compared after the thread ends, never
        // dereferenced.
        seen = &kit::RunLoop::current();
    });
    other.join();
    EXPECT_EQ(seen, made);
    EXPECT_NE(seen, &kit::RunLoop::main());
}

}  // namespace
