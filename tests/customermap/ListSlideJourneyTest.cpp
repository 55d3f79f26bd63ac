// The list slides of both place pickers and of the customer map, as a user
// goes at them in the window: with the hand (a press, moves a frame apart,
// a release) or the wheel, through the window's own input. A short list,
// which fits whole once slid up, and a long one: each goes up and comes
// back, by every way, one after another on the same screen, and nothing
// springs back into a slide of its own. One loopback server answers every
// service; the device position is pushed by the test; time is the manual
// clock.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "customermap/PXQVNearbyMapViewController.h"
#include "customermap/QVCommonRequest.h"
#include "kit/display/InputRouter.h"
#include "kit/foundation/Format.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "location/PXAMapLocationViewController.h"
#include "location/PXGoogleLocationViewController.h"
#include "location/PositionServiceTestSupport.h"
#include "location/WindowJourneyTest.h"
#include "location/QVMapDisplayView.h"
#include "support/HandInput.h"
#include "support/PickerJourney.h"

namespace {

using testsupport::LoopbackServer;
using testsupport::RecordedRequest;

constexpr double kLat = 39.908700, kLng = 116.397500;

// n customers of the city: two thirds with an address, the rest by mobile.
std::string customers(int n) {
    int withAddress = n - n / 3;
    std::string address, mobile;
    for (int i = 0; i < n; ++i) {
        std::string one = R"({"cSid":)" + std::to_string(100 + i) + R"(,"fullName":"客户)" + std::to_string(i) + "\"";
        if (i < withAddress) {
            one += R"(,"city":"北京市","street":"长安街)" + std::to_string(i) + R"(号","distance":1.5,"coordinates":[)" +
                   kit::fmt::f(kLng + 0.002 * i) + "," + kit::fmt::f(kLat) + "]}";
            address += (address.empty() ? "" : ",") + one;
        } else {
            mobile += (mobile.empty() ? "" : ",") + one + "}";
        }
    }
    return R"({"result":{"address":[)" + address + R"(],"mobile":[)" + mobile +
           R"(],"location":{"lat":39.91,"lng":116.40}}})";
}

enum class Kind { AMapPicker, GooglePicker, CustomerMap };

// A screen with its list on show, as the slide moves them.
struct Shown {
    std::shared_ptr<kit::ViewController> screen;
    std::shared_ptr<kit::TableView> list;
    std::shared_ptr<kit::View> map;
    std::function<bool()> isOnTop;
    double rise = 0;             // how far the slide moves the map up
    bool listUnderMap = false;   // slid up, the list's top lies at the map's bottom (else it rises as the map)
    double listBack = 0;         // the list's top slid back (the map's is 64)
    // Seconds between the wheel's notches. Each notch taken at an edge pulls
    // the list about 21 points past it, and the list springs back between
    // notches: a notch every tenth of a second pulls it at most about 34
    // points, short of the customer map's 35 from where a list that fits
    // whole rests, so its wheel is turned at an ordinary pace.
    double wheelPace = 0.1;
};

// How long after a slide or a flick the hand comes back to the customer
// map's list: once its spring back ended, or catching it in the spring.
struct Then {
    const char* what;
    double after;
};
constexpr Then kThens[] = {{"once the spring ended", 1}, {"catching the spring", 0.1}};

class ListSlideJourneyTest : public positiontest::WindowJourneyTest {
protected:
    void SetUp() override {
        WindowJourneyTest::SetUp();
        settings().set("services.google.geocodeBase", kit::Value(server.baseURL()));
        settings().set("server.base", kit::Value(server.baseURL()));
        testsupport::answerLookupsAtTiananmen(server, kLat, kLng);
        server.on("GET", "/v3/geocode/regeo", [this](const RecordedRequest&) {
            std::lock_guard<std::mutex> lock(mutex);
            return LoopbackServer::json(testsupport::amapPlaces(rows, kLat, kLng));
        });
        server.on("GET", "/maps/api/place/nearbysearch/json", [this](const RecordedRequest&) {
            std::lock_guard<std::mutex> lock(mutex);
            return LoopbackServer::json(testsupport::googlePlaces(rows, kLat, kLng));
        });
        server.on("POST", QVCommonRequest::kCustomerListPath, [this](const RecordedRequest&) {
            std::lock_guard<std::mutex> lock(mutex);
            return LoopbackServer::json(customers(rows));
        });
        showWindow();
    }

