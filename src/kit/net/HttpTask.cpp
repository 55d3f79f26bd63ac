/*
 * One compare-and-swap from Running decides whether cancel() or finish() wins. The completion
 * therefore runs at most once and never after a cancel, and the winner moves it out under the
 * mutex.
 */
#include "kit/net/HttpTask.h"

namespace kit {

HttpTask::HttpTask(std::shared_ptr<Exchange> exchange) : Cancellable(std::move(exchange)) {}

const HttpTask::Exchange* HttpTask::exchange() const { return static_cast<const Exchange*>(target().get()); }

std::uint64_t HttpTask::identifier() const { return exchange() ? exchange()->identifier() : 0; }

HttpTask::State HttpTask::state() const { return exchange() ? exchange()->state() : State::Cancelled; }

HttpTask::Exchange::Exchange(std::uint64_t identifier, Completion completion)
    : identifier_(identifier), loop_(RunLoop::current().ref()), completion_(std::move(completion)) {}

HttpTask::Exchange::~Exchange() = default;

HttpTask::Completion HttpTask::Exchange::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(completion_);
}

void HttpTask::Exchange::cancel() {
    State expected = State::Running;
    if (!state_.compare_exchange_strong(expected, State::Cancelled)) return;
    Completion doomed = take();
    // Off the loop's thread, the completion goes back to the loop and is
    // destroyed there once that work has run (or here, if the loop is gone).
    if (doomed && !loop_.isLoopThread()) loop_.post([doomed = std::move(doomed)] {});
    didCancel();
}

void HttpTask::Exchange::complete(HttpResponse response) {
    auto self = shared_from_this();
    auto reply = std::make_shared<HttpResponse>(std::move(response));
    // The posted work keeps the exchange alive until it runs, whatever has happened to the handles
    // by then.
    loop_.post([self, reply] { self->finish(*reply); });
}

void HttpTask::Exchange::finish(const HttpResponse& response) {
    State expected = State::Running;
    // This fails when cancel() ran first, so a reply already queued on the loop is dropped.
    if (!state_.compare_exchange_strong(expected, State::Completed)) return;
    Completion completion = take();
    if (completion) completion(response);
}

}  // namespace kit
