#include <gtest/gtest.h>

#include "UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ScrollView.h"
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
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr);  // the root stays
    auto b = pushed();
    nav->pushViewController(b, false);  // already on the stack: ignored
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    auto c = pushed();
    EXPECT_EQ(b->navigationController(), nav);
    auto popped = nav->popToRootViewControllerAnimated(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(nav->topViewController(), root);
    runUntilIdle();
    EXPECT_EQ(b->navigationController(), nullptr);
    // Only the top screen's view is in the container.
    EXPECT_EQ(root->view()->superview(), nav->view().get());
    EXPECT_EQ(c->view()->superview(), nullptr);
}

TEST_F(NavigationTest, BarShowsTheTopItemAndHides) {
    auto bar = nav->navigationBar();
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
    bar->setBackgroundImage(white, kit::BarMetrics::CompactPrompt);
    EXPECT_EQ(bar->backgroundView()->image(), nullptr);
    bar->setBackgroundImage(white, kit::BarMetrics::Default);
    EXPECT_EQ(bar->backgroundView()->image(), white);
    bar->setBackgroundImage(nullptr, kit::BarMetrics::Default);
    EXPECT_EQ(bar->backgroundImage(kit::BarMetrics::Default), nullptr);
    EXPECT_EQ(bar->backgroundImage(kit::BarMetrics::CompactPrompt), white);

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
    EXPECT_TRUE(driver.tap(*button));
    EXPECT_EQ(rightTaps, 1);
    // A view on the bar is laid out 16 points from the right edge.
    EXPECT_DOUBLE_EQ(button->frame().maxX(), 375 - kit::NavigationBar::kItemMargin);

    auto b = pushed();
    auto back = nav->navigationBar()->backButton();
    ASSERT_TRUE(back);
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
    EXPECT_FALSE(nav->navigationBar()->backButton());
    ASSERT_TRUE(nav->navigationBar()->leftView());
    EXPECT_TRUE(driver.tap(*nav->navigationBar()->leftView()));
    EXPECT_EQ(leftTaps, 1);
}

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
        auto delegate = std::make_shared<AllowingDelegate>(c.delegate == 1);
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
        EXPECT_EQ(nav->viewControllers().size(), c.pops ? before - 1 : before) << c.name;
    }
}

// A screen that turns the swipe back on while shown, as pushed screens of
// the system do.
class SwipeScreen : public ViewController, public kit::GestureRecognizerDelegate {
public:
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
    EXPECT_EQ(g->delegate(), screen);
    EXPECT_TRUE(driver.swipeBack());
    advance(kit::kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(g->isEnabled());
    EXPECT_EQ(g->delegate(), nullptr);
}

// A screen whose first subview is a full-screen list, as on the phone.
class ListScreen : public ViewController {
public:
    explicit ListScreen(bool adjusts) { setAutomaticallyAdjustsScrollViewInsets(adjusts); }
    void viewDidLoad() override {
        list = kit::ScrollView::create(view()->bounds());
        list->setContentSize(kit::Size{view()->bounds().width(), 2000});
        view()->addSubview(list);
        view()->addSubview(kit::View::create(kit::Rect(0, 0, 10, 10)));
    }
    std::shared_ptr<kit::ScrollView> list;
};

TEST_F(NavigationTest, ScrollViewInsetsFollowTheScreensFlag) {
    EXPECT_FALSE(ViewController().automaticallyAdjustsScrollViewInsets());
    struct Case {
        bool adjusts;
        bool barHidden;
        double insetTop;
    };
    for (const Case c : {Case{true, false, 64}, Case{false, false, 0}, Case{true, true, 0}}) {
        SCOPED_TRACE(std::to_string(c.adjusts) + " " + std::to_string(c.barHidden));
        nav->setNavigationBarHidden(c.barHidden, false);
        auto screen = std::make_shared<ListScreen>(c.adjusts);
        nav->pushViewController(screen, false);
        runUntilIdle();
        EXPECT_EQ(screen->list->contentInset().top, c.insetTop);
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
        nav->popViewControllerAnimated(false);
        runUntilIdle();
    }
}

}  // namespace
