/*
 * Tests the screen that lists hot places, running it inside a navigation stack against a loopback
 * HTTP server. The fixture stores the server base, user and token in settings, then scripts two
 * POST routes. The hot-list route always answers with five places. The search route builds its
 * reply from the request's name field and from script fields guarded by a mutex. SetUp pushes the
 * screen over a plain home controller and collects every place handed back through the update
 * block. Tests act through the UI driver or call the screen's methods directly, then spin the run
 * loop until rows, requests or log lines show up.
 */
#include "location/PXHotViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/display/InputRouter.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationBarTranslation.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "location/PXHomeViewController.h"
#include "location/QVCustomerGeneralCell.h"
#include "shell/PXHTTPRequestManager.h"
#include "support/HandInput.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

namespace {

using testsupport::LoopbackServer;
using testsupport::RecordedRequest;
using testsupport::Reply;

// Sent as the hot-list request's form fields; the load test also checks that the token text never
// shows up in captured log output.
constexpr const char* kUser = "placetag-device";
constexpr const char* kToken = "tok-5f1c9e0a7d3b42e8";

// Five places of the own server: three with usable positions (texts and
// numbers), one without a position, one at 0,0.
constexpr const char* kHotList = R"({"code":0,"result":{"list":[
    {"id":1,"nameCn":"外滩","nameEn":"The Bund","latitude":"31.2400","longitude":"121.4900","type":1},
    {"id":2,"nameCn":null,"nameEn":"Victoria Peak","latitude":22.2759,"longitude":114.1455,"type":1},
    {"id":3,"nameCn":"","nameEn":"Sydney Opera House","latitude":"-33.8568","longitude":"151.2153"},
    {"id":4,"nameCn":"无坐标","nameEn":"No position"},
    {"id":5,"nameCn":"空岛","nameEn":"Null Island","latitude":"0","longitude":"0"}]}})";

// The search route sends this for the name "外滩" whatever listBody holds, so a test can bring back
// a known one-row list between other replies.
constexpr const char* kOneResult = R"({"result":{"list":[
    {"id":9,"nameCn":"外滩","nameEn":"The Bund","latitude":"31.2400","longitude":"121.4900"}]}})";

