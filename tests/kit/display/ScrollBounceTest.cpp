// Scroll views under the window's hand (kit::InputRouter): past an edge a
// drag pulls the content with resistance and a wheel step at the edge pulls
// briefly; let go, the content springs back on the loop's clock. Where
// nothing gives way the content stays inside.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/display/InputRouter.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "support/HandInput.h"
#include "support/TestEnvironment.h"

namespace {

using testsupport::kFrame;

// What the scroll view tells its delegate.
class Recorder : public kit::ScrollViewDelegate {
public:
    void scrollViewDidScroll(kit::ScrollView& s) override {
        offsets.push_back(s.contentOffset());
        springing.push_back(s.isDecelerating());
    }
    void scrollViewWillBeginDragging(kit::ScrollView&) override { ++drags; }
    void scrollViewDidEndDragging(kit::ScrollView&, bool decelerate) override { releases.push_back(decelerate); }
    void scrollViewDidEndDecelerating(kit::ScrollView&) override { ++settled; }
    void clear() { *this = Recorder(); }

    std::vector<kit::Point> offsets;
    std::vector<bool> springing;
    int drags = 0;
    std::vector<bool> releases;
    int settled = 0;
};

// A 300-point scroll view with 1000 points of content (offsets 0 to 700),
// at y 100 of the window.
class ScrollBounceTest : public testsupport::KitTest {
protected:
    static constexpr double kBottom = 700;
    void SetUp() override {
        KitTest::SetUp();
        screen = std::make_shared<kit::ViewController>();
        window = kit::Window::create(kit::Rect(0, 0, 375, 667));
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        scroll = kit::ScrollView::create(kit::Rect(0, 100, 375, 300));
        scroll->setContentSize(kit::Size{375, 1000});
        use(scroll);
        router = std::make_unique<kit::InputRouter>(window);
    }
    void TearDown() override {
        router.reset();
        scroll.reset();
        window.reset();
        screen.reset();
        KitTest::TearDown();
    }
    // Puts the scroll view on the screen, alone, with the recorder.
    void use(const std::shared_ptr<kit::ScrollView>& view) {
        for (auto& v : std::vector<std::shared_ptr<kit::View>>(screen->view()->subviews())) v->removeFromSuperview();
        screen->view()->addSubview(view);
        view->setDelegate(recorder);
        runUntilIdle();
    }
    double y() const { return scroll->contentOffset().y; }
    // How far the content lies past its nearest edge.
    double pull() const { return y() < 0 ? -y() : y() > kBottom ? y() - kBottom : 0; }
    // Lets the clock run a frame at a time until the spring has ended,
    // checking that each frame brings the content nearer its edge.
    void expectSpringBackTo(double edge) {
        ASSERT_TRUE(scroll->isDecelerating());
        double gap = std::abs(y() - edge);
        for (double t = 0; t < kit::ScrollView::kBounceDuration - kFrame / 2; t += kFrame) {
            advance(kFrame);
            double now = std::abs(y() - edge);
            EXPECT_LE(now, gap) << "at " << t;
            gap = now;
        }
        advance(kFrame);
        EXPECT_EQ(y(), edge);
        EXPECT_FALSE(scroll->isDecelerating());
        EXPECT_EQ(recorder->settled, 1);
        ASSERT_FALSE(recorder->offsets.empty());
        EXPECT_EQ(recorder->offsets.back().y, edge) << "the last step is told";
        EXPECT_TRUE(recorder->springing.back()) << "while still springing";
    }

