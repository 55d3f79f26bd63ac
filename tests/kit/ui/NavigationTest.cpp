/*
 * Tests the navigation controller's stack and its bar, and the three ways a user goes back: the
 * back button, the swipe-back gesture and the Escape key. The fixture puts a titled root screen in
 * a navigation controller inside a visible window and drains pending work. pushed() adds a titled
 * screen without animation and waits until it has settled. Taps, swipes and Escape go through a
 * UIDriver. Most tests run a table of cases and return to the root at the top of each loop, so no
 * case inherits another's stack. The helper types supply a fixed gesture delegate answer, a screen
 * that manages the swipe itself, a search bar delegate that counts cancels, and a screen built
 * around a list.
 */
#include <gtest/gtest.h>

#include "UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"

namespace {

using kit::BarButtonItem;
using kit::NavigationController;
using kit::ViewController;

class NavigationTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        root->setTitle("首页");
        nav = NavigationController::create(root);
        window = kit::Window::create();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        runUntilIdle();
    }
    std::shared_ptr<ViewController> pushed(const char* title = "选择位置") {
        auto vc = std::make_shared<ViewController>();
        vc->setTitle(title);
        nav->pushViewController(vc, false);
        runUntilIdle();
        return vc;
    }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<kit::Window> window;
    kit::UIDriver driver;
};

TEST_F(NavigationTest, StackOperations) {
    // Popping with only the root on the stack returns null and leaves the stack unchanged.
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);  // the root stays
    auto b = pushed();
    nav->pushViewController(b, false);  // already on the stack: ignored
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    auto c = pushed();
    EXPECT_EQ(b->navigationController(), nav);
    // Popped screens come back in stack order, bottom first: b, then c.
    auto popped = nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(nav->topViewController(), root);
    runUntilIdle();
    // Checked after runUntilIdle, once the pop's transition has ended. That is the point where a
    // popped screen loses its controller.
    EXPECT_EQ(b->navigationController(), nullptr);
    // Only the top screen's view is in the container.
    EXPECT_EQ(root->view()->superview(), nav->view().get());
    EXPECT_EQ(c->view()->superview(), nullptr);
}

