// The server as a whole: loopback binding, routing, request logging without
// secrets, and the settings that point the system at it.

#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "DevServerFixture.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Settings.h"
#include "support/TestEnvironment.h"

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
    // 70000 is above the 65535 limit of TCP ports, so the bind is refused.
    EXPECT_FALSE(second.bind(70000, &error));
}

TEST(DevServer, ReleasesItsPortEvenWhenNeverStarted) {
    int port = 0;
    {
        devserver::DevServer idle(devtest::sampleData(), "/dev/null");
        ASSERT_TRUE(idle.bind(0));
        port = idle.port();
        std::string error;
        EXPECT_FALSE(idle.bind(0, &error));  // one socket per server
        EXPECT_NE(error.find("already bound"), std::string::npos);
    }
    devserver::DevServer next(devtest::sampleData(), "/dev/null");
    EXPECT_TRUE(next.bind(port));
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
    // The secret travels as a query value, as the key in a second query, and in a POST body. None
    // of them may reach the log, which keeps only method, path and status.
    const std::string secret = "k3y-7c1d2e";
    running.get("/v3/place/text?key=" + secret + "&keywords=bund");
    running.get("/maps/api/place/textsearch/json?query=bund&key=" + secret);
    running.post("/devicelog/create", "deviceid=" + secret);
    // Logging happens after each answer, so logged(3) waits for all three lines. Sorting removes
    // any dependence on the order in which they were logged.
    auto lines = running.logged(3);
    ASSERT_EQ(lines.size(), 3u);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /maps/api/place/textsearch/json 200", "GET /v3/place/text 200",
                                               "POST /devicelog/create 200"}));
}

TEST(DevServer, HostileParametersGetAnswersNotFailures) {
    // Bytes that are not UTF-8, NULs, huge numbers and repeated names, on
    // every web-service route: each answers JSON, and the server lives on.
    devtest::RunningServer running;
    const char* routes[] = {"/v3/assistant/coordinate/convert", "/v3/geocode/regeo", "/v3/geocode/geo",
                            "/v3/place/text",  "/v3/place/around", "/v3/config/district",
                            "/maps/api/geocode/json", "/maps/api/place/nearbysearch/json",
                            "/maps/api/place/textsearch/json", "/reverse"};
    // Each query probes one kind of input: invalid UTF-8 escapes, NUL bytes, numbers too large to
    // use, repeated names with out-of-range integers, and values with extra commas or odd forms.
    const char* queries[] = {
        "key=k&keywords=%FF%FE&address=%C3&query=%E5%A4&name=%80&city=%FF&types=%FF",
        "key=k&location=%00,%00&latlng=%00&lat=%00&lon=%00&locations=%00",
        "key=k&location=1e308,1e308&latlng=1e308,1e308&lat=1e308&lon=1e308&radius=99999999999999999999",
        "key=k&key=k&location=116.4,39.9&location=x&offset=2147483648&page=9223372036854775807&subdistrict=-1",
        "key=k&location=116.4,39.9,1&latlng=1,2,3&keywords=||||&types=00&format=json&lat=1&lon=2&rankby=distance",
    };
    for (const char* route : routes) {
        for (const char* q : queries) {
            auto reply = running.get(std::string(route) + "?" + q);
            SCOPED_TRACE(std::string(route) + "?" + q);
            // Every reply must be 200 or 400 with a JSON body, whichever route or input produced
            // it.
            EXPECT_TRUE(reply.status == 200 || reply.status == 400) << reply.status;
            EXPECT_FALSE(reply.json().is_discarded()) << reply.body;
        }
    }
    // A valid request after all the hostile ones checks that the server still answers correctly.
    EXPECT_EQ(running.get("/reverse?format=jsonv2&lat=-33.8568&lon=151.2153").json()["name"], "Sydney Opera House");
}