    void answerWithRows(int n) {
        std::lock_guard<std::mutex> lock(mutex);
        rows = n;
    }
    // Leaves the screen open() pushed and lets its lookups end.
    void close() {
        nav->popViewControllerAnimated(false);
        driver->settle();
        loop().runUntil([&] { return settled(); }, 5);
    }

    // Opens the screen and waits until its list shows every row.
    Shown open(Kind kind) {
        Shown shown;
        if (kind == Kind::CustomerMap) {
            auto screen = std::make_shared<PXQVNearbyMapViewController>();
            screen->setAddressDict(kit::Dictionary{{"City", "北京市"}, {"latitude", "39.9087"}, {"longitude", "116.3975"}});
            nav->pushViewController(screen, false);
            driver->settle();
            EXPECT_TRUE(loop().runUntil([&] { return !screen->dataArray().empty() && settled(); }, 5));
            advance(0.6);  // the map's fill after the answer
            const double rise = PXQVNearbyMapViewController::kSlideUp;
            shown = {screen, screen->mainTableView(), screen->qvMapDisplayView(), [screen] { return screen->isOnTop(); }, rise, true,
                     kit::Screen::main().bounds().height() / 2 + 0.5, 0.05};
        } else {
            useLanguage(kind == Kind::AMapPicker ? "zh-Hans" : "en");
            std::shared_ptr<PXLocationBaseViewController> picker;
            if (kind == Kind::AMapPicker) picker = PXAMapLocationViewController::create();
            else picker = PXGoogleLocationViewController::create();
            picker->setIsPush(true);
            nav->pushViewController(picker, false);
            driver->settle();
            pushFix(kLat, kLng);
            EXPECT_TRUE(loop().runUntil(
                [&] { return picker->customerList().size() == static_cast<std::size_t>(rows) && settled(); }, 5));
            const double rise = PXLocationBaseViewController::kSlideDistance;
            shown = {picker, picker->tableView(), picker->mapDisplayView(), [picker] { return picker->isOnTop(); }, rise,
                     false, kit::Screen::main().bounds().height() / 2};
        }
        driver->settle();
        advance(1);
        driver->settle();
        return shown;
    }

    // A point over the list, a little below its top.
    static kit::Point overList(const Shown& s) {
        kit::Rect frame = s.list->convertRectTo(s.list->bounds(), nullptr);
        return kit::Point{frame.midX(), frame.minY() + 90};
    }
    // Wheel notches over the list, at the screen's wheel pace, until done()
    // holds (at most `most` of them); answers done().
    bool turnWheelUntil(const Shown& s, double notch, int most, const std::function<bool()>& done) {
        for (int i = 0; i < most && !done(); ++i) {
            router->wheel(overList(s), 0, notch);
            advance(s.wheelPace);
        }
        return done();
    }

    // The hand takes the list where it is and moves it slowly (2 points a
    // frame) until its offset reaches `offset` (below 0: pulled below its
    // top; above: pushed up), then lets go; answers whether it got there.
    bool handMovesListTo(const Shown& s, double offset) {
        const kit::Point from = overList(s);
        const double down = offset < s.list->contentOffset().y ? 1 : -1;
        auto reached = [&] { return down > 0 ? s.list->contentOffset().y <= offset : s.list->contentOffset().y >= offset; };
        router->pointerDown(from);
        kit::Point at = from;
        for (int i = 0; i < 400 && !reached(); ++i) {
            advance(testsupport::kFrame);
            at.y += 2 * down;
            router->pointerMoved(at);
        }
        const bool got = reached();
        router->pointerUp(at);
        return got;
    }

    std::mutex mutex;
    int rows = 5;
};

