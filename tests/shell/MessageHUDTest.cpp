/*
 * Tests MessageHUD, static helpers that put kit::ProgressHUD overlays on a given view or, when
 * none is given, on the last window. The UiFixture supplies a window and a simulated clock;
 * advance() moves that clock so timed hides and fades run, and overlaysOn lists a view's HUDs in
 * the order they were added. Result overlays (success and error) show an icon and text and remove
 * themselves after kResultDuration plus the fade, while message overlays stay until a hide call
 * removes the newest one. A second fixture with no window checks that the helpers do nothing when
 * there is nowhere to show.
 */
#include "shell/MessageHUD.h"

#include <gtest/gtest.h>

#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressHUD.h"
#include "shell/UiFixture.h"

namespace {

using kit::ProgressHUD;

// The time a result overlay needs to go: the delay and the fade.
constexpr double kGone = MessageHUD::kResultDuration + ProgressHUD::kAnimationDuration;

class MessageHUDTest : public shelltest::UiFixture {
protected:
    // Showing a plain view controller gives a screen view separate from the window, so each test
    // can tell window overlays from view overlays.
    void SetUp() override {
        UiFixture::SetUp();
        auto screen = std::make_shared<kit::ViewController>();
        show(screen);
        screenView = screen->view();
    }
    std::vector<std::shared_ptr<ProgressHUD>> overlaysOn(kit::View& view) {
        return ProgressHUD::allHUDsForView(view);
    }

