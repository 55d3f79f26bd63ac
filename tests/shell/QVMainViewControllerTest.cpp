/*
 * Tests QVMainViewController inside UiFixture: its background colour, its hold on the navigation
 * controller's swipe-back gesture, its behaviour when presented outside navigation, and its
 * question about leaving an edit. While such a screen is shown in a navigation controller, it
 * turns the gesture on and becomes the gesture's delegate. A screen of another kind on top leaves
 * the gesture off, with no delegate. The push and pop helpers advance the clock by one transition
 * duration, so the appearance callbacks have fired before anything is checked.
 */
#include "shell/QVMainViewController.h"

#include <gtest/gtest.h>

#include "kit/ui/AlertView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/UIDriver.h"
#include "shell/UiFixture.h"

namespace {

using kit::NavigationController;

class QVMainViewControllerTest : public shelltest::UiFixture {
protected:
    // The swipe-back gesture's state: enabled, and the screen it answers to.
    void expectGesture(bool enabled, const std::shared_ptr<kit::ViewController>& delegate) {
        const auto& gesture = nav->interactivePopGestureRecognizer();
        EXPECT_EQ(gesture->isEnabled(), enabled);
        // The screen is cast to the delegate interface before comparing. A null screen means the
        // gesture is expected to have no delegate.
        EXPECT_EQ(gesture->delegate(),
                  std::dynamic_pointer_cast<kit::GestureRecognizerDelegate>(delegate));
    }
    void push(const std::shared_ptr<kit::ViewController>& screen, bool animated) {
        nav->pushViewController(screen, animated);
        advance(kit::kTransitionDuration);
    }
    void pop(bool animated) {
        nav->popViewControllerAnimated(animated);
        advance(kit::kTransitionDuration);
    }

    // Each test assigns its own navigation controller before using the helpers.
    std::shared_ptr<NavigationController> nav;
    // Simulates the user's swipes and alert taps, and reports whether each one had an effect.
    kit::UIDriver driver;
};

TEST_F(QVMainViewControllerTest, LightGreyBackground) {
    auto screen = std::make_shared<QVMainViewController>();
    // Each colour channel is 244/255, with full alpha.
    EXPECT_EQ(screen->view()->backgroundColor(),
              kit::Color::rgba(244.0f / 255.0f, 244.0f / 255.0f, 244.0f / 255.0f, 1.0f));
}

TEST_F(QVMainViewControllerTest, RootScreenEnablesTheGesture) {
    auto screen = std::make_shared<QVMainViewController>();
    nav = NavigationController::create(screen);
    // The gesture is switched off first, so the check below shows that showing the screen turned
    // it on.
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    show(nav);
    expectGesture(true, screen);
    // With a single screen the swipe still pops nothing.
    EXPECT_FALSE(driver.swipeBack());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// The later of appearance and disappearance decides, across pushes and pops,
// animated or not; a screen of another kind neither enables nor adopts it.
TEST_F(QVMainViewControllerTest, SwipeBackFollowsTheShownScreen) {
    // The same sequence runs with and without animated transitions.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "immediate");
        auto home = std::make_shared<kit::ViewController>();
        nav = NavigationController::create(home);
        show(nav);
        nav->interactivePopGestureRecognizer()->setEnabled(false);

        auto picker = std::make_shared<QVMainViewController>();
        push(picker, animated);
        expectGesture(true, picker);

        auto list = std::make_shared<QVMainViewController>();
        push(list, animated);
        expectGesture(true, list);

        pop(animated);
        // After the pop, the gesture returns to the screen now on top.
        expectGesture(true, picker);

        pop(animated);
        // Popping back to the plain home screen switches the gesture off and clears its delegate.
        expectGesture(false, nullptr);
        EXPECT_EQ(nav->topViewController(), home);

        // Back on a screen of another kind the gesture stays off until the
        // next base screen shows.
        auto plain = std::make_shared<kit::ViewController>();
        push(plain, animated);
        expectGesture(false, nullptr);
        pop(animated);
        push(picker, animated);
        expectGesture(true, picker);
        // The swipe answers true because it popped the picker.
        EXPECT_TRUE(driver.swipeBack());
        advance(kit::kTransitionDuration);
        EXPECT_EQ(nav->topViewController(), home);
        expectGesture(false, nullptr);
    }
}

// As the gesture's delegate the screen lets the swipe pop it even with a left
// item of its own (the pickers' back arrow), which the built-in rule refuses.
TEST_F(QVMainViewControllerTest, SwipeBackWorksWithACustomBackItem) {
    auto home = std::make_shared<kit::ViewController>();
    nav = NavigationController::create(home);
    show(nav);
    auto backItem = [] { return kit::BarButtonItem::withTitle("<", kit::BarButtonItemStyle::Plain, {}); };

    auto plain = std::make_shared<kit::ViewController>();
    plain->navigationItem()->setLeftBarButtonItem(backItem());
    push(plain, false);
    // With its own left item, a plain screen refuses the swipe.
    EXPECT_FALSE(driver.swipeBack());
    EXPECT_EQ(nav->topViewController(), plain);
    pop(false);

    auto picker = std::make_shared<QVMainViewController>();
    picker->navigationItem()->setLeftBarButtonItem(backItem());
    push(picker, false);
    // With the picker as the gesture's delegate, the same kind of left item no longer blocks the
    // swipe.
    EXPECT_TRUE(driver.swipeBack());
    advance(kit::kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), home);
}

