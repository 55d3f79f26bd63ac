// The deals service stand-in: the fixed request of the nearby-merchants map
// answered from resources/sample/deals.json, its pictures, and the catering
// places that the AMap around search finds by the word "餐饮".

#include <gtest/gtest.h>

#include <cairo.h>

#include <set>

#include "DevServerFixture.h"
#include "devserver/DealsService.h"
#include "kit/location/CoordinateConverter.h"
#include "kit/foundation/PercentEncoding.h"

namespace {

using devtest::query;

// Each test gets its own in-process server on an ephemeral loopback port. Its address therefore
// changes from run to run, and every check reads it from server.baseURL() rather than using a
// fixed host.
class DealsServiceTest : public ::testing::Test {
protected:
    devtest::RunningServer server;
};

TEST_F(DealsServiceTest, TheFixedRequestGetsTheOffersAroundItsPosition) {
    // The address the written settings carry, sent as the client sends it
    // (escapes removed).
    auto settings = devserver::DevServer::sampleSettings(server.baseURL());
    // The around URL in the settings is absolute. The test keeps only what follows the base URL
    // and percent-decodes it, so the server sees the path and query with their escapes removed.
    std::string url = settings["services"]["deals"]["aroundURL"];
    EXPECT_EQ(settings["services"]["deals"]["host"], server.baseURL().substr(7));
    // rfind with start position 0 looks only at the beginning, so a result of 0 means the string
    // starts with that prefix.
    ASSERT_EQ(url.rfind(server.baseURL(), 0), 0u);
    auto reply = server.get(kit::PercentEncoding::decode(url.substr(server.baseURL().size())));
    ASSERT_EQ(reply.status, 200);
    // The body is JSON but is served with an HTML content type. The test pins that header, and
    // json() parses the body whatever the header says.
    EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");
    auto body = reply.json();
    ASSERT_TRUE(body["data"].is_array());
    const auto& data = body["data"];
    std::set<std::string> names;
    // Each flag must be set by at least one offer: one with an empty rdplocs list, one priced
    // exactly 25, and one whose picture URL holds "w.h" more than once.
    bool placeless = false, priced25 = false, twice = false;
    // These are the fields the fixed request asks for. Any other key in an offer fails the check
    // at the loop below, so the server may not add fields of its own.
    const std::set<std::string> requested = {"slug", "cate", "subcate", "rdplocs", "imgurl", "title", "smstitle",
                                             "price", "brandname", "mname", "rating", "rate-count", "applelottery",
                                             "id"};
    for (const auto& offer : data) {
        names.insert(offer["mname"].get<std::string>());
        for (auto it = offer.begin(); it != offer.end(); ++it) EXPECT_TRUE(requested.count(it.key())) << it.key();
        if (offer["rdplocs"].empty()) placeless = true;
        if (offer["price"] == 25) priced25 = true;
        std::string img = offer["imgurl"];
        EXPECT_EQ(img.rfind(server.baseURL() + "/deals/picture/", 0), 0u) << img;
        // find and rfind return different positions only when "w.h" occurs at least twice in the
        // URL.
        if (img.find("w.h") != img.rfind("w.h")) twice = true;
    }
    EXPECT_TRUE(placeless && priced25 && twice);
    EXPECT_TRUE(names.count("全聚德（中关村店）"));
    EXPECT_FALSE(names.count("外滩小笼包")) << "Shanghai is out of reach";
    EXPECT_FALSE(names.count("前门饺子馆")) << "so is Qianmen, 10 km away";
    // Places come in GCJ-02: the duck restaurant's sample position, shifted.
    kit::LocationCoordinate2D gcj = kit::CoordinateConverter::wgs84ToGcj02({39.9828, 116.3112});
    for (const auto& offer : data) {
        if (offer["mname"] != "全聚德（中关村店）") continue;
        EXPECT_NEAR(offer["rdplocs"][0]["lat"].get<double>(), gcj.latitude, 1e-6);
        EXPECT_NEAR(offer["rdplocs"][0]["lng"].get<double>(), gcj.longitude, 1e-6);
    }
}

TEST_F(DealsServiceTest, PagingFieldsAndRefusals) {
    const std::string path = "/group/v1/deal/select/position/39.983478,116.318049/cate/1?";
    // With limit 1 and offset 1 the reply must hold only the second offer. fields=mname,price
    // trims that offer down to those two keys.
    auto page = server.get(path + query({{"limit", "1"}, {"offset", "1"}, {"fields", "mname,price"}})).json();
    ASSERT_EQ(page["data"].size(), 1u);
    EXPECT_EQ(page["data"][0].size(), 2u) << "only the asked fields";
    EXPECT_TRUE(page["data"][0].contains("mname"));
    auto shanghai =
        server.get("/group/v1/deal/select/position/31.2400,121.4876/cate/1?" + query({{"distance", "2000"}})).json();
    ASSERT_FALSE(shanghai["data"].empty());
    EXPECT_EQ(shanghai["data"][0]["mname"], "外滩小笼包");
    // Each entry breaks one rule: a non-numeric position, latitude 91 past the ±90 range, a
    // non-numeric category, a zero limit, and a negative distance.
    for (const char* bad : {"/group/v1/deal/select/position/x,y/cate/1", "/group/v1/deal/select/position/91,0/cate/1",
                            "/group/v1/deal/select/position/39.9,116.3/cate/one",
                            "/group/v1/deal/select/position/39.9,116.3/cate/1?limit=0",
                            "/group/v1/deal/select/position/39.9,116.3/cate/1?distance=-1"}) {
        EXPECT_EQ(server.get(bad).status, 400) << bad;
    }
}

TEST_F(DealsServiceTest, PicturesHaveTheAskedSize) {
    // The folder part "104.63" is width.height, so this asks for a 104 by 63 pixel picture.
    auto reply = server.get("/deals/picture/104.63/noodles_104.63.png");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "image/png");
    // The reader is a cursor into the reply body, so cairo can pull the PNG in as many chunks as
    // it wants.
    struct Reader {
        const std::string* bytes;
        std::size_t at = 0;
    } reader{&reply.body};
    // The lambda captures nothing, so it converts to the plain function pointer cairo needs. Its
    // state travels through the closure pointer instead.
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
        [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            // A read that would pass the end of the body returns a read error instead of copying
            // past the string. Cairo then reports a failed surface status.
            if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
            std::copy_n(r->bytes->data() + r->at, length, data);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 104);
    EXPECT_EQ(cairo_image_surface_get_height(s), 63);
    cairo_surface_destroy(s);
    // These sizes are refused: non-numeric w.h, a zero width, and a width of 5000.
    for (const char* bad : {"/deals/picture/w.h/a.png", "/deals/picture/0.10/a.png", "/deals/picture/5000.10/a.png"})
        EXPECT_EQ(server.get(bad).status, 400) << bad;
}

TEST_F(DealsServiceTest, TheAroundSearchFindsCateringPlacesByTheirKind) {
    // Around the deals' fixed position (GCJ-02 as the AMap map sends it).
    auto reply = server.get("/v3/place/around?" + query({{"key", "k"},
                                                          {"location", "116.322000,39.985000"},
                                                          {"keywords", "餐饮"}})).json();
    ASSERT_EQ(reply["status"], "1");
    ASSERT_FALSE(reply["pois"].empty());
    // Every place's type must start with "餐饮服务", so the keyword matched places by their kind and
    // not only by their names.
    for (const auto& poi : reply["pois"])
        EXPECT_EQ(poi["type"].get<std::string>().rfind("餐饮服务", 0), 0u) << poi["name"];
    // Pinning the first name also pins the order in which the places are listed.
    EXPECT_EQ(reply["pois"][0]["name"], "中关村美食城");
    // A word that names no kind and no place still finds nothing.
    auto none = server.get("/v3/place/around?" + query({{"key", "k"},
                                                         {"location", "116.322000,39.985000"},
                                                         {"keywords", "服务器"}})).json();
    EXPECT_TRUE(none["pois"].empty());
}

}  // namespace
