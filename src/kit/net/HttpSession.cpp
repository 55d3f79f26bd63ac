#include "kit/net/HttpSession.h"

#include <atomic>

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/CurlTransport.h"
#include "kit/net/NetworkStatus.h"
#include "kit/net/Url.h"

namespace kit {

namespace {
void wakeEngine();
}

void HttpTask::cancel() {
    State expected = State::Running;
    if (state_.compare_exchange_strong(expected, State::Cancelled)) wakeEngine();
}

bool HttpTask::beginCompletion() {
    State expected = State::Running;
    return state_.compare_exchange_strong(expected, State::Completed);
}

namespace {

void deliver(const HttpRequest& request, const std::shared_ptr<HttpTask>& task, HttpSession::Completion completion,
             HttpResponse reply) {
    if (task->isCancelled()) return;
    const HttpResponse& r = reply;
    if (r.error)
        Log::line("HTTP " + request.method + " " + request.url + " failed: " + r.error->description +
                  (r.error->detail.empty() ? "" : " (" + r.error->detail + ")"));
    else
        Log::line("HTTP " + std::to_string(r.statusCode) + " " + request.method + " " + request.url + " (" +
                  std::to_string(r.body.size()) + " bytes)");
    auto response = std::make_shared<HttpResponse>(std::move(reply));
    RunLoop::main().post([task, completion = std::move(completion), response] {
        if (!task->beginCompletion()) return;
        if (completion) completion(*response);
    });
}

// The transfer of a cancelled task is dropped on the I/O thread's next turn.
void wakeEngine() {
    if (auto* transport = CurlTransport::existing()) transport->wake();
}

}  // namespace

HttpSession& HttpSession::shared() {
    static HttpSession session;
    return session;
}

std::string HttpSession::redirectProtocols(const std::string& url) {
    static constexpr char kHttps[] = "https:";
    bool secure = url.size() >= sizeof kHttps - 1;
    for (std::size_t i = 0; secure && i < sizeof kHttps - 1; ++i)
        secure = (url[i] | 0x20) == kHttps[i];
    return secure ? "https" : "http,https";
}

std::size_t HttpSession::activeTransfers() const {
    auto* transport = CurlTransport::existing();
    return transport ? transport->count() : 0;
}

std::shared_ptr<HttpTask> HttpSession::send(HttpRequest request, Completion completion) {
    static std::atomic<std::uint64_t> nextId{1};
    auto task = std::make_shared<HttpTask>(nextId++);

    auto failNow = [&](HttpError error) {
        error.url = request.url;
        HttpResponse response;
        response.url = request.url;
        response.error = std::move(error);
        deliver(request, task, std::move(completion), std::move(response));
        return task;
    };
    if (!Url::isWellFormed(request.url) || !Url::isHttp(request.url))
        return failNow(HttpError::make(HttpError::Code::UnsupportedURL));
    if (NetworkStatus::current() == NetworkStatus::Kind::None)
        return failNow(HttpError::make(HttpError::Code::NotConnectedToInternet));

    Log::line("HTTP " + request.method + " " + request.url);
    CurlTransport::Job job;
    job.task = task;
    job.finished = [request, task, completion = std::move(completion)](HttpResponse response) {
        deliver(request, task, completion, std::move(response));
    };
    job.request = std::move(request);
    CurlTransport::shared().add(std::move(job));
    return task;
}

}  // namespace kit
