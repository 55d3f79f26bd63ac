/*
 * Tests the search overlay by driving it through a UI driver against a loopback keyword service.
 * SetUp registers a handler for the place path whose reply comes from fixture fields that tests
 * change under a mutex. It then puts the overlay in a window set for place search with no
 * typed-text row and opens it. Tests type text, wait until rows or an empty-state footer appear,
 * then compare visible rows, recorded requests and the delegate messages that SearchRecorder logs
 * in order. Later tests call the overlay's filters, list loading and mark copying directly for
 * customer and other search types.
 */
#include "location/QVSearchView.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/display/InputRouter.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/Screen.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "location/PositionServiceTestSupport.h"
#include "location/QVCustomerCell.h"
#include "location/QVCustomerGeneralCell.h"
#include "support/HandInput.h"

namespace {

using testsupport::LoopbackServer;
using testsupport::Reply;

// The handler in SetUp answers this path, and sent scans requests to it.
constexpr const char* kPlaceText = "/v3/place/text";

// The keyword service's answer for any keyword: a few places, whatever the
// keyword, so that the overlay's own filter decides what is shown.
constexpr const char* kPlaces = R"({"status":"1","count":"4","pois":[
    {"name":"Sydney Opera House","address":"Bennelong Point","location":"151.215256,-33.856784"},
    {"name":"悉尼歌剧院","address":"便利朗角 2 号","location":"151.2153,-33.8568"},
    {"name":"Harbour Bridge","address":"Sydney Harbour","location":"151.210791,-33.852306"},
    {"name":"Circular Quay","address":"Alfred St","location":"151.2108,-33.8615"}]})";

// Every message of the overlay, in order.
class SearchRecorder : public QVSearchViewDelegate {
public:
    void searchViewCancelButtonClicked(kit::SearchBar&) override { events.push_back("cancel"); }
    void searchViewDidClearText() override { events.push_back("clear"); }
    // A tap on a row logs this first, then searchviewDidSelect, so tests compare both the order
    // and the payload.
    void searchviewDidClicked(const QVSearchDataModel& model, bool comeFromSearch,
                              const kit::IndexPath& path, const std::string& text) override {
        // For row 1 with text "sydney" from the search, this gives "clicked:1:sydney:fromSearch".
        events.push_back("clicked:" + std::to_string(path.row) + ":" + text +
                         (comeFromSearch ? ":fromSearch" : ""));
        // Stored so a test can check that the clicked and selected models are equal.
        clicked = model;
    }
    void searchviewDidSelect(kit::TableView&, const kit::IndexPath& path,
                             const QVSearchDataModel& model) override {
        events.push_back("select:" + std::to_string(path.row));
        selected = model;
    }
    // Each message becomes one string, so a whole sequence compares with a single EXPECT_EQ.
    std::vector<std::string> events;
    QVSearchDataModel clicked;
    QVSearchDataModel selected;
};

class QVSearchViewTest : public positiontest::PositionServiceTest {
protected:
    // The handler is registered before the overlay exists, so the first keystroke already has an
    // answer. The delegate is set before getDisplay, so no message is missed.
    void SetUp() override {
        PositionServiceTest::SetUp();
        // This runs on the server's thread, so it reads the script fields only under serviceMutex,
        // the same lock changeService takes.
        server.on("GET", kPlaceText, [this](const testsupport::RecordedRequest& q) {
            std::lock_guard<std::mutex> lock(serviceMutex);
            Reply reply = LoopbackServer::json(answer);
            // A gated reply waits until server.release("held"), which lets a test act between a
            // keystroke and its answer.
            if (q.queryItem("keywords") == heldKeyword) reply.gate = "held";
            // A keyword can be both held and failing. The test that types over a failure relies on
            // that.
            if (q.queryItem("keywords") == failingKeyword) reply.status = failingStatus;
            // Status 200 with the service's own status "0" gives a second kind of failure besides
            // an HTTP error, and the failure test runs both.
            if (q.queryItem("keywords") == failingKeyword && failingStatus == 200)
                reply.body = R"({"status":"0","info":"INVALID_USER_KEY","infocode":"10001"})";
            return reply;
        });
        screen = std::make_shared<kit::ViewController>();
        window = kit::Window::create(kit::Screen::main().bounds());
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        runUntilIdle();
        driver = std::make_unique<kit::UIDriver>(window);
        overlay = QVSearchView::create(kit::Screen::main().bounds());
        recorder = std::make_shared<SearchRecorder>();
        overlay->setDelegate(recorder);
        screen->view()->addSubview(overlay);
        // Place search without the typed-text row. TheTypedTextRowHandsTheTextItself turns that
        // row on and gets one more row at the top.
        overlay->setSearchType(QVSearchView::kPlaceSearch);
        overlay->setIsAddDefaultAddress(false);
        // Opens the overlay and gives its bar the keyboard, as the cancel test checks after a
        // second getDisplay.
        overlay->getDisplay();
        driver->settle();
    }
    void TearDown() override {
        // Frees any reply still gated, so a held request does not outlast the views torn down
        // below.
        server.release("held");
        driver.reset();
        overlay.reset();
        window.reset();
        screen.reset();
        PositionServiceTest::TearDown();
    }

