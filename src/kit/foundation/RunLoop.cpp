/*
 * Runs tasks on one thread. Work posted from any thread waits in a FIFO queue, and timers wait in
 * a map ordered by due time. runUntilIdle, run, runUntil and advance drain both, with posted work
 * before timers. Both live in a Core guarded by one mutex. Ref and Cancellable handles reach the
 * Core only through weak pointers, so they stop having any effect once the loop is destroyed. Each
 * timer or deferred call gets an id from nextId, which cancel and isPending look up. A per-thread
 * pointer names each thread's current loop, and a lazily made main loop serves threads without
 * one.
 */
#include "kit/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

namespace kit {

// The part of a loop that other threads and handles reach, through weak
// pointers: its queues and their lock. The RunLoop empties and closes it when
// it goes, on its own thread, so whoever lets go of the core last finds no
// work in it.
struct RunLoop::Core {
    // A deferred call keeps its nonzero id here so that cancel can find it in the queue.
    struct Job {
        Id id;  // 0: plain post, no handle
        Task task;
    };
    // due is on the loop's clock. A repeating timer is put back at due plus interval before its
    // task runs.
    struct Timer {
        Id id;
        double due;
        double interval;  // 0: one-shot
        Task task;
    };

    explicit Core(std::thread::id o) : owner(o) {}

    // The task is taken by reference and moved from only when the core is open, so a refused task
    // stays with the caller. The wake handler is copied under the lock and called after it, and
    // only for posts from a thread other than the owner.
    bool post(Task& task, Id id = 0) {
        std::shared_ptr<const std::function<void()>> wakeOther;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closed) return false;
            posted.push_back(Job{id, std::move(task)});
            if (wakeHandler && std::this_thread::get_id() != owner) wakeOther = wakeHandler;
        }
        wake.notify_all();
        if (wakeOther) (*wakeOther)();
        return true;
    }

    void cancel(Id id) {
        // doomed is declared before the guard, so it is destroyed after the mutex is released. A
        // timer id is found through index; any other id is searched among deferred jobs, and an
        // unknown or already-run id does nothing.
        Task doomed;  // destroyed after the lock is released
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = index.find(id); it != index.end()) {
            if (auto t = timers.find(it->second); t != timers.end()) {
                doomed = std::move(t->second.task);
                timers.erase(t);
            }
            index.erase(it);
            return;
        }
        auto job = std::find_if(posted.begin(), posted.end(), [&](const Job& j) { return j.id == id; });
        if (job != posted.end()) {
            doomed = std::move(job->task);
            posted.erase(job);
        }
    }

    // A repeating timer stays pending until it is cancelled, since fireNextDue reschedules it
    // under the same id.
    bool isPending(Id id) const {
        std::lock_guard<std::mutex> lock(mutex);
        if (index.count(id)) return true;
        return std::any_of(posted.begin(), posted.end(), [&](const Job& j) { return j.id == id; });
    }

    const std::thread::id owner;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> posted;
    // Keyed by due time and then id, so timers due at the same moment fire in the order they were
    // scheduled.
    std::multimap<std::pair<double, Id>, Timer> timers;
    // Maps each waiting timer's id to its key in timers, so cancel finds the timer without
    // scanning.
    std::map<Id, std::pair<double, Id>> index;
    // Starts at 1, so 0 is never handed out and can mark plain posts.
    Id nextId = 1;
    std::shared_ptr<const std::function<void()>> wakeHandler;
    bool stopped = false;
    // Set by the destructor and never cleared; posts after that are refused.
    bool closed = false;
};

namespace {

// The handle's view of one timer or deferred call.
template <typename Core, typename Id>
class LoopWork : public Cancellable::Target {
public:
    // Holds the core weakly, so once the loop is gone cancel does nothing and isPending answers
    // false.
    LoopWork(std::weak_ptr<Core> core, Id id) : core_(std::move(core)), id_(id) {}
    void cancel() override {
        if (auto core = core_.lock()) core->cancel(id_);
    }
    bool isPending() const override {
        auto core = core_.lock();
        return core && core->isPending(id_);
    }

private:
    std::weak_ptr<Core> core_;
    Id id_;
};

std::unique_ptr<RunLoop>& mainSlot() {
    static std::unique_ptr<RunLoop> loop;
    return loop;
}
std::mutex& mainSlotMutex() {
    static std::mutex m;
    return m;
}
// Set by each RunLoop's constructor on its thread, and cleared by its destructor only if it still
// names that loop.
thread_local RunLoop* currentLoop = nullptr;

}  // namespace

bool RunLoop::Ref::post(Task task) const {
    // Answers false when the loop is gone or closed; the task is then destroyed when this call
    // returns.
    auto core = core_.lock();
    return core && core->post(task);
}

bool RunLoop::Ref::isAlive() const {
    auto core = core_.lock();
    if (!core) return false;
    // The core can briefly outlive its loop while a handle holds it locked, so closed is checked
    // as well.
    std::lock_guard<std::mutex> lock(core->mutex);
    return !core->closed;
}

