// The map pieces nothing opens: the geometry helpers, the follow-once
// Google map screen, the demonstration pin, the plain bubble and the empty
// screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "kit/foundation/Log.h"
#include "kit/maps/MapProjection.h"
#include "kit/maps/PointAnnotation.h"
#include "kit/render/Renderer.h"
#include "kit/ui/Screen.h"
#include "location/CommonUtility.h"
#include "location/CusAnnotationView.h"
#include "location/MyLocationViewController.h"
#include "location/PXNearbyMessageViewController.h"
#include "location/PositionServiceTestSupport.h"
#include "location/QVCustomCalloutView.h"
#include "shell/UiFixture.h"
#include "support/PixelProbe.h"

namespace {

using kit::MapPoint;
using kit::MapRect;

// Builds a fresh point annotation at the given coordinate; the geometry cases project it to a map
// point, and the pin test uses it as the demonstration pin's annotation.
std::shared_ptr<kit::PointAnnotation> at(double latitude, double longitude) {
    auto a = kit::PointAnnotation::create();
    a->setCoordinate({latitude, longitude});
    return a;
}

TEST(CommonUtilityTest, GeometryHelpers) {
    const MapRect a{{1, 2}, {3, 4}}, b{{10, 0}, {1, 1}};
    const MapPoint two[] = {{1, 5}, {4, 2}};
    auto line = kit::Polyline::create({{39.9, 116.1}, {39.8, 116.2}});
    auto p1 = at(39.9, 116.3), p2 = at(31.2, 121.5);
    const MapPoint m1 = kit::MapProjection::mapPointForCoordinate(p1->coordinate());
    const MapPoint m2 = kit::MapProjection::mapPointForCoordinate(p2->coordinate());
    // The expected rectangle for two annotations: its origin is the smaller x and y of the two
    // projected points and its size is their absolute differences, so the order of p1 and p2 does
    // not matter.
    const MapRect annotationsRect{{std::min(m1.x, m2.x), std::min(m1.y, m2.y)},
                                  {std::fabs(m1.x - m2.x), std::fabs(m1.y - m2.y)}};
    // Each case defers its call in a std::function, so the loop can open a fresh log capture
    // before the call runs.
    struct Case {
        const char* name;
        std::function<MapRect()> run;
        MapRect expected;
        const char* logged;  // the method named in the log, or nullptr
    };
    const MapRect zero{};
    // Union of two: a spans x 1..4, y 2..6 and b spans x 10..11, y 0..1, giving {{1,0},{10,6}};
    // two points {1,5},{4,2} give origin (1,2) and size 3x3. A count of zero, a null list, no
    // overlays, one point or one annotation must give the zero rectangle and log the method's
    // name.
    const Case cases[] = {
        {"union of two", [&] { return CommonUtility::unionMapRect1(a, b); }, MapRect{{1, 0}, {10, 6}}, nullptr},
        {"union of a list of one", [&] { return CommonUtility::mapRectUnion(&a, 1); }, a, nullptr},
        {"union of none", [&] { return CommonUtility::mapRectUnion(&a, 0); }, zero,
         "+[CommonUtility mapRectUnion:count:]"},
        {"union of null", [&] { return CommonUtility::mapRectUnion(nullptr, 2); }, zero,
         "+[CommonUtility mapRectUnion:count:]"},
        {"one overlay: its own rectangle", [&] { return CommonUtility::mapRectForOverlays({line}); },
         line->boundingMapRect(), nullptr},
        {"no overlays", [&] { return CommonUtility::mapRectForOverlays({}); }, zero,
         "+[CommonUtility mapRectForOverlays:]"},
        {"two points", [&] { return CommonUtility::minMapRectForMapPoints(two, 2); }, MapRect{{1, 2}, {3, 3}}, nullptr},
        {"one point", [&] { return CommonUtility::minMapRectForMapPoints(two, 1); }, zero,
         "+[CommonUtility minMapRectForMapPoints:count:]"},
        {"two annotations", [&] { return CommonUtility::minMapRectForAnnotations({p1, p2}); }, annotationsRect,
         nullptr},
        {"one annotation", [&] { return CommonUtility::minMapRectForAnnotations({p1}); }, zero,
         "+[CommonUtility minMapRectForAnnotations:]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per case keeps one case's log line from deciding the next; a case with no
        // named method must leave the log empty.
        kit::LogCapture log;
        EXPECT_EQ(c.run(), c.expected);
        if (c.logged)
            EXPECT_TRUE(log.contains(std::string("InvalidArgumentException for ") + c.logged));
        else
            EXPECT_TRUE(log.lines().empty());
    }
}

TEST(CommonUtilityTest, CoordinateTextsAndPolylines) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> token;
        std::optional<std::vector<kit::LocationCoordinate2D>> expected;
    };
    using C = kit::LocationCoordinate2D;
    // Texts are read as longitude,latitude pairs, so "1,2,3" gives one coordinate with latitude 2
    // and longitude 1. A single number or an empty text gives an empty list; only a nil text gives
    // nullopt.
    const Case cases[] = {
        {std::string("1,2,3"), std::nullopt, std::vector<C>{{2, 1}}},  // the odd last part is dropped
        {std::string("116.1,39.9;116.2,39.8"), std::string(";"), std::vector<C>{{39.9, 116.1}, {39.8, 116.2}}},
        {std::string("116.1,39.9"), std::string(","), std::vector<C>{{39.9, 116.1}}},
        {std::string("5"), std::nullopt, std::vector<C>{}},
        {std::string(""), std::nullopt, std::vector<C>{}},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("nil"));
        // The count starts at 99 so an untouched count can be told from one set to zero: a nil
        // text must leave 99, and every other case must write the list's size.
        unsigned count = 99;
        auto got = CommonUtility::coordinatesForString(c.text, &count, c.token);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(count, c.expected ? c.expected->size() : 99u) << "a nil text leaves the count alone";
    }
    // A null count pointer is accepted; "1,2" still yields one coordinate.
    EXPECT_EQ(CommonUtility::coordinatesForString(std::string("1,2"), nullptr, std::nullopt)->size(), 1u);
    // An empty or nil text gives no polyline; a two-pair text gives one whose second coordinate is
    // latitude 39.8, longitude 116.2.
    EXPECT_EQ(CommonUtility::polylineForCoordinateString(std::string("")), nullptr);
    EXPECT_EQ(CommonUtility::polylineForCoordinateString(std::nullopt), nullptr);
    auto line = CommonUtility::polylineForCoordinateString(std::string("116.1,39.9;116.2,39.8"));
    ASSERT_TRUE(line);
    ASSERT_EQ(line->pointCount(), 2u);
    EXPECT_EQ(line->coordinates()[1], (C{39.8, 116.2}));
}