    // True once there are rows, or once the footer is the empty or failure view. It is the wait
    // condition after typing.
    bool answered() {
        const auto& footer = overlay->mainTableView()->tableFooterView();
        return !overlay->searchArray().empty() || std::dynamic_pointer_cast<QVDefaultView>(footer);
    }
    // Types text and waits for the overlay to show the answer.
    void typeAndWait(const std::string& text) {
        // ASSERT in a void helper returns only from the helper. Callers go on unless the fixture
        // reports the failure.
        ASSERT_TRUE(driver->typeText(text));
        ASSERT_TRUE(waitFor([&] { return answered(); }));
        // Lets layout and animations finish before callers read rows.
        driver->settle();
    }
    // The names on the visible rows, top to bottom.
    std::vector<std::string> shownNames() {
        std::vector<std::string> names;
        auto table = overlay->mainTableView();
        // Lays out first so the visible rows match the latest data, not the previous text's.
        table->layoutIfNeeded();
        for (const auto& path : table->indexPathsForVisibleRows()) {
            // Only general cells count. A missing title reads "<nil>", so it can never pass for a
            // real name.
            auto cell = std::dynamic_pointer_cast<QVCustomerGeneralCell>(table->cellForRowAtIndexPath(path));
            if (cell) names.push_back(cell->titleLabel()->text().value_or("<nil>"));
        }
        return names;
    }
    // Row in section 0. Null when that row is absent, which the failure test expects after rows
    // are emptied.
    std::shared_ptr<kit::TableViewCell> rowCell(long row) {
        overlay->mainTableView()->layoutIfNeeded();
        return overlay->mainTableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(row, 0));
    }
    // Whether the keyword service was asked for the keyword.
    bool sent(const std::string& keyword) {
        for (const auto& q : requestsTo(kPlaceText))
            if (q.queryItem("keywords") == keyword) return true;
        return false;
    }

    // The keyword service's script: read on the server's thread, changed by
    // the tests through changeService.
    template <class Change>
    void changeService(Change change) {
        // The same lock as the handler, so the handler never reads a script that is only half
        // changed.
        std::lock_guard<std::mutex> lock(serviceMutex);
        change();
    }
    std::mutex serviceMutex;
    std::string answer = kPlaces;
    std::string heldKeyword = "<none>";
    std::string failingKeyword = "<none>";
    // The HTTP status used for failingKeyword. The failure test sets it to 500 and then to 200.
    int failingStatus = 500;
    std::shared_ptr<kit::ViewController> screen;
    std::shared_ptr<kit::Window> window;
    std::unique_ptr<kit::UIDriver> driver;
    std::shared_ptr<QVSearchView> overlay;
    std::shared_ptr<SearchRecorder> recorder;
};

// Lower case is the whole of Unicode's, for the keyword sent and for the
// filter alike, not only A to Z.
constexpr const char* kNonLatinPlaces = R"({"status":"1","count":"4","pois":[
    {"name":"Москва-Сити","address":"Пресненская наб.","location":"37.5398,55.7494"},
    {"name":"École Normale","address":"45 Rue d'Ulm","location":"2.3441,48.8418"},
    {"name":"ΑΚΡΟΠΟΛΗ","address":"Αθήνα","location":"23.7257,37.9715"},
    {"name":"Straße des 17. Juni","address":"Berlin","location":"13.3500,52.5145"}]})";

