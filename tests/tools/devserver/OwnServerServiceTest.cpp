// The own server's stand-in over HTTP: the hot-places list and the name
// search in the reply format the hot-places screen reads, and the
// device-log upload appended to the log file.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "DevServerFixture.h"
#include "devserver/ServiceReply.h"

namespace {

using devtest::query;
using nlohmann::json;

// Reads the log one JSON value per line. Because parse is called with exceptions off, a malformed
// line becomes a discarded value rather than throwing, so tests can check is_discarded. A missing
// file gives an empty vector.
std::vector<json> logLines(const std::string& path) {
    std::vector<json> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(json::parse(line, nullptr, false));
    return lines;
}

class OwnServerTest : public ::testing::Test {
protected:
    // Each test gets its own server, and the tests below rely on its device log starting empty:
    // one upload gives exactly one line, and refusals leave none.
    devtest::RunningServer server;

    // Sends a form body holding only the name field to the search route and returns the parsed
    // body whatever the status.
    json list(const std::string& name) { return server.post("/location/list", query({{"name", name}})).json(); }
    // Collects each result's English name in reply order, so a test can check both which places
    // were found and how they were ranked.
    std::vector<std::string> names(const json& reply) {
        std::vector<std::string> out;
        for (const auto& item : reply["result"]["list"]) out.push_back(item["nameEn"]);
        return out;
    }
};

// The expected length comes from the sample data's hot flags, so the check follows edits to the
// data. At least ten are required so the list is not trivially short.
TEST_F(OwnServerTest, HotListRecordsCarryTheFieldsTheScreenReads) {
    auto reply = server.post("/location/hotlist", query({{"user", "a"}, {"token", "a"}}));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "application/json; charset=utf-8");
    auto body = reply.json();
    const json& list = body["result"]["list"];
    ASSERT_TRUE(list.is_array());
    std::size_t hot = 0;
    for (const auto& p : devtest::sampleData()->places()) hot += p.hot ? 1 : 0;
    ASSERT_EQ(list.size(), hot);
    ASSERT_GE(list.size(), 10u);
    for (const auto& item : list) {
        SCOPED_TRACE(item.dump());
        EXPECT_TRUE(item["id"].is_number_integer());
        EXPECT_TRUE(item["type"].is_number_integer());
        EXPECT_TRUE(item["nameCn"].is_string());
        EXPECT_TRUE(item["nameEn"].is_string());
        // Coordinates are texts with six decimals.
        ASSERT_TRUE(item["latitude"].is_string());
        ASSERT_TRUE(item["longitude"].is_string());
        std::string lat = item["latitude"];
        // Counts the digits after the point. For "-33.856800", find gives 3 and size gives 10, so
        // 10 - 3 - 1 = 6.
        EXPECT_EQ(lat.size() - lat.find('.') - 1, 6u);
    }
    // WGS-84 inside China as well: the application writes these positions
    // into photos as they come.
    auto find = [&](const std::string& nameEn) {
        // Returns the first item with that English name.
        for (const auto& item : list)
            if (item["nameEn"] == nameEn) return item;
        // A missing name records a failure and returns a null value, so the comparisons after it
        // fail without crashing.
        ADD_FAILURE() << nameEn << " is not in the hot list";
        return json();
    };
    // The expected texts are built from the stored WGS-84 position with the same six-decimal
    // formatter, so the comparison is exact text equality.
    auto gate = devtest::place("Tiananmen").wgs84();
    EXPECT_EQ(find("Tiananmen")["latitude"], devserver::fixed(gate.latitude, 6));
    EXPECT_EQ(find("Tiananmen")["longitude"], devserver::fixed(gate.longitude, 6));
    EXPECT_EQ(find("Tiananmen")["nameCn"], "天安门");
    EXPECT_EQ(find("Sydney Opera House")["latitude"], "-33.856800");
    EXPECT_EQ(find("Sydney Opera House")["longitude"], "151.215300");

