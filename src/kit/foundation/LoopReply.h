#pragma once
// The answer of work done on another thread, as its requester's handle
// holds it (RunLoop.h, lifetimes): made on the requesting thread, it
// captures that thread's loop; deliver() (any thread) hands the result to
// that loop, where the callback runs once unless the handle was cancelled
// first. A cancelled callback is destroyed on the requesting loop too.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/RunLoop.h"

namespace kit {

template <typename Result>
class LoopReply : public Cancellable::Target, public std::enable_shared_from_this<LoopReply<Result>> {
public:
    using Callback = std::function<void(Result)>;

    explicit LoopReply(Callback callback) : loop_(RunLoop::current().ref()), callback_(std::move(callback)) {}

    // Any thread.
    void deliver(Result result) {
        auto self = this->shared_from_this();
        auto box = std::make_shared<Result>(std::move(result));
        loop_.post([self, box] { self->finish(std::move(*box)); });
    }

    void cancel() override {
        State expected = State::Waiting;
        if (!state_.compare_exchange_strong(expected, State::Cancelled)) return;
        Callback doomed = take();
        if (doomed && !loop_.isLoopThread()) loop_.post([doomed = std::move(doomed)] {});
    }
    bool isPending() const override { return state_.load() == State::Waiting; }

private:
    enum class State { Waiting, Cancelled, Done };
    Callback take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::move(callback_);
    }
    void finish(Result result) {
        State expected = State::Waiting;
        if (!state_.compare_exchange_strong(expected, State::Done)) return;
        Callback callback = take();
        if (callback) callback(std::move(result));
    }

    RunLoop::Ref loop_;
    std::atomic<State> state_{State::Waiting};
    std::mutex mutex_;
    Callback callback_;
};

}  // namespace kit