// Each round swaps the service's answer, and each case opens the overlay again and types. The
// keyword sent is the typed text lower-cased with its spaces kept: "Har bour " is sent as "har
// bour ". searchText drops the spaces. Rows match on name or address: "Bennelong Point" finds the
// Opera House by its address. "便利朗角2号" must match the address "便利朗角 2 号", so the filter compares
// without spaces on both sides. "sydney" finds two rows, the Opera House by name and Harbour
// Bridge by its address "Sydney Harbour".
TEST_F(QVSearchViewTest, SearchAsYouTypeFiltersTheAnswerByTheTypedText) {
    struct Case {
        const char* typed;
        const char* keyword;  // what the keyword service is asked
        std::vector<std::string> rows;
    };
    struct Round {
        const char* answer;
        std::vector<Case> cases;
    };
    const Round rounds[] = {
        {kPlaces,
         {
             {"opera house", "opera house", {"Sydney Opera House"}},
             {"OPERA", "opera", {"Sydney Opera House"}},
             {"Bennelong Point", "bennelong point", {"Sydney Opera House"}},
             {"歌剧院", "歌剧院", {"悉尼歌剧院"}},
             {"便利朗角2号", "便利朗角2号", {"悉尼歌剧院"}},
             {"sydney", "sydney", {"Sydney Opera House", "Harbour Bridge"}},
             {"Har bour ", "har bour ", {"Harbour Bridge"}},
         }},
        {kNonLatinPlaces,
         {
             {"москва", "москва", {"Москва-Сити"}},
             {"МОСКВА-СИТИ", "москва-сити", {"Москва-Сити"}},
             {"école", "école", {"École Normale"}},
             {"ÉCOLE NORMALE", "école normale", {"École Normale"}},
             {"акропо", "акропо", {}},      // Cyrillic letters are not Greek ones
             {"ακρόπολη", "ακρόπολη", {}},  // nor is a stressed vowel a plain one
             {"ακροπολη", "ακροπολη", {"ΑΚΡΟΠΟΛΗ"}},
             {"STRASSE", "strasse", {}},  // lower case keeps ß as it is
             {"STRAẞE", "straße", {"Straße des 17. Juni"}},
         }},
    };
    for (const Round& round : rounds) {
        changeService([&] { answer = round.answer; });
        for (const Case& c : round.cases) {
            SCOPED_TRACE(c.typed);
            // Each case relies on getDisplay to start from an empty bar, since searchText must
            // equal only that case's text.
            overlay->getDisplay();
            typeAndWait(c.typed);
            EXPECT_TRUE(sent(c.keyword));
            EXPECT_EQ(shownNames(), c.rows);
            EXPECT_EQ(overlay->searchText(), QVSearchView::removingSpaces(c.typed));
            // Checked even for cases with no rows, so the dimming view stays hidden after any
            // answer.
            EXPECT_TRUE(overlay->bgView()->isHidden()) << "the dimming view gives way to the rows";
            // No row 0 exists to measure when nothing matched.
            if (c.rows.empty()) continue;
            EXPECT_EQ(overlay->mainTableView()->rectForRowAtIndexPath(kit::IndexPath::forRow(0, 0)).size.height, 60);
        }
    }
}

// Checks full Unicode lower-casing: title-case and full-width letters, CJK and digits left as they
// are. The last case splits its literals so "\xFF" and "AB" are not read as one hex escape. The
// same applies to "\xBD" before "ab". placeMatches must then match mixed-case text against both
// the name and the address.
TEST(QVSearchViewLowerCase, MapsEveryScriptAndKeepsWhatHasNoCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"Москва-Сити", "москва-сити"},
        {"École Normale", "école normale"},
        {"ÀÉÎÕÜ Ç Ñ", "àéîõü ç ñ"},
        {"ΑΘΗΝΑ", "αθηνα"},
        {"ǅ", "ǆ"},  // a title-case letter
        {"ＡＢＣ", "ａｂｃ"},  // full-width letters
        {"北京 ABC 123", "北京 abc 123"},
        {"", ""},
        {"\xFF" "AB", "\xEF\xBF\xBD" "ab"},  // a byte that is no UTF-8 becomes U+FFFD
    };
    for (const auto& [text, lower] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(QVSearchView::lowercased(text), lower);
    }
    QVCustomerSettingAreaItem place;
    place.poiName = std::string("Москва-Сити");
    place.poiAddress = std::string("École Normale");
    for (const char* text : {"москва", "МОСКВА-СИТИ", "école", "ÉCOLE NORMALE"}) {
        SCOPED_TRACE(text);
        // "москва" and "МОСКВА-СИТИ" match the name, and the two French texts match the address.
        EXPECT_TRUE(QVSearchView::placeMatches(place, text));
    }
}