    // The placeholders the system sends are not required.
    EXPECT_EQ(server.post("/location/hotlist", "").json()["result"]["list"].size(), hot);
}

// Only the leading results are checked against each case, so lower-ranked extra matches are
// allowed. The cases cover a Chinese name, doubled blanks with lower case, upper case, exact-name
// ranking and no hit.
TEST_F(OwnServerTest, NameSearch) {
    struct Case {
        std::string name;
        std::vector<std::string> first;  // the leading results, in order
    };
    const Case cases[] = {
        {"外滩", {"The Bund"}},
        {"the  bund", {"The Bund"}},
        {"OPERA", {"Sydney Opera House"}},
        {"天安门", {"Tiananmen", "Tiananmen Square"}},  // the exact name first
        {"no such place", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = names(list(c.name));
        if (c.first.empty()) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        // This must hold before building the prefix below, or begin() + size would run past the
        // end of found.
        ASSERT_GE(found.size(), c.first.size());
        EXPECT_EQ(std::vector<std::string>(found.begin(), found.begin() + long(c.first.size())), c.first);
    }
    // An empty name lists every place.
    EXPECT_EQ(names(list("")).size(), devtest::sampleData()->places().size());
    // A body with no name field at all differs from an empty name. It gets 400, echoes the status
    // as result.code, and has no list.
    auto missing = server.post("/location/list", "");
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.json()["result"]["code"], 400);
    EXPECT_FALSE(missing.json()["result"].contains("list"));
}

TEST_F(OwnServerTest, DeviceLogAppendsOneLinePerUpload) {
    // A 64-character token checks that a long value is logged unchanged.
    std::string token(64, 'a');
    // The password field must be dropped from the log. The newline in systemName must stay inside
    // a single JSON line.
    auto first = server.post("/devicelog/create", query({{"deviceid", "6F1A-01"},
                                                         {"localizedModel", "iPhone"},
                                                         {"osModel", "iPhone7,2"},
                                                         {"osVersion", "9.3"},
                                                         {"pnsToken", token},
                                                         {"systemName", "Li's\nphone"},
                                                         {"password", "not kept"}}));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.json()["result"]["code"], 0);
    // An empty pnsToken still succeeds and is logged as an empty string.
    EXPECT_EQ(server.post("/devicelog/create", query({{"deviceid", "6F1A-02"}, {"pnsToken", ""}})).status, 200);

    auto lines = logLines(server.deviceLogPath());
    // Two uploads give two lines, in upload order.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["deviceid"], "6F1A-01");
    EXPECT_EQ(lines[0]["osModel"], "iPhone7,2");
    EXPECT_EQ(lines[0]["pnsToken"], token);
    EXPECT_EQ(lines[0]["systemName"], "Li's\nphone");  // kept whole, on its one line
    EXPECT_FALSE(lines[0].contains("password"));
    EXPECT_TRUE(lines[0]["time"].is_string());
    EXPECT_EQ(lines[1]["deviceid"], "6F1A-02");
    EXPECT_EQ(lines[1]["pnsToken"], "");

    // Bytes that are not UTF-8 are replaced; the line stays readable JSON.
    EXPECT_EQ(server.post("/devicelog/create", "deviceid=%FF%FEx&systemName=%C3").status, 200);
    lines = logLines(server.deviceLogPath());
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_FALSE(lines[2].is_discarded());
    // %FF and %FE are not valid UTF-8, and %C3 is a lead byte with nothing after it. Each invalid
    // byte becomes U+FFFD, giving two replacement characters before x.
    EXPECT_EQ(lines[2]["deviceid"], "\uFFFD\uFFFDx");
}

