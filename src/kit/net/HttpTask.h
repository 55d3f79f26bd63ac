#pragma once
// One request under way. Its completion runs at most once, on the main run
// loop; after cancel() it never runs, even when the reply already arrived
// and its completion is waiting on the loop. Callers cancel when they no
// longer care about the answer, so a cancelled request reports nothing.

#include <atomic>
#include <cstdint>

namespace kit {

class HttpTask {
public:
    enum class State { Running, Cancelled, Completed };

    explicit HttpTask(std::uint64_t identifier) : identifier_(identifier) {}
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    std::uint64_t identifier() const { return identifier_; }
    State state() const { return state_.load(); }
    bool isCancelled() const { return state() == State::Cancelled; }
    // Thread-safe. Does nothing once the completion has run.
    void cancel();

    // For the transport: moves Running to Completed; false when the task was
    // cancelled (or completed) before, and the completion must not run.
    bool beginCompletion();

private:
    std::uint64_t identifier_;
    std::atomic<State> state_{State::Running};
};

}  // namespace kit
