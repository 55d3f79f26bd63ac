#pragma once
// A run loop: the one thread that runs all application logic is the main
// loop's (RunLoop::main()); a test may run further loops on other threads.
//
// Contract
// - post(fn) may be called from any thread that holds the loop safely: its
//   own thread, or any thread through a Ref (below). Everything else only
//   from the loop's own thread (the thread that made it).
// - Posted work runs in the order it was posted (FIFO). Work posted while the
//   loop is running a task runs after that task returns, never nested inside it.
// - Timers fire in order of due time; timers due at the same time fire in the
//   order they were scheduled. A timer is never run before its due time on the
//   loop's clock. A timer scheduled with delay 0 runs after the work already
//   posted.
// - With a ManualClock, time moves only through advance(): it runs ready work,
//   then steps the clock to each due timer in turn (running it and the work it
//   posts) until the requested time is reached. No real sleeping happens.
// - With the SystemClock, run() waits for work or for the next due timer,
//   until stop() is called.
//
// Lifetimes: one rule for every callback
// - Timers (after, every), deferred calls (defer), notification observers
//   and requests (HTTP, image downloads) answer a kit::Cancellable handle.
//   Destroying or reassigning the handle cancels: once it is gone the
//   callback never runs. An owner keeps its handles as members (one
//   Cancellable, or a Cancellables bag); when the owner goes, its handles go
//   and nothing else is needed: no keys to cancel by hand, no alive flags.
//   While the owner holds the handle, the callback may use the owner.
// - A callback is made, run and destroyed on the thread of the loop that
//   made the request, never on a worker thread: work done elsewhere (I/O,
//   decoding, file writes) captures the requesting loop at the start as a
//   Ref (RunLoop::current().ref()) and hands its result back through it. A
//   cancelled request's callback is handed back to that loop to be
//   destroyed there.
// - A Ref holds the loop weakly: it never keeps a loop alive, and posting
//   through it to a loop that has gone is safe (the work is dropped, and
//   post() answers false). Handles are likewise safe after their loop went.
// - post() without a handle is for work that carries its own guard (a weak
//   pointer to its object) or needs none: handing results back, waking the
//   loop.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/Clock.h"

namespace kit {

class RunLoop {
    struct Core;

public:
    using Task = std::function<void()>;

    // A weak, copyable reference to a loop, usable from any thread.
    class Ref {
    public:
        Ref() = default;
        // Queues task on the loop; false when the loop has gone (the task is
        // then destroyed here, on the calling thread, and never runs).
        bool post(Task task) const;
        // The loop still exists.
        bool isAlive() const;
        // The calling thread is the loop's own thread.
        bool isLoopThread() const;

    private:
        friend class RunLoop;
        explicit Ref(std::weak_ptr<Core> core) : core_(std::move(core)) {}
        std::weak_ptr<Core> core_;
    };

    // The process's main loop; made on first use with the system clock on the
    // calling thread. Only the main thread calls it; other threads hold a Ref.
    static RunLoop& main();
    // A Ref to the main loop; safe from any thread, also during resetMain.
    static Ref mainRef();
    // The loop made on the calling thread (the newest one still alive), else
    // the main loop. Requests capture it to know where to answer.
    static RunLoop& current();
    // Replaces the main loop with a fresh one on the calling thread using the
    // given clock (tests: a ManualClock). The old loop is destroyed with its
    // pending work; Refs to it go dead, so a thread posting to it at that
    // moment is safe, and what it posts never runs.
    static void resetMain(std::shared_ptr<Clock> clock);

    explicit RunLoop(std::shared_ptr<Clock> clock);
    // Drops pending work (destroyed here, on the loop's thread); later posts
    // through Refs are refused.
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    Clock& clock() { return *clock_; }
    double now() const { return clock_->now(); }
    Date date() const { return clock_->date(); }
    // The calling thread is this loop's thread.
    bool isMainThread() const { return std::this_thread::get_id() == owner_; }
    Ref ref() const { return Ref(core_); }

    void post(Task task);
    // Posted work with a handle: runs in FIFO order with post(), unless the
    // handle is gone first.
    [[nodiscard]] Cancellable defer(Task task);
    // Runs task once, seconds from now on the loop's clock.
    [[nodiscard]] Cancellable after(double seconds, Task task);
    // Repeats every interval seconds until the handle is cancelled.
    [[nodiscard]] Cancellable every(double interval, Task task);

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

    // For a loop driven by someone else's wait (a desktop window's event
    // wait): how long that wait may last before work is due (0 when work is
    // posted, infinity when nothing is posted or scheduled), and a handler
    // run on the posting thread whenever another thread posts, to cut the
    // wait short. The handler must be safe to call from any thread;
    // nullptr removes it.
    double secondsUntilNextWork() const;
    void setWakeHandler(std::function<void()> handler);

private:
    using Id = std::uint64_t;
    std::uint64_t schedule(double seconds, double interval, Task task);
    bool runReady();
    bool fireNextDue(double upTo);
    Cancellable handleFor(Id id) const;
    std::shared_ptr<Clock> clock_;
    std::thread::id owner_;
    std::shared_ptr<Core> core_;
};

}  // namespace kit
