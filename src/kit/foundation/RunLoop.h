#pragma once
// The main run loop: the one thread that runs all application logic.
//
// Contract
// - post(fn) may be called from any thread; everything else only from the
//   main thread (the thread that runs the loop).
// - Posted work runs in the order it was posted (FIFO). Work posted while the
//   loop is running a task runs after that task returns, never nested inside it.
// - Timers fire in order of due time; timers due at the same time fire in the
//   order they were scheduled. A timer is never run before its due time on the
//   loop's clock. A timer scheduled with delay 0 runs after the work already
//   posted.
// - cancel(id) before a timer fires guarantees it never runs; cancelling an
//   id that already fired or was cancelled does nothing.
// - performAfter(target, ...) is the platform's delayed perform: the task is
//   keyed by its target, and cancelPerforms(target) cancels every pending one
//   of that target. Targets are plain addresses and are never dereferenced.
// - With a ManualClock, time moves only through advance(): it runs ready work,
//   then steps the clock to each due timer in turn (running it and the work it
//   posts) until the requested time is reached. No real sleeping happens.
// - With the SystemClock, run() waits for work or for the next due timer,
//   until stop() is called.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <deque>
#include <vector>

#include "kit/foundation/Clock.h"

namespace kit {

class RunLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    // The process's main loop; made on first use with the system clock on the
    // calling thread.
    static RunLoop& main();
    // Replaces the main loop with a fresh one on the calling thread using the
    // given clock (tests: a ManualClock). Pending work of the old loop is
    // dropped; the old loop itself stays allocated, so a thread that is
    // posting to it at that moment is safe, and what it posts never runs.
    static void resetMain(std::shared_ptr<Clock> clock);

    explicit RunLoop(std::shared_ptr<Clock> clock);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    Clock& clock() { return *clock_; }
    double now() const { return clock_->now(); }
    Date date() const { return clock_->date(); }
    bool isMainThread() const { return std::this_thread::get_id() == owner_; }

    // Thread-safe.
    void post(Task task);

    TimerId after(double seconds, Task task);
    // Repeats every interval seconds until cancelled.
    TimerId every(double interval, Task task);
    void cancel(TimerId id);
    bool isScheduled(TimerId id) const;

    TimerId performAfter(const void* target, double seconds, Task task);
    void cancelPerforms(const void* target);
    std::size_t pendingPerforms(const void* target) const;

    // Runs posted work and due timers without waiting; answers the number of
    // tasks run. Work posted by those tasks also runs before it returns.
    int runUntilIdle();
    // Manual clock: moves time forward by seconds, firing timers on the way.
    // System clock: runs the loop for that long in real time.
    void advance(double seconds);
    // Runs until pred() holds or realTimeout seconds of real time pass, waiting
    // for work posted from other threads (network replies) and re-checking
    // pred() every few milliseconds. Answers pred().
    // Meant for tests that wait on real I/O; timers still follow the clock.
    bool runUntil(const std::function<bool()>& pred, double realTimeout = 10.0);
    // Runs until stop(). System clock only.
    void run();
    void stop();

private:
    struct Timer {
        TimerId id;
        double due;
        double interval;  // 0: one-shot
        const void* target;
        Task task;
    };
    bool runReady();
    void dropPending();
    bool fireNextDue(double upTo);
    std::shared_ptr<Clock> clock_;
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> posted_;
    std::multimap<std::pair<double, TimerId>, Timer> timers_;
    std::map<TimerId, std::pair<double, TimerId>> index_;
    TimerId nextId_ = 1;
    bool stopped_ = false;
};

}  // namespace kit
