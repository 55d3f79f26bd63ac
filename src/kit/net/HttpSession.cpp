/*
 * Hands requests to the shared curl transport and routes each outcome, logged, through its
 * Exchange to the requesting loop. Malformed or non-http addresses and an offline simulated
 * network fail before any transfer starts. Those failures are delivered the same way transport
 * failures are, so callers see one path.
 */
#include "kit/net/HttpSession.h"

#include <atomic>

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/device/NetworkStatus.h"
#include "kit/net/CurlTransport.h"
#include "kit/net/Url.h"

namespace kit {

namespace {

// The transfer of a cancelled task is dropped on the I/O thread's next turn.
void wakeEngine() {
    if (auto* transport = CurlTransport::existing()) transport->wake();
}

// A request's exchange (shared by its handle, the transport and its loop).
struct Request : HttpTask::Exchange {
    using Exchange::Exchange;
    void didCancel() override { wakeEngine(); }
};

// Logs the outcome and hands it to the requesting loop (any thread).
void deliver(const HttpRequest& request, const std::shared_ptr<HttpTask::Exchange>& exchange, HttpResponse reply) {
    // A cancelled task gets neither a log line nor a completion.
    if (exchange->isCancelled()) return;
    const HttpResponse& r = reply;
    if (r.error)
        Log::line("HTTP " + request.method + " " + request.url + " failed: " + r.error->description +
                  (r.error->detail.empty() ? "" : " (" + r.error->detail + ")"));
    else
        Log::line("HTTP " + std::to_string(r.statusCode) + " " + request.method + " " + request.url + " (" +
                  std::to_string(r.body.size()) + " bytes)");
    // complete() posts the response to the requesting loop instead of calling the completion here.
    exchange->complete(std::move(reply));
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

HttpTask HttpSession::send(HttpRequest request, Completion completion) {
    // Shared by every sending thread; numbering starts at 1 because 0 is what an empty HttpTask
    // reports.
    static std::atomic<std::uint64_t> nextId{1};
    auto exchange = std::make_shared<Request>(nextId++, std::move(completion));

    // Fails without the transport, filling the url of both error and response.
    auto failNow = [&](HttpError error) {
        error.url = request.url;
        HttpResponse response;
        response.url = request.url;
        response.error = std::move(error);
        deliver(request, exchange, std::move(response));
        return HttpTask(exchange);
    };
    if (!Url::isWellFormed(request.url) || !Url::isHttp(request.url))
        return failNow(HttpError::make(HttpError::Code::UnsupportedURL));
    if (NetworkStatus::current() == NetworkStatus::Kind::None)
        return failNow(HttpError::make(HttpError::Code::NotConnectedToInternet));

    Log::line("HTTP " + request.method + " " + request.url);
    CurlTransport::Job job;
    job.task = exchange;
    // The lambda copies request here, before the next line moves it into the job; in the other
    // order it would hold an emptied request.
    job.finished = [request, exchange](HttpResponse response) { deliver(request, exchange, std::move(response)); };
    job.request = std::move(request);
    CurlTransport::shared().add(std::move(job));
    return HttpTask(exchange);
}

}  // namespace kit
