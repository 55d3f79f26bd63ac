#pragma once
// Threads that outlive the object that started them.
//
// An owner that must not wait for its threads (the picker's thumbnail
// workers, one of which may be half way through a large decode when the
// picker closes) stops them from going on with new work, cancels what they
// run, and hands them over here as it goes. Each comes with the flag the
// thread sets as its very last step, once it touches nothing of its owner's
// any more.
//
// Threads are joined lazily: the finished ones whenever another is handed
// over, all of them by joinAll(), which the test environment calls before it
// removes a test's folders, and which runs at process exit (an exit handler
// of the shared reaper, so that no thread handed over by then outlives the
// process's static state; one handed over later, by an owner that goes
// during the static destructors, is left to the exit).
//
// Thread-safe.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kit {

class ThreadReaper {
public:
    using Finished = std::shared_ptr<const std::atomic<bool>>;

    // The process's one reaper, never destroyed. Made on first use: an owner
    // uses it as it starts its threads, after the process-wide state those
    // threads use, so that its exit handler joins them before that state goes.
    static ThreadReaper& shared();

    ThreadReaper() = default;
    // Joins every thread handed over.
    ~ThreadReaper();
    ThreadReaper(const ThreadReaper&) = delete;
    ThreadReaper& operator=(const ThreadReaper&) = delete;

    // Keeps a thread until it has finished (finished is set; without a flag,
    // until joinAll) and is joined;
    // joins those handed over before that have finished meanwhile.
    void adopt(std::thread thread, Finished finished);
    // Joins every thread handed over, waiting for those still running.
    void joinAll();
    // Threads handed over and not joined yet.
    std::size_t pending() const;

private:
    struct Kept {
        std::thread thread;
        Finished finished;
    };
    mutable std::mutex mutex_;
    std::vector<Kept> kept_;
};

}  // namespace kit