// The screen lives inside a real window and navigation controller, so pushing, popping, scrolling
// and the bar's translation behave as they do in the app.
class PXHotViewControllerTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The trailing slash matches the form the failure test uses when it points the base at a
        // server that is no longer there.
        settings().set("server.base", kit::Value(server.baseURL() + "/"));
        settings().set("server.user", kit::Value(kUser));
        settings().set("server.token", kit::Value(kToken));
        // Of these five places the screen lists three: the one with no position and the one at 0,0
        // are left out, which loadHotList relies on.
        server.reply("POST", PXHotViewController::kHotListPath, LoopbackServer::json(kHotList));
        // This route runs on the server's thread. If a form carries "name" more than once, the
        // last value wins.
        server.on("POST", PXHotViewController::kListPath, [this](const RecordedRequest& q) {
            std::string name;
            for (const auto& [key, value] : q.formItems())
                if (key == "name") name = value;
            // The tests change listBody, heldName and failingName from the test thread, so every
            // read here takes the same lock changeService takes.
            std::lock_guard<std::mutex> lock(serviceMutex);
            Reply reply = LoopbackServer::json(name == "外滩" ? kOneResult : listBody);
            // A held reply is only sent after server.release("held"). This lets a test make an
            // older reply arrive after a newer one.
            if (name == heldName) reply.gate = "held";
            // A 503 with a plain-text body, so the screen meets a failure status and a body that
            // is not JSON.
            if (name == failingName) {
                reply.status = 503;
                reply.body = "busy";
                reply.contentType = "text/plain";
            }
            return reply;
        });

        home = std::make_shared<kit::ViewController>();
        home->setTitle(std::string("Home"));
        navigation = kit::NavigationController::create(home);
        window = kit::Window::create(kit::Screen::main().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Lets the window finish showing the home screen before the driver is attached to it.
        runUntilIdle();
        driver = std::make_unique<kit::UIDriver>(window);

        hot = std::make_shared<PXHotViewController>();
        // Appends each handed place, so tests can check both that the block ran and how many
        // times.
        hot->setUpdateLocationBlock([this](std::shared_ptr<QVCustomerSettingAreaItem> place) {
            chosen.push_back(std::move(place));
        });
        // The push is animated; advance(1) lets it finish and settle() finishes the layout before
        // any test starts.
        navigation->pushViewController(hot, true);
        advance(1);
        driver->settle();
    }
    void TearDown() override {
        // Releases any reply still held, then drops the UI objects from the driver down to the
        // home screen before the base teardown.
        server.release("held");
        driver.reset();
        hot.reset();
        window.reset();
        navigation.reset();
        home.reset();
        KitTest::TearDown();
        // The list route reads this fixture's members.
        server.stop();
    }

    // Spins the loop until pred holds. Callers assert on the result, so a condition that is never
    // reached fails the test.
    bool waitFor(const std::function<bool()>& pred) { return loop().runUntil(pred); }
    // Counts the screen's model entries, not table rows. The table's own count is checked
    // separately where it matters.
    std::size_t rows() const { return hot->locationsArray().size(); }
    std::vector<RecordedRequest> requestsTo(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (auto& r : server.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    // Form items in the order they were recorded. Callers sort them before comparing.
    static std::vector<std::pair<std::string, std::string>> form(const RecordedRequest& q) { return q.formItems(); }
    // Every name sent to the search route, in recorded order and with repeats. Typing tests count
    // entries, including empty names.
    std::vector<std::string> namesAsked() const {
        std::vector<std::string> out;
        for (const auto& q : requestsTo(PXHotViewController::kListPath))
            for (const auto& [key, value] : q.formItems())
                if (key == "name") out.push_back(value);
        return out;
    }
    // Lays out the table first so the row has a cell. The result is null when there is no cell or
    // it is of another class.
    std::shared_ptr<QVCustomerGeneralCell> cellAt(long row) {
        auto table = hot->mainTableView();
        table->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<QVCustomerGeneralCell>(
            table->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0)));
        if (cell) cell->layoutIfNeeded();
        return cell;
    }
    kit::NavigationBar& bar() { return *navigation->navigationBar(); }
    double barShift() { return kit::NavigationBarTranslation::translationY(bar()); }
    // The title label's alpha stands in for the alpha of all the bar's items.
    double barItemsAlpha() { return bar().titleLabel()->alpha(); }
    // Scrolls the list so that it is dragged to y; the bar follows.
    void scrollTo(double y) { driver->scroll(*hot->mainTableView(), kit::Point{0, y}); }
    // Three is the number of usable places in kHotList. settle() then finishes any row layout.
    void loadHotList() { ASSERT_TRUE(waitFor([&] { return rows() == 3; })); driver->settle(); }

    // The list route's script: read on the server's thread, changed by the
    // tests through changeService.
    template <class Change>
    void changeService(Change change) {
        std::lock_guard<std::mutex> lock(serviceMutex);
        change();
    }

    LoopbackServer server;
    std::mutex serviceMutex;
    // An empty list by default, so any name other than "外滩" gets no rows unless a test changes
    // this.
    std::string listBody = R"({"result":{"list":[]}})";
    std::string heldName = "<none>";
    std::string failingName = "<none>";
    std::shared_ptr<kit::ViewController> home;
    std::shared_ptr<kit::NavigationController> navigation;
    std::shared_ptr<kit::Window> window;
    std::unique_ptr<kit::UIDriver> driver;
    std::shared_ptr<PXHotViewController> hot;
    std::vector<std::shared_ptr<QVCustomerSettingAreaItem>> chosen;
};