TEST_F(NavigationTest, BarShowsTheTopItemAndHides) {
    auto bar = nav->navigationBar();
    // The bar sits below a 20-point top strip, spans the full 375 width and is 44 high. Its bottom
    // edge is therefore at 64.
    EXPECT_EQ(bar->frame(), kit::Rect(0, 20, 375, 44));
    EXPECT_EQ(bar->titleLabel()->text(), "首页");
    auto b = pushed();
    EXPECT_EQ(bar->titleLabel()->text(), "选择位置");
    b->navigationItem()->setTitle("位置");  // the bar follows item changes
    EXPECT_EQ(bar->titleLabel()->text(), "位置");
    bar->setTitleTextAttributes({kit::Color::whiteColor(), kit::Font::boldSystemFont(18)});
    EXPECT_EQ(bar->titleLabel()->font(), kit::Font::boldSystemFont(18));
    EXPECT_EQ(bar->titleLabel()->textColor(), kit::Color::whiteColor());

    // The background image view comes first and holds the hair line; the
    // default-metrics background image is what it shows.
    ASSERT_FALSE(bar->subviews().empty());
    EXPECT_EQ(bar->subviews().front(), bar->backgroundView());
    EXPECT_EQ(bar->hairlineView()->superview(), bar->backgroundView().get());
    auto white = kit::Image::withColor(kit::Color::whiteColor(), kit::Size{1, 1});
    // An image stored for CompactPrompt metrics is kept but not shown; only the Default metrics
    // image reaches the background view. Clearing the Default image later leaves the CompactPrompt
    // one in place.
    bar->setBackgroundImage(white, kit::BarMetrics::CompactPrompt);
    EXPECT_EQ(bar->backgroundView()->image(), nullptr);
    bar->setBackgroundImage(white, kit::BarMetrics::Default);
    EXPECT_EQ(bar->backgroundView()->image(), white);
    bar->setBackgroundImage(nullptr, kit::BarMetrics::Default);
    EXPECT_EQ(bar->backgroundImage(kit::BarMetrics::Default), nullptr);
    EXPECT_EQ(bar->backgroundImage(kit::BarMetrics::CompactPrompt), white);

    // Even when animated, the bar is hidden as soon as the call returns.
    nav->setNavigationBarHidden(true, true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_TRUE(bar->isHidden());
    nav->setNavigationBarHidden(false, false);
    EXPECT_FALSE(bar->isHidden());
}

TEST_F(NavigationTest, BarItemsAndBackButtonAnswerTaps) {
    int rightTaps = 0;
    auto button = kit::Button::create();
    button->setTitle("热门");
    button->sizeToFit();
    button->addTarget([&](kit::Control&) { ++rightTaps; }, kit::ControlEvent::TouchUpInside);
    root->navigationItem()->setRightBarButtonItem(BarButtonItem::withCustomView(button));
    // tap() reports whether the touch was delivered to the control.
    EXPECT_TRUE(driver.tap(*button));
    EXPECT_EQ(rightTaps, 1);
    // A view on the bar is laid out 16 points from the right edge.
    EXPECT_DOUBLE_EQ(button->frame().maxX(), 375 - kit::NavigationBar::kItemMargin);

    auto b = pushed();
    auto back = nav->navigationBar()->backButton();
    ASSERT_TRUE(back);
    // The back button carries the previous screen's title.
    EXPECT_EQ(back->currentTitle(), "首页");
    EXPECT_TRUE(driver.tap(*back));
    runUntilIdle();
    EXPECT_EQ(nav->topViewController(), root);

    // A left item of the screen's own replaces the back button.
    int leftTaps = 0;
    auto c = std::make_shared<ViewController>();
    c->navigationItem()->setLeftBarButtonItem(BarButtonItem::withTitle(
        "取消", kit::BarButtonItemStyle::Plain, [&](BarButtonItem&) { ++leftTaps; }));
    nav->pushViewController(c, false);
    runUntilIdle();
    // With a left item of its own, the bar shows no back button; the item's view is the bar's
    // leftView.
    EXPECT_FALSE(nav->navigationBar()->backButton());
    ASSERT_TRUE(nav->navigationBar()->leftView());
    EXPECT_TRUE(driver.tap(*nav->navigationBar()->leftView()));
    EXPECT_EQ(leftTaps, 1);
}

// Answers every shouldBegin query with the value it was built with.
class AllowingDelegate : public kit::GestureRecognizerDelegate {
public:
    explicit AllowingDelegate(bool allow) : allow(allow) {}
    bool gestureRecognizerShouldBegin(kit::GestureRecognizer&) override { return allow; }
    bool allow;
};

TEST_F(NavigationTest, InteractivePopFollowsTheBuiltInRuleOrTheDelegate) {
    struct Case {
        const char* name;
        bool push;
        bool ownLeftItem;
        int delegate;  // 0 none, 1 allows, 2 refuses
        bool enabled;
        bool pops;
    };
    // With no delegate, the built-in rule pops only when the standard back button is shown. A
    // delegate, when set, decides instead. A disabled recognizer, or a stack holding only the
    // root, never pops.
    const Case cases[] = {
        {"back button, no delegate", true, false, 0, true, true},
        {"own left item, no delegate", true, true, 0, true, false},
        {"own left item, allowing delegate", true, true, 1, true, true},
        {"refusing delegate", true, false, 2, true, false},
        {"disabled", true, false, 1, false, false},
        {"root only, allowing delegate", false, false, 1, true, false},
    };
    for (const auto& c : cases) {
        nav->popToRootViewControllerAnimated(false);
        runUntilIdle();
        auto g = nav->interactivePopGestureRecognizer();
        // A delegate is built even in cases that don't use it. The local shared_ptr keeps it alive
        // through the iteration, because the recognizer only holds a weak reference.
        auto delegate = std::make_shared<AllowingDelegate>(c.delegate == 1);
        // An empty weak pointer means no delegate, so the built-in rule applies.
        g->setDelegate(c.delegate ? std::weak_ptr<kit::GestureRecognizerDelegate>(delegate)
                                  : std::weak_ptr<kit::GestureRecognizerDelegate>());
        g->setEnabled(c.enabled);
        if (c.push) {
            auto vc = std::make_shared<ViewController>();
            if (c.ownLeftItem) {
                vc->navigationItem()->setLeftBarButtonItem(
                    BarButtonItem::withTitle("<", kit::BarButtonItemStyle::Plain, {}));
            }
            nav->pushViewController(vc, false);
            runUntilIdle();
        }
        auto before = nav->viewControllers().size();
        driver.swipeBack();
        runUntilIdle();
        // before - 1 cannot wrap, because a case that pops has pushed a screen, so before is at
        // least 2.
        EXPECT_EQ(nav->viewControllers().size(), c.pops ? before - 1 : before) << c.name;
    }
}

// A screen that turns the swipe back on while shown, as pushed screens of
// the system do.
class SwipeScreen : public ViewController, public kit::GestureRecognizerDelegate {
public:
    // Enables the gesture and makes the screen its own delegate. shared_from_this needs the screen
    // to be owned by a shared_ptr, as make_shared does in the test.
    void viewDidAppear(bool) override {
        auto g = navigationController()->interactivePopGestureRecognizer();
        g->setEnabled(true);
        g->setDelegate(std::dynamic_pointer_cast<kit::GestureRecognizerDelegate>(shared_from_this()));
    }
    void viewDidDisappear(bool) override {
        // Still in the stack while it disappears; a popped screen has no
        // navigation controller anymore once the transition ended.
        if (auto n = navigationController()) {
            n->interactivePopGestureRecognizer()->setEnabled(false);
            n->interactivePopGestureRecognizer()->setDelegate({});
        }
    }
};

TEST_F(NavigationTest, PoppedScreenReachesItsControllerInViewDidDisappear) {
    auto screen = std::make_shared<SwipeScreen>();
    screen->navigationItem()->setLeftBarButtonItem(
        BarButtonItem::withTitle("<", kit::BarButtonItemStyle::Plain, {}));
    nav->pushViewController(screen, true);
    advance(kit::kTransitionDuration);
    auto g = nav->interactivePopGestureRecognizer();
    // The screen has its own left item, which the built-in rule refuses. The swipe still pops, so
    // the screen as delegate is what decides here.
    EXPECT_EQ(g->delegate(), screen);
    EXPECT_TRUE(driver.swipeBack());
    advance(kit::kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), root);
    // Both are reset, which shows that viewDidDisappear still reached the navigation controller
    // before the popped screen was detached.
    EXPECT_FALSE(g->isEnabled());
    EXPECT_EQ(g->delegate(), nullptr);
}