    std::shared_ptr<kit::View> screenView;
};

// Result overlays: icon, text line, the 0.85-second hide and removal, on the
// given view or (without one) on the last window.
TEST_F(MessageHUDTest, ResultOverlaysHideThemselves) {
    // Each case records which target should receive the overlay and whether the text belongs in
    // the details line instead of the main label.
    struct Case {
        const char* name;
        std::function<void(kit::View*)> show;
        bool onWindow;
        bool detail;
    };
    const std::vector<Case> cases = {
        {"showSuccess", [](kit::View*) { MessageHUD::showSuccess("保存成功"); }, true, false},
        {"showSuccessDetail", [](kit::View*) { MessageHUD::showSuccessDetail("保存成功"); }, true,
         true},
        {"showError", [](kit::View*) { MessageHUD::showError("保存成功"); }, true, false},
        {"showErrorDetail", [](kit::View*) { MessageHUD::showErrorDetail("保存成功"); }, true, true},
        {"showErrorToView",
         [](kit::View* v) { MessageHUD::showErrorToView("保存成功", v, false); }, false, false},
        {"showSuccessToView detail",
         [](kit::View* v) { MessageHUD::showSuccessToView("保存成功", v, true); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.show(screenView.get());
        // Both branches are cast to kit::View& so the conditional has one reference type.
        kit::View& target = c.onWindow ? static_cast<kit::View&>(*window) : *screenView;
        kit::View& other = c.onWindow ? *screenView : static_cast<kit::View&>(*window);
        auto huds = overlaysOn(target);
        ASSERT_EQ(huds.size(), 1u);
        EXPECT_TRUE(overlaysOn(other).empty());
        auto hud = huds.front();
        EXPECT_EQ(hud->mode(), kit::ProgressHUDMode::CustomView);
        auto icon = std::dynamic_pointer_cast<kit::ImageView>(hud->customView());
        ASSERT_NE(icon, nullptr);
        EXPECT_NE(icon->image(), nullptr);
        EXPECT_EQ(c.detail ? hud->detailsLabelText() : hud->labelText(), "保存成功");
        // The unused label must be unset, not merely empty.
        EXPECT_EQ(c.detail ? hud->labelText() : hud->detailsLabelText(), std::nullopt);
        EXPECT_FALSE(hud->dimBackground());

        // Just short of kResultDuration the overlay must still be showing and attached.
        advance(MessageHUD::kResultDuration - 0.01);
        EXPECT_FALSE(hud->isHiding());
        EXPECT_EQ(hud->superview(), &target);
        // The extra 1e-9 makes sure rounding in the summed advances cannot leave the clock a hair
        // short.
        advance(0.01 + 1e-9);  // 0.85 seconds after the show (the clock is a sum of doubles)
        EXPECT_TRUE(hud->isHiding());
        advance(ProgressHUD::kAnimationDuration);
        // Once the fade finishes the overlay is detached, so the next case starts with no overlay
        // on either target.
        EXPECT_EQ(hud->superview(), nullptr);
        EXPECT_TRUE(overlaysOn(target).empty());
    }
}

TEST_F(MessageHUDTest, SuccessAndErrorHaveTheirOwnIcons) {
    MessageHUD::showSuccess("好");
    MessageHUD::showError("错");
    auto huds = overlaysOn(*window);
    ASSERT_EQ(huds.size(), 2u);
    auto success = std::dynamic_pointer_cast<kit::ImageView>(huds[0]->customView())->image();
    auto error = std::dynamic_pointer_cast<kit::ImageView>(huds[1]->customView())->image();
    ASSERT_TRUE(success && error);
    // Comparing pixel bytes shows the two icons are different images, not just different objects.
    EXPECT_NE(success->pixels()->data, error->pixels()->data);
}

TEST_F(MessageHUDTest, ProgressOverlaysStackAndHideOneAtATime) {
    // Two progress overlays on one view; each hideHUDForView removes only the newest, second
    // before first, and a call on an empty view must do nothing.
    auto first = MessageHUD::showMessageToView("正在加载...", screenView.get());
    auto second = MessageHUD::showMessageToView("正在加载...", screenView.get());
    ASSERT_TRUE(first && second);
    for (const auto& hud : {first, second}) {
        EXPECT_EQ(hud->mode(), kit::ProgressHUDMode::Indeterminate);
        EXPECT_TRUE(hud->dimBackground());
        EXPECT_EQ(hud->labelText(), "正在加载...");
    }
    // Progress overlays stay however long it takes.
    advance(60);
    EXPECT_EQ(overlaysOn(*screenView).size(), 2u);

    MessageHUD::hideHUDForView(screenView.get());
    advance(ProgressHUD::kAnimationDuration);
    EXPECT_EQ(overlaysOn(*screenView), (std::vector<std::shared_ptr<ProgressHUD>>{first}));
    MessageHUD::hideHUDForView(screenView.get());
    advance(ProgressHUD::kAnimationDuration);
    EXPECT_TRUE(overlaysOn(*screenView).empty());
    MessageHUD::hideHUDForView(screenView.get());  // nothing left: nothing happens
}

// The result overlay's timer removes only itself; the progress overlay beneath stays and is not
// hiding.
TEST_F(MessageHUDTest, ResultOverAProgressOverlayLeavesItUp) {
    auto progress = MessageHUD::showMessageToView("正在加载...", screenView.get());
    MessageHUD::showErrorToView("定位失败", screenView.get(), false);
    auto huds = overlaysOn(*screenView);
    ASSERT_EQ(huds.size(), 2u);
    EXPECT_EQ(huds.front(), progress);  // the result is drawn over it
    advance(kGone);
    EXPECT_EQ(overlaysOn(*screenView), (std::vector<std::shared_ptr<ProgressHUD>>{progress}));
    EXPECT_FALSE(progress->isHiding());
}

// showMessage and showMessageDetail go to the window while showDetailMessage goes to the given
// view; hideHUD then removes only the newest window overlay and leaves the view's.
TEST_F(MessageHUDTest, WindowVariantsAndDetailLines) {
    auto main = MessageHUD::showMessage("a");
    auto detail = MessageHUD::showMessageDetail("b");
    auto onView = MessageHUD::showDetailMessage("c", screenView.get());
    EXPECT_EQ(overlaysOn(*window), (std::vector<std::shared_ptr<ProgressHUD>>{main, detail}));
    EXPECT_EQ(main->labelText(), "a");
    EXPECT_EQ(detail->detailsLabelText(), "b");
    EXPECT_EQ(detail->labelText(), std::nullopt);
    EXPECT_EQ(onView->detailsLabelText(), "c");
    MessageHUD::hideHUD();
    advance(ProgressHUD::kAnimationDuration);
    EXPECT_EQ(overlaysOn(*window), (std::vector<std::shared_ptr<ProgressHUD>>{main}));
    EXPECT_EQ(overlaysOn(*screenView).size(), 1u);
}

// A window made key after the fixture's window becomes the target for window overlays.
TEST_F(MessageHUDTest, LastWindowIsTheTarget) {
    auto later = kit::Window::create();
    later->makeKeyAndVisible();
    MessageHUD::showError("错");
    EXPECT_EQ(overlaysOn(*later).size(), 1u);
    EXPECT_TRUE(overlaysOn(*window).empty());
}

using MessageHUDWithoutWindowTest = shelltest::UiFixture;

// With no windows the result helpers show nothing, the message helpers return null, and the clock
// runs past a full result lifetime with nothing on screen.
TEST_F(MessageHUDWithoutWindowTest, NothingToShowOnDoesNothing) {
    ASSERT_TRUE(kit::Application::shared().windows().empty());
    MessageHUD::showError("错");
    MessageHUD::showSuccess("好");
    EXPECT_EQ(MessageHUD::showMessage("a"), nullptr);
    EXPECT_EQ(MessageHUD::showMessageDetail("a"), nullptr);
    MessageHUD::hideHUD();
    advance(kGone);
}

}  // namespace