TEST_F(PXHotViewControllerTest, LoadShowsTheHotPlacesThatHaveAPosition) {
    // Capture starts before loading, so log lines written while the hot list is requested are also
    // caught.
    kit::LogCapture log;
    loadHotList();
    auto asked = requestsTo(PXHotViewController::kHotListPath);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "POST");
    auto sent = form(asked[0]);
    // Sorted because the order of form fields is not checked, only the pairs.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{{"token", kToken}, {"user", kUser}}));
    // Loading asks only for the hot list; no name search is sent until the user or a test asks for
    // one.
    EXPECT_TRUE(requestsTo(PXHotViewController::kListPath).empty());

    struct Row {
        const char* name;
        const char* address;
    };
    // The title is nameCn when it has text, otherwise nameEn; the subtitle is nameEn. Row 2 has a
    // null nameCn and row 3 an empty one, and both fall back to nameEn.
    const Row expected[] = {{"外滩", "The Bund"},
                            {"Victoria Peak", "Victoria Peak"},
                            {"Sydney Opera House", "Sydney Opera House"}};
    for (long i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto cell = cellAt(i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->titleLabel()->text(), expected[i].name);
        EXPECT_EQ(cell->subTitleLabel()->text(), expected[i].address);
        EXPECT_EQ(cell->iconImageArrowView()->image(), nullptr) << "no check mark";
        EXPECT_EQ(hot->mainTableView()->rectForRowAtIndexPath(kit::IndexPath::forRow(i, 0)).size.height, 72);
    }
    const auto& places = hot->locationsArray();
    // Row 2's latitude arrives as a JSON number 22.2759 and is stored as the text "22.2759", not
    // reformatted.
    EXPECT_EQ(places[1]->latitude, "22.2759") << "a number in the reply keeps its own text";
    EXPECT_EQ(places[1]->longitude, "114.1455");
    for (const auto& place : places) EXPECT_FALSE(place->isGCJ02) << "the own server's places are WGS-84";
    EXPECT_FALSE(log.contains(kToken)) << "the token never reaches the log";
}

// Each body is a reply the parser must reject as a whole or entry by entry, leaving zero rows
// either way.
TEST_F(PXHotViewControllerTest, RepliesOfTheWrongShapeGiveAnEmptyList) {
    loadHotList();
    const char* bodies[] = {
        R"([{"result":{"list":[]}}])",
        R"("result")",
        "",
        R"({})",
        R"({"result":null})",
        R"({"result":[{"list":[]}]})",
        R"({"result":{"list":{"0":{"nameCn":"外滩","latitude":"31.24","longitude":"121.49"}}}})",
        R"({"result":{"list":"外滩"}})",
        R"({"result":{"list":[1,"外滩",null,[]]}})",
        R"({"result":{"list":[
            {"nameCn":"a","latitude":"abc31.2","longitude":"121.49"},
            {"nameCn":"b","latitude":"91","longitude":"121.49"},
            {"nameCn":"c","latitude":"31.24","longitude":"-180.5"},
            {"nameCn":"d","latitude":"31.24"},
            {"nameCn":"e","latitude":{"v":1},"longitude":"121.49"},
            {"nameCn":"f","latitude":"1e999","longitude":"121.49"},
            {"nameCn":"g","latitude":null,"longitude":null}]}})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        // A good list first, so that the bad reply visibly replaces it.
        hot->searchLocation(std::string("外滩"));
        // Getting back to one row first means that reaching zero proves the bad reply replaced the
        // list.
        ASSERT_TRUE(waitFor([&] { return rows() == 1; }));
        changeService([&] { listBody = body; });
        hot->searchLocation(std::string("x"));
        ASSERT_TRUE(waitFor([&] { return rows() == 0; }));
        driver->settle();
        EXPECT_EQ(hot->mainTableView()->numberOfRowsInSection(0), 0);
    }
}

TEST_F(PXHotViewControllerTest, TypingAsksForPlacesByTheTrimmedName) {
    loadHotList();
    ASSERT_TRUE(driver->tap(*hot->mainSearchBar()));
    ASSERT_TRUE(hot->mainSearchBar()->isFirstResponder());
    // Typing one character at a time gives " ", " 外", " 外滩", " 外滩 ", which are sent trimmed as "",
    // "外", "外滩", "外滩". That makes four requests and one empty name so far.
    ASSERT_TRUE(driver->typeText(" 外滩 "));
    ASSERT_TRUE(waitFor([&] { return namesAsked().size() == 4; }));
    ASSERT_TRUE(waitFor([&] { return rows() == 1; }));
    for (const auto& name : namesAsked()) {
        EXPECT_TRUE(name.empty() || name == "外" || name == "外滩") << "untrimmed: [" << name << "]";
    }
    // The row comes from kOneResult, because only "外滩" gets a non-empty reply.
    EXPECT_EQ(hot->locationsArray()[0]->poiName, "外滩");

    // Clearing the text asks for the empty name, not for the hot list again.
    // (" 外滩" -> "外滩", " 外" -> "外", " " -> "", "" -> ""; the requests
    // may reach the server in any order.)
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(driver->deleteBackward());
    ASSERT_TRUE(waitFor([&] { return namesAsked().size() == 8; }));
    ASSERT_TRUE(waitFor([&] { return rows() == 0; }));
    const auto names = namesAsked();
    // One empty name from typing the leading space and two from deleting, which makes three.
    EXPECT_EQ(std::count(names.begin(), names.end(), ""), 3);
    // An empty search text still asks the search route; the hot list is requested only once, at
    // load.
    EXPECT_EQ(requestsTo(PXHotViewController::kHotListPath).size(), 1u);
}

