#include "kit/foundation/ThreadReaper.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kit {

ThreadReaper& ThreadReaper::shared() {
    // Never destroyed: an owner may still go during the static destructors
    // at exit, after the threads handed over before were joined.
    static ThreadReaper* reaper = [] {
        auto* made = new ThreadReaper();
        std::atexit([] { ThreadReaper::shared().joinAll(); });
        return made;
    }();
    return *reaper;
}

ThreadReaper::~ThreadReaper() { joinAll(); }

void ThreadReaper::adopt(std::thread thread, Finished finished) {
    std::vector<Kept> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto split = std::stable_partition(kept_.begin(), kept_.end(), [](const Kept& kept) {
            return !kept.finished || !kept.finished->load(std::memory_order_acquire);
        });
        std::move(split, kept_.end(), std::back_inserter(done));
        kept_.erase(split, kept_.end());
        if (thread.joinable()) kept_.push_back(Kept{std::move(thread), std::move(finished)});
    }
    // A finished thread has at most its return left to run.
    for (auto& kept : done) kept.thread.join();
}

void ThreadReaper::joinAll() {
    for (;;) {
        std::vector<Kept> all;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (kept_.empty()) return;
            all.swap(kept_);
        }
        for (auto& kept : all) kept.thread.join();
    }
}

std::size_t ThreadReaper::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
}

}  // namespace kit
