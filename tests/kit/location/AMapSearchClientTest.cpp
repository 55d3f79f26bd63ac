/*
 * Drives the search client against a loopback HTTP server and a recording delegate. The tests
 * check how each request kind becomes query parameters and how JSON replies and refusals map into
 * response structs or errors. They also check cancellation, missing settings and departed
 * delegates. The fixture points the REST base and key settings at the server, and each test waits
 * on the event loop for the delegate's single callback. The reply readers are also called directly
 * on hand-written bodies to pin how malformed or wrongly typed fields degrade.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Log.h"
#include "kit/location/AMapSearchClient.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

using namespace kit;
using testsupport::LoopbackServer;

namespace {

const char* kKey = "0123456789abcdef0123456789abcdef";

// A canned success reply in the service's envelope, with status 1. Fields the service leaves empty
// arrive as empty lists instead of text, as with city, neighborhood name and tel.
const char* kReGeocodeReply = R"({
  "status": "1", "info": "OK", "infocode": "10000",
  "regeocode": {
    "formatted_address": "北京市朝阳区望京街道阜通东大街6号",
    "addressComponent": {
      "country": "中国", "province": "北京市", "city": [], "citycode": "010",
      "district": "朝阳区", "adcode": "110105", "township": "望京街道",
      "neighborhood": {"name": [], "type": []}, "building": {"name": "方恒国际", "type": []},
      "streetNumber": {"street": "阜通东大街", "number": "6号", "location": "116.4819,39.9907",
                       "direction": "东北", "distance": "21.5"}
    },
    "pois": [
      {"id": "B0FFFAB6J2", "name": "方恒国际中心", "type": "商务住宅", "tel": [],
       "distance": "35", "location": "116.480724,39.989584", "address": "阜通东大街6号"},
      {"id": "B000A7BM4H", "name": "望京SOHO", "type": "商务写字楼", "tel": "010-1234",
       "distance": "120.4", "location": "116.481488,39.990464", "address": []}
    ]
  }
})";

// Counts every callback and keeps the last request together with the response or error it was
// handed, so a test can check that exactly one answer arrived and of which kind.
class Recorder : public AMapSearchDelegate {
public:
    void onReGeocodeSearchDone(const std::shared_ptr<AMapReGeocodeSearchRequest>& r,
                               const AMapReGeocodeSearchResponse& response) override {
        ++calls;
        request = r;
        regeo = response;
    }
    void onPlaceSearchDone(const std::shared_ptr<AMapPlaceSearchRequest>& r,
                           const AMapPlaceSearchResponse& response) override {
        ++calls;
        request = r;
        place = response;
    }
    void onGeocodeSearchDone(const std::shared_ptr<AMapGeocodeSearchRequest>& r,
                             const AMapGeocodeSearchResponse& response) override {
        ++calls;
        request = r;
        geocode = response;
    }
    void onDistrictSearchDone(const std::shared_ptr<AMapDistrictSearchRequest>& r,
                              const AMapDistrictSearchResponse& response) override {
        ++calls;
        request = r;
        district = response;
    }
    void searchRequestDidFail(const std::shared_ptr<AMapSearchRequest>& r, const LocationError& e) override {
        ++calls;
        request = r;
        error = e;
    }
    int calls = 0;
    std::shared_ptr<AMapSearchRequest> request;
    std::optional<AMapReGeocodeSearchResponse> regeo;
    std::optional<AMapPlaceSearchResponse> place;
    std::optional<AMapGeocodeSearchResponse> geocode;
    std::optional<AMapDistrictSearchResponse> district;
    std::optional<LocationError> error;
};

class AMapSearchClientTest : public testsupport::KitTest {
protected:
    // Points the client's base address at the loopback server and supplies a key. A later test
    // blanks these settings after creation and expects a failure, so they are read when a search
    // starts.
    void SetUp() override {
        KitTest::SetUp();
        settings().set("services.amap.restBase", Value(server.baseURL()));
        settings().set("services.amap.key", Value(kKey));
        recorder = std::make_shared<Recorder>();
        client = AMapSearchClient::create(recorder);
    }
    // Runs the loop until the first callback, then drains the remaining work, so a duplicate
    // callback would be counted and fail the exactly-one check.
    void waitForAnswer() {
        ASSERT_TRUE(loop().runUntil([&] { return recorder->calls > 0; }));
        runUntilIdle();
        EXPECT_EQ(recorder->calls, 1) << "exactly one answer";
    }
    LoopbackServer server;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<AMapSearchClient> client;
};

TEST_F(AMapSearchClientTest, ReverseGeocodeSendsThePointAndMapsTheReply) {
    server.reply("GET", "/v3/geocode/regeo", LoopbackServer::json(kReGeocodeReply));
    auto request = std::make_shared<AMapReGeocodeSearchRequest>();
    // AMapGeoPoint takes latitude then longitude, while the location parameter sent to the service
    // is longitude first.
    request->location = AMapGeoPoint{39.991755, 116.487586};
    request->radius = 10000;
    request->requireExtension = true;
    client->searchReGeocode(request);
    waitForAnswer();

    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.queryItem("location"), "116.487586,39.991755") << "longitude first";
    EXPECT_EQ(sent.queryItem("radius"), "10000");
    EXPECT_EQ(sent.queryItem("extensions"), "all");
    EXPECT_EQ(sent.queryItem("key"), kKey);
    EXPECT_EQ(recorder->request, request) << "the caller's own request comes back";

    ASSERT_TRUE(recorder->regeo && recorder->regeo->regeocode);
    const AMapReGeocode& g = *recorder->regeo->regeocode;
    EXPECT_EQ(g.addressComponent.province, "北京市");
    // city arrives as [] in the reply and must read as empty text rather than fail the parse.
    EXPECT_EQ(g.addressComponent.city, "") << "an empty list is an empty text";
    EXPECT_EQ(g.addressComponent.district, "朝阳区");
    EXPECT_EQ(g.addressComponent.citycode, "010");
    EXPECT_EQ(g.addressComponent.adcode, "110105");
    EXPECT_EQ(g.addressComponent.neighborhood, "");
    EXPECT_EQ(g.addressComponent.building, "方恒国际");
    // The street distance 21.5 is expected as 22, and the second POI's 120.4 as 120.
    EXPECT_EQ(g.addressComponent.streetNumber.distance, 22);
    ASSERT_EQ(g.pois.size(), 2u);
    EXPECT_EQ(g.pois[0].name, "方恒国际中心");
    EXPECT_EQ(g.pois[0].address, "阜通东大街6号");
    EXPECT_EQ(g.pois[0].distance, 35);
    EXPECT_EQ(g.pois[0].tel, "");
    ASSERT_TRUE(g.pois[0].location);
    // The location text lists longitude first, so its second number becomes the latitude.
    EXPECT_DOUBLE_EQ(g.pois[0].location->latitude, 39.989584);
    EXPECT_DOUBLE_EQ(g.pois[0].location->longitude, 116.480724);
    EXPECT_EQ(g.pois[1].distance, 120);
    EXPECT_EQ(g.pois[1].address, "");
}

TEST_F(AMapSearchClientTest, KeywordsTravelAsOneParameterWhateverTheyHold) {
    server.reply("GET", "/v3/place/text", LoopbackServer::json(R"({"status":"1","count":"1",
        "pois":[{"name":"咖啡","address":"a","location":"116.1,39.2","pname":"北京市",
                 "cityname":"北京市","adname":"东城区","citycode":"010","adcode":"110101"}]})"));
    auto request = std::make_shared<AMapPlaceSearchRequest>();
    // Holds &, =, #, + and a space, which would split or change the query unless encoded. The
    // server must decode exactly this text back from one keywords parameter.
    request->keywords = "a&b=c#d+e f 咖啡";
    request->city = {"010"};
    request->requireExtension = true;
    client->searchPlace(request);
    waitForAnswer();

    auto sent = server.requests().at(0);
    EXPECT_EQ(sent.path, "/v3/place/text");
    EXPECT_EQ(sent.queryItem("keywords"), "a&b=c#d+e f 咖啡");
    EXPECT_EQ(sent.queryItem("city"), "010");
    EXPECT_EQ(sent.queryItem("extensions"), "all");
    // Every parameter must be one of these names, so nothing inside the keywords can show up as an
    // extra parameter.
    for (const auto& [name, value] : sent.queryItems)
        EXPECT_TRUE(name == "key" || name == "keywords" || name == "city" || name == "offset" ||
                    name == "page" || name == "extensions" || name == "output")
            << "unexpected parameter " << name;
    ASSERT_TRUE(recorder->place);
    EXPECT_EQ(recorder->place->count, 1);
    ASSERT_EQ(recorder->place->pois.size(), 1u);
    EXPECT_EQ(recorder->place->pois[0].province, "北京市");
    EXPECT_EQ(recorder->place->pois[0].district, "东城区");
}

TEST_F(AMapSearchClientTest, AroundGeocodeAndDistrictSearchesUseTheirEndpoints) {
    server.reply("GET", "/v3/place/around", LoopbackServer::json(R"({"status":"1","pois":[]})"));
    server.reply("GET", "/v3/geocode/geo", LoopbackServer::json(R"({"status":"1","count":"1",
        "geocodes":[{"formatted_address":"北京市朝阳区阜通东大街6号","province":"北京市","city":"北京市",
                     "district":"朝阳区","location":"116.483038,39.990633","level":"门牌号"}]})"));
    server.reply("GET", "/v3/config/district", LoopbackServer::json(R"({"status":"1","districts":[
        {"name":"北京市","adcode":"110000","citycode":"010","level":"province","center":"116.4,39.9",
         "districts":[{"name":"东城区","adcode":"110101","center":"116.41,39.91","districts":[]}]}]})"));

    auto around = std::make_shared<AMapPlaceSearchRequest>();
    // PlaceAround sends the search to the around endpoint with a location, instead of the text
    // endpoint.
    around->searchType = AMapSearchType::PlaceAround;
    around->location = AMapGeoPoint{39.9, 116.4};
    around->keywords = "餐饮";
    client->searchPlace(around);
    waitForAnswer();
    // Coordinates go out with six decimals, longitude first: 39.9, 116.4 becomes
    // 116.400000,39.900000.
    EXPECT_EQ(server.requests().at(0).queryItem("location"), "116.400000,39.900000");
    EXPECT_EQ(server.requests().at(0).queryItem("keywords"), "餐饮");
    ASSERT_TRUE(recorder->place);
    EXPECT_TRUE(recorder->place->pois.empty());

    // Resets the counter so the exactly-one check applies to the next search alone. The server's
    // request list keeps growing, hence indexes 1 and 2 below.
    recorder->calls = 0;
    auto geo = std::make_shared<AMapGeocodeSearchRequest>();
    geo->address = "北京市朝阳区阜通东大街6号";
    client->searchGeocode(geo);
    waitForAnswer();
    EXPECT_EQ(server.requests().at(1).queryItem("address"), geo->address);
    ASSERT_TRUE(recorder->geocode);
    ASSERT_EQ(recorder->geocode->geocodes.size(), 1u);
    EXPECT_EQ(recorder->geocode->geocodes[0].city, "北京市");
    ASSERT_TRUE(recorder->geocode->geocodes[0].location);
    EXPECT_DOUBLE_EQ(recorder->geocode->geocodes[0].location->latitude, 39.990633);

    recorder->calls = 0;
    auto district = std::make_shared<AMapDistrictSearchRequest>();
    district->keywords = "北京";
    district->requireExtension = true;
    client->searchDistrict(district);
    waitForAnswer();
    EXPECT_EQ(server.requests().at(2).queryItem("keywords"), "北京");
    ASSERT_TRUE(recorder->district);
    ASSERT_EQ(recorder->district->districts.size(), 1u);
    EXPECT_EQ(recorder->district->districts[0].citycode, "010");
    // Each district carries its own district list, and the nested entry is read the same way.
    ASSERT_EQ(recorder->district->districts[0].districts.size(), 1u);
    EXPECT_EQ(recorder->district->districts[0].districts[0].name, "东城区");
}

// Each case answers the same reverse geocode differently. A refusal takes its code from infocode
// and its text from info, and a refusal without them gives -1 and UNKNOWN_ERROR. A body outside
// the envelope gives kInvalidResponse, and a 404 gives -1011 with some non-empty text. Every
// failure keeps the error domain and hands back the caller's request.
TEST_F(AMapSearchClientTest, FailuresCarryTheServicesTextAndTheRequest) {
    struct Case {
        const char* what;
        testsupport::Reply reply;
        int code;
        std::string text;
    } cases[] = {
        {"service refusal",
         LoopbackServer::json(R"({"status":"0","info":"INVALID_USER_KEY","infocode":"10001"})"), 10001,
         "INVALID_USER_KEY"},
        {"refusal without text", LoopbackServer::json(R"({"status":"0"})"), -1, "UNKNOWN_ERROR"},
        {"not the envelope", LoopbackServer::json(R"({"pois":[]})"), AMapSearchClient::kInvalidResponse,
         AMapSearchClient::kInvalidResponseText},
        {"HTTP error", LoopbackServer::json("{}", 404), -1011, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Registers this case's reply for the route before each search.
        server.reply("GET", "/v3/geocode/regeo", c.reply);
        *recorder = Recorder();
        auto request = std::make_shared<AMapReGeocodeSearchRequest>();
        request->location = AMapGeoPoint{39.9, 116.4};
        client->searchReGeocode(request);
        waitForAnswer();
        ASSERT_TRUE(recorder->error);
        EXPECT_EQ(recorder->error->domain, AMapSearchClient::kErrorDomain);
        EXPECT_EQ(recorder->error->code, c.code);
        if (!c.text.empty()) {
            EXPECT_EQ(recorder->error->localizedDescription, c.text);
        } else {
            EXPECT_FALSE(recorder->error->localizedDescription.empty());
        }
        EXPECT_EQ(recorder->request, request);
    }
}

// Blanks the key in one round and the base address in the other, restoring both at the end of each
// round, so only one setting is missing at a time.
TEST_F(AMapSearchClientTest, WithoutKeyOrAddressNothingIsSentAndTheFailureComesOnce) {
    for (const char* missing : {"services.amap.key", "services.amap.restBase"}) {
        SCOPED_TRACE(missing);
        settings().set(missing, Value(""));
        *recorder = Recorder();
        auto request = std::make_shared<AMapPlaceSearchRequest>();
        request->keywords = "x";
        client->searchPlace(request);
        // The failure must not be delivered from inside searchPlace; it comes once the loop runs,
        // and only once.
        EXPECT_EQ(recorder->calls, 0) << "not inside the call";
        runUntilIdle();
        EXPECT_EQ(recorder->calls, 1);
        EXPECT_TRUE(recorder->error);
        settings().set("services.amap.key", Value(kKey));
        settings().set("services.amap.restBase", Value(server.baseURL()));
    }
    // Neither round sent anything to the server.
    EXPECT_EQ(server.requestCount(), 0u);
}

// The key travels in the query string, so no captured log line may contain it, whatever the client
// logs about the request.
TEST_F(AMapSearchClientTest, TheKeyNeverReachesTheLog) {
    LogCapture log;
    server.reply("GET", "/v3/geocode/regeo", LoopbackServer::json(kReGeocodeReply));
    auto request = std::make_shared<AMapReGeocodeSearchRequest>();
    request->location = AMapGeoPoint{39.9, 116.4};
    client->searchReGeocode(request);
    waitForAnswer();
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

TEST_F(AMapSearchClientTest, CancelledRequestsAndGoneDelegatesGetNothing) {
    // Replies wait until released; each arrival wakes the test's loop, through
    // a Ref taken here: the handler runs on a server thread, which may still be
    // in it when the test's loop goes.
    server.on("GET", "/v3/place/text", [wake = loop().ref()](const testsupport::RecordedRequest&) {
        testsupport::Reply r = LoopbackServer::json(R"({"status":"1","pois":[]})");
        // Every reply on this route waits behind the gate named hold until it is released below,
        // so all three searches are in flight at once.
        r.gate = "hold";
        wake.post([] {});
        return r;
    });
    auto request = std::make_shared<AMapPlaceSearchRequest>();
    request->keywords = "x";
    // The three clients share one request object, so they differ only in what happens to each
    // client or its delegate.
    client->searchPlace(request);  // cancelled below

    auto other = std::make_shared<Recorder>();
    auto orphaned = AMapSearchClient::create(other);
    orphaned->searchPlace(request);  // its delegate goes away below

    auto witness = std::make_shared<Recorder>();
    auto witnessClient = AMapSearchClient::create(witness);
    witnessClient->searchPlace(request);

    // Waits until all three searches have reached the server, so the cancel below happens while
    // the reply is held, not before sending.
    ASSERT_TRUE(loop().runUntil([&] { return server.requestCount() == 3; }));
    // Only this client's own search counts toward its pending requests.
    EXPECT_EQ(client->pendingRequests(), 1u);
    client->cancelAllRequests();
    EXPECT_EQ(client->pendingRequests(), 0u);
    // Drops the test's only handle on the second delegate before its reply is released.
    other.reset();
    server.release("hold");
    // The witness uses the same route and gate, so its answer shows the held replies were
    // delivered and the silence of the others is not just timing.
    ASSERT_TRUE(loop().runUntil([&] { return witness->calls > 0; }));
    runUntilIdle();
    // The cancelled client's delegate got no callback even after its reply arrived.
    EXPECT_EQ(recorder->calls, 0);
    EXPECT_EQ(witness->calls, 1);
}

// Every body here lacks a usable status. Some are empty, not JSON, not an object or missing
// status, and others have a status that is null, boolean, a list, an object or non-numeric text.
// Each of the four readers must refuse all of them with kInvalidResponse.
TEST(AMapSearchReplyTest, MalformedRepliesFailOrDegradeSafelyInEveryReader) {
    // Replies every reader must refuse: not the service's envelope.
    const char* refused[] = {
        "", "not json", "[]", "null", "\"1\"", "1",
        R"({})", R"({"status": null})", R"({"status": true})", R"({"status": []})",
        R"({"status": {"v": 1}})", R"({"status": "yes"})",
    };
    for (const char* body : refused) {
        SCOPED_TRACE(body);
        LocationError e1, e2, e3, e4;
        EXPECT_FALSE(AMapSearchClient::parseReGeocode(body, &e1));
        EXPECT_FALSE(AMapSearchClient::parsePlace(body, &e2));
        EXPECT_FALSE(AMapSearchClient::parseGeocode(body, &e3));
        EXPECT_FALSE(AMapSearchClient::parseDistrict(body, &e4));
        for (const LocationError* e : {&e1, &e2, &e3, &e4})
            EXPECT_EQ(e->code, AMapSearchClient::kInvalidResponse);
    }
    // A refusal with wrong types still fails, with what can be read.
    LocationError refusal;
    // A numeric 0 status still counts as a refusal. info that is not text falls back to
    // UNKNOWN_ERROR, and an infocode that is not a number falls back to -1.
    EXPECT_FALSE(AMapSearchClient::parsePlace(R"({"status":0,"info":{},"infocode":"x"})", &refusal));
    EXPECT_EQ(refusal.code, -1);
    EXPECT_EQ(refusal.localizedDescription, "UNKNOWN_ERROR");
}

// Wrong-typed fields inside a success read as empty or absent instead of failing. A regeocode that
// is not an object is absent, and lists skip entries that are not objects. A numeric status 1
// counts as success.
TEST(AMapSearchReplyTest, WrongTypesInsideASuccessReadAsAbsent) {
    LocationError error;
    struct ReGeoCase {
        const char* body;
        bool hasResult;
        std::size_t pois;
    } regeo[] = {
        {R"({"status":"1"})", false, 0},
        {R"({"status":1,"regeocode":null})", false, 0},
        {R"({"status":"1","regeocode":[]})", false, 0},
        {R"({"status":"1","regeocode":{}})", true, 0},
        {R"({"status":"1","regeocode":{"addressComponent":"x","pois":{}}})", true, 0},
        {R"({"status":"1","regeocode":{"pois":[null, 3, "p", [], {"name":"ok"}]}})", true, 1},
        {R"({"status":"1","regeocode":{"addressComponent":{"city":null,"province":5,
            "streetNumber":[]},"pois":[{"name":{},"distance":"far","location":"a,b"}]}})", true, 1},
    };
    // In the sixth case only the last of five entries is an object, so one POI is kept.
    for (const ReGeoCase& c : regeo) {
        SCOPED_TRACE(c.body);
        auto r = AMapSearchClient::parseReGeocode(c.body, &error);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->regeocode.has_value(), c.hasResult);
        if (r->regeocode) {
            EXPECT_EQ(r->regeocode->pois.size(), c.pois);
        }
    }
    // Rereads the last case to check single fields. A name that is an object becomes empty text,
    // distance far becomes 0 and the location a,b gives no location. Province 5 becomes the text
    // 5, and a null city becomes empty.
    auto odd = AMapSearchClient::parseReGeocode(regeo[6].body, &error);
    const AMapPOI& poi = odd->regeocode->pois[0];
    EXPECT_EQ(poi.name, "");
    EXPECT_EQ(poi.distance, 0);
    EXPECT_FALSE(poi.location) << "an unreadable location is no location, not 0,0";
    EXPECT_EQ(odd->regeocode->addressComponent.province, "5");
    EXPECT_EQ(odd->regeocode->addressComponent.city, "");

    struct ListCase {
        const char* body;
        std::size_t items;
    } places[] = {
        {R"({"status":"1","pois":null})", 0},
        {R"({"status":"1","pois":"x"})", 0},
        {R"({"status":"1","count":"many","pois":[{"location":"116.1,39.1,5"},1]})", 1},
        {R"({"status":"1","pois":[{"location":"200,39"},{"location":"116,95"}]})", 2},
    };
    for (const ListCase& c : places) {
        SCOPED_TRACE(c.body);
        auto r = AMapSearchClient::parsePlace(c.body, &error);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->pois.size(), c.items);
        // A location needs exactly two parts within range: 200,39 fails on longitude and 116,95 on
        // latitude.
        for (const auto& p : r->pois) EXPECT_FALSE(p.location) << "out of range or three parts";
        // A missing or unreadable count falls back to the number of POIs kept, so the case whose
        // count is many gives 1.
        EXPECT_EQ(r->count, long(c.items)) << "unreadable count: the list's size";
    }
    ListCase geocodes[] = {
        {R"({"status":"1","geocodes":{}})", 0},
        {R"({"status":"1","geocodes":[null,{"city":[],"location":null}]})", 1},
    };
    for (const ListCase& c : geocodes) {
        SCOPED_TRACE(c.body);
        auto r = AMapSearchClient::parseGeocode(c.body, &error);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->geocodes.size(), c.items);
    }
    ListCase districts[] = {
        {R"({"status":"1","districts":"x"})", 0},
        {R"({"status":"1","districts":[{"name":"a","districts":"x","center":[]},false]})", 1},
    };
    for (const ListCase& c : districts) {
        SCOPED_TRACE(c.body);
        auto r = AMapSearchClient::parseDistrict(c.body, &error);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->districts.size(), c.items);
    }
}

// Builds 200 levels of nested districts. The reader may refuse the body outright, but if it
// accepts it, the kept tree must be under 20 levels deep.
TEST(AMapSearchReplyTest, DeeplyNestedDistrictsStopAtABoundedDepth) {
    std::string body = R"({"status":"1","districts":[)";
    const int depth = 200;
    for (int i = 0; i < depth; ++i) body += R"({"name":"d","districts":[)";
    for (int i = 0; i < depth; ++i) body += "]}";
    body += "]}";
    LocationError error;
    auto r = AMapSearchClient::parseDistrict(body, &error);
    if (!r) return;  // refused by the JSON reader: also safe
    int levels = 0;
    // Follows the first child at each level and counts the levels that have children.
    for (const AMapDistrict* d = &r->districts.at(0); !d->districts.empty(); d = &d->districts[0]) ++levels;
    EXPECT_LT(levels, 20);
}

// Outside China the service answers a reverse geocode with a result whose
// every text is [] and without points of interest (its documented shape):
// an answered search with nothing in it, not a failure.
TEST(AMapSearchReplyTest, AReverseGeocodeAbroadIsAnAnswerWithoutPlaces) {
    // Every text here, formatted address included, is [], and so is the street distance, which
    // must read as 0.
    const char* abroad = R"({"status":"1","info":"OK","infocode":"10000","regeocode":{
        "formatted_address":[],"addressComponent":{"country":[],"province":[],"city":[],"citycode":[],
        "district":[],"adcode":[],"township":[],"towncode":[],"neighborhood":{"name":[],"type":[]},
        "building":{"name":[],"type":[]},"streetNumber":{"street":[],"number":[],"direction":[],"distance":[]},
        "businessAreas":[]},"pois":[],"roads":[],"roadinters":[],"aois":[]}})";
    LocationError error;
    auto r = AMapSearchClient::parseReGeocode(abroad, &error);
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->regeocode.has_value());
    EXPECT_TRUE(r->regeocode->pois.empty());
    EXPECT_EQ(r->regeocode->formattedAddress, "");
    EXPECT_EQ(r->regeocode->addressComponent.province, "");
    EXPECT_EQ(r->regeocode->addressComponent.city, "");
    EXPECT_EQ(r->regeocode->addressComponent.neighborhood, "");
    EXPECT_EQ(r->regeocode->addressComponent.streetNumber.distance, 0);
}

}  // namespace