    std::shared_ptr<kit::ViewController> screen;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::ScrollView> scroll;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::unique_ptr<kit::InputRouter> router;
};

TEST_F(ScrollBounceTest, ADragPastEitherEdgePullsWithResistanceAndSpringsBackOnTheClock) {
    struct Case {
        const char* what;
        double start;  // the offset at the edge
        double hand;   // how far the hand moves down (up: below 0)
    };
    const Case cases[] = {
        {"past the top", 0, 200},
        {"past the bottom", kBottom, -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scroll->setContentOffset(kit::Point{0, c.start});
        recorder->clear();
        const kit::Point press{180, c.hand > 0 ? 150.0 : 380.0};
        router->pointerDown(press);
        kit::Point at = press;
        auto move = [&](double dy) {
            advance(kFrame);
            at.y += dy;
            router->pointerMoved(at);
        };
        // Every move pulls, each a little less than the one before.
        std::vector<double> pulls;
        for (int i = 0; i < 10; ++i) {
            move(c.hand / 10);
            pulls.push_back(pull());
            ASSERT_EQ(recorder->offsets.size(), pulls.size()) << "each move is told";
            EXPECT_EQ(recorder->offsets.back().y, y());
        }
        for (std::size_t i = 1; i < pulls.size(); ++i) {
            EXPECT_GT(pulls[i], pulls[i - 1]);
            EXPECT_LT(pulls[i] - pulls[i - 1], (i == 1 ? pulls[0] : pulls[i - 1] - pulls[i - 2]) + 1e-9);
        }
        EXPECT_LT(pulls.back(), std::abs(c.hand) / 2) << "the content lags well behind the hand";
        EXPECT_TRUE(scroll->isDragging());
        EXPECT_FALSE(scroll->isDecelerating()) << "nothing springs while held";
        advance(1);
        EXPECT_EQ(pull(), pulls.back());
        // The content stays with the hand: back to the press, back to the
        // edge; out again, the same pull.
        for (int i = 0; i < 10; ++i) move(-c.hand / 10);
        EXPECT_NEAR(y(), c.start, 1e-9);
        for (int i = 0; i < 10; ++i) move(c.hand / 10);
        EXPECT_NEAR(pull(), pulls.back(), 1e-9);

        // Let go: it springs back to the edge, a frame at a time.
        router->pointerUp(at);
        EXPECT_EQ(recorder->drags, 1);
        EXPECT_EQ(recorder->releases, (std::vector<bool>{true}));
        advance(kit::ScrollView::kBounceDuration / 2);
        EXPECT_LT(pull(), pulls.back() / 2) << "most of the way back in the first half";
        EXPECT_GT(pull(), 0);
        EXPECT_TRUE(recorder->springing.back());
        ASSERT_NO_FATAL_FAILURE(expectSpringBackTo(c.start));
        auto told = recorder->offsets.size();
        advance(1);
        EXPECT_EQ(recorder->offsets.size(), told) << "still afterwards";
    }
}

TEST_F(ScrollBounceTest, AWheelStepStopsAtAnEdgeAndOneTakenThereMakesAShortPull) {
    struct Case {
        const char* what;
        double start;  // 20 points inside an edge
        double edge;
        double notch;  // wheel steps towards that edge
    };
    const Case cases[] = {
        {"top", 20, 0, 1},
        {"bottom", kBottom - 20, kBottom, -1},
    };
    const kit::Point over{180, 250};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scroll->setContentOffset(kit::Point{0, c.start});
        recorder->clear();
        router->wheel(over, 0, c.notch);
        EXPECT_EQ(y(), c.edge) << "the step stops at the edge";
        EXPECT_FALSE(scroll->isDecelerating());
        router->wheel(over, 0, c.notch);
        double first = pull();
        EXPECT_GT(first, 0) << "a step at the edge pulls past it";
        EXPECT_LT(first, kit::UIDriver::kWheelStep * 0.6) << "with resistance: a part of the step";
        EXPECT_EQ(recorder->offsets.back().y, y()) << "the pull is told";
        EXPECT_EQ(recorder->releases, (std::vector<bool>{false, true}));
        // A second step while pulled pulls further, with more resistance.
        advance(kFrame);
        double caught = pull();
        router->wheel(over, 0, c.notch);
        EXPECT_GT(pull(), caught);
        EXPECT_LT(pull() - caught, first);
        ASSERT_NO_FATAL_FAILURE(expectSpringBackTo(c.edge));
    }
}

TEST_F(ScrollBounceTest, WhereNothingGivesWayTheHandAndTheWheelStayInside) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<kit::ScrollView>()> make;
        kit::Point hand;  // a drag from the middle of the view, then wheel steps that way
        bool givesWay;
    };
    const Case cases[] = {
        {"bounces off",
         [] {
             auto v = kit::ScrollView::create(kit::Rect(0, 100, 375, 300));
             v->setContentSize(kit::Size{375, 1000});
             v->setBounces(false);
             return v;
         },
         {0, 120}, false},
        {"content no taller than the view",
         [] {
             auto v = kit::ScrollView::create(kit::Rect(0, 100, 375, 300));
             v->setContentSize(kit::Size{375, 200});
             return v;
         },
         {0, 120}, false},
        {"sideways on content no wider than the view",
         [] {
             auto v = kit::ScrollView::create(kit::Rect(0, 100, 375, 300));
             v->setContentSize(kit::Size{375, 1000});
             return v;
         },
         {120, 0}, false},
        {"a list without rows",
         [] { return std::static_pointer_cast<kit::ScrollView>(kit::TableView::create(kit::Rect(0, 100, 375, 300))); },
         {0, 120}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = c.make();
        use(view);
        recorder->clear();
        testsupport::drag(*router, kit::Point{180, 250}, c.hand);
        double stepsX = c.hand.x > 0 ? -1 : 0, stepsY = c.hand.y > 0 ? 1 : 0;
        if (!c.givesWay) {
            EXPECT_EQ(view->contentOffset(), (kit::Point{0, 0}));
            EXPECT_FALSE(view->isDecelerating());
            router->wheel(kit::Point{180, 250}, stepsX, stepsY);
            EXPECT_EQ(view->contentOffset(), (kit::Point{0, 0}));
            EXPECT_FALSE(view->isDecelerating());
            EXPECT_TRUE(recorder->offsets.empty());
            continue;
        }
        EXPECT_LT(view->contentOffset().y, 0) << "pulled down";
        EXPECT_TRUE(view->isDecelerating());
        advance(kit::ScrollView::kBounceDuration);
        EXPECT_EQ(view->contentOffset(), (kit::Point{0, 0}));
        router->wheel(kit::Point{180, 250}, stepsX, stepsY);
        EXPECT_LT(view->contentOffset().y, 0) << "a step at the top pulls";
        advance(kit::ScrollView::kBounceDuration);
        EXPECT_EQ(view->contentOffset(), (kit::Point{0, 0}));
    }
}

