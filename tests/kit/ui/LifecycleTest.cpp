/*
 * Checks the order in which a window and a navigation controller send appearance callbacks to
 * screens when the window is shown and on push, pop, present and dismiss, animated or not. Each
 * screen is a Recorder that appends "<name>.<event>" to one shared list, so a test compares the
 * whole sequence at once. SetUp roots a navigation controller at A inside a window that is not yet
 * shown. show() makes the window visible, drains pending work and empties the list, so later
 * expectations start from nothing. Animated steps end when the test clock is advanced by the
 * transition duration. Unanimated ones end at the next runUntilIdle.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "UiTest.h"
#include "kit/foundation/Log.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"

namespace {

using kit::NavigationController;
using kit::ViewController;
using Events = std::vector<std::string>;

// Records each lifecycle callback under its own name. The animated flag is not recorded, so
// animated and unanimated runs produce the same strings.
class Recorder : public ViewController {
public:
    Recorder(std::string name, Events& events) : name_(std::move(name)), events_(events) {}
    void viewDidLoad() override { events_.push_back(name_ + ".load"); }
    void viewWillAppear(bool) override { events_.push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { events_.push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { events_.push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { events_.push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    // Refers to the fixture's list, which must outlive the recorder. The fixture declares events
    // before a and b, so it is destroyed after them.
    Events& events_;
};

class LifecycleTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        a = std::make_shared<Recorder>("A", events);
        b = std::make_shared<Recorder>("B", events);
        // When SetUp ends, A's view is already loaded (the first test sees "A.load"), but nothing
        // has appeared yet.
        nav = NavigationController::create(a);
        window = kit::Window::create();
        window->setRootViewController(nav);
    }
    void show() {
        window->makeKeyAndVisible();
        // Draining first lets the pending didAppear arrive, so clearing leaves no stray event for
        // the test.
        runUntilIdle();
        events.clear();
    }

    Events events;
    std::shared_ptr<Recorder> a, b;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<kit::Window> window;
};

TEST_F(LifecycleTest, RootAppearsWhenTheWindowIsShown) {
    EXPECT_EQ(events, (Events{"A.load"}));
    // willAppear is sent during makeKeyAndVisible itself. didAppear waits for the next turn of the
    // loop.
    window->makeKeyAndVisible();
    EXPECT_EQ(events, (Events{"A.load", "A.willAppear"}));
    runUntilIdle();
    EXPECT_EQ(events, (Events{"A.load", "A.willAppear", "A.didAppear"}));
    EXPECT_TRUE(window->isKeyWindow());
}

TEST_F(LifecycleTest, AnimatedPushAndPopFollowThePlatformOrder) {
    show();
    nav->pushViewController(b, true);
    EXPECT_EQ(events, (Events{"B.load", "A.willDisappear", "B.willAppear"}));
    EXPECT_EQ(nav->topViewController(), b);  // the stack changes at once
    // At 0.01 before the duration nothing more has arrived. The last two callbacks come exactly
    // when the full duration has passed.
    advance(kit::kTransitionDuration - 0.01);
    EXPECT_EQ(events.size(), 3u);
    advance(0.01);
    EXPECT_EQ(events, (Events{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear",
                              "B.didAppear"}));

    events.clear();
    std::weak_ptr<Recorder> weakB = b;
    // Drops the test's own reference, so only the navigation controller keeps B alive. The pop's
    // return value is compared through the weak pointer instead.
    b.reset();
    EXPECT_EQ(nav->popViewControllerAnimated(true).get(), weakB.lock().get());
    EXPECT_EQ(events, (Events{"B.willDisappear", "A.willAppear"}));
    advance(kit::kTransitionDuration);
    EXPECT_EQ(events, (Events{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_TRUE(weakB.expired());  // the popped screen is released afterwards
}

TEST_F(LifecycleTest, UnanimatedTransitionsFinishAtTheNextTurn) {
    show();
    nav->pushViewController(b, false);
    EXPECT_EQ(events.size(), 3u);
    runUntilIdle();
    EXPECT_EQ(events.back(), "B.didAppear");
    EXPECT_EQ(a->appearance(), ViewController::Appearance::Disappeared);
    EXPECT_EQ(b->appearance(), ViewController::Appearance::Appeared);
}

// A push during a running animation first finishes the old transition (A.didDisappear,
// B.didAppear), then loads C and starts its own.
TEST_F(LifecycleTest, ANewTransitionFinishesTheRunningOneFirst) {
    show();
    auto c = std::make_shared<Recorder>("C", events);
    nav->pushViewController(b, true);
    nav->pushViewController(c, true);
    EXPECT_EQ(events, (Events{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear",
                              "B.didAppear", "C.load", "B.willDisappear", "C.willAppear"}));
    advance(kit::kTransitionDuration);
    EXPECT_EQ(events.back(), "C.didAppear");
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

// Pushing before the window is shown only loads views; no appear callbacks are sent while hidden.
TEST_F(LifecycleTest, HiddenNavigationStackLoadsButDoesNotAppear) {
    nav->pushViewController(b, false);
    runUntilIdle();
    EXPECT_EQ(events, (Events{"A.load", "B.load"}));
    show();
    window->makeKeyAndVisible();  // already visible: nothing new
    runUntilIdle();
    EXPECT_TRUE(events.empty());
    // Showing the window makes only the top screen appear. A is marked disappeared without any
    // callback, because the list was empty after show().
    EXPECT_EQ(b->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(a->appearance(), ViewController::Appearance::Disappeared);
}

TEST_F(LifecycleTest, PresentAndDismissMirrorEachOther) {
    show();
    nav->pushViewController(b, false);
    runUntilIdle();
    events.clear();
    auto m = std::make_shared<Recorder>("M", events);
    int completions = 0;
    // B is the navigation controller's top screen. The presentation is recorded on the navigation
    // controller, not on B, and the completion runs once, when the transition ends.
    b->presentViewController(m, true, [&] { ++completions; });
    // The navigation controller presents and passes the calls to its top screen.
    EXPECT_EQ(events, (Events{"M.load", "B.willDisappear", "M.willAppear"}));
    EXPECT_EQ(nav->presentedViewController(), m);
    EXPECT_EQ(m->presentingViewController(), nav);
    advance(kit::kTransitionDuration);
    EXPECT_EQ(events, (Events{"M.load", "B.willDisappear", "M.willAppear", "B.didDisappear",
                              "M.didAppear"}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(window->topmostViewController(), m);

    events.clear();
    m->dismissViewController(true, [&] { ++completions; });
    EXPECT_EQ(events, (Events{"M.willDisappear", "B.willAppear"}));
    advance(kit::kTransitionDuration);
    EXPECT_EQ(events, (Events{"M.willDisappear", "B.willAppear", "M.didDisappear", "B.didAppear"}));
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // After the dismissal finishes, the modal's view is taken out of the hierarchy.
    EXPECT_EQ(m->view()->superview(), nullptr);
}

TEST_F(LifecycleTest, ScreenInsideAPresentedNavigationDismissesItsContainer) {
    show();
    auto m = std::make_shared<Recorder>("M", events);
    auto modalNav = NavigationController::create(m);
    a->presentViewController(modalNav, false);
    runUntilIdle();
    // M sits inside modalNav, yet its presenting controller is the window's navigation controller.
    // Dismissing from M therefore dismisses modalNav, and A, the top of nav, reappears.
    EXPECT_EQ(m->presentingViewController(), nav);
    EXPECT_EQ(m->appearance(), ViewController::Appearance::Appeared);
    events.clear();
    m->dismissViewController(false);
    runUntilIdle();
    EXPECT_EQ(events, (Events{"M.willDisappear", "A.willAppear", "M.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(window->topmostViewController(), nav);
}

// B was never pushed in this test, so it has no window. The request is logged and dropped, and the
// completion is never called.
TEST_F(LifecycleTest, PresentingFromAScreenOutsideAWindowDoesNothing) {
    kit::LogCapture log;
    auto m = std::make_shared<Recorder>("M", events);
    bool completed = false;
    b->presentViewController(m, false, [&] { completed = true; });
    runUntilIdle();
    EXPECT_EQ(b->presentedViewController(), nullptr);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(log.contains("not in a window"));
}

TEST_F(LifecycleTest, ViewLoadsOnceOnFirstUse) {
    auto c = std::make_shared<Recorder>("C", events);
    EXPECT_FALSE(c->isViewLoaded());
    auto v1 = c->view();
    auto v2 = c->view();
    EXPECT_EQ(v1, v2);
    EXPECT_EQ(std::count(events.begin(), events.end(), "C.load"), 1);
    // A freshly loaded view gets the 375 by 667 screen frame.
    EXPECT_EQ(v1->frame(), kit::Rect(0, 0, 375, 667));
}

}  // namespace