// A text that matches nothing leaves searchArray empty. The footer becomes the empty-result view
// of type 4, centred, with the typed text quoted in its title. The overlay stays up.
TEST_F(QVSearchViewTest, NoMatchShowsTheEmptyResultViewWithTheTypedText) {
    typeAndWait("Eiffel Tower");
    EXPECT_TRUE(overlay->searchArray().empty());
    auto empty = std::dynamic_pointer_cast<QVDefaultView>(overlay->mainTableView()->tableFooterView());
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(empty->titleLabel(), nullptr);
    EXPECT_EQ(empty->titleLabel()->text(), "没有找到\"Eiffel Tower\"相关结果");
    EXPECT_EQ(empty->type(), 4);
    EXPECT_TRUE(empty->isNeedDisplay_Middle());
    // Passes unless both the dimming view and the overlay are hidden.
    EXPECT_FALSE(overlay->bgView()->isHidden() && overlay->isHidden());

    // A keyword that the service itself answers with nothing ends the same way.
    changeService([&] { answer = R"({"status":"1","count":"0","pois":[]})"; });
    // Reopens the overlay so "opera" is typed into an empty bar and the new empty answer is the
    // one shown.
    overlay->getDisplay();
    typeAndWait("opera");
    empty = std::dynamic_pointer_cast<QVDefaultView>(overlay->mainTableView()->tableFooterView());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleLabel()->text(), "没有找到\"opera\"相关结果");
}

// "sydney" gives the Opera House and Harbour Bridge. Tapping row 1 sends clicked and then select
// with Harbour Bridge. Its location "151.210791,-33.852306" is split into longitude and latitude
// strings. The keyboard goes, cancel stays enabled and no row stays selected.
TEST_F(QVSearchViewTest, PickingARowTellsTheDelegateWithThePlace) {
    typeAndWait("sydney");
    ASSERT_EQ(shownNames().size(), 2u);
    auto cell = rowCell(1);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver->tap(*cell));

    EXPECT_EQ(recorder->events, (std::vector<std::string>{"clicked:1:sydney:fromSearch", "select:1"}));
    // The model holds one of several alternatives, so the place is read out with get_if.
    auto place = std::get_if<std::shared_ptr<QVCustomerSettingAreaItem>>(&recorder->selected);
    ASSERT_TRUE(place && *place);
    EXPECT_EQ((*place)->poiName, "Harbour Bridge");
    EXPECT_EQ((*place)->latitude, "-33.852306");
    EXPECT_EQ((*place)->longitude, "151.210791");
    EXPECT_EQ(recorder->clicked, recorder->selected);
    EXPECT_FALSE(overlay->qvSearchBar()->isFirstResponder()) << "the keyboard goes away";
    EXPECT_TRUE(overlay->qvSearchBar()->cancelButton()->isEnabled()) << "cancel stays usable";
    EXPECT_FALSE(overlay->mainTableView()->indexPathForSelectedRow().has_value());
}

// With the typed-text row on, row 0 holds the text without spaces. The clicked message carries the
// text as typed, "Opera House", while the selected model is the string "OperaHouse".
TEST_F(QVSearchViewTest, TheTypedTextRowHandsTheTextItself) {
    overlay->setIsAddDefaultAddress(true);
    typeAndWait("Opera House");
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"OperaHouse", "Sydney Opera House"}));
    auto cell = rowCell(0);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver->tap(*cell));
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"clicked:0:Opera House:fromSearch", "select:0"}));
    EXPECT_EQ(recorder->selected, QVSearchDataModel(std::string("OperaHouse")));
}

