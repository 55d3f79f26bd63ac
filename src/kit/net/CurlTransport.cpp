/*
 * Drives HTTP transfers through libcurl on one I/O thread. add() queues a Transfer under mutex_
 * and wakes the thread. run() waits out the start-up hold and loads the library, then loops: it
 * starts queued transfers, drops cancelled ones, lets the multi handle perform and finishes
 * completed ones. Each Transfer is shared between incoming_, active_ (keyed by its easy handle)
 * and the libcurl callbacks, which get its raw pointer. count_ rises in add() and falls once per
 * transfer in settled(), after any finished call.
 */
#include "kit/net/CurlTransport.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/net/CurlLibrary.h"
#include "kit/net/HttpError.h"
#include "kit/net/HttpSession.h"

namespace kit {

// One request in progress: the job, its libcurl handle and header list (freed by release()), the
// reply the callbacks build, and whether the body outgrew the limit.
struct CurlTransport::Transfer {
    Job job;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpResponse response;
    bool tooLarge = false;
    // libcurl writes its detailed message here on failure; errorFor prefers it to the generic text
    // for the code.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
};

namespace {

// Maps a libcurl result to the HTTP error codes; any code not listed becomes Unknown, still
// keeping libcurl's text as the detail.
HttpError errorFor(const CurlLibrary& curl, CURLcode code, const char* buffer) {
    std::string detail = buffer && *buffer ? std::string(buffer) : std::string(curl.curl_easy_strerror(code));
    using C = HttpError::Code;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return HttpError::make(C::TimedOut, detail);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::make(C::CannotFindHost, detail);
        case CURLE_COULDNT_CONNECT: return HttpError::make(C::CannotConnectToHost, detail);
        case CURLE_SSL_CONNECT_ERROR: return HttpError::make(C::SecureConnectionFailed, detail);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE: return HttpError::make(C::ServerCertificateUntrusted, detail);
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE: return HttpError::make(C::NetworkConnectionLost, detail);
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: return HttpError::make(C::UnsupportedURL, detail);
        case CURLE_TOO_MANY_REDIRECTS: return HttpError::make(C::TooManyRedirects, detail);
        default: return HttpError::make(C::Unknown, detail);
    }
}

// Body callback: libcurl passes size * count bytes, and returning anything other than n makes it
// abort with a write error, which finish() reports as DataLengthExceedsMaximum because tooLarge is
// set.
template <class T>
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<T*>(user);
    size_t n = size * count;
    // The check comes before the append, so the stored body never exceeds kMaximumReplySize.
    if (t->response.body.size() + n > HttpSession::kMaximumReplySize) {
        t->tooLarge = true;
        return 0;  // aborts the transfer
    }
    t->response.body.append(data, n);
    return n;
}

// Header callback: libcurl calls it once per header line, status lines included, with the line
// break still attached.
template <class T>
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<T*>(user);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: the headers of an earlier (redirect or
        // interim) reply are dropped.
        t->response.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        // Example: "Content-Type:  text/html" gives the name "Content-Type" and, once the leading
        // blanks go, the value "text/html"; a line without a colon, such as the blank line that
        // ends the headers, is skipped.
        std::string value = line.substr(colon + 1);
        auto first = value.find_first_not_of(" \t");
        value = first == std::string::npos ? "" : value.substr(first);
        t->response.headers.emplace_back(line.substr(0, colon), value);
    }
    return n;
}

}  // namespace

// Set by shared() and cleared by the destructor only while it still points at that transport.
std::atomic<CurlTransport*> CurlTransport::existing_{nullptr};

namespace {
// The start-up hold on loading libcurl (see holdLoading()).
std::mutex gHoldMutex;
std::condition_variable gHoldChanged;
// True between holdLoading() and releaseLoading(); guarded by gHoldMutex and waited on through
// gHoldChanged by each transport's run().
bool gHeld = false;
}  // namespace

// Holds only threads that have not yet passed their wait in run().
void CurlTransport::holdLoading() {
    std::lock_guard<std::mutex> lock(gHoldMutex);
    gHeld = true;
}

void CurlTransport::releaseLoading() {
    {
        std::lock_guard<std::mutex> lock(gHoldMutex);
        gHeld = false;
    }
    // Notified outside the lock; each waiter rechecks gHeld in its predicate.
    gHoldChanged.notify_all();
}

// A function-local static: the first call makes the transport and starts its thread, and the store
// to existing_ is what lets existing() answer it.
CurlTransport& CurlTransport::shared() {
    static CurlTransport transport(&CurlLibrary::get);
    existing_ = &transport;
    return transport;
}

CurlTransport* CurlTransport::existing() { return existing_.load(); }

CurlTransport::CurlTransport(Loader load) {
    // The thread starts at once, but run() loads libcurl only after the start-up hold.
    thread_ = std::thread([this, load = std::move(load)] { run(load); });
}

