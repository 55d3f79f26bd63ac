/*
 * Tests for AlertView: how buttons are numbered, the order in which a tap dismisses the alert and
 * then calls its delegate, the weak hold on the delegate, and a shown alert blocking taps beneath
 * it. Listener records each delegate call as a string so whole sequences can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTest.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"

namespace {

using kit::AlertView;

class Listener : public kit::AlertViewDelegate {
public:
    std::vector<std::string> events;
    void alertViewClickedButtonAtIndex(AlertView& a, int i) override {
        // The suffix records whether the alert was still listed when the click arrived, which
        // shows it is removed before the delegate hears of the click.
        events.push_back("click " + std::to_string(a.tag()) + "/" + std::to_string(i) +
                         (AlertView::visibleAlerts().empty() ? " gone" : " shown"));
    }
    void alertViewWillDismiss(AlertView&, int i) override { events.push_back("will " + std::to_string(i)); }
    void alertViewDidDismiss(AlertView&, int i) override { events.push_back("did " + std::to_string(i)); }
};

class AlertViewTest : public uitest::UiTest {};

TEST_F(AlertViewTest, ButtonsAreNumberedFromTheCancelButton) {
    struct Case {
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        int cancelIndex;
        int firstOther;
        std::vector<std::string> titles;
    };
    // A cancel button, when given, takes index 0 and the others follow. Without one the others
    // start at 0 and cancelButtonIndex is -1. With no others firstOtherButtonIndex is -1, and
    // index 5 is past the end and gives nullopt.
    const Case cases[] = {
        {"取消", {"重试"}, 0, 1, {"取消", "重试"}},
        {"知道了", {}, 0, -1, {"知道了"}},
        {std::nullopt, {"好", "设置"}, -1, 0, {"好", "设置"}},
    };
    for (const auto& c : cases) {
        auto a = AlertView::create("定位", "定位超时！", {}, c.cancel, c.others);
        EXPECT_EQ(a->cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(a->firstOtherButtonIndex(), c.firstOther);
        EXPECT_EQ(a->buttonTitles(), c.titles);
        EXPECT_EQ(a->buttonTitleAtIndex(5), std::nullopt);
    }
}

TEST_F(AlertViewTest, TapDismissesThenTellsTheDelegateInOrder) {
    auto listener = std::make_shared<Listener>();
    auto a = AlertView::create("定位", "定位超时！", listener, "取消", {"重试"});
    a->setTag(3);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    a->show();
    a->show();  // showing twice lists it once
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(AlertView::topAlert(), a);

    kit::UIDriver driver;
    EXPECT_TRUE(driver.tapAlertButton("重试"));
    // Tapping the second button, index 1, gives click, then will-dismiss, then did-dismiss, all
    // with index 1 and tag 3.
    EXPECT_EQ(listener->events, (std::vector<std::string>{"click 3/1 gone", "will 1", "did 1"}));
    EXPECT_FALSE(a->isVisible());
    // A dismissed alert refuses further taps and calls the delegate no more, so the count stays at
    // three.
    EXPECT_FALSE(a->tapButton(0));  // gone: no second answer
    EXPECT_EQ(listener->events.size(), 3u);
}

TEST_F(AlertViewTest, AlertWithoutDelegateOnlyCloses) {
    auto a = AlertView::create("退出此次编辑?", std::nullopt, {}, "取消", {"确定"});
    a->setTag(1);
    a->show();
    EXPECT_TRUE(a->tapButton(1));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    // The delegate is held weakly: a released one is not called.
    auto listener = std::make_shared<Listener>();
    auto b = AlertView::create("定位", "x", listener, "知道了");
    b->show();
    std::weak_ptr<Listener> weak = listener;
    listener.reset();
    EXPECT_TRUE(b->tapButton(0));
    // After the last shared_ptr is dropped the listener is destroyed, and the tap still succeeds
    // without calling it.
    EXPECT_TRUE(weak.expired());
}

TEST_F(AlertViewTest, VisibleAlertBlocksOtherTaps) {
    auto window = kit::Window::create();
    window->makeKeyAndVisible();
    int taps = 0;
    auto button = kit::Button::create(kit::Rect(0, 0, 100, 100));
    button->addTarget([&](kit::Control&) { ++taps; }, kit::ControlEvent::TouchUpInside);
    window->addSubview(button);
    auto a = AlertView::create(std::nullopt, "定位服务尚未开启", {}, "知道了");
    a->show();
    kit::UIDriver driver;
    // While the alert is shown the button's tap is refused and its action does not run. Once the
    // alert's only button dismisses it, the same tap goes through.
    EXPECT_FALSE(driver.tap(*button));
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(driver.tapAlertButton(0));
    EXPECT_TRUE(driver.tap(*button));
    EXPECT_EQ(taps, 1);
}

}  // namespace
