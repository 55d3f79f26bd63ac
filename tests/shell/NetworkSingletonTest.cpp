// The deals-service request wrappers: every one sends its decoded address
// on a client of its own and reports once; only the shop recommendation
// carries the browser-like headers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "ShellServicesFixture.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PercentEncoding.h"
#include "shell/NetworkSingleton.h"
#include "support/LoopbackServer.h"

namespace {

using testsupport::LoopbackServer;

// Records what a request's blocks delivered. The error is a nested optional: the outer level says
// the failure block ran, and the inner one holds its text, which may be absent.
struct Outcome {
    std::optional<kit::Value> reply;
    std::optional<std::optional<std::string>> error;
    int calls = 0;
};

class NetworkSingletonTest : public shelltest::ShellServicesTest {
protected:
    // The block captures o by reference, so the Outcome must outlive the request. It bumps calls,
    // so wait() can tell that a block ran and how many times.
    NetworkSingleton::SuccessBlock success(Outcome& o) {
        return [&o](const kit::Value& v) {
            o.reply = v;
            ++o.calls;
        };
    }
    NetworkSingleton::FailureBlock failure(Outcome& o) {
        return [&o](const std::optional<std::string>& e) {
            o.error = e;
            ++o.calls;
        };
    }
    // Runs the loop until some block has run, then drains the remaining work. A late second call,
    // such as a failure after a success, would then be counted before the check for exactly one
    // call.
    void wait(const Outcome& o) {
        ASSERT_TRUE(loop().runUntil([&] { return o.calls > 0; }));
        runUntilIdle();
        EXPECT_EQ(o.calls, 1) << "exactly one block runs";
    }