TEST_F(ListSlideJourneyTest, EveryListSlidesUpAndComesBackByTheHandAndByTheWheel) {
    struct Screen {
        const char* what;
        Kind kind;
        int rows;
    };
    const Screen screens[] = {
        {"AMap picker, 5 places", Kind::AMapPicker, 5},
        {"AMap picker, 12 places", Kind::AMapPicker, 12},
        {"Google picker, 5 places", Kind::GooglePicker, 5},
        {"Google picker, 12 places", Kind::GooglePicker, 12},
        {"customer map, 5 customers", Kind::CustomerMap, 5},
        {"customer map, 12 customers", Kind::CustomerMap, 12},
    };
    // Each way moves the list up, then back down.
    struct Way {
        const char* what;
        std::function<void(const Shown&, bool up)> take;
    };
    const Way ways[] = {
        {"a quick drag",
         [this](const Shown& s, bool up) {
             testsupport::drag(*router, overList(s), kit::Point{0, up ? -120.0 : 150.0}, up ? 12 : 15);
         }},
        {"a drag held still past the slide",
         [this](const Shown& s, bool up) {
             testsupport::drag(*router, overList(s), kit::Point{0, up ? -120.0 : 150.0}, up ? 12 : 15, 0.6);
         }},
        {"the wheel",
         [this](const Shown& s, bool up) {
             EXPECT_TRUE(turnWheelUntil(s, up ? -1 : 1, 4, [&] { return s.isOnTop() == up; }))
                 << "slides within four notches";
         }},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.what);
        answerWithRows(screen.rows);
        Shown s = open(screen.kind);
        ASSERT_TRUE(s.list && s.map);
        ASSERT_FALSE(s.isOnTop());
        // At rest where the slide left the list and the map, the list
        // inside its content and still; a second later, all the same.
        auto expectRestingAt = [&](bool onTop, double mapY, double listY, const char* when) {
            SCOPED_TRACE(when);
            for (int check = 0; check < 2; ++check) {
                EXPECT_EQ(s.isOnTop(), onTop);
                EXPECT_EQ(s.map->frame().y(), mapY);
                EXPECT_EQ(s.list->frame().y(), listY);
                EXPECT_FALSE(s.list->isDecelerating());
                EXPECT_EQ(s.list->contentOffset(), s.list->clampedOffset(s.list->contentOffset()))
                    << "not left pulled";
                advance(1);
            }
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(way.what);
            const double mapY = s.map->frame().y(), listY = s.list->frame().y();
            way.take(s, true);
            advance(1);
            const double mapUp = mapY - s.rise;
            expectRestingAt(true, mapUp, s.listUnderMap ? mapUp + s.map->frame().height() : listY - s.rise,
                            "slid up");
            way.take(s, false);
            advance(1);
            expectRestingAt(false, 64, s.listBack, "back");
            EXPECT_EQ(s.list->contentOffset().y, 0) << "back at the top of the list";
        }
        close();
    }
}

// A short list flicked up (the hand's first move alone carries the list far
// past the slide) springs back to its top; the slide must measure the hand
// from there, not from the offset the flick reached, whether the next hand
// comes after the spring or catches the list in it. Pulled back down, the
// list springs back to its top again and is measured from there as well.
TEST_F(ListSlideJourneyTest, AFlickedUpShortListStaysUpUntilPulledDown) {
    struct Screen {
        const char* what;
        Kind kind;
        int rows;
    };
    const Screen screens[] = {
        {"AMap picker, 1 place", Kind::AMapPicker, 1},   {"AMap picker, 2 places", Kind::AMapPicker, 2},
        {"AMap picker, 5 places", Kind::AMapPicker, 5},  {"Google picker, 1 place", Kind::GooglePicker, 1},
        {"Google picker, 2 places", Kind::GooglePicker, 2}, {"Google picker, 5 places", Kind::GooglePicker, 5},
    };
    // What the hand does next, the given time after the flick's release.
    struct Push {
        const char* what;
        double after;
        bool wheel;
    };
    const Push pushes[] = {
        {"a slow push up once the spring ended", 1, false},
        {"a wheel notch up once the spring ended", 1, true},
        {"a slow push up catching the spring before the slide ended", 0.1, false},
        {"a wheel notch up catching the spring after the slide ended", 0.3, true},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.what);
        answerWithRows(screen.rows);
        Shown s = open(screen.kind);
        ASSERT_TRUE(s.list && s.map);
        ASSERT_FALSE(s.isOnTop());
        for (const Push& push : pushes) {
            SCOPED_TRACE(push.what);
            const double mapY = s.map->frame().y();
            // The flick: 200 points up in two moves.
            testsupport::drag(*router, overList(s), kit::Point{0, -200}, 2);
            ASSERT_TRUE(s.isOnTop());
            advance(push.after);
            if (push.wheel) router->wheel(overList(s), 0, -1);
            else testsupport::drag(*router, overList(s), kit::Point{0, -30}, 15);
            advance(1);
            EXPECT_TRUE(s.isOnTop()) << "pushed further up, the list stays up";
            EXPECT_EQ(s.map->frame().y(), mapY - s.rise);
            EXPECT_EQ(s.list->contentOffset().y, 0) << "at rest at its top";
            EXPECT_FALSE(s.list->isDecelerating());
            // A pull down from where it rests brings it back.
            testsupport::drag(*router, overList(s), kit::Point{0, 100}, 10);
            advance(1);
            EXPECT_FALSE(s.isOnTop()) << "pulled down, it comes back";
            EXPECT_EQ(s.map->frame().y(), 64);
            EXPECT_EQ(s.list->frame().y(), s.listBack);
            EXPECT_EQ(s.list->contentOffset().y, 0);
            // Back at rest, it is measured from there too: a short push up
            // leaves it down.
            testsupport::drag(*router, overList(s), kit::Point{0, -20}, 10);
            advance(1);
            EXPECT_FALSE(s.isOnTop()) << "pushed up by 20 points, it stays down";
            EXPECT_EQ(s.map->frame().y(), 64);
        }
        close();
    }
}