TEST_F(PXHotViewControllerTest, AReplyToAnOlderRequestIsDropped) {
    loadHotList();
    kit::LogCapture log;
    // The reply to "old" is held, so it comes back after the reply to "外滩" even though it was sent
    // first.
    changeService([&] { heldName = "old"; });
    hot->searchLocation(std::string("old"));
    ASSERT_TRUE(waitFor([&] { return namesAsked().size() == 1; }));
    hot->searchLocation(std::string("外滩"));
    ASSERT_TRUE(waitFor([&] { return rows() == 1; }));

    changeService([&] { listBody = kHotList; });  // the older reply would bring three places
    server.release("held");
    // The log line shows the late reply reached the screen and was dropped because a newer search
    // was sent after it.
    ASSERT_TRUE(waitFor([&] { return log.contains("reply to an older request dropped"); }));
    // Runs any remaining work so a wrongly applied reply would have changed the rows before the
    // check.
    runUntilIdle();
    ASSERT_EQ(rows(), 1u);
    EXPECT_EQ(hot->locationsArray()[0]->poiName, "外滩");
}

TEST_F(PXHotViewControllerTest, TappingAPlaceHandsItBackAndLeaves) {
    loadHotList();
    // Row 1 is Victoria Peak, whose null nameCn makes both name and address read nameEn.
    auto cell = cellAt(1);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver->tap(*cell));

    ASSERT_EQ(chosen.size(), 1u);
    const auto& place = chosen[0];
    EXPECT_EQ(place->poiName, "Victoria Peak");
    EXPECT_EQ(place->poiAddress, "Victoria Peak");
    EXPECT_EQ(place->latitude, "22.2759");
    EXPECT_EQ(place->longitude, "114.1455");
    // The handed place is marked selected, and the screen keeps it as its selected model.
    EXPECT_TRUE(place->selected);
    EXPECT_FALSE(place->isGCJ02);
    EXPECT_EQ(hot->selectLCModel(), place);
    EXPECT_TRUE(hot->isCellSelected());

    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "the screen left";
    // Still one place after the pop finishes, so the block is not called again while the screen
    // leaves.
    EXPECT_EQ(chosen.size(), 1u);
}

// The hot list reads a coordinate text as the home screen does when it
// saves: a place shows exactly when it can be saved, at the same point, and
// the texts handed over carry no white space.
TEST_F(PXHotViewControllerTest, CoordinatesAreReadAsTheHomeScreenReadsThem) {
    struct Case {
        const char* latitude;
        const char* longitude;
        bool shown;
        const char* storedLatitude;
        const char* storedLongitude;
    };
    // Leading white space is trimmed and a sign is kept. Text after a leading number is kept in
    // the stored text, while only the number counts. Latitudes outside ±90, longitudes outside
    // ±180, overflow, an empty text and a lone "+" are rejected.
    const Case cases[] = {
        {"+31.24", "+121.49", true, "+31.24", "+121.49"},
        {" 31.24\t", "\t121.49 ", true, "31.24", "121.49"},
        {"31.24abc", "121.49", true, "31.24abc", "121.49"},  // its leading number
        {".5", "-.5", true, ".5", "-.5"},
        {"abc", "121.49", false, "", ""},
        {"", "121.49", false, "", ""},
        {"90.5", "121.49", false, "", ""},
        {"31.24", "+180.5", false, "", ""},
        {"1e999", "121.49", false, "", ""},
        {"+", "121.49", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.latitude) + " / " + c.longitude);
        kit::Value reply(kit::Dictionary{{"result", kit::Dictionary{{"list", kit::Array{kit::Dictionary{
                                                        {"nameCn", "外滩"}, {"latitude", c.latitude},
                                                        {"longitude", c.longitude}}}}}}});
        auto places = PXHotViewController::placesFromReply(reply);
        QVCustomerSettingAreaItem raw;
        raw.latitude = c.latitude;
        raw.longitude = c.longitude;
        // Reads the raw, untrimmed texts as the home screen would, so acceptance and the resulting
        // point can be compared with the hot list's reading.
        auto saved = PXHomeViewController::photoCoordinate(raw);
        ASSERT_EQ(places.size(), c.shown ? 1u : 0u);
        EXPECT_EQ(saved.has_value(), c.shown) << "the home screen saves it";
        if (!c.shown) continue;
        EXPECT_EQ(places[0]->latitude, c.storedLatitude);
        EXPECT_EQ(places[0]->longitude, c.storedLongitude);
        // Reads the trimmed texts handed over, which must give the same point as the raw texts.
        auto handed = PXHomeViewController::photoCoordinate(*places[0]);
        ASSERT_TRUE(handed);
        EXPECT_EQ(handed->latitude, saved->latitude);
        EXPECT_EQ(handed->longitude, saved->longitude);
    }

    // Through the screen: "+31.24" is listed, and its row hands it over.
    loadHotList();
    // Spaces around the texts are trimmed before storing, so " +31.24 " is listed as "+31.24".
    changeService([&] { listBody = R"({"result":{"list":[{"nameCn":"外滩","latitude":" +31.24 ","longitude":"121.49 "}]}})"; });
    hot->searchLocation(std::string("x"));
    ASSERT_TRUE(waitFor([&] { return rows() == 1 && hot->locationsArray()[0]->latitude == "+31.24"; }));
    driver->settle();
    auto cell = cellAt(0);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver->tap(*cell));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0]->latitude, "+31.24");
    EXPECT_EQ(chosen[0]->longitude, "121.49");
}

