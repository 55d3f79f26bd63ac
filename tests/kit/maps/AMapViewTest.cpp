/*
 * Tests AMapView, a map view positioned by zoom level and centre coordinate, against a simulated
 * device and UI. makeMap builds a 320 by 240 map at zoom 14 over Beijing and then attaches a
 * Recorder delegate. The Recorder logs region, selection, tracking and user-location reports as
 * short texts and supplies pin views through the map's reuse queue. Tests move the camera by code,
 * drags and pans, and advance simulated time past animations. They also convert between points and
 * coordinates, add, remove and tap annotations, and push device fixes to drive the user-location
 * dot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kit/location/CoordinateConverter.h"
#include "kit/location/LocationTestSupport.h"
#include "kit/maps/AMapView.h"
#include "kit/maps/MapCalloutView.h"
#include "kit/maps/PinAnnotationView.h"
#include "kit/maps/PointAnnotation.h"
#include "kit/ui/Label.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"

using kit::AMapView;
using kit::Annotation;
using kit::AnnotationView;
using kit::LocationCoordinate2D;
using kit::PointAnnotation;

namespace {

// Records the map's reports as short texts, in order; makes pin views
// through the reuse queue as the system's code does.
class Recorder : public kit::AMapViewDelegate {
public:
    // Region reports are logged with their animation flag, so tests compare exact sequences.
    void mapViewRegionWillChangeAnimated(AMapView&, bool animated) override {
        events.push_back(animated ? "will(animated)" : "will");
    }
    void mapViewRegionDidChangeAnimated(AMapView& map, bool animated) override {
        events.push_back(animated ? "did(animated)" : "did");
        // The centre is read at did-change time, so a test can see where an animated move landed.
        centresAtDid.push_back(map.centerCoordinate());
    }
    std::shared_ptr<AnnotationView> mapViewViewForAnnotation(AMapView& map,
                                                             const std::shared_ptr<Annotation>& a) override {
        asked.push_back(a.get());
        // Annotations that are not PointAnnotations, the user location among them, get nullptr,
        // and the map falls back to its own view.
        if (!std::dynamic_pointer_cast<PointAnnotation>(a)) return nullptr;
        // A dequeued view must be pointed at the new annotation; reused counts how often that
        // happened.
        auto view = map.dequeueReusableAnnotationViewWithIdentifier("pin");
        if (view) {
            ++reused;
            view->setAnnotation(a);
        } else {
            view = kit::PinAnnotationView::create(a, std::string("pin"));
        }
        return view;
    }
    void mapViewDidSelectAnnotationView(AMapView&, AnnotationView& v) override {
        // Titles identify annotations in the log; an untitled one is logged as ?.
        events.push_back("select " + v.annotation()->title().value_or("?"));
    }
    void mapViewDidDeselectAnnotationView(AMapView&, AnnotationView& v) override {
        events.push_back("deselect " + v.annotation()->title().value_or("?"));
    }
    void mapViewDidUpdateUserLocation(AMapView&, kit::AMapUserLocation& u, bool) override {
        userPositions.push_back(u.coordinate());
    }
    void mapViewDidChangeUserTrackingMode(AMapView&, kit::UserTrackingMode mode, bool) override {
        // The mode is logged as its integer value; after a drag the test expects "tracking 0"
        // together with mode None.
        events.push_back("tracking " + std::to_string(int(mode)));
    }
    std::vector<std::string> events;
    std::vector<LocationCoordinate2D> centresAtDid;
    std::vector<const Annotation*> asked;
    std::vector<LocationCoordinate2D> userPositions;
    int reused = 0;
};

// Makes a titled point annotation; the title is what Recorder logs.
std::shared_ptr<PointAnnotation> pin(double lat, double lon, const std::string& title) {
    auto a = PointAnnotation::create();
    a->setCoordinate({lat, lon});
    a->setTitle(title);
    return a;
}

class AMapViewTest : public locationtest::DeviceTest {
protected:
    // Zoom and centre are set before the delegate, so setup records no events.
    std::shared_ptr<AMapView> makeMap() {
        auto map = AMapView::create(kit::Rect(0, 0, 320, 240));
        map->setZoomLevel(14);
        map->setCenterCoordinate(kBeijing);
        map->setDelegate(recorder);
        return map;
    }
    // Static so the case lambdas can use it without capturing the fixture.
    static constexpr LocationCoordinate2D kBeijing{39.9087, 116.3975};
    // One recorder per fixture, shared by every map a test makes; tests clear its events before
    // acting.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(AMapViewTest, ProgrammaticMovesReportOnlyRealChanges) {
    struct Case {
        const char* name;
        std::function<void(AMapView&)> move;
        std::vector<std::string> atOnce;
        std::vector<std::string> afterAnimation;
    } cases[] = {
        {"same centre", [](AMapView& m) { m.setCenterCoordinate(kBeijing, false); }, {}, {}},
        {"same centre animated", [](AMapView& m) { m.setCenterCoordinate(kBeijing, true); }, {}, {}},
        {"same zoom", [](AMapView& m) { m.setZoomLevel(14, true); }, {}, {}},
        {"zoom beyond the limit clamps", [](AMapView& m) { m.setZoomLevel(25); }, {"will", "did"}, {}},
        {"new centre", [](AMapView& m) { m.setCenterCoordinate({39.95, 116.40}, false); }, {"will", "did"}, {}},
        {"new centre animated", [](AMapView& m) { m.setCenterCoordinate({39.95, 116.40}, true); },
         {"will(animated)"}, {"did(animated)"}},
        {"zoom animated", [](AMapView& m) { m.setZoomLevel(13.5, true); }, {"will(animated)"}, {"did(animated)"}},
        {"invalid centre", [](AMapView& m) { m.setCenterCoordinate({91, 0}, false); }, {}, {}},
    };
    // Moves that change nothing, including an invalid latitude of 91, report nothing. An
    // unanimated change reports will and did at once, and an animated one reports will now and did
    // only after kAnimationDuration. A fresh map is made per case.
    for (const auto& c : cases) {
        auto map = makeMap();
        recorder->events.clear();
        c.move(*map);
        EXPECT_EQ(recorder->events, c.atOnce) << c.name;
        // Just short of the animation's end nothing more has arrived; 0.02 later the animated
        // did-change has.
        advance(AMapView::kAnimationDuration - 0.01);
        EXPECT_EQ(recorder->events, c.atOnce) << c.name << ": did-change waits for the animation";
        advance(0.02);
        auto all = c.atOnce;
        all.insert(all.end(), c.afterAnimation.begin(), c.afterAnimation.end());
        EXPECT_EQ(recorder->events, all) << c.name;
    }
    auto map = makeMap();
    EXPECT_EQ(map->zoomLevel(), 14);
    map->setZoomLevel(25);
    // Zoom 25 is clamped to kDefaultMaxZoomLevel.
    EXPECT_EQ(map->zoomLevel(), AMapView::kDefaultMaxZoomLevel);
}

TEST_F(AMapViewTest, AnInterruptedAnimationEndsBeforeTheNextMoveBegins) {
    auto map = makeMap();
    recorder->events.clear();
    map->setCenterCoordinate({39.95, 116.40}, true);
    // A new move during an animation first ends the old one with did(animated), then reports its
    // own will and did.
    map->setCenterCoordinate({39.96, 116.41}, false);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will(animated)", "did(animated)", "will", "did"}));
    advance(1);
    EXPECT_EQ(recorder->events.size(), 4u) << "the interrupted animation reports once";
    // The final centre is the later target.
    EXPECT_EQ(map->centerCoordinate(), (LocationCoordinate2D{39.96, 116.41}));
}

TEST_F(AMapViewTest, DraggingMovesTheContentWithTheFingerAndStopsTracking) {
    auto map = makeMap();
    // Following the user; a drag ends it.
    map->setUserTrackingMode(kit::UserTrackingMode::Follow);
    auto before = map->convertPoint({160, 120}, map.get());
    // The coordinate 100 points right of the map's middle.
    auto east = map->convertPoint({260, 120}, map.get());
    recorder->events.clear();

    map->drag({-100, 0});  // finger moves left: what was 100 points east is now in the middle
    // Tracking is reported as stopped before the region reports.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"tracking 0", "will", "did"}));
    EXPECT_EQ(map->userTrackingMode(), kit::UserTrackingMode::None);
    EXPECT_NEAR(map->centerCoordinate().longitude, east.longitude, 1e-9);
    EXPECT_NEAR(map->centerCoordinate().latitude, before.latitude, 1e-9);
    auto p = map->convertCoordinate(before, map.get());
    // The old centre moved 100 points left, from x 160 to 60, with y unchanged.
    EXPECT_NEAR(p.x, 60, 1e-6);
    EXPECT_NEAR(p.y, 120, 1e-6);

    recorder->events.clear();
    // A zero drag moves nothing and reports nothing.
    map->drag({0, 0});
    EXPECT_TRUE(recorder->events.empty());

    // Step by step through the map's pan: one will-change, one did-change.
    auto& pan = *map->panGestureRecognizer();
    auto start = map->centerCoordinate();
    // The pan is begun on the annotation layer.
    ASSERT_TRUE(pan.beginPan(map->annotationLayer()));
    pan.movePan({0, 30});
    // Translations count from the pan's start: after 30 and then 60, the content is 60 points
    // down, not 90.
    pan.movePan({0, 60});
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will"}));
    // Did-change waits for the pan to end, so the moves during it report only the one will.
    pan.endPan();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "did"}));
    EXPECT_NEAR(map->convertCoordinate(start, map.get()).y, 120 + 60, 1e-6) << "the old centre went down with the finger";
}

TEST_F(AMapViewTest, ConversionsHonourTheScreenAnchorAndOtherViews) {
    auto window = kit::Window::create(kit::Rect(0, 0, 320, 480));
    auto map = makeMap();
    // The map sits 64 points down in a 320 by 480 window.
    map->setFrame(kit::Rect(0, 64, 320, 240));
    window->addSubview(map);
    // Anchor (0.5, 0.25) puts the centre coordinate at 160, 60 in the map: a quarter of 240 down.
    map->setScreenAnchor({0.5, 0.25});
    // In window space that point is 160, 64 + 60 = 124.
    auto c = map->convertPoint({160, 64 + 60}, window.get());
    EXPECT_NEAR(c.latitude, kBeijing.latitude, 1e-9);
    EXPECT_NEAR(c.longitude, kBeijing.longitude, 1e-9);
    // A null view gives window coordinates, the same 160, 124.
    auto p = map->convertCoordinate(kBeijing, nullptr);
    EXPECT_NEAR(p.x, 160, 1e-6);
    EXPECT_NEAR(p.y, 124, 1e-6);
    EXPECT_EQ(map->getMapStatus().screenAnchor, (kit::Point{0.5, 0.25}));
}

TEST_F(AMapViewTest, RegionFollowsTheCameraAndSettingItFitsTheSpan) {
    auto map = makeMap();
    auto r = map->region();
    EXPECT_NEAR(r.center.latitude, kBeijing.latitude, 1e-9);
    // The longitude span is the view width over the world width in points at zoom 14, times 360:
    // 320 / (256 × 16384) × 360 is about 0.0275 degrees.
    EXPECT_NEAR(r.span.longitudeDelta, 320.0 / (256 * std::exp2(14)) * 360, 1e-12);
    EXPECT_GT(r.span.latitudeDelta, 0);

    kit::CoordinateRegion wanted{{31.23, 121.47}, {0.05, 0.2}};
    // setRegion fits the wanted span inside the view, so neither side may come out smaller.
    map->setRegion(wanted, false);
    auto got = map->region();
    EXPECT_NEAR(got.center.latitude, 31.23, 1e-9);
    EXPECT_GE(got.span.longitudeDelta, 0.2 - 1e-9);
    // At latitude 31.23, 0.2 degrees over 320 points forces roughly 0.128 degrees over 240 points,
    // more than 0.05, so longitude is the side that fits exactly.
    EXPECT_GE(got.span.latitudeDelta, 0.05 - 1e-9);
    // The tighter side fits exactly.
    EXPECT_NEAR(got.span.longitudeDelta, 0.2, 1e-9);
}

TEST_F(AMapViewTest, AnnotationViewsComeAndGoWithTheScreenThroughTheReuseQueue) {
    auto map = makeMap();
    auto near = pin(39.9087, 116.3975, "near");
    auto far = pin(39.9087, 116.60, "far");  // some 17 km east: off screen at zoom 14
    map->addAnnotations({near, far});
    EXPECT_EQ(map->annotations().size(), 2u);
    // Only the on-screen annotation is asked for a view.
    ASSERT_EQ(recorder->asked, (std::vector<const Annotation*>{near.get()}));
    auto nearView = map->viewForAnnotation(near.get());
    ASSERT_TRUE(nearView);
    EXPECT_EQ(map->viewForAnnotation(far.get()), nullptr);
    // The pin's tip marks the coordinate.
    EXPECT_NEAR(nearView->frame().maxY(), 120, 1e-6);
    // The pin view's bottom centre sits on the coordinate's screen point, 160, 120.
    EXPECT_NEAR(nearView->frame().midX(), 160, 1e-6);
    EXPECT_TRUE(nearView->isDescendantOf(map.get()));

    // Moving to the far pin: the near view is queued, then handed to the far one.
    map->setCenterCoordinate(far->coordinate());
    // Moving to the far pin asks the delegate once more; the near view, now off screen, went to
    // the queue and was dequeued for it.
    EXPECT_EQ(recorder->asked.size(), 2u);
    EXPECT_EQ(recorder->reused, 1);
    EXPECT_EQ(map->viewForAnnotation(far.get()), nearView);
    // The reused view now holds the far annotation.
    EXPECT_EQ(nearView->annotation(), far);
    EXPECT_EQ(map->viewForAnnotation(near.get()), nullptr);

    // Removing puts the view in the queue; adding the same annotation twice adds it once.
    map->removeAnnotation(far);
    // Removing the shown annotation queues its view under its identifier and takes it out of the
    // view tree.
    EXPECT_EQ(map->reuseQueueCount("pin"), 1u);
    EXPECT_FALSE(nearView->superview());
    // near is already on the map, so adding it again leaves the count at one.
    map->addAnnotation(near);
    EXPECT_EQ(map->annotations().size(), 1u);
    map->removeAnnotations(map->annotations());
    EXPECT_TRUE(map->annotations().empty());

}

TEST_F(AMapViewTest, AMapMadeInAnEmptyHolderFollowsTheHoldersFrame) {
    auto holder = kit::View::create();
    // holder is empty, so the map starts with zero size.
    auto map = AMapView::create(holder->bounds());
    holder->addSubview(map);
    map->setDelegate(recorder);
    auto near = pin(kBeijing.latitude, kBeijing.longitude, "near");
    map->setCenterCoordinate(kBeijing);
    map->addAnnotation(near);
    EXPECT_TRUE(recorder->asked.empty()) << "a map without size shows no annotation views";

    holder->setFrame(kit::Rect(0, 64, 320, 240 - 64));
    // The map takes the holder's size, not its position: origin 0, 0 and size 320 by 176.
    EXPECT_EQ(map->frame(), kit::Rect(0, 0, 320, 176));
    // Annotation views appear only once layout runs.
    holder->layoutIfNeeded();
    EXPECT_EQ(recorder->asked.size(), 1u);
    auto p = map->convertCoordinate(kBeijing, map.get());
    // The centre lands mid-map: 320 / 2 and 176 / 2.
    EXPECT_EQ(p, (kit::Point{160, 88}));
}

TEST_F(AMapViewTest, TapsSelectAndDeselectOneAnnotationAtATime) {
    auto window = kit::Window::create(kit::Rect(0, 0, 320, 480));
    auto map = makeMap();
    window->addSubview(map);
    window->setHidden(false);
    auto a = pin(39.9087, 116.3975, "a");
    // b is 0.01 degrees east, inside the roughly 0.0275-degree span at zoom 14, so both pins get
    // views.
    auto b = pin(39.9087, 116.4075, "b");
    map->addAnnotations({a, b});
    kit::UIDriver driver(window);
    recorder->events.clear();
    ASSERT_TRUE(driver.tap(*map->viewForAnnotation(a.get())));
    EXPECT_TRUE(map->viewForAnnotation(a.get())->isSelected());
    ASSERT_TRUE(driver.tap(*map->viewForAnnotation(a.get())));  // already selected: nothing new
    ASSERT_TRUE(driver.tap(*map->viewForAnnotation(b.get())));
    EXPECT_FALSE(map->viewForAnnotation(a.get())->isSelected());
    // A tap on empty map clears the selection, reported as deselect b.
    ASSERT_TRUE(driver.tap(kit::Point{20, 220}));  // empty map
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"select a", "deselect a", "select b", "deselect b"}));
    EXPECT_TRUE(map->selectedAnnotations().empty());

    // Code selects the same way; an annotation not on the map cannot be selected.
    map->selectAnnotation(b, false);
    // An annotation never added is ignored, so b stays the only selection.
    map->selectAnnotation(pin(0, 0, "stranger"), false);
    EXPECT_EQ(map->selectedAnnotations(), (std::vector<std::shared_ptr<Annotation>>{b}));
    // Removing a selected annotation also drops it from the selection.
    map->removeAnnotation(b);
    EXPECT_TRUE(map->selectedAnnotations().empty());
}

TEST_F(AMapViewTest, UserLocationFollowsTheDeviceInTheMapsDatum) {
    auto map = makeMap();
    // Follow mode turns on showsUserLocation; the loop runs before a fix is pushed.
    map->setUserTrackingMode(kit::UserTrackingMode::Follow);
    EXPECT_TRUE(map->showsUserLocation()) << "following turns the position on";
    runUntilIdle();
    source().pushFix(fix(39.9, 116.4));
    runUntilIdle();
    // The device fix is WGS-84, and the map's datum is GCJ-02, so the expected position is the
    // converted fix.
    auto gcj = kit::CoordinateConverter::wgs84ToGcj02({39.9, 116.4});
    ASSERT_EQ(recorder->userPositions.size(), 1u);
    EXPECT_EQ(recorder->userPositions[0], gcj);
    EXPECT_EQ(map->centerCoordinate(), gcj) << "follow mode centres on the position";
    advance(1);
    // After the centring animation, the last did-change reports that same centre.
    EXPECT_EQ(recorder->centresAtDid.back(), gcj);
    // The user's position gets the stock dot (the delegate answered nullptr).
    auto dot = map->viewForAnnotation(map->userLocation().get());
    ASSERT_TRUE(dot);
    // The stock view is not a PinAnnotationView, since the Recorder answered nullptr for this
    // annotation.
    EXPECT_FALSE(std::dynamic_pointer_cast<kit::PinAnnotationView>(dot));
    EXPECT_TRUE(map->annotations().empty()) << "the user location is not among the annotations";

    // Its own callout shows the texts set on it, also when they come later.
    map->selectAnnotation(map->userLocation(), false);
    EXPECT_FALSE(map->calloutView()) << "no title yet";
    map->userLocation()->setTitle("北京市");
    map->userLocation()->setSubtitle("东城区天安门");
    auto callout = map->calloutView();
    ASSERT_TRUE(callout);
    EXPECT_EQ(callout->titleLabel()->text(), "北京市");
    EXPECT_EQ(callout->subtitleLabel()->text(), "东城区天安门");
    EXPECT_NEAR(callout->frame().maxY(), dot->frame().minY(), 1e-9) << "it stands on the dot";
    map->deselectAnnotation(map->userLocation(), false);
    // Deselecting removes the callout.
    EXPECT_FALSE(map->calloutView());

    // Not following: fixes move the dot, not the map.
    map->setUserTrackingMode(kit::UserTrackingMode::None);
    auto centre = map->centerCoordinate();
    source().pushFix(fix(39.91, 116.41));
    runUntilIdle();
    // Without tracking, the centre stays put while the dot takes the new fix.
    EXPECT_EQ(map->centerCoordinate(), centre);
    EXPECT_EQ(recorder->userPositions.size(), 2u);

    // With the position turned off, fixes no longer reach the delegate, the user location is
    // cleared and its view is gone.
    map->setShowsUserLocation(false);
    source().pushFix(fix(39.92, 116.42));
    runUntilIdle();
    EXPECT_EQ(recorder->userPositions.size(), 2u);
    EXPECT_FALSE(map->userLocation()->location());
    EXPECT_FALSE(map->viewForAnnotation(map->userLocation().get()));
}

TEST_F(AMapViewTest, DeniedLocationIsReportedAndNothingFollows) {
    // Permission is denied before the map is made.
    configure("denied");
    struct Failures : Recorder {
        // Extends Recorder to log location failures by code.
        void mapViewDidFailToLocateUserWithError(AMapView&, const kit::LocationError& e) override {
            codes.push_back(e.code);
        }
        std::vector<int> codes;
    };
    auto failures = std::make_shared<Failures>();
    auto map = makeMap();
    // Replaces the fixture's recorder so the failure is caught.
    map->setDelegate(failures);
    map->setShowsUserLocation(true);
    runUntilIdle();
    // Once the loop has run: one failure with code 1, and no location on the user annotation.
    EXPECT_EQ(failures->codes, std::vector<int>{1});
    EXPECT_FALSE(map->userLocation()->location());
}

}  // namespace