// The reply for "sydney h" is held, so the old rows stay but a tap on them sends nothing. Once
// released, the filter compares "sydneyh" with spaces removed. The address "Sydney Harbour"
// contains it and nothing of the Opera House does, so one row is left.
TEST_F(QVSearchViewTest, ATapBetweenAKeystrokeAndItsAnswerIsIgnored) {
    typeAndWait("sydney");
    ASSERT_EQ(shownNames().size(), 2u);
    changeService([&] { heldKeyword = "sydney h"; });
    ASSERT_TRUE(driver->typeText(" h"));
    // Waits for the request, not for answered, which the old rows would already satisfy.
    ASSERT_TRUE(waitFor([&] { return sent("sydney h"); }));
    driver->settle();
    EXPECT_EQ(shownNames().size(), 2u) << "the previous rows stay until the answer";

    auto cell = rowCell(0);
    ASSERT_NE(cell, nullptr);
    driver->tap(*cell);
    EXPECT_TRUE(recorder->events.empty());

    server.release("held");
    ASSERT_TRUE(waitFor([&] { return answered(); }));
    driver->settle();
    EXPECT_EQ(shownNames(), std::vector<std::string>{"Harbour Bridge"});
}

// A failure in either form empties the rows and shows the failure view. The next letter then
// searches again: "sydney op" matches only the name "Sydney Opera House".
TEST_F(QVSearchViewTest, AFailedKeywordSearchShowsTheFailureAndNoRowsItCannotPick) {
    // The service fails by HTTP status and by its own status field: the rows
    // of the previous text go (a tap on them picked nothing), and the
    // empty-result view says the search failed, not that nothing was found.
    for (int status : {500, 200}) {
        SCOPED_TRACE(status);
        overlay->getDisplay();
        // Cleared each round, so the second round's check for no messages is not affected by the
        // first.
        recorder->events.clear();
        typeAndWait("sydney");
        ASSERT_EQ(shownNames(), (std::vector<std::string>{"Sydney Opera House", "Harbour Bridge"}));
        changeService([&] {
            failingKeyword = "sydney o";
            failingStatus = status;
        });
        ASSERT_TRUE(driver->typeText(" o"));
        ASSERT_TRUE(waitFor([&] { return answered(); }));
        driver->settle();
        auto failure = std::dynamic_pointer_cast<QVDefaultView>(overlay->mainTableView()->tableFooterView());
        ASSERT_NE(failure, nullptr);
        ASSERT_NE(failure->titleLabel(), nullptr);
        EXPECT_EQ(failure->titleLabel()->text(), "搜索失败，请稍后重试");
        EXPECT_EQ(failure->type(), 4);
        EXPECT_TRUE(shownNames().empty()) << "what is on screen is what a tap picks";
        EXPECT_FALSE(rowCell(0));
        EXPECT_TRUE(overlay->bgView()->isHidden());
        EXPECT_FALSE(overlay->isHidden());
        EXPECT_TRUE(recorder->events.empty());
        // The next keystroke searches again and shows its answer.
        changeService([&] { failingKeyword = "<none>"; });
        ASSERT_TRUE(driver->typeText("p"));
        ASSERT_TRUE(waitFor([&] { return !overlay->searchArray().empty(); }));
        driver->settle();
        EXPECT_EQ(shownNames(), std::vector<std::string>{"Sydney Opera House"});
        EXPECT_FALSE(std::dynamic_pointer_cast<QVDefaultView>(overlay->mainTableView()->tableFooterView()));
    }

    // The failure of a text typed over is dropped: the newer text's answer
    // stays.
    overlay->getDisplay();
    changeService([&] {
        failingKeyword = "h";
        failingStatus = 500;
        heldKeyword = "h";
    });
    ASSERT_TRUE(driver->typeText("h"));
    ASSERT_TRUE(waitFor([&] { return sent("h"); }));
    changeService([&] { heldKeyword = "<none>"; });
    typeAndWait("a");
    EXPECT_EQ(shownNames(), std::vector<std::string>{"Harbour Bridge"});
    server.release("held");
    // Waits until no transfer is active, so the late failure of "h" has come back before the rows
    // are checked again.
    ASSERT_TRUE(waitFor([] { return kit::HttpSession::shared().activeTransfers() == 0; }));
    runUntilIdle();
    driver->settle();
    EXPECT_EQ(shownNames(), std::vector<std::string>{"Harbour Bridge"});
}

