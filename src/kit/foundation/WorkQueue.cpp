/*
 * Runs queued jobs on a fixed pool of threads that all wait on one deque guarded by a mutex.
 * enqueue appends under the lock and wakes one worker. Each worker pops the front job and counts
 * itself in running_ while the job runs outside the lock; it then signals idle_ once the queue is
 * empty and running_ is zero, which is what waitIdle waits for. The destructor sets stopping_, but
 * workers leave only when the queue is empty, so queued jobs still run before the joins.
 */
#include "kit/foundation/WorkQueue.h"

#include <algorithm>

namespace kit {

WorkQueue::WorkQueue(std::size_t threads) {
    // A request for zero threads is raised to one, so queued jobs always have a worker.
    threads = std::max<std::size_t>(threads, 1);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so a worker between its predicate check and its wait cannot miss the
        // change.
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkQueue::enqueue(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkQueue::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

void WorkQueue::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Workers leave only once the queue is empty: while stopping with jobs left, they keep
            // taking jobs.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Counted under the same lock as the pop, so waitIdle never sees an empty queue while
            // a taken job has yet to start.
            ++running_;
        }
        job();
        job = nullptr;  // what the job holds goes before it counts as done
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --running_;
            // Checked after every job, so waitIdle wakes as soon as the last running job ends with
            // nothing queued.
            if (jobs_.empty() && running_ == 0) idle_.notify_all();
        }
    }
}

}  // namespace kit