TEST_F(NavigationTest, EscapeDoesWhatTheBackItemDoes) {
    // The gesture refuses everywhere: Escape does not depend on it.
    auto refusing = std::make_shared<AllowingDelegate>(false);
    nav->interactivePopGestureRecognizer()->setDelegate(refusing);
    enum class Item { BackButton, OwnItem, DisabledItem, HiddenItem, HiddenBar, RootOnly };
    struct Case {
        const char* name;
        Item item;
        bool acts;       // pressEscape answers true
        int actions;     // the own item's action ran
        bool pops;
    };
    // Escape follows the visible left item. The standard back button pops, and a screen's own item
    // runs its action without popping. A disabled or hidden item, a hidden bar or a lone root
    // makes pressEscape return false.
    const Case cases[] = {
        {"standard back button pops", Item::BackButton, true, 0, true},
        {"own left item runs its action (which does not pop here)", Item::OwnItem, true, 1, false},
        {"a disabled item does nothing", Item::DisabledItem, false, 0, false},
        {"a hidden item does nothing", Item::HiddenItem, false, 0, false},
        {"with the bar hidden it is the refused swipe", Item::HiddenBar, false, 0, false},
        {"nothing to go back to on the root", Item::RootOnly, false, 0, false},
    };
    for (const auto& c : cases) {
        nav->popToRootViewControllerAnimated(false);
        // Shows the bar again at the start of every case, because the HiddenBar case hides it.
        nav->setNavigationBarHidden(false);
        runUntilIdle();
        int actions = 0;
        if (c.item != Item::RootOnly) {
            auto vc = std::make_shared<ViewController>();
            if (c.item != Item::BackButton && c.item != Item::HiddenBar) {
                auto item = BarButtonItem::withTitle("<", kit::BarButtonItemStyle::Plain,
                                                     [&actions](BarButtonItem&) { ++actions; });
                item->setEnabled(c.item != Item::DisabledItem);
                vc->navigationItem()->setLeftBarButtonItem(item);
            }
            nav->pushViewController(vc, false);
            runUntilIdle();
            // Hides the item's laid-out view on the bar, not the item, to test what is actually on
            // screen.
            if (c.item == Item::HiddenItem) nav->navigationBar()->leftView()->setHidden(true);
            if (c.item == Item::HiddenBar) nav->setNavigationBarHidden(true);
        }
        auto before = nav->viewControllers().size();
        EXPECT_EQ(driver.pressEscape(), c.acts) << c.name;
        runUntilIdle();
        EXPECT_EQ(actions, c.actions) << c.name;
        EXPECT_EQ(nav->viewControllers().size(), c.pops ? before - 1 : before) << c.name;
    }
}

