// Animated camera moves of both maps, as the window draws them: the camera
// code reads is final at once, the drawing goes there over the animation.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/location/LocationTestSupport.h"
#include "kit/maps/AMapView.h"
#include "kit/maps/GoogleMapView.h"
#include "kit/maps/MapCalloutView.h"
#include "kit/maps/PointAnnotation.h"
#include "kit/maps/Polyline.h"
#include "kit/render/Renderer.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "support/PixelProbe.h"

using kit::AMapView;
using kit::LocationCoordinate2D;
using kit::Point;
using kit::Rect;

namespace {

using Match = std::function<bool(const testsupport::Rgba&)>;

// The middle (points) of the pixels that match, within the rectangle
// (points) of a drawing at scale pixels a point; nullopt when none matches.
std::optional<Point> middleOf(const kit::Pixels& px, const Match& match, Rect within, double scale = 1) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = int(within.minY() * scale); y < int(within.maxY() * scale) && y < px.height; ++y) {
        for (int x = int(within.minX() * scale); x < int(within.maxX() * scale) && x < px.width; ++x) {
            if (!match(testsupport::unpremultiplied(px, x, y))) continue;
            sx += x + 0.5;
            sy += y + 0.5;
            ++n;
        }
    }
    if (n == 0) return std::nullopt;
    return Point{sx / n / scale, sy / n / scale};
}

kit::Pixels drawn(kit::Window& window) {
    window.prepareForDisplay();  // as the window host does before each frame
    return kit::Renderer::renderWindow(window, 1.0);
}

// The annotation views of the AMap tests: plain magenta squares.
const Match kMagenta = [](const testsupport::Rgba& c) { return c.r > 200 && c.g < 60 && c.b > 200; };
// The callout's white (the ground is darker).
const Match kWhite = [](const testsupport::Rgba& c) { return c.r > 252 && c.g > 252 && c.b > 252; };
// The map's line overlay over the ground.
const Match kLine = [](const testsupport::Rgba& c) { return c.b > 200 && c.r < 120 && c.g < 170; };
// The blue of the user location dot.
const Match kDot = [](const testsupport::Rgba& c) { return c.b > 200 && c.r < 80 && c.g > 100 && c.g < 170; };

class Squares : public kit::AMapViewDelegate {
public:
    std::shared_ptr<kit::AnnotationView> mapViewViewForAnnotation(
        AMapView&, const std::shared_ptr<kit::Annotation>& a) override {
        ++asked;
        auto view = kit::AnnotationView::create(a, std::string("square"));
        view->setBounds(Rect(0, 0, 12, 12));
        view->setBackgroundColor(kit::Color::rgba(1, 0, 1));
        view->setCanShowCallout(true);
        return view;
    }
    int asked = 0;
};

class AMapCameraMoveTest : public locationtest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        window = kit::Window::create(Rect(0, 0, 320, 480));
        window->setHidden(false);
        map = AMapView::create(Rect(0, 0, 320, 240));
        map->setZoomLevel(14);
        map->setCenterCoordinate(kBeijing);
        map->setDelegate(squares);
        window->addSubview(map);
        window->layoutIfNeeded();
    }
    // The coordinate shown at a point of the map now.
    LocationCoordinate2D at(Point p) const { return map->convertPoint(p, map.get()); }
    // Puts the annotation (a square) and a north-south line through it.
    std::shared_ptr<kit::PointAnnotation> place(LocationCoordinate2D c) {
        auto a = kit::PointAnnotation::create();
        a->setCoordinate(c);
        map->addAnnotation(a);
        map->addOverlay(kit::Polyline::create({{c.latitude - 0.02, c.longitude}, {c.latitude + 0.02, c.longitude}}));
        return a;
    }
    // Where the square and the line are drawn (x of each; the square's y).
    struct Drawn {
        Point square;
        double line;
    };
    Drawn whereDrawn() {
        auto px = drawn(*window);
        auto square = middleOf(px, kMagenta, Rect(0, 0, 320, 240));
        auto line = middleOf(px, kLine, Rect(0, 20, 320, 20));  // a band well above the square
        EXPECT_TRUE(square && line);
        return Drawn{square.value_or(Point{-1, -1}), line ? line->x : -1};
    }
    static constexpr LocationCoordinate2D kBeijing{39.9087, 116.3975};
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<AMapView> map;
    std::shared_ptr<Squares> squares = std::make_shared<Squares>();
};

