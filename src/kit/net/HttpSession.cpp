#include "kit/net/HttpSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/device/NetworkStatus.h"
#include "kit/net/Url.h"

namespace kit {

namespace {

void wakeEngine();

// One transfer: the request's exchange (shared with its handle and its
// loop) plus what the I/O thread needs.
struct Transfer : HttpTask::Exchange {
    Transfer(std::uint64_t identifier, HttpSession::Completion completion)
        : Exchange(identifier, std::move(completion)) {}
    // The transfer of a cancelled task is dropped on the I/O thread's next turn.
    void didCancel() override { wakeEngine(); }

    HttpRequest request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpResponse response;
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
};

HttpError errorFor(CURLcode code, const char* buffer) {
    std::string detail = buffer && *buffer ? std::string(buffer) : std::string(curl_easy_strerror(code));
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

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->response.body.size() + n > HttpSession::kMaximumReplySize) {
        t->tooLarge = true;
        return 0;  // aborts the transfer
    }
    t->response.body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: the headers of an earlier (redirect or
        // interim) reply are dropped.
        t->response.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        auto first = value.find_first_not_of(" \t");
        value = first == std::string::npos ? "" : value.substr(first);
        t->response.headers.emplace_back(line.substr(0, colon), value);
    }
    return n;
}

void deliver(const std::shared_ptr<Transfer>& t) {
    if (t->isCancelled()) return;
    const HttpResponse& r = t->response;
    if (r.error)
        Log::line("HTTP " + t->request.method + " " + t->request.url + " failed: " + r.error->description +
                  (r.error->detail.empty() ? "" : " (" + r.error->detail + ")"));
    else
        Log::line("HTTP " + std::to_string(r.statusCode) + " " + t->request.method + " " + t->request.url +
                  " (" + std::to_string(r.body.size()) + " bytes)");
    t->complete(std::move(t->response));
}

class Engine {
public:
    Engine() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi_ = curl_multi_init();
        thread_ = std::thread([this] { run(); });
    }

    ~Engine() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        for (auto& [easy, t] : active_) {
            curl_multi_remove_handle(multi_, easy);
            release(*t);
        }
        active_.clear();
        curl_multi_cleanup(multi_);
    }

    void add(std::shared_ptr<Transfer> t) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            incoming_.push_back(std::move(t));
            ++count_;
        }
        curl_multi_wakeup(multi_);
    }

    // Called by a task's owner after cancel() so the transfer stops soon.
    void wake() { curl_multi_wakeup(multi_); }

    std::size_t count() const { return count_.load(); }

private:
    static void release(Transfer& t) {
        if (t.easy) curl_easy_cleanup(t.easy);
        t.easy = nullptr;
        if (t.headerList) curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
    }

    bool start(const std::shared_ptr<Transfer>& t) {
        CURL* easy = curl_easy_init();
        if (!easy) return false;
        t->easy = easy;
        const HttpRequest& r = t->request;
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect never lowers the scheme: an https request follows
        // https redirects only.
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                         HttpSession::redirectProtocols(r.url).c_str());
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        long ms = long((r.timeout > 0 ? r.timeout : 60.0) * 1000.0);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, ms));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, ms));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
        if (r.method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (r.method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.c_str());
        } else if (r.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
            if (!r.body.empty()) {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.c_str());
            }
        }
        // No "Expect: 100-continue" pause for bodies.
        t->headerList = curl_slist_append(t->headerList, "Expect:");
        for (const auto& [name, value] : r.headers) {
            // Header lines cannot carry line breaks (they would smuggle
            // further headers in).
            if (name.find_first_of("\r\n:") != std::string::npos ||
                value.find_first_of("\r\n") != std::string::npos)
                continue;
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            t->headerList = curl_slist_append(t->headerList, line.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);
        t->response.url = r.url;
        if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return false;
        active_[easy] = t;
        return true;
    }

    void finish(CURL* easy, CURLcode result) {
        auto it = active_.find(easy);
        if (it == active_.end()) return;
        auto t = it->second;
        active_.erase(it);
        curl_multi_remove_handle(multi_, easy);
        if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            t->response.statusCode = int(status);
            char* effective = nullptr;
            if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
                t->response.url = effective;
        } else {
            HttpError e = t->tooLarge ? HttpError::make(HttpError::Code::DataLengthExceedsMaximum)
                                      : errorFor(result, t->errorBuffer);
            e.url = t->request.url;
            t->response.statusCode = 0;
            t->response.body.clear();
            t->response.error = e;
        }
        release(*t);
        deliver(t);
        settled(*t);
    }

    // A transfer stops counting only after its completion is posted, and its
    // loop is woken once more so that waits on activeTransfers() in
    // RunLoop::runUntil see the change.
    void settled(const Transfer& t) {
        --count_;
        t.loop().post([] {});
    }

    void dropCancelled() {
        std::vector<CURL*> doomed;
        for (auto& [easy, t] : active_)
            if (t->isCancelled()) doomed.push_back(easy);
        for (CURL* easy : doomed) {
            auto t = active_[easy];
            active_.erase(easy);
            curl_multi_remove_handle(multi_, easy);
            release(*t);
            settled(*t);
        }
    }

    void run() {
        while (true) {
            std::deque<std::shared_ptr<Transfer>> fresh;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stopping_) return;
                fresh.swap(incoming_);
            }
            for (auto& t : fresh) {
                if (t->isCancelled()) {
                    settled(*t);
                    continue;
                }
                if (!start(t)) {
                    release(*t);
                    t->response.error = HttpError::make(HttpError::Code::Unknown, "could not start the transfer");
                    deliver(t);
                    settled(*t);
                }
            }
            dropCancelled();
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::deque<std::shared_ptr<Transfer>> incoming_;
    std::map<CURL*, std::shared_ptr<Transfer>> active_;  // I/O thread only
    std::atomic<std::size_t> count_{0};
};

Engine& engine() {
    static Engine e;
    return e;
}

void wakeEngine() { engine().wake(); }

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

std::size_t HttpSession::activeTransfers() const { return engine().count(); }

HttpTask HttpSession::send(HttpRequest request, Completion completion) {
    static std::atomic<std::uint64_t> nextId{1};
    auto t = std::make_shared<Transfer>(nextId++, std::move(completion));
    t->request = std::move(request);
    HttpTask task(t);
    Engine& e = engine();

    auto failNow = [&](HttpError error) {
        error.url = t->request.url;
        t->response.url = t->request.url;
        t->response.error = std::move(error);
        deliver(t);
        return std::move(task);
    };
    if (!Url::isWellFormed(t->request.url) || !Url::isHttp(t->request.url))
        return failNow(HttpError::make(HttpError::Code::UnsupportedURL));
    if (NetworkStatus::current() == NetworkStatus::Kind::None)
        return failNow(HttpError::make(HttpError::Code::NotConnectedToInternet));

    Log::line("HTTP " + t->request.method + " " + t->request.url);
    e.add(std::move(t));
    return task;
}

}  // namespace kit
