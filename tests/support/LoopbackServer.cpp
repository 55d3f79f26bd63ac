#include "support/LoopbackServer.h"

#include <httplib.h>
#include <strings.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "kit/foundation/PercentEncoding.h"

namespace testsupport {

namespace {

std::string decode(const std::string& text) {
    return *kit::PercentEncoding::decode(text, {kit::PercentEncoding::Malformed::Keep, true});
}

}  // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::queryItem(const std::string& name) const {
    // Unlike header(), names must match exactly; the first occurrence wins.
    for (const auto& [n, v] : queryItems)
        if (n == name) return v;
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::formItems() const {
    return LoopbackServer::parseForm(body);
}

std::vector<std::pair<std::string, std::string>> LoopbackServer::parseForm(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    // Empty text yields no items. "a=1&&b=x=y" gives ("a","1"), ("b","x=y"): the empty item
    // between the ampersands is skipped, and only the first "=" splits.
    while (start <= text.size() && !text.empty()) {
        std::size_t amp = text.find('&', start);
        // With no further "&", the rest of the text is the last item.
        std::string item = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!item.empty()) {
            auto eq = item.find('=');
            // A bare name becomes a pair with an empty value.
            if (eq == std::string::npos)
                out.emplace_back(decode(item), "");
            else
                out.emplace_back(decode(item.substr(0, eq)), decode(item.substr(eq + 1)));
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return out;
}

// Every field below is read and written under mutex by both the server threads and the test
// thread.
struct LoopbackServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::set<std::string> openGates;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::vector<RecordedRequest> requests;

    void handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        auto q = req.target.find('?');
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        r.queryItems = parseForm(r.query);
        for (const auto& [n, v] : req.headers) r.headers.emplace_back(n, v);
        r.body = req.body;
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before routing, so requests to unknown routes are counted too.
            requests.push_back(r);
            auto it = routes.find({req.method, req.path});
            if (it != routes.end()) handler = it->second;
            // A route ending in "*" answers every path that starts with the
            // rest (map tiles).
            for (auto p = routes.begin(); !handler && p != routes.end(); ++p) {
                const std::string& route = p->first.second;
                if (p->first.first == req.method && !route.empty() && route.back() == '*' &&
                    req.path.compare(0, route.size() - 1, route, 0, route.size() - 1) == 0)
                    handler = p->second;
            }
        }
        // The handler was copied under the lock and runs without it, so it may call on, reply or
        // release without deadlocking.
        Reply reply = handler ? handler(r) : text("no route for " + req.method + " " + req.path, "text/plain", 404);
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate ends the delay early once stopping is set. A reply with both a delay
            // and a gate waits for the delay first.
            if (reply.delay > 0)
                wake.wait_for(lock, std::chrono::duration<double>(reply.delay), [&] { return stopping; });
            if (!reply.gate.empty())
                wake.wait(lock, [&] { return stopping || openGates.count(reply.gate) > 0; });
        }
        res.status = reply.status;
        for (const auto& [n, v] : reply.headers) res.set_header(n, v);
        res.set_content(reply.body, reply.contentType.c_str());
        // set_content adds a Content-Type header; an empty contentType removes it again.
        if (reply.contentType.empty()) res.headers.erase("Content-Type");
    }
};

LoopbackServer::LoopbackServer() : state_(std::make_shared<State>()) {
    State* s = state_.get();
    auto handler = [s](const httplib::Request& req, httplib::Response& res) { s->handle(req, res); };
    // The ".*" pattern sends every path of these four methods to handle.
    s->server.Get(".*", handler);
    s->server.Post(".*", handler);
    s->server.Put(".*", handler);
    s->server.Delete(".*", handler);
    // One request per connection: a kept-alive connection would hold a
    // server thread (and the destructor) until its idle time-out.
    s->server.set_keep_alive_max_count(1);
    s->port = s->server.bind_to_any_port("127.0.0.1");
    // A port of zero or below means the bind failed.
    if (s->port <= 0) throw std::runtime_error("LoopbackServer: cannot bind 127.0.0.1");
    s->thread = std::thread([s] { s->server.listen_after_bind(); });
    // Connections made before the accept loop runs wait in the backlog, but
    // stop() only ends a loop that is running: wait for it to start.
    while (!s->server.is_running()) std::this_thread::yield();
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::stop() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->server.stop();
    // The join check makes a second stop, such as the destructor's after an explicit stop, skip
    // the join.
    if (state_->thread.joinable()) state_->thread.join();
}

std::string LoopbackServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

std::string LoopbackServer::unreachableBaseURL() {
    // Binding and then stopping a server yields a port that nothing listens on any more.
    LoopbackServer gone;
    std::string base = gone.baseURL();
    gone.stop();
    return base;
}

int LoopbackServer::port() const { return state_->port; }

void LoopbackServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->routes[{method, path}] = std::move(handler);
}

void LoopbackServer::reply(const std::string& method, const std::string& path, Reply r) {
    // Each request gets a copy of the same reply.
    on(method, path, [r](const RecordedRequest&) { return r; });
}

void LoopbackServer::release(const std::string& gate) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->openGates.insert(gate);
    }
    state_->wake.notify_all();
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requests;
}

std::size_t LoopbackServer::requestCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requests.size();
}

Reply LoopbackServer::json(std::string body, int status) {
    // The contentType stays at the Reply default, "application/json".
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

Reply LoopbackServer::text(std::string body, std::string contentType, int status) {
    Reply r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
}

}  // namespace testsupport