constexpr double kDuration = AMapView::kAnimationDuration;

TEST_F(AMapCameraMoveTest, AnAnimatedMoveIsDrawnPartWayAlongEaseInOutWhileTheCameraIsFinalAtOnce) {
    struct Case {
        const char* name;
        Point square;  // where the annotation sits before the move
        std::function<void()> move;
        double xAtQuarter, xAtHalf, xAtEnd;  // where its middle is drawn
    } cases[] = {
        // 100 points east: the square goes 100 points west; the ease-in-out
        // curve covers 12.9 % of the way at a quarter of the time, half at half.
        {"centre", {160, 120}, [this] { map->setCenterCoordinate(at({260, 120}), true); },
         147.1, 110, 60},
        // One level in about the middle: 40 points east become 80; half way
        // the zoom is 14.5 (40 * 2^0.5), a quarter of the time 14.129.
        {"zoom", {200, 120}, [this] { map->setZoomLevel(15, true); }, 203.7, 216.6, 240},
        // A region centred 100 points west, at the zoom level of the region.
        {"region", {160, 120},
         [this] { map->setRegion(kit::CoordinateRegion{at({60, 120}), map->region().span}, true); },
         172.9, 210, 260},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map->setZoomLevel(14);
        map->setCenterCoordinate(kBeijing);
        auto square = place(at(c.square));
        window->layoutIfNeeded();
        ASSERT_NEAR(whereDrawn().square.x, c.square.x, 0.6);

        c.move();
        // The camera, the annotation view's frame and hit testing are final at once.
        auto view = map->viewForAnnotation(square.get());
        ASSERT_TRUE(view);
        EXPECT_NEAR(view->frame().midX(), c.xAtEnd, 0.01);
        EXPECT_NEAR(map->convertCoordinate(square->coordinate(), map.get()).x, c.xAtEnd, 0.01);
        EXPECT_EQ(window->hitTest(Point{c.xAtEnd, 120}), view.get()) << "taps go where the camera is";
        auto atStart = whereDrawn();
        EXPECT_NEAR(atStart.square.x, c.square.x, 0.6) << "drawn where it was";

        advance(kDuration / 4);
        auto quarter = whereDrawn();
        EXPECT_NEAR(quarter.square.x, c.xAtQuarter, 0.8);
        EXPECT_NEAR(quarter.line, quarter.square.x, 1.5) << "the base map moves with the annotations";
        EXPECT_NEAR(quarter.square.y, 120, 0.6);
        advance(kDuration / 4);
        auto half = whereDrawn();
        EXPECT_NEAR(half.square.x, c.xAtHalf, 0.8);
        EXPECT_NEAR(half.line, half.square.x, 1.5);
        auto shot = map->takeSnapshot();
        auto inShot = middleOf(*shot->pixels(), kMagenta, Rect(0, 0, 320, 240), shot->scale());
        ASSERT_TRUE(inShot);
        EXPECT_NEAR(inShot->x, c.xAtHalf, 0.8) << "the map's snapshot shows it where it is drawn";

        advance(kDuration / 2 + 0.02);
        auto end = whereDrawn();
        EXPECT_NEAR(end.square.x, c.xAtEnd, 0.6) << "drawn where the camera is";
        EXPECT_NEAR(end.line, end.square.x, 1.5);
        EXPECT_EQ(view->transform(), kit::AffineTransform{}) << "nothing is left moved";
        map->removeAnnotations(map->annotations());
        map->removeOverlays(map->overlays());
    }
}