class MyLocationScreenTest : public positiontest::PositionServiceTest {};

// The map opens at a fixed camera at zoom 12 and turns my-location on only once a queued task
// runs. It moves to the first fix at zoom 14, then ignores later fixes so that a camera the user
// set stands.
TEST_F(MyLocationScreenTest, TheCameraGoesToTheFirstFixAtZoom14AndStays) {
    auto screen = std::make_shared<MyLocationViewController>();
    auto view = screen->view();
    auto map = screen->mapView();
    ASSERT_TRUE(map);
    const double side = kit::Screen::main().bounds().width();
    EXPECT_EQ(map->frame(), kit::Rect(0, 0, side, side)) << "a square as wide as the screen";
    EXPECT_EQ(map->camera(), kit::CameraPosition::cameraWithLatitude(-33.868, 151.2086, 12));
    EXPECT_TRUE(map->settings().compassButton());
    EXPECT_TRUE(map->settings().myLocationButton());
    EXPECT_FALSE(map->isMyLocationEnabled()) << "switched on in a task after loading";
    runUntilIdle();
    EXPECT_TRUE(map->isMyLocationEnabled());

    pushFix(-33.8568, 151.2153);
    EXPECT_TRUE(screen->firstLocationUpdate());
    EXPECT_EQ(map->camera(), kit::CameraPosition::cameraWithTarget({-33.8568, 151.2153}, 14));
    // The user moves the map; later fixes leave it there.
    map->setCamera(kit::CameraPosition::cameraWithLatitude(-33.80, 151.28, 11));
    pushFix(-33.8600, 151.2100);
    EXPECT_EQ(map->camera(), kit::CameraPosition::cameraWithLatitude(-33.80, 151.28, 11));

    // Leaving stops the observation (the map may live on).
    EXPECT_EQ(map->observerCount(), 1u);
    view.reset();
    screen.reset();
    EXPECT_EQ(map->observerCount(), 0u);
    pushFix(-33.8700, 151.2000);  // nothing left to call
}

