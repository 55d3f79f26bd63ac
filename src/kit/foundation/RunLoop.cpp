#include "kit/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>

namespace kit {

namespace {
std::unique_ptr<RunLoop>& mainSlot() {
    static std::unique_ptr<RunLoop> loop;
    return loop;
}
std::mutex& mainSlotMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

RunLoop& RunLoop::main() {
    std::lock_guard<std::mutex> lock(mainSlotMutex());
    auto& slot = mainSlot();
    if (!slot) slot = std::make_unique<RunLoop>(std::make_shared<SystemClock>());
    return *slot;
}

void RunLoop::resetMain(std::shared_ptr<Clock> clock) {
    std::unique_ptr<RunLoop> old;
    {
        std::lock_guard<std::mutex> lock(mainSlotMutex());
        old = std::move(mainSlot());
        mainSlot() = std::make_unique<RunLoop>(std::move(clock));
    }
    if (!old) return;
    // Another thread may have taken the old loop from main() a moment ago
    // and be posting to it now (an HTTP completion), so the old loop is
    // retired, never destroyed: its pending work is dropped here, and work
    // that still arrives is never run.
    old->dropPending();
    static std::mutex retiredMutex;
    static auto* retired = new std::vector<std::unique_ptr<RunLoop>>();
    std::lock_guard<std::mutex> lock(retiredMutex);
    for (auto& loop : *retired) loop->dropPending();
    retired->push_back(std::move(old));
}

void RunLoop::dropPending() {
    std::deque<Task> posted;
    std::multimap<std::pair<double, TimerId>, Timer> timers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted.swap(posted_);
        timers.swap(timers_);
        index_.clear();
    }
    // The tasks are destroyed here, outside the lock, since destroying one
    // may release objects whose destructors post to a loop.
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() = default;

void RunLoop::post(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(task));
    }
    wake_.notify_all();
}

RunLoop::TimerId RunLoop::after(double seconds, Task task) {
    return performAfter(nullptr, seconds, std::move(task));
}

RunLoop::TimerId RunLoop::every(double interval, Task task) {
    std::lock_guard<std::mutex> lock(mutex_);
    TimerId id = nextId_++;
    double due = clock_->now() + (interval > 0 ? interval : 0);
    auto key = std::make_pair(due, id);
    timers_.emplace(key, Timer{id, due, interval > 0 ? interval : 1e-9, nullptr, std::move(task)});
    index_[id] = key;
    return id;
}

RunLoop::TimerId RunLoop::performAfter(const void* target, double seconds, Task task) {
    TimerId id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId_++;
        double due = clock_->now() + (seconds > 0 ? seconds : 0);
        auto key = std::make_pair(due, id);
        timers_.emplace(key, Timer{id, due, 0, target, std::move(task)});
        index_[id] = key;
    }
    wake_.notify_all();
    return id;
}

void RunLoop::cancel(TimerId id) {
    Task doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = index_.find(id);
        if (it == index_.end()) return;
        auto t = timers_.find(it->second);
        if (t != timers_.end()) {
            doomed = std::move(t->second.task);
            timers_.erase(t);
        }
        index_.erase(it);
    }
}

bool RunLoop::isScheduled(TimerId id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index_.count(id) != 0;
}

void RunLoop::cancelPerforms(const void* target) {
    if (!target) return;
    std::vector<Task> doomed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = timers_.begin(); it != timers_.end();) {
            if (it->second.target == target) {
                index_.erase(it->second.id);
                doomed.push_back(std::move(it->second.task));
                it = timers_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

std::size_t RunLoop::pendingPerforms(const void* target) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    for (const auto& [key, t] : timers_)
        if (t.target == target) ++n;
    return n;
}

// Runs the work posted so far (and whatever that work posts). Answers whether
// anything ran.
bool RunLoop::runReady() {
    bool ran = false;
    for (;;) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (posted_.empty()) break;
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        ran = true;
        if (task) task();
    }
    return ran;
}

// Fires the earliest timer due at or before upTo, moving a manual clock to
// its due time first. Answers whether one fired.
bool RunLoop::fireNextDue(double upTo) {
    Task task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (timers_.empty()) return false;
        auto it = timers_.begin();
        if (it->second.due > upTo) return false;
        Timer timer = std::move(it->second);
        timers_.erase(it);
        if (clock_->isManual() && timer.due > clock_->now())
            static_cast<ManualClock&>(*clock_).set(timer.due);
        if (timer.interval > 0) {
            // Repeating: reschedule before running, under the same id, so the
            // task may cancel itself.
            Timer next{timer.id, timer.due + timer.interval, timer.interval, nullptr, timer.task};
            auto key = std::make_pair(next.due, next.id);
            index_[timer.id] = key;
            timers_.emplace(key, std::move(next));
            task = timer.task;
        } else {
            index_.erase(timer.id);
            task = std::move(timer.task);
        }
    }
    if (task) task();
    return true;
}

int RunLoop::runUntilIdle() {
    int count = 0;
    for (;;) {
        bool any = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            any = !posted_.empty();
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
        double target = manual.now() + (seconds > 0 ? seconds : 0);
        runUntilIdle();
        while (fireNextDue(target)) runUntilIdle();
        if (manual.now() < target) manual.set(target);
        runUntilIdle();
        return;
    }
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
        std::unique_lock<std::mutex> lock(mutex_);
        // Re-check the condition now and then even when nothing is posted: it
        // may depend on another thread (a server's request count).
        auto wakeAt = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        if (!clock_->isManual() && !timers_.empty()) {
            double wait = timers_.begin()->second.due - clock_->now();
            auto timerAt = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(wait > 0 ? wait : 0));
            if (timerAt < wakeAt) wakeAt = timerAt;
        }
        if (posted_.empty()) wake_.wait_until(lock, wakeAt);
        if (std::chrono::steady_clock::now() >= deadline && posted_.empty()) {
            lock.unlock();
            runUntilIdle();
            return pred();
        }
    }
}

void RunLoop::run() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = false;
    }
    for (;;) {
        runUntilIdle();
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopped_) return;
        if (!posted_.empty()) continue;
        if (timers_.empty()) {
            wake_.wait(lock, [&] { return stopped_ || !posted_.empty() || !timers_.empty(); });
        } else {
            double wait = timers_.begin()->second.due - clock_->now();
            if (wait > 0)
                wake_.wait_for(lock, std::chrono::duration<double>(wait),
                               [&] { return stopped_ || !posted_.empty(); });
        }
        if (stopped_) return;
    }
}

void RunLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_all();
}

}  // namespace kit