TEST_F(AMapCameraMoveTest, AnAnnotationTheMoveTakesOffScreenIsDrawnUntilItLeaves) {
    auto square = place(at({100, 120}));
    auto view = map->viewForAnnotation(square.get());
    ASSERT_TRUE(view);
    const auto asked = squares->asked;
    map->setCenterCoordinate(at({460, 120}), true);  // 300 points east: the square's place is at -200
    EXPECT_NEAR(view->frame().midX(), -200, 0.01);
    advance(kDuration / 4);
    EXPECT_NEAR(whereDrawn().square.x, 61.3, 0.8) << "still drawn, on its way out";
    EXPECT_EQ(map->viewForAnnotation(square.get()), view);
    EXPECT_NE(window->hitTest(Point{61, 120}), view.get()) << "taps go where the camera is";
    EXPECT_EQ(squares->asked, asked) << "no view asked for again";
    advance(kDuration);
    EXPECT_EQ(map->viewForAnnotation(square.get()), nullptr);
    EXPECT_EQ(map->reuseQueueCount("square"), 1u) << "queued once the move is over";
    EXPECT_FALSE(middleOf(drawn(*window), kMagenta, Rect(0, 0, 320, 240)));
}

TEST_F(AMapCameraMoveTest, ASelectedAnnotationsCalloutIsDrawnWithIt) {
    auto square = place(kBeijing);
    square->setTitle("Here");
    map->selectAnnotation(square, false);
    ASSERT_TRUE(map->calloutView());
    map->setShowsCompass(false);  // white too
    auto calloutX = [&] {
        auto p = middleOf(drawn(*window), kWhite, Rect(0, 0, 320, 112));  // above the square
        EXPECT_TRUE(p);
        return p ? p->x : -1;
    };
    ASSERT_NEAR(calloutX(), 160, 1);
    map->setCenterCoordinate(at({260, 120}), true);
    EXPECT_NEAR(map->calloutView()->frame().midX(), 60, 0.01);
    advance(kDuration / 2);
    EXPECT_NEAR(calloutX(), 110, 1);
    EXPECT_NEAR(whereDrawn().square.x, 110, 0.8);
    advance(kDuration);
    EXPECT_NEAR(calloutX(), 60, 1);
}

