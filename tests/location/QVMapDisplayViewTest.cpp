/*
 * Tests QVMapDisplayView, a shared holder that owns a map view, a location button placed on that
 * map, pins built from customer coordinate entries, and callback blocks set by whichever screen
 * shows it. The fixture grants location access, points resources at a temporary folder holding two
 * pin images 22 and 18 points wide, and opens a 320x480 window. Tests feed entries through
 * setCustomerAddressArray and then setUpViewContent, read pins through allAnnotationsArray, and
 * fetch their views from the map, telling the current pin from the others by image width.
 * QVAnnotationView hit testing and offsetToContainRect are also checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kit/maps/AMapView.h"
#include "kit/maps/PointAnnotation.h"
#include "kit/maps/Polyline.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "location/QVAnnotationView.h"
#include "location/QVMapDisplayView.h"
#include "location/QVPointAnnotation.h"
#include "shell/UiFixture.h"

namespace {

using kit::LocationCoordinate2D;

// Wraps a coordinate array in a dictionary under "coordinates", the shape the holder reads from
// each customer entry.
kit::Value entry(kit::Array coordinates) {
    return kit::Value(kit::Dictionary{{"coordinates", kit::Value(std::move(coordinates))}});
}

class QVMapDisplayViewTest : public shelltest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        settings().set("device.locationAuthorization", kit::Value("authorizedWhenInUse"));
        settings().set("device.locationServicesEnabled", kit::Value(true));
        settings().set("device.position", kit::Value(kit::Dictionary{{"mode", "none"}}));
        // Two pin pictures of different sizes, so a test can tell them apart.
        settings().set("resources", kit::Value(resources.path()));
        std::string images = resources.path() + "/images";
        std::filesystem::create_directories(images);
        writeSvg(images + "/current_annotation.svg", 22, 30);
        writeSvg(images + "/normal_annotation.svg", 18, 24);
        screen = kit::Window::create(kit::Rect(0, 0, 320, 480));
        screen->setHidden(false);
    }
    void TearDown() override {
        screen.reset();
        UiFixture::TearDown();
    }
    // Writes an SVG with the declared size w by h, so the size of the loaded image shows which
    // file a pin view uses.
    static void writeSvg(const std::string& path, int w, int h) {
        std::ofstream(path) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
                            << "\"><rect width=\"" << w << "\" height=\"" << h << "\" fill=\"#f00\"/></svg>";
    }
    // The holder shown at (0, 64, 320, 176) on the screen window.
    std::shared_ptr<QVMapDisplayView> shownHolder() {
        auto holder = QVMapDisplayView::mapDisplayView();
        screen->addSubview(holder);
        holder->setFrame(kit::Rect(0, 64, 320, 176));
        // mapDisplayView starts in Follow mode, as the first test asserts. This helper switches
        // tracking off before the tests set and check centres.
        holder->qvMapView()->setUserTrackingMode(kit::UserTrackingMode::None);
        screen->layoutIfNeeded();
        return holder;
    }
    // The current pin's picture is the 22-wide file; the normal pin's picture is the 18-wide file.
    static bool showsCurrent(const std::shared_ptr<QVAnnotationView>& view) {
        return view && view->portrait() && view->portrait()->size().width == 22;
    }
    static bool showsNormal(const std::shared_ptr<QVAnnotationView>& view) {
        return view && view->portrait() && view->portrait()->size().width == 18;
    }
    // Finds the pin with the given tag and asks the map for its view. It returns null when no pin
    // has that tag or the map gives no QVAnnotationView for it.
    static std::shared_ptr<QVAnnotationView> pinView(QVMapDisplayView& holder, long tag) {
        for (const auto& a : holder.allAnnotationsArray())
            if (a->tag() == tag)
                return std::dynamic_pointer_cast<QVAnnotationView>(holder.qvMapView()->viewForAnnotation(a.get()));
        return nullptr;
    }
    // Coordinates are compared within 1e-6 degrees, which also absorbs centres that pass through
    // float.
    static void expectNear(LocationCoordinate2D actual, LocationCoordinate2D expected, const std::string& what) {
        EXPECT_NEAR(actual.latitude, expected.latitude, 1e-6) << what;
        EXPECT_NEAR(actual.longitude, expected.longitude, 1e-6) << what;
    }

    testsupport::TempDir resources;
    std::shared_ptr<kit::Window> screen;
};

TEST_F(QVMapDisplayViewTest, OneHolderWhoseMapAndButtonFollowEveryFrame) {
    auto holder = QVMapDisplayView::mapDisplayView();
    // mapDisplayView hands back the same object each time, so every screen shares one holder and
    // whatever state it holds.
    EXPECT_EQ(holder, QVMapDisplayView::mapDisplayView());
    EXPECT_EQ(holder->frame(), kit::Rect());
    auto map = holder->qvMapView();
    ASSERT_TRUE(map);
    EXPECT_EQ(map->superview(), holder.get());
    EXPECT_EQ(map->delegate().get(), static_cast<kit::AMapViewDelegate*>(holder.get()));
    EXPECT_TRUE(map->showsCompass());
    EXPECT_EQ(map->userTrackingMode(), kit::UserTrackingMode::Follow);
    EXPECT_EQ(holder->backgroundColor(), kit::Color::whiteColor());
    auto button = holder->locationBtn();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->superview(), map.get()) << "the button sits on the map, not on the holder";
    EXPECT_TRUE(button->isSelected());

    // Every user sets only the holder's frame; map and button follow.
    for (kit::Rect frame : {kit::Rect(0, 64, 320, 176), kit::Rect(0, -36, 375, 300), kit::Rect(0, 64, 320, 176)}) {
        holder->setFrame(frame);
        EXPECT_EQ(map->frame(), kit::Rect(0, 0, frame.width(), frame.height()));
        EXPECT_EQ(button->frame(),
                  kit::Rect(frame.width() - 41.5, frame.height() - 41.5, 31.5, 31.5));
    }
}

TEST_F(QVMapDisplayViewTest, TheNextScreenTakesTheHolderAndReplacesItsBlocks) {
    auto holder = shownHolder();
    std::vector<std::string> calls;
    auto setBlocks = [&](const std::string& who) {
        holder->setLocationBtnClicked([&calls, who](const std::shared_ptr<kit::Button>& b) {
            calls.push_back(who + " button " + (b->isSelected() ? "selected" : "plain"));
        });
        holder->setRegionWillChangeAnimated([&calls, who](kit::AMapView&) { calls.push_back(who + " will"); });
        holder->setRegionDidChangeAnimated([&calls, who](kit::AMapView&) { calls.push_back(who + " did"); });
    };
    kit::UIDriver driver(screen);

    // Without blocks a tap on the button does nothing and keeps it selected.
    ASSERT_TRUE(driver.tap(*holder->locationBtn()));
    EXPECT_TRUE(holder->locationBtn()->isSelected());

    setBlocks("first");
    auto second = kit::View::create(kit::Rect(0, 0, 320, 480));
    screen->addSubview(second);
    // After the holder moves to the second view, only "second" entries appear, so each setter
    // replaces the earlier block instead of adding another one.
    second->addSubview(holder);  // the next screen takes the holder ...
    setBlocks("second");         // ... and its blocks replace the first screen's
    EXPECT_EQ(holder->superview(), second.get());
    screen->layoutIfNeeded();

    ASSERT_TRUE(driver.tap(*holder->locationBtn()));
    holder->qvMapView()->drag(kit::Point{-40, 0});
    holder->qvMapView()->setCenterCoordinate({31.2304, 121.4737}, true);
    // The tap reports the button as selected, and the drag reports "will" and then "did". The
    // animated centre change reports "will" at once, and its "did" comes only after the animation
    // time has passed.
    EXPECT_EQ(calls, (std::vector<std::string>{"second button selected", "second will", "second did", "second will"}));
    advance(kit::AMapView::kAnimationDuration);
    EXPECT_EQ(calls.back(), "second did");

    // A map that lets go of its holder reports nothing more.
    calls.clear();
    // After clearMapView the map has no delegate and no user location, so the drag below adds no
    // calls.
    holder->clearMapView();
    EXPECT_FALSE(holder->qvMapView()->delegate());
    EXPECT_FALSE(holder->qvMapView()->showsUserLocation());
    holder->qvMapView()->drag(kit::Point{40, 0});
    EXPECT_TRUE(calls.empty());
}

TEST_F(QVMapDisplayViewTest, CustomerEntriesWithTwoCoordinatesBecomeTaggedPins) {
    auto holder = shownHolder();
    auto map = holder->qvMapView();
    // Of these five entries only the first and third become pins. The second has no coordinates,
    // the fourth has three values, and the fifth is not a dictionary.
    holder->setCustomerAddressArray(kit::Array{
        entry({kit::Value(116.3975), kit::Value(39.9087)}),
        kit::Value(kit::Dictionary{{"name", "no coordinates"}}),
        entry({kit::Value("116.4075"), kit::Value("39.9187")}),
        entry({kit::Value(116.1), kit::Value(39.1), kit::Value(0.0)}),
        kit::Value("not an entry"),
    });
    holder->setUpViewContent();
    screen->layoutIfNeeded();

    ASSERT_EQ(holder->allAnnotationsArray().size(), 2u);
    EXPECT_EQ(map->annotations().size(), 2u);
    const auto& first = holder->allAnnotationsArray()[0];
    const auto& second = holder->allAnnotationsArray()[1];
    EXPECT_EQ(first->tag(), 0);
    // Tags keep each entry's index in the input array, so the skipped entries leave a gap (0, 2)
    // instead of being renumbered.
    EXPECT_EQ(second->tag(), 2) << "tags stay the entries' positions";
    // The first coordinate is read as longitude and the second as latitude, whether given as a
    // number or as a decimal text.
    expectNear(first->coordinate(), {39.9087, 116.3975}, "longitude first, latitude second");
    expectNear(second->coordinate(), {39.9187, 116.4075}, "decimal texts are read too");
    EXPECT_EQ(first->title(), "AutoNavi");
    EXPECT_EQ(first->subtitle(), "CustomAnnotationView");
    // The current index starts at 0, so the pin tagged 0 gets the current picture and becomes
    // lastAnnotationView.
    EXPECT_EQ(holder->currentSelectedIndex(), 0);

    // The map asks the holder for pin views: tag 0 is the current pin.
    auto view0 = pinView(*holder, 0);
    auto view2 = pinView(*holder, 2);
    ASSERT_TRUE(view0 && view2);
    EXPECT_EQ(view0->reuseIdentifier(), std::string("customReuseIndetifier"));
    EXPECT_EQ(view0->tag(), 0);
    EXPECT_EQ(view2->tag(), 2);
    EXPECT_TRUE(showsCurrent(view0));
    EXPECT_TRUE(showsNormal(view2));
    EXPECT_EQ(holder->lastAnnotationView(), view0);
    EXPECT_FALSE(view0->canShowCallout());
    EXPECT_TRUE(view0->isDraggable());
    EXPECT_EQ(view0->calloutOffset(), (kit::Point{0, -5}));
    EXPECT_EQ(view0->qvPointAnnotation(), first);
    // The view's bounds are 30x40, while its portrait image view keeps the picture's own 22x30
    // size at the origin.
    EXPECT_EQ(view0->bounds(), kit::Rect(0, 0, 30, 40));
    EXPECT_EQ(view0->portraitImageView()->frame(), kit::Rect(0, 0, 22, 30));
    EXPECT_FALSE(view0->name()) << "no name label is made, so the name stays nil";
    EXPECT_EQ(holder->annotationArray().size(), 2u);

    // The user's position and foreign annotations get the map's own views.
    EXPECT_FALSE(holder->mapViewViewForAnnotation(*map, map->userLocation()));
    EXPECT_FALSE(holder->mapViewViewForAnnotation(*map, kit::PointAnnotation::create()));
}

// Every case ends at zoom 13.5, starting from 10. Only a dictionary whose lat and lng are numbers
// or numeric texts moves the centre; nil and an array keep the previous centre.
TEST_F(QVMapDisplayViewTest, SetUpZoomsAndCentresOnlyOnACityDictionary) {
    struct Case {
        const char* name;
        kit::Value cityLocation;
        bool moves;
        LocationCoordinate2D centre;
    } cases[] = {
        {"numbers", kit::Value(kit::Dictionary{{"lat", 31.2304}, {"lng", 121.4737}}), true,
         {static_cast<float>(31.2304), static_cast<float>(121.4737)}},
        {"texts", kit::Value(kit::Dictionary{{"lat", "22.5431"}, {"lng", "114.0579"}}), true,
         {static_cast<float>(22.5431), static_cast<float>(114.0579)}},
        {"nil", kit::Value(), false, {}},
        {"not a dictionary", kit::Value(kit::Array{kit::Value(31.0), kit::Value(121.0)}), false, {}},
    };
    for (const auto& c : cases) {
        auto holder = shownHolder();
        auto map = holder->qvMapView();
        map->setZoomLevel(10);
        map->setCenterCoordinate({39.9087, 116.3975});
        holder->setCityLocation(c.cityLocation);
        holder->setUpViewContent();
        advance(kit::AMapView::kAnimationDuration);
        EXPECT_EQ(map->zoomLevel(), 13.5) << c.name;
        expectNear(map->centerCoordinate(), c.moves ? c.centre : LocationCoordinate2D{39.9087, 116.3975}, c.name);
    }
}

TEST_F(QVMapDisplayViewTest, SelectingAPinReportsItsTagAndMakesItTheCurrentOne) {
    auto holder = shownHolder();
    // Three pins 0.002 degrees of longitude apart, centred on the middle one, so all three views
    // are on screen to tap.
    holder->setCustomerAddressArray(kit::Array{
        entry({kit::Value(116.3975), kit::Value(39.9087)}),
        entry({kit::Value(116.3995), kit::Value(39.9087)}),
        entry({kit::Value(116.4015), kit::Value(39.9087)}),
    });
    holder->qvMapView()->setCenterCoordinate({39.9087, 116.3995});
    holder->setUpViewContent();
    advance(kit::AMapView::kAnimationDuration);
    screen->layoutIfNeeded();
    std::vector<long> reported;
    holder->setDidSelectCustomerIndexOnMap([&](long index) { reported.push_back(index); });
    kit::UIDriver driver(screen);
    auto tapPin = [&](long tag) {
        auto view = pinView(*holder, tag);
        ASSERT_TRUE(view);
        ASSERT_TRUE(driver.tap(*view));
        // The point (5, 200) lies in the map inside the holder, which spans y 64 to 240. Tapping
        // it deselects the pin, so the next tap on the same pin selects it again.
        ASSERT_TRUE(driver.tap(kit::Point{5, 200}));  // an empty part of the map deselects
    };

    tapPin(2);
    EXPECT_EQ(reported, (std::vector<long>{2}));
    EXPECT_EQ(holder->currentSelectedIndex(), 2);
    EXPECT_EQ(holder->lastAnnotationView(), pinView(*holder, 2));
    EXPECT_TRUE(showsCurrent(pinView(*holder, 2)));
    EXPECT_TRUE(showsNormal(pinView(*holder, 0)));

    // Selecting the pin that is already current reports nothing.
    tapPin(2);  // the current pin again: nothing
    EXPECT_EQ(reported, (std::vector<long>{2}));

    tapPin(0);
    // The repeat skip does not hold when the index is 0: a second tap on tag 0 while 0 is current
    // reports again.
    tapPin(0);  // tag 0 while current is 0 runs again
    EXPECT_EQ(reported, (std::vector<long>{2, 0, 0}));
    EXPECT_TRUE(showsCurrent(pinView(*holder, 0)));
    EXPECT_TRUE(showsNormal(pinView(*holder, 2)));

    // Focus from the list: highlight and centre without changing the index.
    holder->focusCurrentCustomerOnMap(1);
    advance(kit::AMapView::kAnimationDuration);
    EXPECT_EQ(holder->lastAnnotationView(), pinView(*holder, 1));
    EXPECT_TRUE(showsCurrent(pinView(*holder, 1)));
    EXPECT_TRUE(showsNormal(pinView(*holder, 0)));
    EXPECT_EQ(holder->currentSelectedIndex(), 0);
    expectNear(holder->qvMapView()->centerCoordinate(), {39.9087, 116.3995}, "centred on entry 1");

    // An index beyond the pin views only un-highlights.
    holder->focusCurrentCustomerOnMap(3);
    EXPECT_TRUE(showsNormal(pinView(*holder, 1)));
    EXPECT_EQ(holder->lastAnnotationView(), pinView(*holder, 1));
    holder->focusCurrentCustomerOnMap(2);
    // removeCurrentCustomerOnMap turns the highlighted pin 2 back to the normal picture.
    holder->removeCurrentCustomerOnMap();
    EXPECT_TRUE(showsNormal(pinView(*holder, 2)));
}

TEST_F(QVMapDisplayViewTest, APinSelectedAtTheEdgeIsBroughtIntoTheMap) {
    auto holder = shownHolder();
    auto map = holder->qvMapView();
    map->setCenterCoordinate({39.9087, 116.3975});
    map->setZoomLevel(15);
    // A pin whose view starts 5 points left of the map's left edge.
    LocationCoordinate2D atEdge = map->convertPoint(kit::Point{10, 88}, map.get());
    holder->setCustomerAddressArray(
        kit::Array{entry({kit::Value(116.3975), kit::Value(39.9087)}),
                   entry({kit::Value(atEdge.longitude), kit::Value(atEdge.latitude)})});
    holder->setUpViewContent();
    advance(kit::AMapView::kAnimationDuration);
    // setUpViewContent zooms to 13.5, so zoom and centre are set again here to put the edge pin
    // back where it was placed.
    map->setZoomLevel(15);
    map->setCenterCoordinate({39.9087, 116.3975});
    screen->layoutIfNeeded();
    auto view = pinView(*holder, 1);
    ASSERT_TRUE(view);
    double before = view->convertPointTo(kit::Point{0, 0}, map.get()).x;
    ASSERT_LT(before, 8);

    // Selecting the pin must shift the map until the view's left edge is 8 points inside the map.
    map->selectAnnotation(holder->allAnnotationsArray()[1], false);
    advance(kit::AMapView::kAnimationDuration);
    screen->layoutIfNeeded();
    view = pinView(*holder, 1);
    ASSERT_TRUE(view);
    EXPECT_NEAR(view->convertPointTo(kit::Point{0, 0}, map.get()).x, 8, 0.5)
        << "the map moves just enough to leave 8 points between the pin and the edge";
}

// Each case gives the shift that moves rect inside the 320x176 container. Over the right: 300 + 40
// = 340, so -20. Over the bottom: 170 + 20 = 190, so -14. When the rect is wider than the
// container, the right edge wins (390 - 320 gives -70, not +10). When it is taller, the top wins
// (+10). A corner shifts on both axes: +4 and 176 - 186 = -10.
TEST_F(QVMapDisplayViewTest, OffsetToContainRect) {
    struct Case {
        const char* name;
        kit::Rect rect;
        kit::Size offset;
    } cases[] = {
        {"inside", kit::Rect(10, 10, 20, 20), {0, 0}},
        {"over the right edge", kit::Rect(300, 10, 40, 20), {-20, 0}},
        {"over the left edge", kit::Rect(-15, 10, 40, 20), {15, 0}},
        {"over the top", kit::Rect(10, -7.5, 20, 20), {0, 7.5}},
        {"over the bottom", kit::Rect(10, 170, 20, 20), {0, -14}},
        {"wider than the container: the right wins", kit::Rect(-10, 10, 400, 20), {-70, 0}},
        {"taller than the container: the top wins", kit::Rect(10, -10, 20, 300), {0, 10}},
        {"a corner", kit::Rect(-4, 166, 20, 20), {4, -10}},
    };
    const kit::Rect container(0, 0, 320, 176);
    for (const auto& c : cases) {
        kit::Size got = QVMapDisplayView::offsetToContainRect(c.rect, container);
        EXPECT_EQ(got.width, c.offset.width) << c.name;
        EXPECT_EQ(got.height, c.offset.height) << c.name;
    }
}

// Clearing removes every map annotation, including the stranger, and every overlay, and it empties
// allAnnotationsArray. The pin views' list, lastAnnotationView and the map delegate stay as they
// were.
TEST_F(QVMapDisplayViewTest, ClearingTakesPinsAndOverlaysButKeepsThePinState) {
    auto holder = shownHolder();
    auto map = holder->qvMapView();
    holder->setCustomerAddressArray(kit::Array{entry({kit::Value(116.3975), kit::Value(39.9087)}),
                                               entry({kit::Value(116.3985), kit::Value(39.9097)})});
    holder->setUpViewContent();
    screen->layoutIfNeeded();
    map->addOverlay(kit::Polyline::create({{39.90, 116.39}, {39.91, 116.40}}));
    auto stranger = kit::PointAnnotation::create();
    stranger->setCoordinate({39.9087, 116.3975});
    map->addAnnotation(stranger);
    auto views = holder->annotationArray();
    ASSERT_EQ(views.size(), 2u);

    holder->clearAnnotationsAndOverlays();
    EXPECT_TRUE(map->annotations().empty());
    EXPECT_TRUE(map->overlays().empty());
    EXPECT_TRUE(holder->allAnnotationsArray().empty());
    EXPECT_EQ(holder->annotationArray(), views) << "the pin views' list stays";
    EXPECT_EQ(holder->lastAnnotationView(), views[0]);
    EXPECT_EQ(map->delegate().get(), static_cast<kit::AMapViewDelegate*>(holder.get()));
}

TEST_F(QVMapDisplayViewTest, AnnotationViewHitTestAndNavigationAction) {
    struct Nav : QVAnnotationDelegate {
        void didClickedNavAction(LocationCoordinate2D c) override { got.push_back(c); }
        std::vector<LocationCoordinate2D> got;
    };
    auto pin = QVPointAnnotation::create();
    pin->setCoordinate({39.9, 116.4});
    auto view = QVAnnotationView::create(pin, std::string("r"));
    auto callout = kit::View::create(kit::Rect(-20, -50, 70, 45));
    view->addSubview(callout);
    view->setCalloutView(callout);

    // The callout spans y -50 to -5, so (0, -30) is inside the callout but outside the view's own
    // bounds.
    const kit::Point inCallout{0, -30};
    EXPECT_TRUE(view->pointInside(kit::Point{5, 5}));
    EXPECT_FALSE(view->pointInside(inCallout)) << "the callout counts only while selected";
    view->setSelected(true);
    EXPECT_TRUE(view->pointInside(inCallout));
    view->setSelected(false);
    view->setIsAutoShowCalloutView(true);
    // The callout area also counts when isAutoShowCalloutView is set, but only while a callout
    // view exists.
    EXPECT_TRUE(view->pointInside(inCallout));
    view->setCalloutView(nullptr);
    EXPECT_FALSE(view->pointInside(inCallout));

    view->btnAction();  // no delegate: nothing
    auto nav = std::make_shared<Nav>();
    view->setDelegate(nav);
    // btnAction passes the pin's coordinate to the delegate.
    view->btnAction();
    ASSERT_EQ(nav->got.size(), 1u);
    EXPECT_NEAR(nav->got[0].latitude, 39.9, 1e-9);

    auto plain = QVAnnotationView::create();
    // A view made without an annotation has no portrait image view, so setPortrait has nowhere to
    // show the image and portrait stays null. A name is kept only after a name label is set.
    EXPECT_FALSE(plain->portraitImageView());
    plain->setPortrait(kit::Image::withColor(kit::Color::black(), {2, 2}));
    EXPECT_FALSE(plain->portrait());
    plain->setNameLabel(kit::Label::create());
    plain->setName(std::string("客户"));
    EXPECT_EQ(plain->name(), "客户");
}

}  // namespace
