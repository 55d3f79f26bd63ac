/*
 * Tests the two shared HTTP clients against a local loopback server: PXHTTPRequestManager for the
 * app's own server and PlacesAPIClient for the Places service. Each shared client reads its base
 * address from the settings when it is first made and keeps it, so tests that need another base
 * first clear the shared instances. Requests run asynchronously on the fixture's run loop. The
 * success and failure callbacks fill an Outcome, wait() runs the loop until one is set, and the
 * returned handles go into held_ for the rest of the test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "kit/foundation/Log.h"
#include "shell/PXHTTPRequestManager.h"
#include "shell/PlacesAPIClient.h"
#include "support/LoopbackServer.h"
#include "ShellServicesFixture.h"

namespace {

using testsupport::LoopbackServer;

// A request is finished once either the reply or the error is set.
struct Outcome {
    std::optional<kit::Value> reply;
    std::optional<kit::HttpError> error;
    bool done() const { return reply || error; }
};

class HttpClientsTest : public shelltest::ShellServicesTest {
protected:
    // The callback captures the Outcome by reference, so the Outcome must outlive the request;
    // wait() keeps it alive until a callback has run.
    kit::HttpClient::Success success(Outcome& o) {
        return [&o](const kit::Value& v) { o.reply = v; };
    }
    kit::HttpClient::Failure failure(Outcome& o) {
        return [&o](const kit::HttpError& e) { o.error = e; };
    }
    // Fails the test if the loop stops before either callback fires. A fatal ASSERT here returns
    // only from this helper.
    void wait(const Outcome& o) { ASSERT_TRUE(loop().runUntil([&] { return o.done(); })); }

    LoopbackServer server;
    kit::Cancellables held_;  // the requests' handles
};

TEST_F(HttpClientsTest, SharedClientsAreMadeOnceAndKeepTheirBase) {
    // The own server's base ends in a slash. The Places base is the bare host.
    settings().set("server.base", kit::Value(server.baseURL() + "/"));
    settings().set("services.google.placesBase", kit::Value(server.baseURL()));
    auto own = PXHTTPRequestManager::getInstance();
    auto places = PlacesAPIClient::sharedClient();
    // Later changes of the settings do not touch the shared clients.
    settings().set("server.base", kit::Value("http://127.0.0.2:1/"));
    EXPECT_EQ(PXHTTPRequestManager::getInstance(), own);
    EXPECT_EQ(PlacesAPIClient::sharedClient(), places);
    EXPECT_EQ(own->baseURL(), server.baseURL() + "/");
    // The Places client adds /maps/api/place/ to the configured host.
    EXPECT_EQ(places->baseURL(), server.baseURL() + "/maps/api/place/");
    // Unshared own-server clients have no base.
    EXPECT_EQ(PXHTTPRequestManager().baseURL(), "");
}

TEST_F(HttpClientsTest, OwnServerPathsLandAtTheServerRootEvenBelowABasePath) {
    server.reply("POST", "/devicelog/create", LoopbackServer::json(R"({"result":1})"));
    // A base with a path: an absolute path still goes to the root.
    settings().set("server.base", kit::Value(server.baseURL() + "/api/v2/"));
    Outcome o;
    // An absolute path resolves against the host root, so the /api/v2/ part of the base is
    // dropped.
    held_ += PXHTTPRequestManager::getInstance()->POST("/devicelog/create", kit::Dictionary{{"b", "2"}, {"a", "1 &"}},
                                              success(o), failure(o));
    wait(o);
    ASSERT_TRUE(o.reply) << o.error->description;
    ASSERT_EQ(server.requestCount(), 1u);
    auto r = server.requests()[0];
    EXPECT_EQ(r.path, "/devicelog/create");
    // Parameters are sorted by key and percent-encoded: the space becomes %20 and & becomes %26,
    // so it cannot split the field.
    EXPECT_EQ(r.body, "a=1%20%26&b=2");
    EXPECT_EQ(r.header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
}

TEST_F(HttpClientsTest, PlacesRequestsLandBelowThePlacesPath) {
    // With a bare host, a slash, or the Places path with or without its slash, the base always
    // ends up with one /maps/api/place/.
    const std::string roots[] = {"", "/", "/maps/api/place", "/maps/api/place/"};
    for (const std::string& tail : roots) {
        SCOPED_TRACE(tail);
        // Clearing the shared instances forces sharedClient to read the new setting on each pass.
        kit::SharedInstances::resetAll();
        settings().set("services.google.placesBase", kit::Value(server.baseURL() + tail));
        EXPECT_EQ(PlacesAPIClient::sharedClient()->baseURL(), server.baseURL() + "/maps/api/place/");
    }
    server.reply("GET", "/maps/api/place/textsearch/json", LoopbackServer::json(R"({"results":[]})"));
    settings().set("services.google.key", kit::Value("AIzaTESTKEY"));
    // Each %@ takes the next argument as a single escaped value.
    std::string path =
        PlacesAPIClient::requestPath("textsearch/json?query=%@&key=%@", {"天安门 & key=x#1", PlacesAPIClient::apiKey()});
    Outcome o;
    // Captures log lines from this point on.
    kit::LogCapture log;
    held_ += PlacesAPIClient::sharedClient()->GET(path, kit::Dictionary(), success(o), failure(o));
    wait(o);
    ASSERT_TRUE(o.reply) << o.error->description;
    auto r = server.requests().back();
    EXPECT_EQ(r.path, "/maps/api/place/textsearch/json");
    // Outside text stays one query value: it can neither add parameters nor
    // cut the address.
    ASSERT_EQ(r.queryItems.size(), 2u);
    EXPECT_EQ(r.queryItem("query").value_or(""), "天安门 & key=x#1");
    EXPECT_EQ(r.queryItem("key").value_or(""), "AIzaTESTKEY");
    // The key is a secret of the log from the moment it is read.
    kit::Log::line("asked with AIzaTESTKEY");
    EXPECT_FALSE(log.contains("AIzaTESTKEY"));
}

TEST_F(HttpClientsTest, RequestPathEscapesEveryArgumentAsOneValue) {
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    };
    // Characters such as +, =, / and ? are escaped, while the comma stays. An existing %20 is
    // escaped again as %2520, non-ASCII text is escaped as its UTF-8 bytes, and missing arguments
    // become empty values.
    const Case cases[] = {
        {{"-33.856784,151.215297", "Opera House", "K"},
         "nearbysearch/json?location=-33.856784,151.215297&radius=1000&name=Opera%20House&key=K"},
        {{"", "a+b=c/d?e", ""}, "nearbysearch/json?location=&radius=1000&name=a%2Bb%3Dc%2Fd%3Fe&key="},
        {{"1,2"}, "nearbysearch/json?location=1,2&radius=1000&name=&key="},  // missing arguments
        {{"%20", "北", "k"}, "nearbysearch/json?location=%2520&radius=1000&name=%E5%8C%97&key=k"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlacesAPIClient::requestPath("nearbysearch/json?location=%@&radius=1000&name=%@&key=%@", c.args),
                  c.expected);
    }
}

TEST_F(HttpClientsTest, HtmlRepliesFailOnBothSharedClients) {
    server.reply("POST", "/location/list", LoopbackServer::text("<html></html>", "text/html"));
    server.reply("GET", "/maps/api/place/nearbysearch/json", LoopbackServer::text("<html></html>", "text/html"));
    settings().set("server.base", kit::Value(server.baseURL()));
    settings().set("services.google.placesBase", kit::Value(server.baseURL()));
    Outcome own, places;
    held_ += PXHTTPRequestManager::getInstance()->POST("/location/list", kit::Dictionary{{"name", "x"}}, success(own),
                                              failure(own));
    held_ += PlacesAPIClient::sharedClient()->GET("nearbysearch/json?location=1,2&radius=1000&key=k", kit::Dictionary(),
                                         success(places), failure(places));
    wait(own);
    wait(places);
    for (const Outcome* o : {&own, &places}) {
        ASSERT_TRUE(o->error);
        EXPECT_EQ(o->error->code, kit::HttpError::Code::CannotDecodeContentData);
        // Both clients refuse an HTML reply with the same code and text.
        EXPECT_EQ(o->error->description, "Request failed: unacceptable content-type: text/html");
    }
    // Both requests reached the server, so the failure comes from the reply, not the transport.
    EXPECT_EQ(server.requestCount(), 2u);
}

// The Places service answers refusals with HTTP 200 and its reason in
// "status" (and "error_message"): a failure like a transport failure, with
// the reason in the log and the key kept out of it.
TEST_F(HttpClientsTest, PlacesRefusalsFailWithTheServicesReason) {
    settings().set("services.google.placesBase", kit::Value(server.baseURL()));
    settings().set("services.google.key", kit::Value("AIzaREFUSEDKEY"));
    struct Case {
        const char* body;
        bool fails;
        const char* reason;
    } cases[] = {
        {R"x({"error_message":"The provided API key is invalid. (AIzaREFUSEDKEY)","html_attributions":[],
            "results":[],"status":"REQUEST_DENIED"})x",
         true, "Google Places: REQUEST_DENIED: The provided API key is invalid."},
        {R"({"html_attributions":[],"results":[],"status":"OVER_QUERY_LIMIT"})", true,
         "Google Places: OVER_QUERY_LIMIT"},
        {R"({"html_attributions":[],"results":[],"status":"INVALID_REQUEST"})", true,
         "Google Places: INVALID_REQUEST"},
        {R"({"html_attributions":[],"results":[],"status":"ZERO_RESULTS"})", false, nullptr},
        {R"({"html_attributions":[],"results":[],"status":"OK"})", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        kit::LogCapture log;
        server.reply("GET", "/maps/api/place/textsearch/json", LoopbackServer::json(c.body));
        Outcome o;
        std::string path = PlacesAPIClient::requestPath("textsearch/json?query=%@&key=%@",
                                                        {"bar", PlacesAPIClient::apiKey()});
        held_ += PlacesAPIClient::sharedClient()->GET(path, kit::Dictionary(), success(o), failure(o));
        wait(o);
        EXPECT_EQ(bool(o.error), c.fails);
        EXPECT_EQ(bool(o.reply), !c.fails);
        if (c.fails) {
            EXPECT_EQ(o.error->code, kit::HttpError::Code::BadServerResponse);
            EXPECT_NE(o.error->description.find(c.reason), std::string::npos) << o.error->description;
            // The refusal reason must also appear in the log.
            EXPECT_TRUE(log.contains(c.reason));
        }
        // The key must stay out of the log in every case, including successful ones.
        EXPECT_FALSE(log.contains("AIzaREFUSEDKEY"));
        if (o.error) {
            EXPECT_EQ(o.error->description.find("AIzaREFUSEDKEY"), std::string::npos);
        }
    }
}

// The refusal check belongs to the client itself: a caller that holds it
// as a plain HTTP client, or posts instead of getting, meets it too.
TEST_F(HttpClientsTest, APlacesRefusalFailsThroughEveryHandle) {
    settings().set("services.google.placesBase", kit::Value(server.baseURL()));
    const char* denied = R"({"error_message":"denied","results":[],"status":"REQUEST_DENIED"})";
    server.reply("GET", "/maps/api/place/textsearch/json", LoopbackServer::json(denied));
    server.reply("POST", "/maps/api/place/textsearch/json", LoopbackServer::json(denied));
    const std::shared_ptr<kit::HttpClient> plain = PlacesAPIClient::sharedClient();
    kit::HttpClient& reference = *PlacesAPIClient::sharedClient();
    // Made from configuredBaseURL, this client points at the same server without being the shared
    // instance.
    PlacesAPIClient unshared(PlacesAPIClient::configuredBaseURL());
    struct Case {
        const char* name;
        std::function<kit::HttpTask(Outcome&)> send;
    };
    const Case cases[] = {
        {"shared_ptr<HttpClient> GET", [&](Outcome& o) { return plain->GET("textsearch/json", {}, success(o), failure(o)); }},
        {"HttpClient& GET", [&](Outcome& o) { return reference.GET("textsearch/json", {}, success(o), failure(o)); }},
        {"HttpClient& POST", [&](Outcome& o) { return reference.POST("textsearch/json", {}, success(o), failure(o)); }},
        {"PlacesAPIClient GET", [&](Outcome& o) { return PlacesAPIClient::sharedClient()->GET("textsearch/json", {}, success(o), failure(o)); }},
        {"unshared client GET", [&](Outcome& o) { return unshared.GET("textsearch/json", {}, success(o), failure(o)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        held_ += c.send(o);
        wait(o);
        EXPECT_FALSE(o.reply);
        ASSERT_TRUE(o.error);
        EXPECT_EQ(o.error->code, kit::HttpError::Code::BadServerResponse);
        EXPECT_EQ(o.error->description, "Google Places: REQUEST_DENIED: denied");
        // The HTTP status was 200; the refusal comes only from the status field in the body.
        EXPECT_EQ(o.error->statusCode, 200);
        EXPECT_NE(o.error->url.find("/maps/api/place/textsearch/json"), std::string::npos);
    }
    // The own server's client has no such check: its replies carry no status.
    server.reply("POST", "/location/list", LoopbackServer::json(denied));
    settings().set("server.base", kit::Value(server.baseURL()));
    Outcome own;
    held_ += PXHTTPRequestManager::getInstance()->POST("/location/list", {}, success(own), failure(own));
    wait(own);
    EXPECT_TRUE(own.reply);
}

TEST_F(HttpClientsTest, MissingOrUnsafeBasesFailWithoutSendingAnything) {
    struct Case {
        const char* ownBase;
        const char* placesBase;
    };
    const Case cases[] = {
        {"", ""},                                           // not configured
        {"ftp://127.0.0.1/", "http://maps.example.com"},    // wrong scheme; key over plain HTTP to a far host
        {"not a url", "https://maps.example.com/?x=1"},     // malformed; a query in the root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownBase);
        kit::SharedInstances::resetAll();
        settings().set("server.base", kit::Value(c.ownBase));
        settings().set("services.google.placesBase", kit::Value(c.placesBase));
        // An unusable base leaves the client with an empty base, and requests made through it fail
        // before anything is sent.
        EXPECT_EQ(PXHTTPRequestManager::getInstance()->baseURL(), "");
        EXPECT_EQ(PlacesAPIClient::sharedClient()->baseURL(), "");
        Outcome own, places;
        held_ += PXHTTPRequestManager::getInstance()->POST("/devicelog/create", kit::Dictionary(), success(own), failure(own));
        held_ += PlacesAPIClient::sharedClient()->GET("textsearch/json?query=a&key=k", kit::Dictionary(), success(places),
                                             failure(places));
        wait(own);
        wait(places);
        EXPECT_TRUE(own.error);
        EXPECT_TRUE(places.error);
    }
    // No case reached the server.
    EXPECT_EQ(server.requestCount(), 0u);
    // HTTPS to any host is fine.
    kit::SharedInstances::resetAll();
    settings().set("services.google.placesBase", kit::Value("https://maps.example.com"));
    EXPECT_EQ(PlacesAPIClient::sharedClient()->baseURL(), "https://maps.example.com/maps/api/place/");
}

TEST_F(HttpClientsTest, HotLocationListSendsANearbySearchWithAnEmptyLocation) {
    // The reply mixes one full result, one with a numeric name and a bare string. Only the query
    // that is sent is checked.
    server.reply("GET", "/maps/api/place/nearbysearch/json",
                 LoopbackServer::json(R"({"results":[{"geometry":{"location":{"lat":1.5,"lng":2}},
                     "name":"A","formatted_address":"B"},{"name":7},"x"]})"));
    settings().set("services.google.placesBase", kit::Value(server.baseURL()));
    settings().set("services.google.key", kit::Value("KEY39"));
    PXHTTPRequestManager().getHotLocationList();
    // The call takes no callbacks, so the test waits for the server to see the request instead.
    ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == 1; }));
    auto r = server.requests()[0];
    // The location value is empty, the radius is fixed and the key comes from the settings.
    EXPECT_EQ(r.query, "location=&radius=1000&key=KEY39");
}

}  // namespace