// "S" is sent as "s" and held, then deleted, which logs clear and brings the dimming view back.
// After release, the location manager holds the answer but the overlay shows no rows and no
// footer.
TEST_F(QVSearchViewTest, AnAnswerForAClearedTextIsDropped) {
    // One letter, then back to nothing: the clearing sends no search of its
    // own, so the position service still delivers the letter's answer.
    changeService([&] { heldKeyword = "s"; });
    ASSERT_TRUE(driver->typeText("S"));
    ASSERT_TRUE(waitFor([&] { return sent("s"); }));
    ASSERT_TRUE(driver->deleteBackward());
    EXPECT_EQ(recorder->events, std::vector<std::string>{"clear"});
    EXPECT_FALSE(overlay->bgView()->isHidden()) << "the dimming view is back";

    server.release("held");
    auto service = overlay->locationManager();
    ASSERT_NE(service, nullptr);
    // The manager's list filling up shows the held answer was delivered before the overlay is
    // checked.
    ASSERT_TRUE(waitFor([&] { return !service->getLocationSearchPoiArray()->empty(); }));
    runUntilIdle();
    driver->settle();
    EXPECT_TRUE(overlay->searchArray().empty());
    EXPECT_TRUE(shownNames().empty());
    EXPECT_FALSE(overlay->bgView()->isHidden());
    EXPECT_FALSE(std::dynamic_pointer_cast<QVDefaultView>(overlay->mainTableView()->tableFooterView()));
}

// Three spaces empty the bar with no request sent and leave the dimming view visible.
TEST_F(QVSearchViewTest, OnlySpacesResetTheOverlayWithoutASearch) {
    ASSERT_TRUE(driver->typeText("   "));
    runUntilIdle();
    EXPECT_EQ(overlay->qvSearchBar()->text(), "");
    EXPECT_TRUE(requestsTo(kPlaceText).empty());
    EXPECT_FALSE(overlay->bgView()->isHidden());
    EXPECT_TRUE(recorder->events.empty()) << "the bar's text was not empty when it changed";
}

// Cancel hides the overlay, empties the bar and logs cancel. Opening it again shows no rows, the
// dimming view and the keyboard. A tap on the dimming view logs a second cancel.
TEST_F(QVSearchViewTest, CancelHidesTheOverlayAndTellsTheDelegate) {
    typeAndWait("opera");
    ASSERT_TRUE(driver->tap(*overlay->qvSearchBar()->cancelButton()));
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(overlay->qvSearchBar()->text(), "");
    EXPECT_EQ(recorder->events, std::vector<std::string>{"cancel"});
    EXPECT_EQ(overlay->qvSearchBar()->cancelButton()->titleForState(kit::ControlState::Normal), "取消");

    // Shown again: empty text, no rows, dimming view over the table.
    overlay->getDisplay();
    driver->settle();
    EXPECT_FALSE(overlay->isHidden());
    EXPECT_TRUE(overlay->searchArray().empty());
    EXPECT_FALSE(overlay->bgView()->isHidden());
    EXPECT_TRUE(overlay->qvSearchBar()->isFirstResponder());

    // A tap on the dimming view cancels as well.
    ASSERT_TRUE(driver->tap(*overlay->bgView()));
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"cancel", "cancel"}));
}

// The hand's scrolling of the list takes the keyboard; the spring back that
// follows a pull does not, so a bar tapped while the list springs keeps it.
TEST_F(QVSearchViewTest, TheHandsScrollingTakesTheKeyboardAndTheSpringBackLeavesIt) {
    // The shared support check gets a point 60 below the top of the table's frame, converted with
    // a null target. The test's own comment above gives the expected keyboard behaviour.
    typeAndWait("opera");
    auto table = overlay->mainTableView();
    kit::InputRouter router(window);
    testsupport::expectScrollingTakesTheKeyboardButTheSpringBackLeavesIt(
        router, *overlay->qvSearchBar(), *table, [&] {
            kit::Rect frame = table->convertRectTo(table->bounds(), nullptr);
            return kit::Point{frame.midX(), frame.minY() + 60};
        });
}