TEST_F(ScrollBounceTest, AHandCatchesTheSpringAndAViewThatGrowsSpringsToItsNewEdge) {
    scroll->setContentOffset(kit::Point{0, kBottom});
    testsupport::drag(*router, kit::Point{180, 380}, kit::Point{0, -150});
    ASSERT_TRUE(scroll->isDecelerating());
    advance(3 * kFrame);
    // A press and a move catch the content where it is and pull it on.
    recorder->clear();
    router->pointerDown(kit::Point{180, 300});
    advance(kFrame);
    double caught = y();
    ASSERT_GT(caught, kBottom);
    router->pointerMoved(kit::Point{180, 290});
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(y(), caught);
    EXPECT_LT(y(), caught + 10);
    advance(1);
    EXPECT_GT(y(), caught) << "held, it stays pulled";
    router->pointerUp(kit::Point{180, 290});
    ASSERT_TRUE(scroll->isDecelerating());
    // The view grows by 100 points while it springs: it springs to the
    // bottom of its new size, without a jump.
    advance(kFrame);
    double before = y();
    scroll->setFrame(kit::Rect(0, 0, 375, 400));
    advance(kFrame);
    EXPECT_LE(y(), before);
    EXPECT_GT(y(), kBottom - 100);
    ASSERT_NO_FATAL_FAILURE(expectSpringBackTo(kBottom - 100));
}

}  // namespace