using testsupport::Rgba;

// Turns a point in view units into pixel indices at the 2.0 scale rendered below, truncating
// fractions: (120, 50) reads pixel (240, 100).
Rgba pixelAt(const kit::Pixels& p, double x, double y) {
    return testsupport::unpremultiplied(p, static_cast<int>(x * 2), static_cast<int>(y * 2));
}

class DemoPinTest : public shelltest::UiFixture {};

// The bubble is built on the first selection, taken out of the hierarchy on deselection and reused
// on the next selection; only while it shows does the pin take touches at a point above its bounds
// such as (10, -40).
TEST_F(DemoPinTest, TheDemonstrationPinBuildsItsBubbleOnceAndItsButtonLogsTheCoordinate) {
    auto pin = at(39.908700, 116.397500);
    auto view = CusAnnotationView::create(pin, std::string("cus"));
    EXPECT_EQ(view->bounds(), kit::Rect(0, 0, 150, 60));
    view->setName(std::string("客户"));
    EXPECT_EQ(view->name(), "客户");
    EXPECT_EQ(view->nameLabel()->text(), "客户");
    auto portrait = kit::Image::named("normal_annotation");
    view->setPortrait(portrait);
    EXPECT_EQ(view->portrait(), portrait);

    view->setSelected(true);
    auto bubble = view->calloutView();
    ASSERT_TRUE(bubble);
    // Relative to the 150x60 pin, the 200-wide bubble is centred, x = (150 - 200) / 2 = -25, and
    // its 70-point height sits wholly above the pin, y = -70.
    EXPECT_EQ(bubble->frame(), kit::Rect(-25, -70, 200, 70));
    view->setSelected(true);
    view->setSelected(false);
    EXPECT_EQ(bubble->superview(), nullptr);
    EXPECT_FALSE(view->pointInside({10, -40}));
    view->setSelected(true);
    EXPECT_EQ(view->calloutView(), bubble) << "built once";
    EXPECT_TRUE(view->pointInside({10, -40})) << "the open bubble takes touches";

    // The capture opens just before the tap, so only the button's line is checked; it carries the
    // pin's coordinate to six decimals.
    kit::LogCapture log;
    ASSERT_TRUE(view->testButton());
    view->testButton()->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
    EXPECT_TRUE(log.contains("coordinate = {39.908700, 116.397500}"));
}

// The bubble sits at (20,20) inside a larger holder, so that its shadow, which falls outside its
// own frame, can be sampled at x 18.
TEST_F(DemoPinTest, ThePlainBubbleDrawsTheSameShapeAndTheEmptyScreenIsGrey) {
    auto holder = kit::View::create(kit::Rect(0, 0, 240, 110));
    holder->addSubview(QVCustomCalloutView::create(kit::Rect(20, 20, 200, 70)));
    auto p = kit::Renderer::renderView(*holder, 2.0);
    // Samples are offsets into the 200x70 bubble: the body's middle, a point near the bottom
    // centre where the arrow lies, and a point further left at about the same height that must be
    // fully clear.
    Rgba body = pixelAt(p, 20 + 100, 20 + 30);
    EXPECT_NEAR(body.r, 61, 4);
    EXPECT_GT(body.a, 240);
    EXPECT_GT(pixelAt(p, 20 + 100, 20 + 63).a, 200) << "the arrow";
    EXPECT_EQ(pixelAt(p, 20 + 30, 20 + 68).a, 0) << "clear beside the arrow";
    EXPECT_GT(pixelAt(p, 18, 50).a, 30) << "the shadow";

    auto screen = std::make_shared<PXNearbyMessageViewController>();
    show(screen);
    // The empty screen has no subviews and a background of 244/255 in each of red, green and blue.
    EXPECT_EQ(screen->view()->backgroundColor(), kit::Color::rgba(244 / 255.0f, 244 / 255.0f, 244 / 255.0f));
    EXPECT_TRUE(screen->view()->subviews().empty());
}

}  // namespace