// Dragging the list takes the keyboard away. Cancel then still hides the overlay but leaves
// "opera" in the bar.
TEST_F(QVSearchViewTest, CancelWithoutTheKeyboardKeepsTheText) {
    typeAndWait("opera");
    overlay->mainTableView()->dragTo(kit::Point{0, 1});
    ASSERT_FALSE(overlay->qvSearchBar()->isFirstResponder()) << "scrolling hides the keyboard";
    ASSERT_TRUE(overlay->qvSearchBar()->cancelButton()->isEnabled());
    ASSERT_TRUE(driver->tap(*overlay->qvSearchBar()->cancelButton()));
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(overlay->qvSearchBar()->text(), "opera");
}

}  // namespace

namespace {

// A customer record with only a full name and a spelling set.
std::shared_ptr<QVCustomerDAOModel> customer(const char* fullName, const char* spelling) {
    auto c = std::make_shared<QVCustomerDAOModel>();
    c->setFullName(std::string(fullName));
    c->setNameSpell(std::string(spelling));
    return c;
}

// Type 9 filters the given list locally by spelling or name, ignoring case. "ZHANG" hits
// "zhangwei", "伟" hits "张伟", "nA" hits "lina". "an" hits both "zhangwei" and "wangfang" but not
// "lina". "zz" hits none and shows the empty-state footer.
TEST_F(QVSearchViewTest, CustomerSearchFiltersTheGivenListBySpellingOrName) {
    overlay->setSearchType(9);
    overlay->setFilteredDataList({customer("张伟", "zhangwei"), customer("Li Na", "lina"),
                                  customer("王芳", "wangfang")});
    struct Case {
        const char* typed;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"ZHANG", {"张伟"}}, {"伟", {"张伟"}}, {"nA", {"Li Na"}}, {"an", {"张伟", "王芳"}}, {"zz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        overlay->getDisplay();
        ASSERT_TRUE(driver->typeText(c.typed));
        driver->settle();
        // The rows' records; the rows themselves are swipeable customer rows
        // in layout 0 that fill no texts.
        std::vector<std::string> kept;
        for (const auto& element : overlay->searchArray()) {
            const auto* record = std::get_if<std::shared_ptr<QVCustomerDAOModel>>(&element);
            kept.push_back(record && *record ? (*record)->FullName().value_or("<nil>") : "<none>");
        }
        EXPECT_EQ(kept, c.rows);
        auto table = overlay->mainTableView();
        ASSERT_EQ(table->indexPathsForVisibleRows().size(), c.rows.size());
        for (const auto& path : table->indexPathsForVisibleRows()) {
            auto row = std::dynamic_pointer_cast<QVCustomerCell>(table->cellForRowAtIndexPath(path));
            ASSERT_TRUE(row);
            EXPECT_EQ(row->cellType(), 0);
            EXPECT_EQ(row->titleLabel()->text().value_or(""), "");
            EXPECT_FALSE(row->upLineView()->isHidden());
            // The row's delegate must be the overlay itself, seen through its customer cell
            // delegate base.
            EXPECT_EQ(row->delegate().get(), static_cast<QVCustomerCellDelegate*>(overlay.get()));
        }
        const bool emptyView =
            std::dynamic_pointer_cast<QVDefaultView>(table->tableFooterView()) != nullptr;
        EXPECT_EQ(emptyView, c.rows.empty());
    }
    EXPECT_TRUE(requestsTo(kPlaceText).empty()) << "customers are searched locally";
}

// Each type gets its placeholder and dimming alpha in a separate overlay, removed afterwards. Of
// these four, only type 11 builds a bottom view.
TEST_F(QVSearchViewTest, EachTypeShowsItsPlaceholderAndDimming) {
    struct Case {
        int type;
        std::optional<std::string> placeholder;
        double dimAlpha;
    };
    const Case cases[] = {
        {8, "搜索", 0.4}, {6, "请输入手机号", 0.4}, {3, "搜索", 1}, {11, "搜索用户、公司、产品和服务", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto other = QVSearchView::create(kit::Screen::main().bounds());
        screen->view()->addSubview(other);
        other->setSearchType(c.type);
        other->getDisplay();
        EXPECT_EQ(other->qvSearchBar()->placeholder(), c.placeholder);
        EXPECT_DOUBLE_EQ(other->bgView()->alpha(), c.dimAlpha);
        EXPECT_TRUE(other->qvSearchBar()->isFirstResponder());
        EXPECT_EQ(other->bottomView() != nullptr, c.type == 11);
        other->removeFromSuperview();
    }
}

// "LI" matches only "Li Na" in the customer filter. The other filters return nothing. For each
// other type, searching empties the list that loadTableViewData filled, and only type 11 resets
// init_time from 5 to 0. Type 9 then keeps one record, and a missing list empties the rows.
TEST_F(QVSearchViewTest, TheOtherTypesSearchThroughTheirOwnFilters) {
    const std::vector<QVSearchDataModel> customers{customer("张伟", "zhangwei"), customer("Li Na", "lina")};
    overlay->setFilteredDataList(customers);
    // Only type 9 has a list to search in this system; the others answer
    // none, so their rows are emptied whatever the list holds.
    EXPECT_EQ(overlay->filterAllCustomerWithSearchText("LI")->size(), 1u);
    EXPECT_FALSE(overlay->filterContactsDataWithSearchText("li"));
    EXPECT_FALSE(overlay->filterScopeDataWithSearchText("li"));
    EXPECT_FALSE(overlay->filterGroupDataWithSearchText("li"));
    EXPECT_FALSE(overlay->allFriendDataWithSearchText("li"));
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11}) {
        SCOPED_TRACE(type);
        overlay->setSearchType(type);
        overlay->loadTableViewData(customers);
        EXPECT_EQ(overlay->searchArray().size(), 2u);
        overlay->setInit_time(5);
        overlay->searchActionWithKeyWords("li", "li");
        EXPECT_TRUE(overlay->searchArray().empty());
        EXPECT_EQ(overlay->init_time(), type == 11 ? 0 : 5);
    }
    overlay->setSearchType(9);
    overlay->searchActionWithKeyWords("li", "li");
    EXPECT_EQ(overlay->searchArray().size(), 1u);
    overlay->loadTableViewData(std::nullopt);
    EXPECT_TRUE(overlay->searchArray().empty());
    EXPECT_TRUE(requestsTo(kPlaceText).empty());
}