// A long list slid up comes back near its top, as before it bounced at its
// end: resting at its end after the spring back, a pull down of a few rows
// only scrolls it.
TEST_F(ListSlideJourneyTest, ALongListSlidUpComesBackNearItsTopAlsoAfterBouncingAtItsEnd) {
    for (Kind kind : {Kind::AMapPicker, Kind::GooglePicker}) {
        SCOPED_TRACE(kind == Kind::AMapPicker ? "AMap picker" : "Google picker");
        answerWithRows(12);
        Shown s = open(kind);
        ASSERT_TRUE(s.list && s.map);
        testsupport::drag(*router, overList(s), kit::Point{0, -120}, 12);
        advance(1);
        ASSERT_TRUE(s.isOnTop());
        // On past its end, and let go there: it springs back to its end.
        testsupport::drag(*router, overList(s), kit::Point{0, -700}, 35);
        advance(1);
        const double end = s.list->clampedOffset(kit::Point{0, 1e6}).y;
        ASSERT_EQ(s.list->contentOffset().y, end);
        testsupport::drag(*router, overList(s), kit::Point{0, 60}, 12);
        advance(1);
        EXPECT_TRUE(s.isOnTop()) << "a few rows back from its end it stays up";
        EXPECT_EQ(s.list->contentOffset().y, end - 60);
        testsupport::drag(*router, overList(s), kit::Point{0, end}, 30);
        advance(1);
        EXPECT_FALSE(s.isOnTop()) << "back at its top it comes back";
        EXPECT_EQ(s.map->frame().y(), 64);
        close();
    }
}