TEST(DevServer, SampleSettingsPointEveryServiceHere) {
    devtest::RunningServer running;
    // The settings are dumped and re-parsed with the kit's own JSON parser, so they are read the
    // same way kit::Settings reads them.
    auto root = kit::Json::parse(devserver::DevServer::sampleSettings(running.baseURL()).dump());
    ASSERT_TRUE(root);
    kit::Settings settings(*root);
    std::string base = running.baseURL();
    // server.base ends with a slash, while each service base is the bare base URL.
    EXPECT_EQ(settings.string("server.base"), base + "/");
    for (const char* key : {"services.amap.convertBase", "services.amap.restBase", "services.google.placesBase",
                            "services.google.geocodeBase", "services.nominatim.base"})
        EXPECT_EQ(settings.string(key), base) << key;
    EXPECT_FALSE(settings.string("services.amap.key").empty());
    EXPECT_FALSE(settings.string("services.google.key").empty());
}

TEST(DevServer, UpdatingASettingsFileKeepsTheUsersEdits) {
    testsupport::TempDir dir;
    auto read = [](const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string path = dir.file("settings.json");
    // The user's file: the AMap road, a home of their own, an old address.
    std::ofstream(path) << R"({"device": {"languages": ["zh-Hans"], "network": "wwan"},
        "home": "/somewhere/home",
        "services": {"amap": {"restBase": "http://127.0.0.1:1", "note": "mine"}},
        "server": {"base": "http://127.0.0.1:1/", "user": "me"}})";
    const std::string base = "http://127.0.0.1:4321";
    std::string error;
    ASSERT_TRUE(devserver::DevServer::updateSettingsFile(path, base, &error)) << error;
    auto root = kit::Json::parse(read(path));
    ASSERT_TRUE(root);
    kit::Settings settings(*root);
    // Kept.
    const kit::Value* languages = settings.find("device.languages");
    ASSERT_NE(languages, nullptr);
    ASSERT_TRUE(languages->isArray());
    EXPECT_EQ(languages->asArray()->size(), 1u);
    EXPECT_EQ(*languages->asArray()->front().asString(), "zh-Hans");
    EXPECT_EQ(settings.string("device.network"), "wwan");
    EXPECT_EQ(settings.string("home"), "/somewhere/home");
    EXPECT_EQ(settings.string("services.amap.note"), "mine");
    EXPECT_EQ(settings.string("server.user"), "me");
    // Refreshed: every address of the sample services.
    EXPECT_EQ(settings.string("server.base"), base + "/");
    for (const char* key : {"services.amap.convertBase", "services.amap.restBase", "services.google.placesBase",
                            "services.google.geocodeBase", "services.nominatim.base"})
        EXPECT_EQ(settings.string(key), base) << key;
    // maps.tileURL is added even though the user's file had none, with the {z}/{x}/{y}
    // placeholders written literally.
    EXPECT_EQ(settings.string("maps.tileURL"), base + "/tiles/{z}/{x}/{y}.png");

    // A missing file is made; a file that is not an object stays untouched.
    const std::string fresh = dir.file("fresh.json");
    // A file that does not exist yet is created and filled with the base URL.
    ASSERT_TRUE(devserver::DevServer::updateSettingsFile(fresh, base, &error)) << error;
    EXPECT_NE(read(fresh).find(base), std::string::npos);
    const std::string broken = dir.file("broken.json");
    std::ofstream(broken) << "[1, 2";
    // "[1, 2" is not a JSON object. The update fails with an error saying so, and the file's bytes
    // stay exactly as they were.
    EXPECT_FALSE(devserver::DevServer::updateSettingsFile(broken, base, &error));
    EXPECT_NE(error.find("not a JSON object"), std::string::npos) << error;
    EXPECT_EQ(read(broken), "[1, 2");
}

TEST(DevServer, StopsAndCanBeStoppedTwice) {
    // The server is held through a pointer, so the RunningServer destructor's stop is one more
    // call after the two below.
    auto running = std::make_unique<devtest::RunningServer>();
    int port = running->server().port();
    running->server().stop();
    running->server().stop();
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1);
    // After stop, a connection with a one-second timeout must get no result at all.
    EXPECT_FALSE(client.Get("/reverse?lat=1&lon=1"));
}

}  // namespace
