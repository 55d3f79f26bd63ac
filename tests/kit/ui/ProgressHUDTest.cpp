/*
 * Tests ProgressHUD overlays on a plain view, using the UiTest fixture's advance() clock in place
 * of real time. Each test shows overlays with showHUDAddedTo and then hides them in one of three
 * ways: hideHUDForView, a delayed hide, or an unanimated hide. It checks the effect on the view's
 * subviews, on isHiding and on completion blocks. An animated hide leaves the overlay in the view
 * until kAnimationDuration has passed on that clock.
 */
#include <gtest/gtest.h>

#include "UiTest.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ProgressHUD.h"

namespace {

using kit::ProgressHUD;

class ProgressHUDTest : public uitest::UiTest {
protected:
    std::shared_ptr<kit::View> view = kit::View::create(kit::Rect(0, 0, 375, 667));
    // Counts every overlay allHUDsForView finds, including ones still fading out, so the count
    // only drops once a fade has finished.
    std::size_t huds() { return ProgressHUD::allHUDsForView(*view).size(); }
};

TEST_F(ProgressHUDTest, OverlaysStackAndEachHideTakesOne) {
    auto first = ProgressHUD::showHUDAddedTo(*view, true);
    first->setLabelText("正在加载...");
    first->setDimBackground(true);
    auto second = ProgressHUD::showHUDAddedTo(*view, true);
    EXPECT_EQ(huds(), 2u);
    EXPECT_EQ(view->subviews().back(), second);
    EXPECT_EQ(first->frame(), view->bounds());

    // hideHUDForView picks the topmost overlay that is not already hiding. The second one was
    // added last, so it goes first.
    EXPECT_TRUE(ProgressHUD::hideHUDForView(*view, true));
    EXPECT_TRUE(second->isHiding());
    EXPECT_FALSE(first->isHiding());
    // While the first hide still fades, the next call takes the other one.
    EXPECT_TRUE(ProgressHUD::hideHUDForView(*view, true));
    EXPECT_TRUE(first->isHiding());
    // A third call finds no overlay that is not already hiding and returns false. Both overlays
    // remain subviews until the fade ends.
    EXPECT_FALSE(ProgressHUD::hideHUDForView(*view, true));
    EXPECT_EQ(huds(), 2u);
    advance(ProgressHUD::kAnimationDuration);
    EXPECT_EQ(huds(), 0u);
}

TEST_F(ProgressHUDTest, TimedHideRunsOnTheClockAndLeavesTheOverlayBelow) {
    auto progress = ProgressHUD::showHUDAddedTo(*view, true);
    progress->setLabelText("正在加载...");
    progress->setRemoveFromSuperViewOnHide(true);

    auto result = ProgressHUD::showHUDAddedTo(*view, true);
    result->setDetailsLabelText("修改图片已保存到相册");
    auto icon = kit::ImageView::create(kit::Image::withColor(kit::Color::black(), kit::Size{37, 37}));
    result->setCustomView(icon);
    result->setMode(kit::ProgressHUDMode::CustomView);
    result->setRemoveFromSuperViewOnHide(true);
    bool completed = false;
    result->setCompletionBlock([&] { completed = true; });
    // With a 0.85-second delay the hide starts only when the test clock reaches 0.85.
    result->hide(true, 0.85);

    // At 0.84 the timer has not fired yet. The next 0.01 reaches 0.85 exactly and starts the fade.
    advance(0.84);
    EXPECT_FALSE(result->isHiding());
    advance(0.01);
    EXPECT_TRUE(result->isHiding());
    advance(ProgressHUD::kAnimationDuration);
    EXPECT_TRUE(completed);
    EXPECT_EQ(result->superview(), nullptr);
    // The untouched first overlay is now the one HUDForView returns, and it is still fully opaque.
    EXPECT_EQ(ProgressHUD::HUDForView(*view), progress);
    EXPECT_DOUBLE_EQ(progress->alpha(), 1.0);

    // The custom view replaces the indicator and sits above the text.
    result->layoutIfNeeded();
    EXPECT_TRUE(result->indicator()->isHidden());
    EXPECT_FALSE(icon->isHidden());
    EXPECT_LT(icon->frame().maxY(), result->detailsLabel()->frame().minY());
    EXPECT_TRUE(result->panelFrame().contains(icon->frame().origin));
}

TEST_F(ProgressHUDTest, HidingBeforeTheDelayCancelsTheTimer) {
    auto hud = ProgressHUD::showHUDAddedTo(*view, false);
    int completions = 0;
    hud->setCompletionBlock([&] { ++completions; });
    hud->hide(true, 0.85);
    // An unanimated hide cancels the pending delayed hide and runs the completion block at once.
    // Advancing 2 seconds, well past 0.85, then shows the timer never fires a second completion.
    hud->hide(false);
    EXPECT_TRUE(hud->isHidden());
    EXPECT_EQ(completions, 1);
    advance(2);
    EXPECT_EQ(completions, 1);
    // Without remove-on-hide the hidden overlay stays in the view.
    EXPECT_EQ(hud->superview(), view.get());
    // HUDForView skips a hidden overlay even though it is still a subview.
    EXPECT_EQ(ProgressHUD::HUDForView(*view), nullptr);
}

}  // namespace
