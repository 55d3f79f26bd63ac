// The server as a whole: loopback binding, routing, request logging without
// secrets, and the settings that point the system at it.

#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>

#include "DevServerFixture.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Settings.h"

namespace {

TEST(DevServer, BindsTheLoopbackOnAnEphemeralPort) {
    devtest::RunningServer running;
    int port = running.server().port();
    EXPECT_GT(port, 0);
    EXPECT_EQ(running.baseURL(), "http://127.0.0.1:" + std::to_string(port));

    // The port is taken: a second server cannot have it.
    devserver::DevServer second(devtest::sampleData(), "/dev/null");
    std::string error;
    EXPECT_FALSE(second.bind(port, &error));
    EXPECT_NE(error.find(std::to_string(port)), std::string::npos);
    EXPECT_FALSE(second.bind(70000, &error));
}

TEST(DevServer, UnknownRoutesAndMethodsAreRefusedAsJson) {
    devtest::RunningServer running;
    auto unknown = running.get("/v4/nothing");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(unknown.json().is_object());
    // The own server takes POST only, the web services GET only.
    EXPECT_EQ(running.get("/location/hotlist").status, 404);
    EXPECT_EQ(running.post("/reverse", "lat=1&lon=2").status, 404);
}

TEST(DevServer, LogsPathsButNeverKeysOrBodies) {
    devtest::RunningServer running;
    const std::string secret = "k3y-7c1d2e";
    running.get("/v3/place/text?key=" + secret + "&keywords=bund");
    running.get("/maps/api/place/textsearch/json?query=bund&key=" + secret);
    running.post("/devicelog/create", "deviceid=" + secret);
    auto lines = running.logged(3);
    ASSERT_EQ(lines.size(), 3u);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /maps/api/place/textsearch/json 200", "GET /v3/place/text 200",
                                               "POST /devicelog/create 200"}));
}

TEST(DevServer, SampleSettingsPointEveryServiceHere) {
    devtest::RunningServer running;
    auto root = kit::Json::parse(devserver::DevServer::sampleSettings(running.baseURL()).dump());
    ASSERT_TRUE(root);
    kit::Settings settings(*root);
    std::string base = running.baseURL();
    EXPECT_EQ(settings.string("server.base"), base + "/");
    for (const char* key : {"services.amap.convertBase", "services.amap.restBase", "services.google.placesBase",
                            "services.google.geocodeBase", "services.nominatim.base"})
        EXPECT_EQ(settings.string(key), base) << key;
    EXPECT_FALSE(settings.string("services.amap.key").empty());
    EXPECT_FALSE(settings.string("services.google.key").empty());
}

TEST(DevServer, StopsAndCanBeStoppedTwice) {
    auto running = std::make_unique<devtest::RunningServer>();
    int port = running->server().port();
    running->server().stop();
    running->server().stop();
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1);
    EXPECT_FALSE(client.Get("/reverse?lat=1&lon=1"));
}

}  // namespace