// Fields are split on & before decoding.
TEST_F(OwnServerTest, FormBodiesAreDecodedAndTheAddressQueryIsNoPartOfThem) {
    // "+" is a blank, escapes of either case decode, malformed ones stay,
    // the first of two values counts, a charset on the type is accepted.
    auto reply = server.post("/devicelog/create",
                             "deviceid=id+1%3d%26x&systemName=a%2Bb%zz&osModel=first&osModel=second",
                             "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(reply.status, 200);
    auto lines = logLines(server.deviceLogPath());
    ASSERT_EQ(lines.size(), 1u);
    // Here "+" becomes a blank, lower-case %3d becomes "=", and %26 becomes "&" only inside the
    // value, so it starts no new field.
    EXPECT_EQ(lines[0]["deviceid"], "id 1=&x");
    // %2B decodes to a literal "+", while %zz is not hex and is kept as written.
    EXPECT_EQ(lines[0]["systemName"], "a+b%zz");
    EXPECT_EQ(lines[0]["osModel"], "first");

    // A query string on the address makes the upload 400. The next line confirms nothing was
    // appended.
    EXPECT_EQ(server.post("/devicelog/create?deviceid=x", "osModel=y").status, 400);
    EXPECT_EQ(logLines(server.deviceLogPath()).size(), 1u);
}

// Covers a missing deviceid, an empty one, a 5000-character systemName and a JSON body (415). Each
// reply echoes its status as result.code, and the log must stay empty.
TEST_F(OwnServerTest, DeviceLogRefusalsWriteNothing) {
    struct Case {
        std::string body;
        std::string contentType;
        int status;
    };
    const Case cases[] = {
        {query({{"osModel", "iPhone7,2"}}), "application/x-www-form-urlencoded", 400},
        {query({{"deviceid", ""}}), "application/x-www-form-urlencoded", 400},
        {query({{"deviceid", "x"}, {"systemName", std::string(5000, 'n')}}), "application/x-www-form-urlencoded",
         400},
        {R"({"deviceid":"x"})", "application/json", 415},
    };
    for (const auto& c : cases) {
        auto reply = server.post("/devicelog/create", c.body, c.contentType);
        // Only the first 40 characters are printed, so the long body does not flood the failure
        // message.
        EXPECT_EQ(reply.status, c.status) << c.body.substr(0, 40);
        EXPECT_EQ(reply.json()["result"]["code"], c.status);
    }
    EXPECT_TRUE(logLines(server.deviceLogPath()).empty());
}

// The log path lies in a folder that does not exist, so the append fails and the upload must
// answer 500.
TEST(OwnServerLog, AnUnwritableLogIsAServerErrorNotASuccess) {
    devtest::RunningServer server("/nonexistent-folder/devicelog.jsonl");
    auto reply = server.post("/devicelog/create", query({{"deviceid", "x"}}));
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.json()["result"]["code"], 500);
}

// Six threads each send ten uploads with a 300-character systemName. Every one of the 60 lines
// must parse and every id must appear once.
TEST(OwnServerLog, ConcurrentUploadsKeepWholeLines) {
    devtest::RunningServer server;
    constexpr int kThreads = 6, kEach = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&server, t] {
            for (int i = 0; i < kEach; ++i) {
                // The id is unique per upload; thread 2's fourth upload, for example, is "2-3".
                std::string id = std::to_string(t) + "-" + std::to_string(i);
                server.post("/devicelog/create",
                            query({{"deviceid", id}, {"systemName", std::string(300, char('a' + t))}}));
            }
        });
    }
    for (auto& t : threads) t.join();
    auto lines = logLines(server.deviceLogPath());
    ASSERT_EQ(lines.size(), std::size_t(kThreads * kEach));
    std::set<std::string> ids;
    for (const auto& line : lines) {
        ASSERT_FALSE(line.is_discarded());
        ids.insert(line["deviceid"].get<std::string>());
    }
    // Sixty distinct ids among sixty lines means no upload was lost or written twice.
    EXPECT_EQ(ids.size(), std::size_t(kThreads * kEach));
}

}  // namespace
