/*
 * Tests a run loop that queues posted closures and timed callbacks against a clock the fixture
 * moves forward by hand; one test uses the system clock instead. The fixture's loop(),
 * runUntilIdle() and advance() drive the loop. Timers return handles that stay pending until they
 * fire or are cancelled, and kit::Cancellables bags group those handles per owner. Further tests
 * cover posting from other threads through ref(), the wait hints an outer event loop reads, and
 * replacing the main loop while another thread still posts to it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "support/TestEnvironment.h"

using testsupport::KitTest;

class RunLoopTest : public KitTest {};

// Work posted from inside running work goes to the back of the queue. "c" is queued during "a",
// after "b" was already queued, so the order is a begin, a end, b, c, and "a" is never
// interrupted.
TEST_F(RunLoopTest, PostedWorkRunsInOrderAndNeverNested) {
    std::vector<std::string> order;
    loop().post([&] {
        order.push_back("a begin");
        loop().post([&] { order.push_back("c"); });
        order.push_back("a end");
    });
    loop().post([&] { order.push_back("b"); });
    EXPECT_TRUE(order.empty()) << "posting never runs work at once";
    runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"a begin", "a end", "b", "c"}));
}

// Timers with equal due times fire in the order they were scheduled, so the two one-second timers
// push 1 and then 2.
TEST_F(RunLoopTest, TimersFireByDueTimeThenBySchedulingOrder) {
    std::vector<int> fired;
    kit::Cancellables timers;
    timers += loop().after(2.0, [&] { fired.push_back(3); });
    timers += loop().after(1.0, [&] { fired.push_back(1); });
    timers += loop().after(1.0, [&] { fired.push_back(2); });
    timers += loop().after(0.0, [&] { fired.push_back(0); });
    loop().post([&] { fired.push_back(-1); });
    runUntilIdle();
    EXPECT_EQ(fired, (std::vector<int>{-1, 0})) << "zero delay runs after posted work, no time passes";
    // 0.999 seconds stops just short of the 1.0 due time. The next 0.001 lands exactly on it, and
    // both equal-time timers fire within that one advance.
    advance(0.999);
    EXPECT_EQ(fired.size(), 2u) << "never before its due time";
    advance(0.001);
    EXPECT_EQ(fired, (std::vector<int>{-1, 0, 1, 2}));
    // Any advance past the two-second due time fires the last timer, however large the excess.
    advance(5);
    EXPECT_EQ(fired.back(), 3);
}

// While a timer's callback runs, now() reports that timer's due time, not the end of the advance.
// The outer timer sees 20 and schedules the inner one for 20 + 20 = 40, though a single
// advance(60) covers both.
TEST_F(RunLoopTest, ClockReadsEachTimersDueTimeWhileItRuns) {
    std::vector<double> seen;
    kit::Cancellables timers;
    timers += loop().after(20, [&] {
        seen.push_back(loop().now());
        timers += loop().after(20, [&] { seen.push_back(loop().now()); });
    });
    advance(60);
    EXPECT_EQ(seen, (std::vector<double>{20, 40}));
    EXPECT_DOUBLE_EQ(loop().now(), 60);
    // The loop's date() agrees with the fixture clock's date, so both views of time come from one
    // clock.
    EXPECT_DOUBLE_EQ(loop().date().secondsSince1970, clock().date().secondsSince1970);
}

TEST_F(RunLoopTest, CancelledTimersNeverRun) {
    int fired = 0;
    auto timer = loop().after(1, [&] { ++fired; });
    EXPECT_TRUE(timer.isPending());
    timer.cancel();
    timer.cancel();  // twice is harmless
    EXPECT_FALSE(timer.isPending());
    advance(2);
    EXPECT_EQ(fired, 0);

    // A timer cancelled by an earlier timer due at the same moment.
    kit::Cancellable second;
    // Both timers are due at 1. The first was scheduled earlier, so it runs first and cancels the
    // second while that one is due but has not yet run.
    auto first = loop().after(1, [&] { second.cancel(); });
    second = loop().after(1, [&] { ++fired; });
    advance(1);
    EXPECT_EQ(fired, 0);
}

// An owner's delayed work goes together: its bag of handles cancels every
// pending one and leaves other owners' work alone.
TEST_F(RunLoopTest, AnOwnersBagCancelsAllItsDelayedWork) {
    int a = 0, b = 0;
    kit::Cancellables ownerA, ownerB;
    ownerA.add(loop().after(20, [&] { ++a; }));
    ownerA.add(loop().after(40, [&] { ++a; }));
    ownerB.add(loop().after(20, [&] { ++b; }));
    // pending() counts the handles whose timers are still waiting. After cancelAll it is zero,
    // while ownerB's timer at 20 still fires during the advance.
    EXPECT_EQ(ownerA.pending(), 2u);
    ownerA.cancelAll();
    EXPECT_EQ(ownerA.pending(), 0u);
    advance(60);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST_F(RunLoopTest, RepeatingTimerRunsEachIntervalUntilCancelled) {
    int ticks = 0;
    kit::Cancellable timer;
    // The handle is assigned before any tick, so the callback can cancel its own repeating timer.
    // At a 0.5 interval the third tick comes at 1.5, well inside the 10 seconds advanced, and no
    // fourth tick follows.
    timer = loop().every(0.5, [&] {
        if (++ticks == 3) timer.cancel();
    });
    advance(10);
    EXPECT_EQ(ticks, 3);
}

// Four threads post 100 closures each through a ref taken on the loop's thread. runUntil keeps
// running the loop until the count reaches 4 × 100 = 400, with 10 as its limit, and every closure
// must run on the loop's own thread.
TEST_F(RunLoopTest, WorkPostedFromOtherThreadsArrivesOnTheLoop) {
    std::atomic<int> count{0};
    std::vector<std::thread> threads;
    std::thread::id loopThread = std::this_thread::get_id();
    bool allOnLoop = true;
    auto ref = loop().ref();
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                ref.post([&] {
                    if (std::this_thread::get_id() != loopThread) allOnLoop = false;
                    ++count;
                });
        });
    EXPECT_TRUE(loop().runUntil([&] { return count == 400; }, 10));
    for (auto& t : threads) t.join();
    EXPECT_TRUE(allOnLoop);
}

// A loop driven by another wait (the desktop window's) learns how long it
// may wait, and is woken when another thread posts, not by its own posts.
TEST_F(RunLoopTest, AnOuterWaitKnowsTheNextWorkAndIsWokenByOtherThreads) {
    // With nothing queued the hint is infinity. A timer makes it the time left until its due
    // moment, and queued work makes it zero.
    EXPECT_EQ(loop().secondsUntilNextWork(), std::numeric_limits<double>::infinity());
    auto timer = loop().after(0.5, [] {});
    EXPECT_DOUBLE_EQ(loop().secondsUntilNextWork(), 0.5);
    loop().post([] {});
    EXPECT_EQ(loop().secondsUntilNextWork(), 0);
    // This drains the posted closure; the 0.5 timer stays pending because no time passes.
    runUntilIdle();

    std::atomic<int> wakes{0};
    // The wake handler stands in for waking an outer wait. A post from the loop's own thread
    // leaves it uncalled, a post from another thread calls it once, and once it is cleared with
    // nullptr another thread's post calls nothing.
    loop().setWakeHandler([&] { ++wakes; });
    loop().post([] {});
    EXPECT_EQ(wakes, 0);
    auto ref = loop().ref();
    std::thread([ref] { ref.post([] {}); }).join();
    EXPECT_EQ(wakes, 1);
    loop().setWakeHandler(nullptr);
    std::thread([ref] { ref.post([] {}); }).join();
    EXPECT_EQ(wakes, 1);
    // This drains the three closures posted in this part.
    runUntilIdle();
}

// The clock is real, so the 0.01-second timer fires after real time passes; run() is expected to
// return once the callback calls stop().
TEST(RunLoopSystemClock, RunStopsWhenAsked) {
    kit::RunLoop loop(std::make_shared<kit::SystemClock>());
    int fired = 0;
    auto timer = loop.after(0.01, [&] {
        ++fired;
        loop.stop();
    });
    loop.run();
    EXPECT_EQ(fired, 1);
}

TEST(RunLoopReset, AThreadPostingToTheOldLoopDuringAResetIsSafe) {
    // An I/O thread takes the main loop and posts to it while the main
    // thread replaces the loop (as a test's tear-down does).
    std::atomic<bool> stop{false};
    // The poster fetches mainRef() anew for every post while the main thread replaces the main
    // loop 200 times, so posts can land on a loop that is being retired.
    std::thread poster([&] {
        while (!stop) kit::RunLoop::mainRef().post([] {});
    });
    for (int i = 0; i < 200; ++i) kit::RunLoop::resetMain(std::make_shared<kit::ManualClock>());
    stop = true;
    poster.join();
    // What was posted to the retired loops never runs on the new one.
    int ran = 0;
    // After one more reset, the new loop holds only the closure posted here, so draining it runs
    // exactly that one closure and none of the poster's work.
    kit::RunLoop::resetMain(std::make_shared<kit::ManualClock>());
    kit::RunLoop::main().post([&] { ++ran; });
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ran, 1);
}
