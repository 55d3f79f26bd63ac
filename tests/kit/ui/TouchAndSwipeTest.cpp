/*
 * Checks how a tap or swipe that UIDriver sends into a window travels through it. The hit view and
 * then its ancestors get the touch hooks, a control keeps its touches, and gesture recognisers
 * decide whether touches end, are cancelled or never begin. The fixture puts outer, holding inner
 * and a button, under a view controller in a key window. Noting views append to one shared log,
 * and each step compares that log with the expected sequence.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiTest.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Touch.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace {

// A view that notes the touch hooks it gets, then passes them on.
class Noting : public kit::View {
public:
    // log_ refers to the fixture's vector. The fixture declares that vector before the views, so
    // it is destroyed after them.
    Noting(std::string name, std::vector<std::string>& log, kit::Rect frame)
        : kit::View(frame), name_(std::move(name)), log_(log) {}
    void touchesBegan(const kit::Touch& t) override {
        // Only the hit view adds "(hit)"; an ancestor logs a trailing space, and the expected
        // strings keep that space.
        log_.push_back(name_ + " began " + (t.view == this ? "(hit)" : ""));
        // Calling the base lets the hook go on to the superview; that is how outer hears of a
        // touch on inner in the logs.
        kit::View::touchesBegan(t);
    }
    void touchesEnded(const kit::Touch& t) override {
        log_.push_back(name_ + " ended");
        kit::View::touchesEnded(t);
    }
    void touchesCancelled(const kit::Touch& t) override {
        log_.push_back(name_ + " cancelled");
        kit::View::touchesCancelled(t);
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

class TouchAndSwipeTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        auto screen = std::make_shared<kit::ViewController>();
        // Inner spans x 20 to 220 inside outer and the button starts at x 250, so a tap on either
        // hits only that view.
        outer = std::make_shared<Noting>("outer", log, kit::Rect(0, 100, 375, 200));
        inner = std::make_shared<Noting>("inner", log, kit::Rect(20, 20, 200, 100));
        button = kit::Button::create(kit::Rect(250, 20, 100, 44));
        button->addTarget([this](kit::Control&) { log.push_back("button"); }, kit::ControlEvent::TouchUpInside);
        outer->addSubview(inner);
        outer->addSubview(button);
        screen->view()->addSubview(outer);
        window = kit::Window::create();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        // Lets the window finish appearing before any test drives input.
        runUntilIdle();
    }
    void TearDown() override {
        // Drops the window and its view tree before the base fixture tears down.
        window.reset();
        UiTest::TearDown();
    }
    // Attaches a swipe recogniser for the direction bits whose action logs name. The returned
    // pointer lets a test switch it off or change its settings later.
    std::shared_ptr<kit::SwipeGestureRecognizer> swipeOn(kit::View& view, unsigned direction,
                                                         const std::string& name) {
        auto g = kit::SwipeGestureRecognizer::create([this, name](kit::GestureRecognizer&) { log.push_back(name); });
        g->setDirection(direction);
        view.addGestureRecognizer(g);
        return g;
    }

    std::vector<std::string> log;
    std::shared_ptr<Noting> outer, inner;
    std::shared_ptr<kit::Button> button;
    std::shared_ptr<kit::Window> window;
};

TEST_F(TouchAndSwipeTest, ATapSendsTheHooksUpTheChainFromTheHitView) {
    kit::UIDriver driver(window);
    // tap returns false when nothing acts on the touch. The began hooks run from inner up to
    // outer, and the ended hooks follow in the same order.
    EXPECT_FALSE(driver.tap(*inner));  // nothing acts on it, yet the hooks run
    std::vector<std::string> expected = {"inner began (hit)", "outer began ", "inner ended", "outer ended"};
    EXPECT_EQ(log, expected);

    // A control keeps its touches.
    log.clear();
    // The button's TouchUpInside target fires and no Noting hook is logged.
    EXPECT_TRUE(driver.tap(*button));
    EXPECT_EQ(log, std::vector<std::string>{"button"});

    // A tap recogniser that cancels touches ends them as cancelled; one that
    // does not, as ended.
    auto tap = kit::TapGestureRecognizer::create([this](kit::GestureRecognizer&) { log.push_back("tap"); });
    outer->addGestureRecognizer(tap);
    log.clear();
    EXPECT_TRUE(driver.tap(*inner));
    // The recogniser fires after the began hooks; by default it cancels the touches, so cancelled
    // replaces ended.
    expected = {"inner began (hit)", "outer began ", "tap", "inner cancelled", "outer cancelled"};
    EXPECT_EQ(log, expected);
    tap->setCancelsTouchesInView(false);
    log.clear();
    EXPECT_TRUE(driver.tap(*inner));
    expected = {"inner began (hit)", "outer began ", "tap", "inner ended", "outer ended"};
    EXPECT_EQ(log, expected);
}

TEST_F(TouchAndSwipeTest, ASwipeReachesTheNearestRecogniserOfItsDirection) {
    kit::UIDriver driver(window);
    swipeOn(*outer, kit::SwipeDirection::Left, "outer left");
    auto right = swipeOn(*inner, kit::SwipeDirection::Right, "inner right");
    // With touches delayed, inner gets no began hook for a right swipe, as the first case expects.
    right->setDelaysTouchesBegan(true);

    struct Case {
        unsigned direction;
        bool fired;
        std::vector<std::string> log;
    };
    // No recogniser takes Up, so the swipe returns false and not even the touch hooks are logged.
    const std::vector<Case> cases = {
        // Delayed touches: the view never hears of the swipe.
        {kit::SwipeDirection::Right, true, {"inner right"}},
        // The left swipe is on the ancestor; touches run and end cancelled.
        {kit::SwipeDirection::Left, true,
         {"inner began (hit)", "outer began ", "outer left", "inner cancelled", "outer cancelled"}},
        {kit::SwipeDirection::Up, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        log.clear();
        EXPECT_EQ(driver.swipe(*inner, c.direction), c.fired);
        EXPECT_EQ(log, c.log);
    }

    // A recogniser taking both directions, and one switched off.
    auto both = swipeOn(*inner, kit::SwipeDirection::Left | kit::SwipeDirection::Up, "inner both");
    both->setDelaysTouchesBegan(true);
    log.clear();
    EXPECT_TRUE(driver.swipe(*inner, kit::SwipeDirection::Up));
    EXPECT_EQ(log, std::vector<std::string>{"inner both"});
    // With both switched off, only outer's Left recogniser is left, and nothing takes a right
    // swipe.
    both->setEnabled(false);
    right->setEnabled(false);
    log.clear();
    EXPECT_FALSE(driver.swipe(*inner, kit::SwipeDirection::Right));
    EXPECT_TRUE(log.empty());

    // Nothing while an alert is up; nothing for a view outside the window.
    auto alert = kit::AlertView::create(std::string("t"), std::string("m"), std::weak_ptr<kit::AlertViewDelegate>(), std::string("OK"));
    alert->show();
    log.clear();
    EXPECT_FALSE(driver.swipe(*inner, kit::SwipeDirection::Left));
    EXPECT_TRUE(log.empty());
    // The alert must be gone, which runUntilIdle settles, before the next swipe can reach a view.
    alert->dismissWithClickedButtonIndex(0, false);
    runUntilIdle();
    auto loose = kit::View::create(kit::Rect(0, 0, 10, 10));
    swipeOn(*loose, kit::SwipeDirection::Left, "loose");
    // A view outside the window gets no input, even with a matching recogniser.
    EXPECT_FALSE(driver.swipe(*loose, kit::SwipeDirection::Left));
}

}  // namespace
