// What the place pickers animate is drawn moving, as a user sees it in the
// window: the list slide (0.25 s) draws the list and the map part way, and
// the centre pin's bounce after a move of the map rises above its rest and
// comes back. The hand goes through the window's own input; time is the
// manual clock; what is drawn is read through the views' presentation
// values, which the renderer draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "kit/display/InputRouter.h"
#include "kit/foundation/Format.h"
#include "kit/net/HttpSession.h"
#include "kit/render/Renderer.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "location/PXAMapLocationViewController.h"
#include "location/PXGoogleLocationViewController.h"
#include "location/PositionServiceTestSupport.h"
#include "location/WindowJourneyTest.h"
#include "support/HandInput.h"
#include "support/PickerJourney.h"

namespace {

using testsupport::LoopbackServer;

constexpr double kLat = 39.908700, kLng = 116.397500;

class PickerMotionJourneyTest : public positiontest::WindowJourneyTest {
protected:
    static constexpr int kRows = 5;
    void SetUp() override {
        WindowJourneyTest::SetUp();
        settings().set("services.google.geocodeBase", kit::Value(server.baseURL()));
        testsupport::answerLookupsAtTiananmen(server, kLat, kLng);
        server.reply("GET", "/v3/geocode/regeo", LoopbackServer::json(testsupport::amapPlaces(kRows, kLat, kLng)));
        server.reply("GET", "/maps/api/place/nearbysearch/json",
                     LoopbackServer::json(testsupport::googlePlaces(kRows, kLat, kLng)));
        showWindow();
    }

    // Opens the picker and waits until its list shows every row.
    std::shared_ptr<PXLocationBaseViewController> open(bool amap) {
        useLanguage(amap ? "zh-Hans" : "en");
        std::shared_ptr<PXLocationBaseViewController> picker;
        if (amap) picker = PXAMapLocationViewController::create();
        else picker = PXGoogleLocationViewController::create();
        picker->setIsPush(true);
        nav->pushViewController(picker, false);
        driver->settle();
        pushFix(kLat, kLng);
        EXPECT_TRUE(loop().runUntil(
            [&] { return picker->customerList().size() == static_cast<std::size_t>(kRows) && settled(); }, 5));
        driver->settle();
        advance(1);
        driver->settle();
        return picker;
    }
    // Where the view is drawn now, in the window.
    static double drawnTop(const kit::View& view) { return view.presentationFrame().y(); }
};

TEST_F(PickerMotionJourneyTest, HalfWayThroughAListSlideTheListAndTheMapAreDrawnPartWay) {
    for (bool amap : {true, false}) {
        SCOPED_TRACE(amap ? "AMap picker" : "Google picker");
        auto picker = open(amap);
        auto list = picker->tableView();
        auto map = picker->mapDisplayView();
        ASSERT_TRUE(list && map);
        const double listY = list->frame().y(), mapY = map->frame().y();
        const double rise = PXLocationBaseViewController::kSlideDistance;
        kit::Rect onScreen = list->convertRectTo(list->bounds(), nullptr);
        kit::Point at{onScreen.midX(), onScreen.minY() + 90};
        // A slow drag up, a frame per move, until the slide begins; the
        // hand then holds still.
        router->pointerDown(at);
        for (int i = 0; i < 30 && !picker->isOnTop(); ++i) {
            advance(testsupport::kFrame);
            at.y -= 3;
            router->pointerMoved(at);
        }
        ASSERT_TRUE(picker->isOnTop());
        // The model has slid at once; nothing is drawn moved yet.
        EXPECT_EQ(list->frame().y(), listY - rise);
        EXPECT_EQ(map->frame().y(), mapY - rise);
        EXPECT_NEAR(drawnTop(*list), listY, 0.5);
        EXPECT_NEAR(drawnTop(*map), mapY, 0.5);
        // The hand goes on up for half the slide; the slide goes on all
        // the same.
        double moved = 0;
        for (int i = 0; i < 7; ++i, moved += testsupport::kFrame) {
            advance(testsupport::kFrame);
            at.y -= 3;
            router->pointerMoved(at);
        }
        advance(0.125 - moved);
        // Half way along the ease-in-out curve: half the way, at the
        // list's full height by then half grown.
        (void)kit::Renderer::renderWindow(*window, 1.0);
        EXPECT_NEAR(list->presentationFrame().height(), list->frame().height() - rise / 2, 1.0);
        EXPECT_NEAR(drawnTop(*list), listY - rise / 2, 1.0);
        EXPECT_NEAR(drawnTop(*map), mapY - rise / 2, 1.0);
        advance(0.125);
        router->pointerUp(at);
        advance(1);
        EXPECT_EQ(drawnTop(*list), listY - rise);
        EXPECT_EQ(drawnTop(*map), mapY - rise);
        nav->popViewControllerAnimated(false);
        driver->settle();
        loop().runUntil([&] { return settled(); }, 5);
    }
}

// The AMap picker bounces its pin when a move of the map ends.
TEST_F(PickerMotionJourneyTest, ThePinsBounceIsDrawnAboveItsRestThenBack) {
    auto picker = open(true);
    auto pin = picker->centerBtn();
    ASSERT_TRUE(pin);
    const double rest = pin->frame().y();
    // The hand moves the map beside the pin; let go, the map looks the new
    // centre up and the pin bounces.
    kit::Rect mapOnScreen = picker->mapDisplayView()->convertRectTo(picker->mapDisplayView()->bounds(), nullptr);
    testsupport::drag(*router, kit::Point{mapOnScreen.minX() + 60, mapOnScreen.midY()}, kit::Point{80, 30}, 10);
    // The model is at the top of the bounce at once; what is drawn starts
    // at the rest (the clock has gone on by at most a frame) and rises.
    bool modelUp = pin->frame().y() < rest - 19;
    for (int i = 0; i < 60 && !modelUp; ++i) {
        advance(testsupport::kFrame);
        modelUp = pin->frame().y() < rest - 19;
    }
    ASSERT_TRUE(modelUp) << "the pin bounces";
    EXPECT_GT(drawnTop(*pin), rest - 2.5) << "drawn from its rest";
    double highest = rest;
    int partWay = 0;
    for (int i = 0; i < 12; ++i) {
        advance(testsupport::kFrame);
        double y = drawnTop(*pin);
        highest = std::min(highest, y);
        if (y < rest - 1 && y > rest - 19) ++partWay;
    }
    EXPECT_LT(highest, rest - 15) << "drawn rising above its rest";
    EXPECT_GT(highest, rest - 20.5);
    EXPECT_GE(partWay, 3) << "frames part way up";
    // The bounce ends (0.25 s) with the pin back at its rest.
    advance(0.3);
    EXPECT_EQ(pin->frame().y(), rest);
    EXPECT_EQ(drawnTop(*pin), rest);
}

}  // namespace