TEST_F(QVMainViewControllerTest, ScreenOutsideANavigationControllerLeavesGesturesAlone) {
    auto home = std::make_shared<kit::ViewController>();
    nav = NavigationController::create(home);
    show(nav);
    const auto& gesture = nav->interactivePopGestureRecognizer();
    gesture->setEnabled(false);

    auto modal = std::make_shared<QVMainViewController>();
    // A presented screen is not inside the navigation controller, so the gesture keeps its
    // disabled state and gets no delegate.
    nav->presentViewController(modal, false);
    runUntilIdle();
    EXPECT_TRUE(modal->isVisible());
    modal->dismissViewController(false);
    runUntilIdle();
    EXPECT_FALSE(gesture->isEnabled());
    EXPECT_EQ(gesture->delegate(), nullptr);
}

TEST_F(QVMainViewControllerTest, LeaveEditingQuestion) {
    struct Answer : kit::AlertViewDelegate {
        // Records the alert's tag and the index of the button that was tapped.
        void alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) override {
            clicked.push_back({alert.tag(), index});
        }
        std::vector<std::pair<int, int>> clicked;
    };
    auto screen = std::make_shared<QVMainViewController>();
    show(screen);
    auto answer = std::make_shared<Answer>();

    // The call shows the alert and returns it, as the topAlert check confirms.
    auto alert = screen->editExitUIAlertView(answer);
    ASSERT_EQ(kit::AlertView::topAlert(), alert);
    EXPECT_EQ(alert->title(), "退出此次编辑?");
    EXPECT_EQ(alert->message(), std::nullopt);
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"取消", "确定"}));
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->tag(), 1);
    EXPECT_TRUE(driver.tapAlertButton("确定"));
    // The second button has index 1, and the record carries the alert's tag, 1.
    EXPECT_EQ(answer->clicked, (std::vector<std::pair<int, int>>{{1, 1}}));

    // Without a delegate the buttons only close the question.
    auto orphan = screen->editExitUIAlertView({});
    EXPECT_TRUE(orphan->isVisible());
    EXPECT_TRUE(driver.tapAlertButton("取消"));
    EXPECT_FALSE(orphan->isVisible());
    // No alert is left on screen, including the first one, which closed after its tap.
    EXPECT_TRUE(kit::AlertView::visibleAlerts().empty());
}

}  // namespace