    // Keeps every request it receives across all cases of a test, so counts only grow.
    LoopbackServer server;
};

TEST_F(NetworkSingletonTest, EveryWrapperSendsTheDecodedAddressAndTakesHtmlJson) {
    settings().set("services.deals.host", kit::Value("deals.example"));
    // A JSON body sent as text/html (what the deals service answers).
    server.reply("GET", "/deal", LoopbackServer::text(R"({"data":[{"mname":"x"}]})", "text/html"));
    auto manager = NetworkSingleton::sharedManager();
    // The manager is shared: a second call hands back the same pointer.
    EXPECT_EQ(NetworkSingleton::sharedManager(), manager);
    ASSERT_EQ(NetworkSingleton::wrappers().size(), 17u);
    // The number of requests the server should have seen so far. It rises by one per wrapper,
    // because server.requests() is never cleared between iterations.
    std::size_t n = 0;
    // Each entry pairs a wrapper's name with a member-function pointer, called through
    // manager.get()->*.
    for (const auto& [name, wrapper] : NetworkSingleton::wrappers()) {
        SCOPED_TRACE(name);
        Outcome o;
        (manager.get()->*wrapper)(kit::Dictionary{{"page", "1"}},
                                  server.url("/deal?fields=slug%2Ccate&mypos=39.9%2C116.3&sig=a%2Bb%3D"),
                                  success(o), failure(o));
        wait(o);
        // On failure, prints the error text, or "nil" when the failure block ran without text.
        ASSERT_TRUE(o.reply) << (o.error && *o.error ? **o.error : "nil");
        EXPECT_EQ(o.reply->get("data")->asArray()->size(), 1u);
        // Each wrapper sends exactly one request; a retry or a double send would push the count
        // past n.
        ASSERT_EQ(server.requestCount(), ++n);
        auto request = server.requests().back();
        EXPECT_EQ(request.method, "GET");
        // Escapes removed before sending: "," and "+" travel as they are.
        EXPECT_EQ(request.query, "fields=slug,cate&mypos=39.9,116.3&sig=a+b=&page=1");
        // Only this wrapper adds the extra headers; every other one must send neither of the two
        // checked here.
        bool shop = std::string(name) == "getShopRecommendResult";
        EXPECT_EQ(request.header("Accept-Language").has_value(), shop);
        EXPECT_EQ(request.header("Cache-Control").has_value(), shop);
        if (shop) {
            // Host comes from the services.deals.host setting written at the start, not from the
            // loopback address actually contacted.
            EXPECT_EQ(request.header("Host"), "deals.example");
            EXPECT_EQ(request.header("Proxy-Connection"), "keep-alive");
            EXPECT_EQ(request.header("Accept-Encoding"), "gzip, deflate, sdch");
            EXPECT_EQ(request.header("User-Agent")->rfind("Mozilla/5.0 (Macintosh;", 0), 0u);
        }
    }
}

TEST_F(NetworkSingletonTest, ClientsAreFreshAndSetUpForTheDealsService) {
    auto manager = NetworkSingleton::sharedManager();
    // Two calls give two distinct clients, so changing one client's settings cannot leak into
    // another request.
    auto a = manager->baseHtppRequest(), b = manager->baseHtppRequest();
    EXPECT_NE(a, b);
    EXPECT_EQ(a->timeout(), 30);
    EXPECT_EQ(a->baseURL(), "");
    // These are the only three accepted reply types; the failure test shows that application/xml
    // is refused.
    EXPECT_EQ(a->acceptableContentTypes(), (std::set<std::string>{"text/plain", "text/html", "application/json"}));
    EXPECT_TRUE(a->headers().empty());
    // No header name ends in a blank.
    for (const auto& [name, value] : NetworkSingleton::shopRecommendHeaders()) {
        EXPECT_FALSE(name.empty());
        EXPECT_NE(name.back(), ' ') << name;
    }
}

TEST_F(NetworkSingletonTest, FailuresReachTheFailureBlockOnceWithTheirText) {
    server.reply("GET", "/gone", LoopbackServer::json("{}", 404));
    server.reply("GET", "/xml", LoopbackServer::text("<a/>", "application/xml"));
    auto manager = NetworkSingleton::sharedManager();
    // Each case names a failure path and a fragment its error text must contain. An empty fragment
    // matches any text, so those cases only require that some text is present.
    struct Case {
        const char* name;
        std::string url;
        const char* text;  // a fragment of the error text
    };
    const Case cases[] = {
        {"an HTTP error status", server.url("/gone"), "404"},
        {"a reply type outside the three", server.url("/xml"), "content-type"},
        {"not a URL once decoded", server.url("/a%20b"), ""},
        {"no address at all", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        // Uses getAroundMerchantResult, which has no host precondition, so every case reaches the
        // send step or fails on the address.
        manager->getAroundMerchantResult({}, c.url, success(o), failure(o));
        wait(o);
        ASSERT_TRUE(o.error);
        EXPECT_FALSE(o.reply);
        ASSERT_TRUE(*o.error);
        EXPECT_NE((*o.error)->find(c.text), std::string::npos) << **o.error;
    }
    // The shop request without the deals host is not sent at all.
    Outcome o;
    std::size_t before = server.requestCount();
    // services.deals.host is never set in this test, so the shop wrapper fails before any
    // connection is made.
    manager->getShopRecommendResult({}, server.url("/gone"), success(o), failure(o));
    wait(o);
    EXPECT_TRUE(o.error);
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(NetworkSingletonTest, EmptyBlocksDoNothingAndCallsFromOtherThreadsAnswerOnTheMainLoop) {
    server.reply("GET", "/ok", LoopbackServer::json(R"({"data":[]})"));
    server.reply("GET", "/gone", LoopbackServer::json("{}", 404));
    auto manager = NetworkSingleton::sharedManager();
    // Empty blocks must neither crash on success nor on failure. The shop call is again not sent,
    // for lack of a host, which is why only two requests arrive.
    manager->getAroundMerchantResult({}, server.url("/ok"), {}, {});
    manager->getAroundMerchantResult({}, server.url("/gone"), {}, {});
    manager->getShopRecommendResult({}, server.url("/ok"), {}, {});
    ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == 2; }));
    runUntilIdle();

    Outcome o;
    std::thread::id answeredOn;
    // The request is made on another thread, which is joined before waiting. The success block
    // must still run on the test's own thread, through the main loop.
    std::thread([&] {
        manager->getAroundMerchantResult({}, server.url("/ok"),
                                         [&](const kit::Value& v) {
                                             answeredOn = std::this_thread::get_id();
                                             o.reply = v;
                                             ++o.calls;
                                         },
                                         failure(o));
    }).join();
    wait(o);
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
}

TEST_F(NetworkSingletonTest, SigningValuesStayOutOfTheLog) {
    const std::string url = server.url(
        "/deal?__skck=0123456789abcdef0123456789abcdef&__skcy=AbCdEfGhIjKlMnOpQrStUvWxY%2Bz%3D"
        "&ci=1&uuid=ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789&userid=12345");
    kit::LogCapture log;
    // Registers the signing values found in the URL, so that the log filters them. Both the
    // escaped form and the decoded form written below must be hidden, while ordinary parameters
    // remain visible.
    NetworkSingleton::registerSecrets(url);
    kit::Log::line("request " + url + " decoded " + kit::PercentEncoding::decode(url));
    const std::string line = log.lines().back();
    for (const char* secret : {"0123456789abcdef0123456789abcdef", "AbCdEfGhIjKlMnOpQrStUvWxY%2Bz%3D",
                               "AbCdEfGhIjKlMnOpQrStUvWxY+z=",
                               "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"})
        EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    EXPECT_NE(line.find("ci=1"), std::string::npos) << "plain values stay readable";
}

}  // namespace