TEST_F(PXHotViewControllerTest, TheBackItemLeavesWithoutAPlace) {
    loadHotList();
    auto back = bar().leftView();
    ASSERT_NE(back, nullptr);
    // The bar's left view acts as the back item; leaving this way never calls the update block.
    ASSERT_TRUE(driver->tap(*back));
    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(PXHotViewControllerTest, EscapeIsTheBackItemAlsoWhileTheBarIsAway) {
    loadHotList();
    // Scrolling 30 points slides the bar partly away, which is the state this test needs.
    scrollTo(30);
    ASSERT_NE(barShift(), 0);
    ASSERT_TRUE(driver->pressEscape());
    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_TRUE(chosen.empty());
    // The back item puts the bar back, as the swipe does not have to.
    EXPECT_EQ(barShift(), 0);
    EXPECT_EQ(barItemsAlpha(), 1);
}

TEST_F(PXHotViewControllerTest, TheSearchFieldIsNeverCoveredByTheTitleOrTheBar) {
    loadHotList();
    auto header = hot->headerView();
    auto title = header->headerTitleLabel();
    auto field = hot->mainSearchBar();
    const double W = kit::Screen::main().bounds().width();
    // The search bar lies at the title label's top, across the screen.
    EXPECT_EQ(field->frame(), kit::Rect(0, title->frame().origin.y, W, 44));
    EXPECT_EQ(field->superview(), header.get());
    ASSERT_TRUE(driver->tap(*field));
    ASSERT_TRUE(driver->typeText("temple"));

    auto inWindow = [](const kit::View& v) { return v.convertRectTo(v.bounds(), nullptr); };
    // Offsets cover a pull past the top (negative), the range where the bar slides (0 to 44) and
    // scrolling beyond it.
    for (double y : {-120.0, -40.0, 0.0, 11.0, 22.0, 44.0, 150.0}) {
        SCOPED_TRACE(y);
        scrollTo(y);
        window->layoutIfNeeded();
        // Where the title's text is drawn: its size, centred in the label.
        const kit::Rect label = inWindow(*title);
        const kit::Size text = title->sizeThatFits(label.size);
        ASSERT_GT(text.height, 20);
        // The text is centred in the label and never wider than it. Its box may touch the field's
        // edges but must not overlap the field.
        const kit::Rect drawn(label.minX() + (label.width() - std::min(text.width, label.width())) / 2,
                              label.minY() + (label.height() - text.height) / 2,
                              std::min(text.width, label.width()), text.height);
        const kit::Rect bar = inWindow(*field);
        EXPECT_TRUE(drawn.minY() >= bar.maxY() || drawn.maxY() <= bar.minY())
            << "title text " << drawn.minY() << "..." << drawn.maxY() << ", field " << bar.minY() << "..."
            << bar.maxY();
        // While the field is on screen the navigation bar ends above it.
        if (bar.minY() >= 20) {
            // 64 is the bar's lower edge while unshifted; adding the negative shift gives its edge
            // now. The check applies only while the field's top is at least 20 points down, with
            // 1e-9 allowed for rounding.
            EXPECT_LE(64 + barShift(), bar.minY() + 1e-9);
        }
    }
}

TEST_F(PXHotViewControllerTest, ScrollingSlidesTheBarAwayAndLeavingPutsItBack) {
    loadHotList();
    struct Case {
        double y;
        double shift;
        double alpha;
    };
    // The values fit shift = -min(max(y, 0), 44) and alpha = 1 + shift/44. For example, y = 11
    // gives -11 and 0.75, y = 120 stops at -44 and 0, and y = -30 stays at 0 and 1.
    const Case cases[] = {{22, -22, 0.5}, {44, -44, 0}, {120, -44, 0}, {11, -11, 0.75}, {0, 0, 1}, {-30, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        scrollTo(c.y);
        EXPECT_DOUBLE_EQ(barShift(), c.shift);
        EXPECT_DOUBLE_EQ(barItemsAlpha(), c.alpha);
    }

    // Leaving by the back-swipe while the bar is away: it comes back.
    scrollTo(30);
    ASSERT_NE(barShift(), 0);
    // A swipe-back pop must also put the bar back at shift 0 and alpha 1.
    ASSERT_TRUE(driver->swipeBack());
    advance(1);
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(barShift(), 0);
    EXPECT_EQ(barItemsAlpha(), 1);
}

// The hand's scrolling of the list takes the keyboard; the spring back that
// follows a pull does not, so a bar tapped while the list springs keeps it.
TEST_F(PXHotViewControllerTest, TheHandsScrollingTakesTheKeyboardAndTheSpringBackLeavesIt) {
    loadHotList();
    kit::InputRouter router(window);
    // Taps the field's middle through the router so the field takes the keyboard before the scroll
    // checks.
    testsupport::tapMiddle(router, *hot->mainSearchBar());
    testsupport::expectScrollingTakesTheKeyboardButTheSpringBackLeavesIt(
        router, *hot->mainSearchBar(), *hot->mainTableView(), [&] {
            // The first row's centre in window coordinates, worked out again on each call because
            // scrolling moves the cell.
            kit::Rect frame = cellAt(0)->convertRectTo(cellAt(0)->bounds(), nullptr);
            return kit::Point{frame.midX(), frame.midY()};
        });
}

TEST_F(PXHotViewControllerTest, AFailedRequestKeepsTheListAndShowsNothing) {
    loadHotList();
    const auto before = hot->locationsArray();
    kit::LogCapture log;
    // The server answers with an error status, then the connection is refused.
    changeService([&] { failingName = "busy"; });
    hot->searchLocation(std::string("busy"));
    ASSERT_TRUE(waitFor([&] { return namesAsked().size() == 1; }));
    // Waiting until no transfers are left gives the failure time to reach the screen before the
    // checks.
    ASSERT_TRUE(waitFor([] { return kit::HttpSession::shared().activeTransfers() == 0; }));
    runUntilIdle();
    driver->settle();
    EXPECT_EQ(hot->locationsArray(), before);
    EXPECT_EQ(hot->mainTableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(cellAt(0)->titleLabel()->text(), "外滩");
    // A failed search changes neither the rows nor the alerts.
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty()) << "no message";

    // The hot list itself fails: by status, then with nobody listening.
    server.reply("POST", PXHotViewController::kHotListPath, Reply{500, "text/plain", "oops", {}, 0, ""});
    hot->getHotLocation();
    ASSERT_TRUE(waitFor([&] { return requestsTo(PXHotViewController::kHotListPath).size() == 2; }));
    ASSERT_TRUE(waitFor([] { return kit::HttpSession::shared().activeTransfers() == 0; }));
    runUntilIdle();
    EXPECT_EQ(hot->locationsArray(), before);
    std::string closed;
    {
        // The server is gone when this scope ends, so its address has nobody listening.
        LoopbackServer gone;
        closed = gone.baseURL() + "/";
    }
    settings().set("server.base", kit::Value(closed));
    // Resets the shared instances after the base changes; the next hot-list request goes to the
    // closed address.
    kit::SharedInstances::resetAll();
    hot->getHotLocation();
    auto failures = [&] {
        const auto lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("HTTP request failed") != std::string::npos;
        });
    };
    // Three failures logged: the search's 503, the hot list's 500 and the refused connection.
    ASSERT_TRUE(waitFor([&] { return failures() == 3; })) << "503, 500, then no server";
    ASSERT_TRUE(waitFor([] { return kit::HttpSession::shared().activeTransfers() == 0; }));
    runUntilIdle();
    EXPECT_EQ(hot->locationsArray(), before);
    EXPECT_EQ(navigation->topViewController(), hot) << "the screen stays";
}