// On the root screen, an enabled item marked as a cancel item answers Escape from either side of
// the bar. Unmarked or disabled items do not.
TEST_F(NavigationTest, EscapeCancelsARootScreenByItsCancelItem) {
    enum class Where { Left, Right };
    struct Case {
        const char* name;
        Where where;
        bool cancelItem;
        bool enabled;
        bool acts;
    };
    const Case cases[] = {
        {"a cancel item on the right", Where::Right, true, true, true},
        {"a cancel item on the left", Where::Left, true, true, true},
        {"any other item is not Escape's", Where::Right, false, true, false},
        {"a disabled cancel item does nothing", Where::Right, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int actions = 0;
        auto item = BarButtonItem::withTitle("关闭", kit::BarButtonItemStyle::Plain,
                                             [&actions](BarButtonItem&) { ++actions; });
        item->setCancelItem(c.cancelItem);
        item->setEnabled(c.enabled);
        // The other side is cleared, so each case leaves exactly one item on the bar.
        root->navigationItem()->setLeftBarButtonItem(c.where == Where::Left ? item : nullptr);
        root->navigationItem()->setRightBarButtonItem(c.where == Where::Right ? item : nullptr);
        runUntilIdle();
        EXPECT_EQ(driver.pressEscape(), c.acts);
        EXPECT_EQ(actions, c.acts ? 1 : 0);
    }
    // On a pushed screen Escape stays the back item.
    int actions = 0;
    auto item = BarButtonItem::withTitle("关闭", kit::BarButtonItemStyle::Plain,
                                         [&actions](BarButtonItem&) { ++actions; });
    item->setCancelItem(true);
    auto b = pushed();
    b->navigationItem()->setRightBarButtonItem(item);
    // On a pushed screen, Escape pops even though a cancel item is shown on the right, and that
    // item's action never runs.
    EXPECT_TRUE(driver.pressEscape());
    runUntilIdle();
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(actions, 0);
}

// Counts how often the search bar reports its cancel button.
class CancelCounter : public kit::SearchBarDelegate {
public:
    void searchBarCancelButtonClicked(kit::SearchBar&) override { ++cancels; }
    int cancels = 0;
};

TEST_F(NavigationTest, EscapeIsTheCancelButtonOfASearchBarOnScreen) {
    auto b = pushed();
    auto counter = std::make_shared<CancelCounter>();
    // The search bar lives inside a full-size overlay, so hiding the overlay removes the bar from
    // the screen without touching the bar itself.
    auto overlay = kit::View::create(b->view()->bounds());
    auto bar = kit::SearchBar::create(kit::Rect(0, 20, 375, 44));
    bar->setDelegate(counter);
    overlay->addSubview(bar);
    b->view()->addSubview(overlay);
    enum class State { NoCancelButton, Shown, CancelDisabled, OverlayHidden };
    struct Case {
        const char* name;
        State state;
        int cancels;   // the bar's cancel ran
        bool pops;     // else Escape was the back item
    };
    // A shown, enabled cancel button on screen takes Escape before the back item does. A disabled
    // one swallows Escape without popping.
    const Case cases[] = {
        {"a bar without its cancel button: the back item", State::NoCancelButton, 0, true},
        {"the shown cancel button cancels, before the back item", State::Shown, 1, false},
        {"a disabled cancel button does nothing", State::CancelDisabled, 0, false},
        {"a hidden overlay's bar is not on screen", State::OverlayHidden, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pushes b again after a case whose Escape popped it.
        if (nav->topViewController() != b) {
            nav->pushViewController(b, false);
            runUntilIdle();
        }
        counter->cancels = 0;
        bar->setShowsCancelButton(c.state != State::NoCancelButton);
        // The cancel button exists even while it is not shown, so it can be configured in every
        // case.
        bar->cancelButton()->setEnabled(c.state != State::CancelDisabled);
        overlay->setHidden(c.state == State::OverlayHidden);
        driver.pressEscape();
        // Lets any pop started by Escape finish before the stack is checked.
        advance(kit::kTransitionDuration);
        EXPECT_EQ(counter->cancels, c.cancels);
        EXPECT_EQ(nav->topViewController(), c.pops ? root : b);
    }
}

// A screen whose first subview is a full-screen list, as on the phone.
class ListScreen : public ViewController {
public:
    explicit ListScreen(bool adjusts) { setAutomaticallyAdjustsScrollViewInsets(adjusts); }
    void viewDidLoad() override {
        list = kit::ScrollView::create(view()->bounds());
        list->setContentSize(kit::Size{view()->bounds().width(), 2000});
        view()->addSubview(list);
        // A second view added after the list keeps the list as the first subview, though not the
        // only one.
        view()->addSubview(kit::View::create(kit::Rect(0, 0, 10, 10)));
    }
    std::shared_ptr<kit::ScrollView> list;
};

TEST_F(NavigationTest, ScrollViewInsetsFollowTheScreensFlag) {
    // The flag is off unless a screen turns it on.
    EXPECT_FALSE(ViewController().automaticallyAdjustsScrollViewInsets());
    struct Case {
        bool adjusts;
        bool barHidden;
        double insetTop;
    };
    // 64 is the bar's bottom edge: its y of 20 plus its height of 44. With the bar hidden the
    // inset stays 0 even when the flag is on.
    for (const Case c : {Case{true, false, 64}, Case{false, false, 0}, Case{true, true, 0}}) {
        SCOPED_TRACE(std::to_string(c.adjusts) + " " + std::to_string(c.barHidden));
        nav->setNavigationBarHidden(c.barHidden, false);
        auto screen = std::make_shared<ListScreen>(c.adjusts);
        nav->pushViewController(screen, false);
        runUntilIdle();
        EXPECT_EQ(screen->list->contentInset().top, c.insetTop);
        // The offset equals minus the inset, so the first row starts just under the bar.
        EXPECT_EQ(screen->list->contentOffset().y, -c.insetTop);
        // Shown again after a pop: the inset is not added twice, a scrolled
        // list stays where it was.
        screen->list->setContentOffset(kit::Point{0, 300});
        nav->pushViewController(std::make_shared<ViewController>(), false);
        runUntilIdle();
        nav->popViewControllerAnimated(false);
        runUntilIdle();
        EXPECT_EQ(screen->list->contentInset().top, c.insetTop);
        EXPECT_EQ(screen->list->contentOffset().y, 300);
        // Returns to the root before the next case; each case sets the bar's hidden state again at
        // its start.
        nav->popViewControllerAnimated(false);
        runUntilIdle();
    }
}

}  // namespace