bool RunLoop::Ref::isLoopThread() const {
    auto core = core_.lock();
    return core && core->owner == std::this_thread::get_id();
}

RunLoop& RunLoop::main() {
    std::lock_guard<std::mutex> lock(mainSlotMutex());
    auto& slot = mainSlot();
    // Made on first use with the system clock; its constructor makes the calling thread its owner
    // and that thread's current loop.
    if (!slot) slot = std::make_unique<RunLoop>(std::make_shared<SystemClock>());
    return *slot;
}

RunLoop::Ref RunLoop::mainRef() {
    std::lock_guard<std::mutex> lock(mainSlotMutex());
    auto& slot = mainSlot();
    // Never creates the main loop: before main() or resetMain it answers an empty Ref.
    return slot ? slot->ref() : Ref();
}

RunLoop& RunLoop::current() { return currentLoop ? *currentLoop : main(); }

void RunLoop::resetMain(std::shared_ptr<Clock> clock) {
    std::unique_ptr<RunLoop> old;
    {
        std::lock_guard<std::mutex> lock(mainSlotMutex());
        old = std::move(mainSlot());
        mainSlot() = std::make_unique<RunLoop>(std::move(clock));
    }
    // Destroyed outside the lock: dropping its work may release objects
    // whose destructors reach the (new) main loop.
    old.reset();
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)),
      owner_(std::this_thread::get_id()),
      core_(std::make_shared<Core>(owner_)) {
    // The last loop constructed on a thread becomes that thread's current loop.
    currentLoop = this;
}

RunLoop::~RunLoop() {
    if (currentLoop == this) currentLoop = nullptr;
    // The queues are swapped out and closed is set in one locked step, so no post can slip in
    // after the swap. Clearing index makes every timer handle answer not pending.
    std::deque<Core::Job> posted;
    std::multimap<std::pair<double, Id>, Core::Timer> timers;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        core_->closed = true;
        posted.swap(core_->posted);
        timers.swap(core_->timers);
        core_->index.clear();
    }
    // The tasks are destroyed here, on the loop's thread and outside the
    // lock, since destroying one may release objects whose destructors post
    // or cancel.
}

void RunLoop::post(Task task) { core_->post(task); }

Cancellable RunLoop::handleFor(Id id) const {
    return Cancellable(std::make_shared<LoopWork<Core, Id>>(core_, id));
}

Cancellable RunLoop::defer(Task task) {
    // The id is taken before posting so the queued job carries it and the returned handle can
    // cancel it.
    Id id;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        id = core_->nextId++;
    }
    core_->post(task, id);
    return handleFor(id);
}

RunLoop::Id RunLoop::schedule(double seconds, double interval, Task task) {
    Id id;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        id = core_->nextId++;
        // A zero or negative delay makes the timer due now. For example, at clock 100, a delay of
        // 2.5 gives key (102.5, id).
        double due = clock_->now() + (seconds > 0 ? seconds : 0);
        auto key = std::make_pair(due, id);
        core_->timers.emplace(key, Core::Timer{id, due, interval, std::move(task)});
        core_->index[id] = key;
    }
    // Wakes a waiting run or runUntil, so a newly scheduled timer is noticed.
    core_->wake.notify_all();
    return id;
}

Cancellable RunLoop::after(double seconds, Task task) {
    return handleFor(schedule(seconds, 0, std::move(task)));
}

Cancellable RunLoop::every(double interval, Task task) {
    // A non-positive interval makes the timer due now and repeat every 1e-9 seconds. every(0.5) is
    // first due half a second from now, then every 0.5 seconds.
    double step = interval > 0 ? interval : 1e-9;
    return handleFor(schedule(interval > 0 ? interval : 0, step, std::move(task)));
}

// Runs the work posted so far (and whatever that work posts). Answers whether
// anything ran.
bool RunLoop::runReady() {
    bool ran = false;
    // Takes one job at a time under the lock and runs it unlocked, so a task may post, and what it
    // posts also runs in this same call.
    for (;;) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(core_->mutex);
            if (core_->posted.empty()) break;
            task = std::move(core_->posted.front().task);
            core_->posted.pop_front();
        }
        ran = true;
        // A job with an empty task is dropped without being called, but it still counts as
        // something that ran.
        if (task) task();
    }
    return ran;
}

// Fires the earliest timer due at or before upTo, moving a manual clock to
// its due time first. Answers whether one fired.
bool RunLoop::fireNextDue(double upTo) {
    Task task;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        auto& timers = core_->timers;
        if (timers.empty()) return false;
        auto it = timers.begin();
        if (it->second.due > upTo) return false;
        // The earliest timer is removed under the lock, and its task runs after the lock is
        // released.
        Core::Timer timer = std::move(it->second);
        timers.erase(it);
        // With a manual clock the time jumps forward to the due time, so the task sees its own due
        // time as now; a clock already past it is left alone.
        if (clock_->isManual() && timer.due > clock_->now())
            static_cast<ManualClock&>(*clock_).set(timer.due);
        task = std::move(timer.task);
        if (timer.interval > 0) {
            // Repeating: reschedule before running, under the same id, so the
            // task may cancel itself.
            Core::Timer next{timer.id, timer.due + timer.interval, timer.interval, task};
            auto key = std::make_pair(next.due, next.id);
            core_->index[timer.id] = key;
            timers.emplace(key, std::move(next));
        } else {
            core_->index.erase(timer.id);
        }
    }
    if (task) task();
    return true;
}

