#pragma once
// A fixed set of worker threads running queued jobs in FIFO order. The photo
// library uses one so that many parallel writes do not hold many photos in
// memory at once; the disk caches share one for their reads and decodes.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

class WorkQueue {
public:
    explicit WorkQueue(std::size_t threads);
    // Finishes the queued jobs, then joins the workers.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Thread-safe.
    void enqueue(std::function<void()> job);
    // Returns once no job is queued or running (jobs queued meanwhile are
    // waited for too). Not from one of the queue's own jobs.
    void waitIdle();

private:
    void work();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kit