// Stops the I/O thread and frees what it left: transfers still active are removed from the multi
// handle and released without a call of their finished.
CurlTransport::~CurlTransport() {
    CurlTransport* self = this;
    // Clears existing_ only if it still names this transport, so another one registered since is
    // kept.
    existing_.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    {
        // Under the hold's lock, so a thread about to wait on it sees stopping_.
        std::lock_guard<std::mutex> lock(gHoldMutex);
    }
    gHoldChanged.notify_all();
    wake();
    // Joined before active_ and multi_ are touched, since until then the I/O thread owns them.
    thread_.join();
    for (auto& [easy, t] : active_) {
        curl_->curl_multi_remove_handle(multi_, easy);
        release(*t);
    }
    active_.clear();
    if (multi_) curl_->curl_multi_cleanup(multi_);
}

// Any thread: the transfer counts at once, so count() includes it before the I/O thread has seen
// it.
void CurlTransport::add(Job job) {
    auto t = std::make_shared<Transfer>();
    t->job = std::move(job);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        incoming_.push_back(std::move(t));
        ++count_;
    }
    wake();
}

// Holds mutex_ because run() publishes multi_ under it; before multi_ exists a waiter on changed_
// (failEvery) is notified, after that curl_multi_wakeup interrupts curl_multi_poll.
void CurlTransport::wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Until the I/O thread has its multi handle it waits on the condition.
    if (multi_) curl_->curl_multi_wakeup(multi_);
    else changed_.notify_all();
}

// Frees the easy handle and header list and nulls them, so a second call does nothing; the
// Transfer itself lives on through its shared_ptr.
void CurlTransport::release(Transfer& t) {
    if (t.easy) curl_->curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    if (t.headerList) curl_->curl_slist_free_all(t.headerList);
    t.headerList = nullptr;
}

// Configures an easy handle from the request and adds it to the multi handle; false when the
// handle cannot be made or added, leaving the caller to release and fail it.
bool CurlTransport::start(const std::shared_ptr<Transfer>& t) {
    const CurlLibrary& c = *curl_;
    CURL* easy = c.curl_easy_init();
    if (!easy) return false;
    t->easy = easy;
    const HttpRequest& r = t->job.request;
    c.curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    c.curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never lowers the scheme: an https request follows https
    // redirects only.
    c.curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, HttpSession::redirectProtocols(r.url).c_str());
    c.curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    c.curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    c.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    c.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl must not use signals in a threaded program; with this set its timeouts do without
    // them.
    c.curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // An empty string asks libcurl to offer every encoding it supports and to decode the reply
    // itself.
    c.curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Seconds to milliseconds, 60 s when unset or not positive: 2.5 gives 2500 for both the total
    // and the connect limit. max(1L, ...) keeps a tiny timeout such as 0.0004 s from becoming 0,
    // which libcurl reads as no limit.
    long ms = long((r.timeout > 0 ? r.timeout : 60.0) * 1000.0);
    c.curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, ms));
    c.curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, ms));
    c.curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_write_callback body = onBody<Transfer>;
    curl_write_callback header = onHeader<Transfer>;
    c.curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, body);
    c.curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    c.curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, header);
    c.curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    // The callbacks and the private slot get the raw Transfer pointer; it stays valid because
    // active_ holds the shared_ptr until finish() or dropCancelled().
    c.curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
    if (r.method == "GET") {
        c.curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "POST") {
        c.curl_easy_setopt(easy, CURLOPT_POST, 1L);
        c.curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
        // libcurl does not copy POSTFIELDS; the pointer stays valid because the body lives in
        // t->job while the transfer is active.
        c.curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.c_str());
    } else if (r.method == "HEAD") {
        c.curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        c.curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        if (!r.body.empty()) {
            c.curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
            c.curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.c_str());
        }
    }
    // No "Expect: 100-continue" pause for bodies.
    t->headerList = c.curl_slist_append(t->headerList, "Expect:");
    for (const auto& [name, value] : r.headers) {
        // Header lines cannot carry line breaks (they would smuggle further
        // headers in).
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
            continue;
        // libcurl sends "name;" as a header with an empty value, whereas "name:" would remove that
        // header.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        t->headerList = c.curl_slist_append(t->headerList, line.c_str());
    }
    c.curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);
    t->response.url = r.url;
    // On this failure t->easy is already set, so run()'s release() frees it.
    if (c.curl_multi_add_handle(multi_, easy) != CURLM_OK) return false;
    active_[easy] = t;
    return true;
}

// finished runs before settled(), so count() drops only after the reply was delivered.
void CurlTransport::finishWith(Transfer& t) {
    if (t.job.finished) t.job.finished(std::move(t.response));
    settled(t);
}