int RunLoop::runUntilIdle() {
    int count = 0;
    // Posted work always goes before timers. Each drained batch of posts counts one, and so does
    // each timer. It stops when nothing is posted and no timer is due by the clock's now.
    for (;;) {
        bool any = false;
        {
            std::lock_guard<std::mutex> lock(core_->mutex);
            any = !core_->posted.empty();
        }
        if (any) {
            runReady();
            ++count;
            continue;
        }
        if (fireNextDue(clock_->now())) {
            ++count;
            continue;
        }
        break;
    }
    return count;
}

void RunLoop::advance(double seconds) {
    if (clock_->isManual()) {
        auto& manual = static_cast<ManualClock&>(*clock_);
        // With a manual clock, timers due up to the target fire one by one, each moving the clock
        // to its due time and then draining what it posted, and the clock ends at the target. For
        // example, advance(3) from 0 with timers due at 1 and 2 fires them with the clock at 1,
        // then 2, and leaves it at 3.
        double target = manual.now() + (seconds > 0 ? seconds : 0);
        runUntilIdle();
        while (fireNextDue(target)) runUntilIdle();
        if (manual.now() < target) manual.set(target);
        runUntilIdle();
        return;
    }
    // A real clock cannot be moved, so this waits for it, with a real-time limit of one second
    // past the span.
    double end = clock_->now() + seconds;
    runUntil([&] { return clock_->now() >= end; }, seconds + 1);
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double realTimeout) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(realTimeout));
    for (;;) {
        runUntilIdle();
        if (pred()) return true;
        std::unique_lock<std::mutex> lock(core_->mutex);
        // Re-check the condition now and then even when nothing is posted: it
        // may depend on another thread (a server's request count).
        auto wakeAt = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        // With a real clock the wait also ends at the earliest timer's due time. A manual clock's
        // timers come due only when the clock is moved, so they add no wake-up.
        if (!clock_->isManual() && !core_->timers.empty()) {
            double wait = core_->timers.begin()->second.due - clock_->now();
            auto timerAt = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(wait > 0 ? wait : 0));
            if (timerAt < wakeAt) wakeAt = timerAt;
        }
        // Checked under the lock, so a post made before this point is seen, and one made after it
        // notifies the wait.
        if (core_->posted.empty()) core_->wake.wait_until(lock, wakeAt);
        // At the deadline, posted work drains once more and pred gives the answer.
        if (std::chrono::steady_clock::now() >= deadline && core_->posted.empty()) {
            lock.unlock();
            runUntilIdle();
            return pred();
        }
    }
}

void RunLoop::run() {
    {
        // stopped is cleared on entry, so only a stop made while this run is going ends it; a stop
        // made before run starts is forgotten.
        std::lock_guard<std::mutex> lock(core_->mutex);
        core_->stopped = false;
    }
    for (;;) {
        runUntilIdle();
        std::unique_lock<std::mutex> lock(core_->mutex);
        if (core_->stopped) return;
        if (!core_->posted.empty()) continue;
        // With no timers, it sleeps until work is posted, a timer is scheduled or stop is called.
        if (core_->timers.empty()) {
            core_->wake.wait(lock, [&] { return core_->stopped || !core_->posted.empty() || !core_->timers.empty(); });
        } else {
            // Otherwise it sleeps until the earliest timer is due or work or a stop arrives; a
            // timer already due skips the wait.
            double wait = core_->timers.begin()->second.due - clock_->now();
            if (wait > 0)
                core_->wake.wait_for(lock, std::chrono::duration<double>(wait),
                                     [&] { return core_->stopped || !core_->posted.empty(); });
        }
        if (core_->stopped) return;
    }
}

double RunLoop::secondsUntilNextWork() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Answers 0 when work is posted and infinity when nothing waits; an overdue timer gives 0, not
    // a negative number.
    if (!core_->posted.empty()) return 0;
    if (core_->timers.empty()) return std::numeric_limits<double>::infinity();
    return std::max(0.0, core_->timers.begin()->second.due - clock_->now());
}

void RunLoop::setWakeHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // An empty handler clears it. post copies the shared pointer under the lock and calls it
    // outside, so replacing the handler does not free one that is being called.
    core_->wakeHandler = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
}

void RunLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // Set under the lock before the notify, so a waiting run sees it when it wakes.
        core_->stopped = true;
    }
    core_->wake.notify_all();
}

}  // namespace kit
