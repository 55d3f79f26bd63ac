#pragma once
// A real HTTP server on 127.0.0.1 (an ephemeral port) for network tests.
// It runs on its own threads from construction to destruction. Tests
// register replies per method and path, and read back every request it got.
//
//   testsupport::LoopbackServer server;
//   server.reply("POST", "/devicelog/create", LoopbackServer::json(R"({"result":1})"));
//   client.POST(server.baseURL() + "/devicelog/create", ...);
//   loop().runUntil([&] { return done; });
//   EXPECT_EQ(server.requests()[0].body, "deviceid=...");
//
// A reply may wait before it is sent (delay, real seconds) or be held until
// the test releases its gate (to reorder replies); both end early when the
// server stops. Unknown routes answer 404 with a text/plain body.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RecordedRequest {
    std::string method;
    std::string path;   // decoded path, without the query
    std::string target; // the request target as sent (path and raw query)
    std::string query;  // the raw query text after "?" ("" when none)
    std::vector<std::pair<std::string, std::string>> queryItems;  // decoded, in order
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (any case); nullopt when absent.
    std::optional<std::string> header(const std::string& name) const;
    // The decoded value of a query item; nullopt when absent.
    std::optional<std::string> queryItem(const std::string& name) const;
    // The body read as a form (name=value&...), decoded, in order.
    std::vector<std::pair<std::string, std::string>> formItems() const;
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    double delay = 0;  // seconds to wait before answering
    std::string gate;  // when set: wait until release(gate)
};

class LoopbackServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Ends the server: held replies are sent, and when it returns no handler
    // runs any more (so handlers may use what a fixture destroys later).
    // The destructor stops it too.
    void stop();

    // "http://127.0.0.1:<port>" (no closing slash).
    std::string baseURL() const;
    std::string url(const std::string& pathAndQuery) const { return baseURL() + pathAndQuery; }
    // The address of a server that has stopped: nothing listens there, so a
    // request to it fails to connect.
    static std::string unreachableBaseURL();
    int port() const;

    // An exact path, or a path ending in "*" for every path that starts with
    // the text before it (an exact route wins).
    void on(const std::string& method, const std::string& path, Handler handler);
    void reply(const std::string& method, const std::string& path, Reply reply);

    // Opens a gate: held replies waiting on it are sent.
    void release(const std::string& gate);

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;

    static Reply json(std::string body, int status = 200);
    static Reply text(std::string body, std::string contentType = "text/plain", int status = 200);

    // Splits a query or form text into decoded pairs ("+" is a blank).
    static std::vector<std::pair<std::string, std::string>> parseForm(const std::string& text);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace testsupport