// Marks are copied from the filtered list by UUID. Only the first copy of a marked UUID is marked,
// and a copy's own stale mark is cleared. The unmatched record and the place lose their marks, and
// the record that is itself in the list keeps its mark. The string and the empty model are passed
// through too, and the source list's marks stay unchanged.
TEST_F(QVSearchViewTest, SearchModelArrayStatusCarriesTheMarksOverByUUID) {
    auto marked = customer("张伟", "zhangwei");
    marked->setSelected(true);
    auto unmarked = customer("Li Na", "lina");
    auto alsoMarked = customer("王芳", "wangfang");
    alsoMarked->setSelected(true);
    overlay->setFilteredDataList({marked, unmarked, alsoMarked});

    auto copyOf = [](const std::shared_ptr<QVCustomerDAOModel>& record, bool selected) {
        auto copy = customer("", "");
        copy->setUUID(record->UUID());
        copy->setSelected(selected);
        return copy;
    };
    auto first = copyOf(marked, false);
    auto second = copyOf(marked, false);     // only the first of a UUID is marked
    auto stale = copyOf(unmarked, true);     // a mark of its own goes
    auto stranger = customer("赵敏", "zhaomin");
    stranger->setSelected(true);
    auto place = std::make_shared<QVCustomerSettingAreaItem>();
    place->selected = true;
    // alsoMarked itself is in the list: its own mark must survive.
    overlay->searchModelArrayStatus({first, second, stale, stranger, place, alsoMarked, std::string("typed"),
                                     QVSearchDataModel()});

    EXPECT_TRUE(first->selected());
    EXPECT_FALSE(second->selected());
    EXPECT_FALSE(stale->selected());
    EXPECT_FALSE(stranger->selected());
    EXPECT_FALSE(place->selected);
    EXPECT_TRUE(alsoMarked->selected());
    // The source list keeps its marks.
    EXPECT_TRUE(marked->selected());
    EXPECT_FALSE(unmarked->selected());
}

}  // namespace