// The customer map's short list, slid up however the hand did it, rests at
// its top; from there it comes back only when pulled more than 35 points
// below it, not by a smaller pull, whether the hand comes after the list's
// spring back ended or catches it in its spring.
TEST_F(ListSlideJourneyTest, TheCustomerMapsSlidUpListComesBackOnlyWhenPulledTheSlideDistanceBelowWhereItRests) {
    const int counts[] = {1, 2, 5};
    struct Up {
        const char* what;
        std::function<void(const Shown&)> take;
    };
    const Up ups[] = {
        {"a flick (200 points in two moves)",
         [this](const Shown& s) { testsupport::drag(*router, overList(s), kit::Point{0, -200}, 2); }},
        {"a quick drag", [this](const Shown& s) { testsupport::drag(*router, overList(s), kit::Point{0, -120}, 12); }},
        {"a drag held still past the slide",
         [this](const Shown& s) { testsupport::drag(*router, overList(s), kit::Point{0, -120}, 12, 0.6); }},
        {"the wheel", [this](const Shown& s) { turnWheelUntil(s, -1, 4, [&] { return s.isOnTop(); }); }},
    };
    for (int count : counts) {
        SCOPED_TRACE(std::to_string(count) + " customers");
        answerWithRows(count);
        Shown s = open(Kind::CustomerMap);
        ASSERT_TRUE(s.list && s.map);
        ASSERT_FALSE(s.isOnTop());
        for (const Up& up : ups) {
            SCOPED_TRACE(up.what);
            for (const Then& then : kThens) {
                SCOPED_TRACE(then.what);
                up.take(s);
                ASSERT_TRUE(s.isOnTop());
                ASSERT_EQ(s.list->clampedOffset(kit::Point{0, 1e6}).y, 0) << "the list fits whole, slid up";
                advance(then.after);
                EXPECT_TRUE(handMovesListTo(s, -5));
                advance(1);
                EXPECT_TRUE(s.isOnTop()) << "pulled 5 points below its top, it stays up";
                EXPECT_EQ(s.list->contentOffset().y, 0);
                EXPECT_TRUE(handMovesListTo(s, -30));
                advance(1);
                EXPECT_TRUE(s.isOnTop()) << "pulled 30 points below its top, it stays up";
                router->wheel(overList(s), 0, 1);
                advance(1);
                EXPECT_TRUE(s.isOnTop()) << "a wheel notch down leaves it up";
                EXPECT_EQ(s.map->frame().y(), 64 - s.rise);
                EXPECT_TRUE(handMovesListTo(s, -40));
                advance(1);
                EXPECT_FALSE(s.isOnTop()) << "pulled 40 points below its top, it comes back";
                EXPECT_EQ(s.map->frame().y(), 64);
                EXPECT_EQ(s.list->frame().y(), s.listBack);
                EXPECT_EQ(s.list->contentOffset().y, 0);
                advance(1);
            }
        }
        close();
    }
}

// The customer map's list flicked back down springs back to its top and is
// measured from there: a push up of less than 35 points, by the hand or a
// wheel notch, leaves the map in place, whether it comes after the spring
// or catches the list in it; a push of more slides it up again.
TEST_F(ListSlideJourneyTest, TheCustomerMapsListFlickedBackStaysDownWhenPushedUpALittle) {
    const int counts[] = {1, 2, 5};
    struct Push {
        const char* what;
        std::function<void(const Shown&)> take;
        // A notch scrolls a list taller than its view 40 points within its
        // content, which is a slide; only one that fits whole is pulled.
        bool wheel;
    };
    const Push pushes[] = {
        {"the hand pushes it up 12 points", [this](const Shown& s) { EXPECT_TRUE(handMovesListTo(s, 12)); }, false},
        {"the hand pushes it up 30 points", [this](const Shown& s) { EXPECT_TRUE(handMovesListTo(s, 30)); }, false},
        {"a wheel notch up", [this](const Shown& s) { router->wheel(overList(s), 0, -1); }, true},
    };
    for (int count : counts) {
        SCOPED_TRACE(std::to_string(count) + " customers");
        answerWithRows(count);
        Shown s = open(Kind::CustomerMap);
        ASSERT_TRUE(s.list && s.map);
        testsupport::drag(*router, overList(s), kit::Point{0, -120}, 12);
        advance(1);
        ASSERT_TRUE(s.isOnTop());
        for (const Push& push : pushes) {
            SCOPED_TRACE(push.what);
            if (push.wheel && count > 2) continue;  // five rows are taller than the list's view
            for (const Then& then : kThens) {
                SCOPED_TRACE(then.what);
                // The flick back: 200 points down in two moves.
                testsupport::drag(*router, overList(s), kit::Point{0, 200}, 2);
                ASSERT_FALSE(s.isOnTop());
                if (push.wheel) {
                    ASSERT_EQ(s.list->clampedOffset(kit::Point{0, 1e6}).y, 0) << "the list fits whole";
                }
                advance(then.after);
                push.take(s);
                advance(1);
                EXPECT_FALSE(s.isOnTop()) << "it stays down";
                EXPECT_EQ(s.map->frame().y(), 64);
                EXPECT_EQ(s.list->frame().y(), s.listBack);
                // Pushed up 40 points from its top, it slides up (and is
                // ready for the next flick back).
                EXPECT_TRUE(handMovesListTo(s, 40));
                advance(1);
                EXPECT_TRUE(s.isOnTop()) << "pushed up 40 points, it slides up";
                EXPECT_EQ(s.map->frame().y(), 64 - s.rise);
                ASSERT_TRUE(s.isOnTop());
            }
        }
        close();
    }
}

}  // namespace
