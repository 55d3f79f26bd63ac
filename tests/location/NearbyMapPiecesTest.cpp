// The pieces of the nearby-merchants map on their own: the offer record
// and its pins, the drawn bubble's pixels, and the pin view's bubble.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "kit/foundation/Json.h"
#include "kit/maps/AMapView.h"
#include "kit/render/Renderer.h"
#include "kit/ui/Application.h"
#include "location/CustomAnnotationView.h"
#include "location/CustomCalloutView.h"
#include "location/PXNearbyMapViewControlle.h"
#include "location/XWMAAroundModel.h"
#include "support/PixelProbe.h"
#include "support/TestEnvironment.h"

namespace {

kit::Value json(const std::string& text) {
    auto v = kit::Json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : kit::Value();
}

TEST(NearbyMapRecordsTest, RepliesBecomePinsOrNothing) {
    const kit::LocationCoordinate2D fallback = PXNearbyMapViewControlle::kDefaultPosition;
    struct Case {
        const char* name;
        const char* reply;
        bool pins;  // whether the reply counts as offers
        double lat, lng;  // the first pin's position
        const char* title;
        std::optional<std::string> subtitle;
    };
    const Case cases[] = {
        {"a priced offer at its first place", R"({"data":[{"mname":"A","price":25,"rdplocs":[{"lat":39.9,"lng":116.3},{"lat":1,"lng":2}]}]})",
         true, 39.9, 116.3, "A", "25元"},
        {"a price with a fraction", R"({"data":[{"mname":"B","price":9.9,"rdplocs":[{"lat":39.9,"lng":116.3}]}]})", true,
         39.9, 116.3, "B", "9.9元"},
        {"no price: no subtitle", R"({"data":[{"mname":"C","rdplocs":[{"lat":39.9,"lng":116.3}]}]})", true, 39.9,
         116.3, "C", std::nullopt},
        {"null price: no subtitle", R"({"data":[{"mname":"C","price":null}]})", true, fallback.latitude,
         fallback.longitude, "C", std::nullopt},
        {"no places: the default position", R"({"data":[{"mname":"D","price":1,"rdplocs":[]}]})", true,
         fallback.latitude, fallback.longitude, "D", "1元"},
        {"places not a list", R"({"data":[{"mname":"D","price":1,"rdplocs":"x"}]})", true, fallback.latitude,
         fallback.longitude, "D", "1元"},
        {"lat missing", R"({"data":[{"mname":"E","price":1,"rdplocs":[{"lng":116.3}]}]})", true, fallback.latitude,
         fallback.longitude, "E", "1元"},
        {"lat not a number", R"({"data":[{"mname":"E","price":1,"rdplocs":[{"lat":"north","lng":116.3}]}]})", true,
         fallback.latitude, fallback.longitude, "E", "1元"},
        {"lat out of range", R"({"data":[{"mname":"E","price":1,"rdplocs":[{"lat":95,"lng":116.3}]}]})", true,
         fallback.latitude, fallback.longitude, "E", "1元"},
        {"numeric texts are read", R"({"data":[{"mname":"F","price":"3","rdplocs":[{"lat":"31.2","lng":"121.5"}]}]})",
         true, 31.2, 121.5, "F", "3元"},
        {"an element that is no object", R"({"data":[7]})", true, fallback.latitude, fallback.longitude, "", std::nullopt},
        {"empty data: nothing", R"({"data":[]})", false, 0, 0, "", std::nullopt},
        {"data not a list: nothing", R"({"data":{"mname":"A"}})", false, 0, 0, "", std::nullopt},
        {"no data: nothing", R"({"code":0})", false, 0, 0, "", std::nullopt},
        {"a list reply: nothing", R"([{"mname":"A"}])", false, 0, 0, "", std::nullopt},
        {"a text reply: nothing", R"("busy")", false, 0, 0, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pins = PXNearbyMapViewControlle::pinsFromReply(json(c.reply));
        ASSERT_EQ(pins.has_value(), c.pins);
        if (!pins) continue;
        ASSERT_FALSE(pins->empty());
        const auto& pin = pins->front();
        EXPECT_EQ(pin->coordinate().latitude, c.lat);
        EXPECT_EQ(pin->coordinate().longitude, c.lng);
        EXPECT_EQ(pin->title().value_or(""), c.title);
        EXPECT_EQ(pin->subtitle(), c.subtitle);
        ASSERT_TRUE(pin->xwmaaroundM());
    }
    // Infinite coordinates cannot come from JSON; the record refuses them too.
    XWMAAroundModel model;
    model.rdplocs = kit::Value(kit::Array{kit::Value(kit::Dictionary{
        {"lat", std::numeric_limits<double>::infinity()}, {"lng", 116.3}})});
    EXPECT_FALSE(model.firstPlace());
}

TEST(NearbyMapRecordsTest, EveryPictureSizePlaceholderIsFilledIn) {
    struct Case {
        std::optional<std::string> imgurl;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {std::string("http://p.example/w.h/a.w.h.jpg"), std::string("http://p.example/104.63/a.104.63.jpg")},
        {std::string("http://p.example/a.jpg"), std::string("http://p.example/a.jpg")},
        {std::string("w.hw.h"), std::string("104.63104.63")},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        XWMAAroundModel model;
        model.imgurl = c.imgurl;
        EXPECT_EQ(model.imageURL("104.63"), c.url);
    }
}

using testsupport::Rgba;

Rgba pixelAt(const kit::Pixels& p, double x, double y, double scale) {
    return testsupport::unpremultiplied(p, static_cast<int>(x * scale), static_cast<int>(y * scale));
}

class NearbyMapViewsTest : public testsupport::KitTest {};

TEST_F(NearbyMapViewsTest, TheBubbleIsFilledWithAnArrowAndAShadow) {
    // The bubble on a clear 240 x 110 holder with room for its shadow.
    auto holder = kit::View::create(kit::Rect(0, 0, 240, 110));
    auto bubble = CustomCalloutView::create(kit::Rect(20, 20, 200, 70));
    holder->addSubview(bubble);
    const double s = 2;
    kit::Pixels p = kit::Renderer::renderView(*holder, s);
    auto at = [&](double x, double y) { return pixelAt(p, 20 + x, 20 + y, s); };

    // The body: grey 0.3 at 0.8 over its shadow (black at full opacity), so
    // a dark grey, nearly opaque, between the picture and the labels.
    Rgba body = at(78, 55);
    EXPECT_NEAR(body.r, 61, 4);
    EXPECT_EQ(body.r, body.g);
    EXPECT_GT(body.a, 240);
    // The arrow's tip area below the body, in the middle.
    EXPECT_GT(at(100, 63).a, 200);
    // Beside the arrow, below the body's lower edge: clear.
    EXPECT_EQ(at(30, 68).a, 0);
    EXPECT_EQ(at(170, 68).a, 0);
    // A rounded corner leaves its very corner without fill, only shadow.
    EXPECT_LT(at(0.25, 0.25).a, body.a);
    // The shadow: dark and partly opaque just outside the body, clear far away.
    Rgba shadow = at(-2, 30);
    EXPECT_GT(shadow.a, 30);
    EXPECT_LT(shadow.r, 10);
    EXPECT_EQ(at(-12, 30).a, 0);
    EXPECT_EQ(bubble->shadowOpacity(), 1.0);
    EXPECT_EQ(bubble->shadowOffset(), (kit::Size{0, 0}));
    // The picture frame is black until a picture comes.
    Rgba picture = at(40, 30);
    EXPECT_LT(picture.r, 5);
    EXPECT_EQ(picture.a, 255);
}

TEST_F(NearbyMapViewsTest, APinViewKeepsItsBubbleAndTakesTouchesOnIt) {
    auto pin = XWMAAroundAnnotation::create();
    pin->setTitle(std::string("A"));
    pin->setSubtitle(std::string("25元"));
    auto view = CustomAnnotationView::create(pin, std::string(PXNearbyMapViewControlle::kReuseIdentifier));
    view->setImage(kit::Image::named(PXNearbyMapViewControlle::kPinImage));
    view->setXwAnnotation(pin);
    EXPECT_FALSE(view->calloutView());
    EXPECT_FALSE(view->pointInside({100, -35}));

    view->setSelected(true);
    auto bubble = view->calloutView();
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->superview(), view.get());
    EXPECT_EQ(bubble->center(), (kit::Point{view->bounds().width() / 2, -35}));
    EXPECT_EQ(bubble->title(), "A");
    // No offer record: the placeholder stays in the picture frame.
    EXPECT_TRUE(bubble->imageView()->image());
    EXPECT_TRUE(view->pointInside({view->bounds().width() / 2, -35})) << "the bubble takes touches";
    EXPECT_FALSE(view->pointInside({400, 400}));

    view->setSelected(true);  // already selected: nothing
    EXPECT_EQ(view->calloutView(), bubble);
    view->setSelected(false);
    EXPECT_EQ(bubble->superview(), nullptr);
    EXPECT_FALSE(view->pointInside({view->bounds().width() / 2, -35}));
    view->setSelected(true);
    EXPECT_EQ(view->calloutView(), bubble) << "made once, kept for later selections";
}

TEST(NearbyMapGeometryTest, TheMapHolderAndTheNearbyMapShareOneContainment) {
    const kit::Rect container(0, 0, 375, 667);
    struct Case {
        kit::Rect rect;
        kit::Size offset;
    };
    const Case cases[] = {
        {kit::Rect(300, 100, 100, 50), {-25, 0}},   // over the right edge
        {kit::Rect(267, 100, 100, 50), {0, 0}},     // exactly inside
        {kit::Rect(-10, 100, 400, 50), {-15, 0}},   // both sides: the right wins
        {kit::Rect(10, -20, 50, 50), {0, 20}},      // over the top
        {kit::Rect(10, 650, 50, 50), {0, -33}},     // over the bottom
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PXNearbyMapViewControlle::offsetToContainRect(c.rect, container), c.offset);
    }
}

}  // namespace