TEST_F(AMapCameraMoveTest, AMoveThatInterruptsOneStartsWhereTheMapIsDrawn) {
    place(kBeijing);  // drawn at (160, 120) at the start of each case
    const LocationCoordinate2D east = at({260, 120}), west = at({60, 120});
    struct Case {
        const char* name;
        std::function<void()> interrupt;
        double xAtOnce;          // the square's middle right after the interruption
        double xHalfWayOnwards;  // half the animation later (the same when it ended)
    } cases[] = {
        // Half way to the east the square is drawn at 110; the move back
        // west starts there and is half way from 110 to 160 after half its time.
        {"animated move", [&] { map->setCenterCoordinate(kBeijing, true); }, 110, 135},
        {"move without animation", [&] { map->setCenterCoordinate(west, false); }, 260,
         260},
        // The drag takes the camera 20 points further east from where it is.
        {"user's drag", [this] { map->drag({-20, 0}); }, 40, 40},
        // The zoom about the square's place at the camera keeps it there.
        {"user's zoom", [this] { map->zoom(1, Point{60, 120}); }, 60, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map->setCenterCoordinate(kBeijing);
        ASSERT_NEAR(whereDrawn().square.x, 160, 0.6);
        map->setCenterCoordinate(east, true);
        advance(kDuration / 2);
        ASSERT_NEAR(whereDrawn().square.x, 110, 0.8);
        c.interrupt();
        EXPECT_NEAR(whereDrawn().square.x, c.xAtOnce, 0.8);
        advance(kDuration / 2);
        EXPECT_NEAR(whereDrawn().square.x, c.xHalfWayOnwards, 0.8);
        advance(kDuration);
        EXPECT_NEAR(whereDrawn().square.x, map->convertCoordinate(kBeijing, map.get()).x, 0.6);
        map->setZoomLevel(14);
    }
}

TEST_F(AMapCameraMoveTest, AMovingMapAsksForAFrameEveryRefreshAndAStillOneForNone) {
    place(kBeijing);
    drawn(*window);
    // Still: no timer, nothing to draw.
    auto changes = window->changeCount();
    clock().set(clock().now() + 1);
    EXPECT_EQ(loop().runUntilIdle(), 0) << "a still map runs no timer";
    EXPECT_EQ(window->changeCount(), changes);

    map->setCenterCoordinate(at({260, 120}), true);
    drawn(*window);
    double last = 160;
    int frames = 0, further = 0;
    const double refresh = 1.0 / 60 + 1e-9;
    for (double t = refresh; t < kDuration; t += refresh) {
        changes = window->changeCount();
        advance(refresh);
        ASSERT_GT(window->changeCount(), changes) << "a frame is asked for at " << t;
        double x = whereDrawn().square.x;
        EXPECT_LE(x, last) << "never back, at " << t;
        further += x < last;
        last = x;
        ++frames;
    }
    EXPECT_GE(frames, 20);
    EXPECT_GE(further, 16) << "the frames are drawn further on, one after the other";
    advance(0.1);
    EXPECT_NEAR(whereDrawn().square.x, 60, 0.6);
    changes = window->changeCount();
    clock().set(clock().now() + 1);
    EXPECT_EQ(loop().runUntilIdle(), 0) << "the frames stop when the map arrives";
    EXPECT_EQ(window->changeCount(), changes);
}

class GoogleCameraMoveTest : public locationtest::DeviceTest {};

TEST_F(GoogleCameraMoveTest, TheMyLocationButtonsMoveIsDrawnPartWayAndEndsWhereTheCameraIs) {
    auto window = kit::Window::create(Rect(0, 0, 320, 480));
    window->setHidden(false);
    auto map = kit::GoogleMapView::mapWithFrame(Rect(0, 0, 320, 320),
                                                kit::CameraPosition::cameraWithLatitude(-33.868, 151.2086, 12));
    window->addSubview(map);
    map->setMyLocationEnabled(true);
    map->settings().setMyLocationButton(true);
    window->layoutIfNeeded();
    runUntilIdle();
    // The device 80 points west of the camera's target.
    auto here = map->coordinateForPoint({80, 160});
    source().pushFix(fix(here.latitude, here.longitude));
    runUntilIdle();
    const Rect mapArea(0, 0, 320, 260);  // above the button, which shows a dot too
    auto dotX = [&] {
        auto p = middleOf(drawn(*window), kDot, mapArea);
        EXPECT_TRUE(p);
        return p ? p->x : -1;
    };
    ASSERT_NEAR(dotX(), 80, 0.6);

    kit::UIDriver driver(window);
    driver.tap(map->myLocationButton());
    EXPECT_NEAR(map->camera().target.longitude, here.longitude, 1e-9) << "the camera is there at once";
    EXPECT_NEAR(map->pointForCoordinate(here).x, 160, 1e-6);
    EXPECT_NEAR(dotX(), 80, 0.6) << "drawn where it was";
    const double duration = kit::GoogleMapView::kAnimationDuration;
    advance(duration / 4);
    EXPECT_NEAR(dotX(), 90.3, 0.8);
    advance(duration / 4);
    EXPECT_NEAR(dotX(), 120, 0.8);

    // Sent back 80 points west with animation: it starts from 120.
    auto west = map->coordinateForPoint({80, 160});
    map->animateToCameraPosition(kit::CameraPosition::cameraWithTarget(west, map->camera().zoom));
    EXPECT_NEAR(dotX(), 120, 0.8) << "no jump";
    advance(duration / 2);
    EXPECT_NEAR(dotX(), 180, 0.8) << "half way from 120 to 240";

    // A camera set without animation ends the move there.
    map->setCamera(kit::CameraPosition::cameraWithTarget(here, map->camera().zoom));
    EXPECT_NEAR(dotX(), 160, 0.6);
    advance(1);
    EXPECT_NEAR(dotX(), 160, 0.6);
    // So does a user's drag: the dot is drawn where the finger takes the map.
    map->animateToCameraPosition(kit::CameraPosition::cameraWithTarget(west, map->camera().zoom));
    advance(duration / 4);
    EXPECT_NEAR(dotX(), 170.3, 0.8);
    map->drag({-20, 0});
    EXPECT_NEAR(dotX(), 220, 0.6);
    advance(1);
    EXPECT_NEAR(dotX(), 220, 0.6);
    auto changes = window->changeCount();
    clock().set(clock().now() + 1);
    EXPECT_EQ(loop().runUntilIdle(), 0) << "a still map runs no timer";
    EXPECT_EQ(window->changeCount(), changes);
}

}  // namespace
