#pragma once
// One request under way, as its caller holds it: a Cancellable handle
// (RunLoop.h, lifetimes). The completion runs at most once, on the loop that
// made the request; once the handle is cancelled or destroyed it never runs,
// even when the reply already arrived and is waiting on the loop, and the
// completion is destroyed on that loop, not on the I/O thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpMessage.h"

namespace kit {

class HttpTask : public Cancellable {
public:
    enum class State { Running, Cancelled, Completed };
    using Completion = std::function<void(const HttpResponse&)>;
    class Exchange;

    HttpTask() = default;
    explicit HttpTask(std::shared_ptr<Exchange> exchange);
    HttpTask(HttpTask&&) noexcept = default;
    HttpTask& operator=(HttpTask&&) noexcept = default;

    // 0 for an empty handle.
    std::uint64_t identifier() const;
    // Cancelled for an empty handle.
    State state() const;
    bool isCancelled() const { return state() == State::Cancelled; }

private:
    const Exchange* exchange() const;
};

// What the handle, the transport and the requesting loop share. Made on the
// requesting thread, whose loop (RunLoop::current()) it answers on.
class HttpTask::Exchange : public Cancellable::Target, public std::enable_shared_from_this<Exchange> {
public:
    Exchange(std::uint64_t identifier, Completion completion);
    ~Exchange() override;

    std::uint64_t identifier() const { return identifier_; }
    State state() const { return state_.load(); }
    bool isCancelled() const { return state() == State::Cancelled; }
    // The requesting loop.
    const RunLoop::Ref& loop() const { return loop_; }

    // Any thread. Does nothing once the completion has run. The completion
    // is handed back to the requesting loop to be destroyed there.
    void cancel() override;
    bool isPending() const override { return state() == State::Running; }

    // For the transport, any thread: hands the response to the requesting
    // loop, where the completion runs unless the task was cancelled first.
    void complete(HttpResponse response);

protected:
    // Called once, on the cancelling thread, after a cancel took effect.
    virtual void didCancel() {}

private:
    void finish(const HttpResponse& response);
    Completion take();

    std::uint64_t identifier_;
    RunLoop::Ref loop_;
    std::atomic<State> state_{State::Running};
    std::mutex mutex_;
    Completion completion_;
};

}  // namespace kit