// Completes one transfer libcurl reported done. On success the status and the address after
// redirects are taken; on failure the body is dropped, the status becomes 0 and the error carries
// the request's address.
void CurlTransport::finish(void* handle, int code) {
    auto it = active_.find(handle);
    if (it == active_.end()) return;
    auto t = it->second;
    active_.erase(it);
    const CurlLibrary& c = *curl_;
    CURL* easy = t->easy;
    CURLcode result = CURLcode(code);
    c.curl_multi_remove_handle(multi_, easy);
    if (result == CURLE_OK) {
        long status = 0;
        c.curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        t->response.statusCode = int(status);
        char* effective = nullptr;
        if (c.curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            t->response.url = effective;
    } else {
        // A write aborted by onBody surfaces as a libcurl error, so tooLarge decides first.
        HttpError e = t->tooLarge ? HttpError::make(HttpError::Code::DataLengthExceedsMaximum)
                                  : errorFor(c, result, t->errorBuffer);
        e.url = t->job.request.url;
        t->response.statusCode = 0;
        t->response.body.clear();
        t->response.error = e;
    }
    // The handle is freed before the callback; everything the callback needs is already in the
    // response.
    release(*t);
    finishWith(*t);
}

// A transfer stops counting only after it finished, and its requesting loop
// is woken once more so that waits on the count in RunLoop::runUntil see the
// change.
void CurlTransport::settled(const Transfer& t) {
    --count_;
    // An empty task, posted only to wake the loop that made the request; a job without a task
    // wakes nothing.
    if (t.job.task) t.job.task->loop().post([] {});
}

// Removes active transfers whose task was cancelled and settles them without a call of finished.
// Handles are gathered first because erasing from active_ while iterating it would break the loop.
void CurlTransport::dropCancelled() {
    std::vector<void*> doomed;
    for (auto& [easy, t] : active_)
        if (t->job.task->isCancelled()) doomed.push_back(easy);
    for (void* easy : doomed) {
        auto t = active_[easy];
        active_.erase(easy);
        curl_->curl_multi_remove_handle(multi_, t->easy);
        release(*t);
        settled(*t);
    }
}

// The newly added transfers still wanted; a cancelled one settles here.
std::vector<std::shared_ptr<CurlTransport::Transfer>> CurlTransport::live(
    std::deque<std::shared_ptr<Transfer>> fresh) {
    // Settles cancelled transfers before they ever reach libcurl; the rest keep their order.
    std::vector<std::shared_ptr<Transfer>> wanted;
    for (auto& t : fresh) {
        if (t->job.task->isCancelled()) settled(*t);
        else wanted.push_back(std::move(t));
    }
    return wanted;
}

// Without libcurl every transfer fails at once, saying why.
void CurlTransport::failEvery(const std::string& why) {
    // Runs when libcurl or its multi handle is missing: it waits on changed_ for new transfers
    // (add() and the destructor notify it) and fails each live one with why, until stopping_.
    for (;;) {
        std::deque<std::shared_ptr<Transfer>> fresh;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !incoming_.empty(); });
            if (stopping_) return;
            fresh.swap(incoming_);
        }
        for (auto& t : live(std::move(fresh))) {
            HttpError e = HttpError::make(HttpError::Code::Unknown, why);
            e.url = t->job.request.url;
            t->response.url = t->job.request.url;
            t->response.error = e;
            finishWith(*t);
        }
    }
}

void CurlTransport::run(const Loader& load) {
    {
        // Waits at most kLoadingHold seconds for releaseLoading() or the destructor; the predicate
        // takes mutex_ inside gHoldMutex to read stopping_.
        std::unique_lock<std::mutex> hold(gHoldMutex);
        gHoldChanged.wait_for(hold, std::chrono::duration<double>(kLoadingHold), [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return !gHeld || stopping_;
        });
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A transport destroyed during the hold never loads libcurl.
        if (stopping_) return;
    }
    std::string why;
    const CurlLibrary* curl = load(&why);
    CURLM* multi = curl ? curl->curl_multi_init() : nullptr;
    // A library that loaded but gives no multi handle also fails every transfer, with this
    // message.
    if (curl && !multi) why = "cannot make libcurl's transfer set";
    {
        // Published under mutex_, so wake() switches from the condition to curl_multi_wakeup only
        // once multi_ exists.
        std::lock_guard<std::mutex> lock(mutex_);
        curl_ = curl;
        multi_ = multi;
    }
    if (!multi) {
        failEvery(why);
        return;
    }
    // Each turn starts newly queued transfers, drops cancelled ones, lets libcurl do what it can
    // without blocking, finishes completed ones, then sleeps.
    while (true) {
        std::deque<std::shared_ptr<Transfer>> fresh;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            fresh.swap(incoming_);
        }
        for (auto& t : live(std::move(fresh))) {
            // A transfer that cannot start is released and fails at once through its own finished.
            if (!start(t)) {
                release(*t);
                t->response.error = HttpError::make(HttpError::Code::Unknown, "could not start the transfer");
                finishWith(*t);
            }
        }
        dropCancelled();
        int running = 0;
        curl->curl_multi_perform(multi, &running);
        int left = 0;
        // Messages are drained until none are left, so every transfer done in this turn finishes
        // now.
        while (CURLMsg* msg = curl->curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
        }
        // Sleeps until socket activity, a wakeup from wake(), or 1000 ms, so a cancellation is
        // noticed within about a second even without a wake.
        curl->curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

}  // namespace kit