TEST_F(PXHotViewControllerTest, TheBackIndicatorEmptiesAtTheTopAndOnLeaving) {
    loadHotList();
    // An 8 by 8 image marks the bar's indicator so the test can see whether the screen replaced
    // it.
    auto marker = kit::Image::withColor(kit::Color::black(), kit::Size{8, 8});
    bar().setBackIndicatorImage(marker);
    scrollTo(30);
    EXPECT_EQ(bar().backIndicatorImage(), marker) << "scrolled down: untouched";
    scrollTo(0);
    ASSERT_NE(bar().backIndicatorImage(), nullptr);
    // At offset 0 the screen sets a zero-size image instead of clearing it, so the indicator is
    // neither null nor the marker.
    EXPECT_EQ(bar().backIndicatorImage()->size(), (kit::Size{0, 0})) << "back at the top: an empty image";

    bar().setBackIndicatorImage(marker);
    ASSERT_TRUE(driver->tap(*bar().leftView()));
    ASSERT_NE(bar().backIndicatorImage(), nullptr);
    // Checked straight after the tap, before advance(1), so the image is emptied as soon as
    // leaving starts.
    EXPECT_EQ(bar().backIndicatorImage()->size(), (kit::Size{0, 0})) << "leaving: an empty image";
    advance(1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(PXHotViewControllerTest, TheHeaderShowsARefreshedBlurredPictureThatFadesInOnScrolling) {
    loadHotList();
    auto header = hot->headerView();
    ASSERT_NE(header, nullptr);
    auto sharp = header->imageView()->image();
    auto blurred = header->blurredImageView()->image();
    ASSERT_NE(sharp, nullptr);
    ASSERT_NE(blurred, nullptr) << "made when the screen appeared";
    EXPECT_EQ(blurred->size(), sharp->size());
    // The pixel buffers differ, so the blurred picture is a new image and not the sharp one shown
    // again.
    EXPECT_NE(blurred->pixels()->data, sharp->pixels()->data);
    EXPECT_EQ(header->blurredImageView()->alpha(), 0);

    // The tested values fit alpha = y / 100, limited to 0...1: 50 gives 0.5, 150 is limited to 1,
    // and -20 to 0.
    scrollTo(50);  // a quarter of the 200-point header
    EXPECT_DOUBLE_EQ(header->blurredImageView()->alpha(), 0.5);
    // The blurred view keeps the sharp view's frame, so the fade lays one picture exactly over the
    // other.
    EXPECT_EQ(header->blurredImageView()->frame(), header->imageView()->frame());
    scrollTo(150);
    EXPECT_DOUBLE_EQ(header->blurredImageView()->alpha(), 1);
    scrollTo(-20);
    EXPECT_DOUBLE_EQ(header->blurredImageView()->alpha(), 0);

    // A new picture is blurred again at the next appearance.
    header->setHeaderImage(kit::Image::withColor(kit::Color::rgba(0, 0, 1), kit::Size{375, 200}));
    hot->viewDidAppear(false);
    auto again = header->blurredImageView()->image();
    ASSERT_NE(again, nullptr);
    // A picture of one colour blurs to that same colour, so the pixel equals the packed value of
    // the colour the picture was made with.
    EXPECT_EQ(again->pixels()->at(100, 100), 0xFF0000FFu) << "a one-colour picture blurs to itself";

    // A memory warning drops nothing the screen shows.
    hot->didReceiveMemoryWarning();
    // A memory warning keeps both the three rows and the blurred picture from the last appearance.
    EXPECT_EQ(rows(), 3u);
    EXPECT_EQ(header->blurredImageView()->image(), again);
}

}  // namespace
