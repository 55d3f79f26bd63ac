/*
 * Drives kit::HttpClient against a LoopbackServer on the local machine. success and failure build
 * callbacks that record into an Outcome and flag any call made off the main thread. finish waits
 * for the first call, drains, and then requires exactly one call, made on the main loop. drain
 * waits without running the loop until the shared HttpSession has no active transfers, then runs
 * what those transfers posted; TearDown drains as well. The tests check what the server received,
 * what the callbacks got and, for failures, the code, description and status.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "kit/foundation/Log.h"
#include "kit/net/HttpClient.h"
#include "kit/net/HttpSession.h"
#include "kit/device/NetworkStatus.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

namespace {

using testsupport::LoopbackServer;
using testsupport::Reply;

// What came back for one request: every success and failure call, and
// whether each ran on the main thread.
struct Outcome {
    std::vector<kit::Value> successes;
    std::vector<kit::HttpError> failures;
    // Sticky: a single call off the main thread sets it for good.
    bool offMainThread = false;
    std::size_t calls() const { return successes.size() + failures.size(); }
};

class HttpClientLoopbackTest : public testsupport::KitTest {
protected:
    kit::Cancellables held_;  // the requests whose handles a test does not keep

    void TearDown() override {
        // No transfer may outlive the test (its completion would reach the
        // next test's loop).
        drain();
        KitTest::TearDown();
    }

    // The callbacks hold the Outcome by reference, so it must outlive its request's end or a
    // drain.
    kit::HttpClient::Success success(Outcome& o) {
        return [this, &o](const kit::Value& v) {
            o.offMainThread |= !loop().isMainThread();
            o.successes.push_back(v);
        };
    }
    kit::HttpClient::Failure failure(Outcome& o) {
        return [this, &o](const kit::HttpError& e) {
            o.offMainThread |= !loop().isMainThread();
            o.failures.push_back(e);
        };
    }
    // Waits for the first call, then lets anything else that was posted run:
    // a second call would show up here.
    void finish(Outcome& o) {
        ASSERT_TRUE(loop().runUntil([&] { return o.calls() > 0; })) << "no completion came";
        // Draining after the first call lets any second, posted completion run, so the count below
        // catches it.
        drain();
        EXPECT_EQ(o.calls(), 1u) << "exactly one completion per request";
        EXPECT_FALSE(o.offMainThread);
    }
    // Lets every transfer end and runs what they posted.
    void drain() {
        // Polled without running the loop, so completions are posted but only run in runUntilIdle.
        EXPECT_TRUE(waitOffLoop([] { return kit::HttpSession::shared().activeTransfers() == 0; }));
        runUntilIdle();
    }

    LoopbackServer server;
};

TEST_F(HttpClientLoopbackTest, PostsASortedFormToTheServerRootAndDecodesTheReply) {
    server.reply("POST", "/devicelog/create", LoopbackServer::json(R"({"result":{"ok":1}})"));
    // A base URL, a timeout of 60 and default headers; setHeader adds one more, and both reach the
    // server.
    kit::HttpClient client(server.baseURL(), 60, {{"X-Client", "placetag"}});
    client.setHeader("User-Agent", "placetag-test");

    Outcome o;
    held_ += client.POST("/devicelog/create",
                {{"systemName", "My Phone"}, {"deviceid", "D-1"}, {"pnsToken", ""}, {"osVersion", "9.3"}},
                success(o), failure(o));
    finish(o);

    ASSERT_EQ(o.successes.size(), 1u);
    const kit::Value* result = o.successes[0].get("result");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result, kit::Value(kit::Dictionary{{"ok", 1}}));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/devicelog/create");
    // Keys are sorted as deviceid, osVersion, pnsToken, systemName; the space becomes %20, and the
    // empty value still gives "pnsToken=".
    EXPECT_EQ(r.body, "deviceid=D-1&osVersion=9.3&pnsToken=&systemName=My%20Phone");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.header("X-Client"), "placetag");
    EXPECT_EQ(r.header("User-Agent"), "placetag-test");
}

TEST_F(HttpClientLoopbackTest, GetAppendsTheFormToTheQuery) {
    server.reply("GET", "/maps/api/place/nearbysearch/json", LoopbackServer::json(R"({"results":[]})"));
    // The base URL has a path, and the relative paths below are appended to it.
    kit::HttpClient client(server.url("/maps/api/place"));

    Outcome plain, joined;
    held_ += client.GET("nearbysearch/json", {{"name", "a,b"}, {"location", "1.5,2"}}, success(plain), failure(plain));
    finish(plain);
    held_ += client.GET("nearbysearch/json?radius=1000&key=K", {{"name", "x"}}, success(joined), failure(joined));
    finish(joined);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The form keys are sorted, location before name, and each comma is encoded as %2C.
    EXPECT_EQ(requests[0].target, "/maps/api/place/nearbysearch/json?location=1.5%2C2&name=a%2Cb");
    // A query already in the path keeps its order, and the form is added after it.
    EXPECT_EQ(requests[1].target, "/maps/api/place/nearbysearch/json?radius=1000&key=K&name=x");
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_EQ(plain.successes.at(0), kit::Value(kit::Dictionary{{"results", kit::Array{}}}));
}

TEST_F(HttpClientLoopbackTest, EveryKindOfFailureEndsInOneFailureCall) {
    server.reply("GET", "/missing", LoopbackServer::text("gone", "text/plain", 404));
    server.reply("GET", "/broken", LoopbackServer::json(R"({"result":)", 500));
    server.reply("GET", "/html", LoopbackServer::text(R"({"a":1})", "text/html"));
    server.reply("GET", "/bad-json", LoopbackServer::json("{not json"));

    // The server is created and destroyed inside the block, so nothing listens on its port when
    // that case runs.
    int closedPort;
    {
        LoopbackServer gone;
        closedPort = gone.port();
    }

    struct Case {
        std::string address;
        kit::HttpError::Code code;
        std::string description;
        int status;
    };
    // Each case gives an address, the expected code, its description and the HTTP status, which is
    // 0 where no reply came.
    const std::vector<Case> cases = {
        {server.url("/missing"), kit::HttpError::Code::BadServerResponse, "Request failed: not found (404)", 404},
        {server.url("/broken"), kit::HttpError::Code::BadServerResponse,
         "Request failed: internal server error (500)", 500},
        {server.url("/html"), kit::HttpError::Code::CannotDecodeContentData,
         "Request failed: unacceptable content-type: text/html", 200},
        {server.url("/bad-json"), kit::HttpError::Code::InvalidJson,
         "The data couldn\u2019t be read because it isn\u2019t in the correct format.", 200},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/x", kit::HttpError::Code::CannotConnectToHost,
         "Could not connect to the server.", 0},
        {"ftp://127.0.0.1/x", kit::HttpError::Code::UnsupportedURL, "unsupported URL", 0},
        {server.url("/with blank"), kit::HttpError::Code::UnsupportedURL, "unsupported URL", 0},
    };
    // A default client has no base URL, so each case uses a full address.
    kit::HttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Outcome o;
        held_ += client.GET(c.address, {}, success(o), failure(o));
        finish(o);
        ASSERT_EQ(o.failures.size(), 1u);
        EXPECT_EQ(o.failures[0].code, c.code);
        EXPECT_EQ(o.failures[0].description, c.description);
        EXPECT_EQ(o.failures[0].statusCode, c.status);
    }
    // Of the seven cases only the four server paths arrive; the closed port, the ftp scheme and
    // the blank in the path are refused before anything is sent.
    EXPECT_EQ(server.requestCount(), 4u) << "refused addresses never reach the wire";
}

TEST_F(HttpClientLoopbackTest, AcceptedContentTypesCanBeReplacedAndEmptyRepliesSucceed) {
    server.reply("GET", "/html", LoopbackServer::text(R"({"data":[1]})", "text/html; charset=utf-8"));
    // A 204 reply with no body and no content type.
    server.reply("GET", "/empty", LoopbackServer::text("", "", 204));

    kit::HttpClient lenient;
    // Replacing the list makes text/html acceptable, here with a charset parameter after it.
    lenient.setAcceptableContentTypes({"text/plain", "text/html", "application/json"});
    Outcome html;
    held_ += lenient.GET(server.url("/html"), {}, success(html), failure(html));
    finish(html);
    ASSERT_EQ(html.successes.size(), 1u);
    EXPECT_EQ(html.successes[0], kit::Value(kit::Dictionary{{"data", kit::Array{1}}}));

    kit::HttpClient strict;
    Outcome empty;
    held_ += strict.GET(server.url("/empty"), {}, success(empty), failure(empty));
    finish(empty);
    ASSERT_EQ(empty.successes.size(), 1u);
    // An empty reply succeeds with a null value, even with the default content types.
    EXPECT_TRUE(empty.successes[0].isNull());
}

TEST_F(HttpClientLoopbackTest, ASlowServerRunsIntoTheClientsTimeOut) {
    Reply slow = LoopbackServer::json("{}");
    slow.delay = 30;  // the server's destructor cuts this short
    server.reply("GET", "/slow", slow);

    // A 0.2 timeout against a reply delayed 30, so the client gives up first.
    kit::HttpClient client(server.baseURL(), 0.2);
    Outcome o;
    held_ += client.GET("/slow", {}, success(o), failure(o));
    finish(o);
    ASSERT_EQ(o.failures.size(), 1u);
    EXPECT_EQ(o.failures[0].code, kit::HttpError::Code::TimedOut);
    EXPECT_EQ(o.failures[0].description, "The request timed out.");
}

TEST_F(HttpClientLoopbackTest, RequestsStartedOnOtherThreadsCompleteOnTheMainLoop) {
    server.reply("POST", "/location/list", LoopbackServer::json(R"({"result":{"list":[]}})"));
    kit::HttpClient client(server.baseURL());

    std::vector<Outcome> outcomes(4);
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes only its own slot and the vector never
    // reallocates under them.
    std::vector<kit::HttpTask> tasks(outcomes.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        threads.emplace_back([&, i] {
            tasks[i] = client.POST("/location/list", {{"name", std::to_string(i)}}, success(outcomes[i]), failure(outcomes[i]));
        });
    }
    // Every POST has started before any completion is awaited, and finish still requires each to
    // run on the main thread.
    for (auto& t : threads) t.join();
    for (auto& o : outcomes) finish(o);
    for (auto& o : outcomes) EXPECT_EQ(o.successes.size(), 1u);
    EXPECT_EQ(server.requestCount(), 4u);
}

TEST_F(HttpClientLoopbackTest, HeldRepliesMayArriveOutOfOrder) {
    Reply first = LoopbackServer::json(R"({"n":1})");
    // A gated reply waits until release("first") is called.
    first.gate = "first";
    server.reply("GET", "/first", first);
    server.reply("GET", "/second", LoopbackServer::json(R"({"n":2})"));

    kit::HttpClient client(server.baseURL());
    std::vector<int> order;
    auto record = [&](const kit::Value& v) { order.push_back(int(v.get("n")->integerValue())); };
    // No failure callback is passed; only successes are recorded.
    held_ += client.GET("/first", {}, record, nullptr);
    held_ += client.GET("/second", {}, record, nullptr);
    // The second request ends while the first is still held.
    ASSERT_TRUE(loop().runUntil([&] { return order.size() == 1; }));
    server.release("first");
    ASSERT_TRUE(loop().runUntil([&] { return order.size() == 2; }));
    // Completions follow the order of the replies, not the order of the requests.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(HttpClientLoopbackTest, ACancelledRequestReportsNothing) {
    Reply held = LoopbackServer::json(R"({"n":1})");
    held.gate = "open";
    server.reply("GET", "/held", held);
    server.reply("GET", "/quick", LoopbackServer::json(R"({"n":2})"));
    kit::HttpClient client(server.baseURL());

    // Cancelled while the server still holds the reply.
    Outcome inFlight;
    auto task = client.GET("/held", {}, success(inFlight), failure(inFlight));
    // Waits until the server holds the request, so the cancel comes while the transfer is in
    // flight.
    ASSERT_TRUE(waitOffLoop([&] { return server.requestCount() == 1; }));
    task.cancel();
    server.release("open");
    // The held reply is released and drained, and the cancelled task's callbacks still must not
    // run.
    drain();
    EXPECT_EQ(inFlight.calls(), 0u);
    EXPECT_EQ(task.state(), kit::HttpTask::State::Cancelled);

    // Cancelled after the reply arrived and its completion waits on the loop.
    Outcome arrived;
    auto late = client.GET("/quick", {}, success(arrived), failure(arrived));
    // Waits without running the loop, so the completion stays queued.
    ASSERT_TRUE(waitOffLoop([] { return kit::HttpSession::shared().activeTransfers() == 0; }));
    late.cancel();  // the completion is already posted, not yet run
    runUntilIdle();
    EXPECT_EQ(arrived.calls(), 0u);

    // A completed task stays completed.
    Outcome done;
    auto finished = client.GET("/quick", {}, success(done), failure(done));
    finish(done);
    // Cancelling after completion leaves the state at Completed.
    finished.cancel();
    EXPECT_EQ(finished.state(), kit::HttpTask::State::Completed);
}

TEST_F(HttpClientLoopbackTest, WithoutNetworkRequestsFailAtOnceOffTheWire) {
    server.reply("GET", "/x", LoopbackServer::json("{}"));
    // Set before the request, so the client fails it without connecting.
    kit::NetworkStatus::set(kit::NetworkStatus::Kind::None);
    kit::HttpClient client(server.baseURL());
    Outcome o;
    held_ += client.GET("/x", {}, success(o), failure(o));
    // The failure is posted to the loop, not run inside GET.
    EXPECT_EQ(o.calls(), 0u) << "never inside the call";
    finish(o);
    ASSERT_EQ(o.failures.size(), 1u);
    EXPECT_EQ(o.failures[0].code, kit::HttpError::Code::NotConnectedToInternet);
    EXPECT_EQ(o.failures[0].description, "The Internet connection appears to be offline.");
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpClientLoopbackTest, RequestLogLinesHideKeysAndTokens) {
    server.reply("GET", "/maps/api/place/textsearch/json", LoopbackServer::json("{}"));
    server.reply("POST", "/devicelog/create", LoopbackServer::text("nope", "text/plain", 500));
    // Captures the log lines written while it lives, covering both requests.
    kit::LogCapture log;
    kit::HttpClient client(server.baseURL());

    Outcome get, post;
    held_ += client.GET("/maps/api/place/textsearch/json?query=tea&key=AIzaSECRETKEY123", {{"token", "T0KEN999"}},
               success(get), failure(get));
    finish(get);
    // A 500 reply, so the log lines of a failing request are checked as well.
    held_ += client.POST("/devicelog/create", {{"pnsToken", "PUSHSECRET"}}, success(post), failure(post));
    finish(post);

    EXPECT_EQ(server.requests().at(0).queryItem("key"), "AIzaSECRETKEY123") << "the server still gets the key";
    auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    bool shownAddress = false;
    for (const auto& line : lines) {
        // None of the three secret values may appear in any line.
        EXPECT_EQ(line.find("AIzaSECRETKEY123"), std::string::npos) << line;
        EXPECT_EQ(line.find("T0KEN999"), std::string::npos) << line;
        EXPECT_EQ(line.find("PUSHSECRET"), std::string::npos) << line;
        // The path and query are still logged up to "key=".
        shownAddress |= line.find("/maps/api/place/textsearch/json?query=tea&key=") != std::string::npos;
    }
    EXPECT_TRUE(shownAddress) << "the address itself is still logged";
}

}  // namespace

TEST_F(HttpClientLoopbackTest, RedirectsNeverLowerTheSchemeNorLeaveTheWeb) {
    // Starting from https allows only https redirects, and the scheme is matched without regard to
    // case.
    EXPECT_EQ(kit::HttpSession::redirectProtocols("https://h/x"), "https");
    EXPECT_EQ(kit::HttpSession::redirectProtocols("HTTPS://h/x"), "https");
    EXPECT_EQ(kit::HttpSession::redirectProtocols("http://h/x"), "http,https");

    // Over plain http a redirect on the same server is followed; one to
    // another scheme is refused.
    Reply toOk{302, "text/plain", "", {{"Location", "/ok"}}, 0, ""};
    // The Location header points at a file URL, a scheme other than http or https.
    Reply toFile{302, "text/plain", "", {{"Location", "file:///etc/passwd"}}, 0, ""};
    server.reply("GET", "/moved", toOk);
    server.reply("GET", "/escape", toFile);
    server.reply("GET", "/ok", LoopbackServer::json(R"({"ok":1})"));
    kit::HttpClient client(server.baseURL(), 60, {});
    Outcome moved, escape;
    held_ += client.GET("/moved", {}, success(moved), failure(moved));
    finish(moved);
    // The redirect on the same server is followed to /ok.
    EXPECT_EQ(moved.successes.size(), 1u);
    held_ += client.GET("/escape", {}, success(escape), failure(escape));
    finish(escape);
    // The redirect to the file scheme ends in a single failure.
    EXPECT_EQ(escape.failures.size(), 1u);
}
