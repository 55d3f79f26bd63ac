/*
 * Tests how QVNavigationOperate styles a screen's navigation bar and the shared status bar, along
 * with the NavigationBarQuvel helpers and the QVNavigationBar class. The fixture shows a
 * NavigationController with a home screen, so each operation reaches the bar through home.
 * NavigationBarQuvel keeps a coloured overlay view inside the bar, which the tests read back with
 * overlay() and drop with qvReset. The styling table runs a fixed sequence of operations before
 * each case so no case depends on the one before. Other tests cover overlay reuse and placement,
 * screens outside a navigation controller, the hairline, element alpha and translation, and
 * QVNavigationBar's colour layer, which layout keeps at subview index 1.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "shell/BarButtonItemExtension.h"
#include "shell/GWGlobalInfo.h"
#include "shell/NavigationBarQuvel.h"
#include "shell/QVNavigationBar.h"
#include "shell/QVNavigationOperate.h"
#include "shell/UiFixture.h"

namespace {

using kit::BarMetrics;
using kit::Color;
using kit::StatusBarStyle;

// Channels are written as byte values over 255 so the colour compares equal to the one the styling
// builds.
const Color kRed = Color::rgba(249.0f / 255.0f, 7.0f / 255.0f, 0.0f, 1.0f);
const Color kWhite = Color::whiteColor();

class NavigationStylingTest : public shelltest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        home = std::make_shared<kit::ViewController>();
        nav = kit::NavigationController::create(home);
        show(nav);
        bar = nav->navigationBar();
    }
    // The status bar style lives on the shared Application, not on any one screen.
    StatusBarStyle statusBar() const { return kit::Application::shared().statusBarStyle(); }
    // Counts subviews that are the overlay, which would catch an overlay added to the bar twice.
    int overlaysInBar() const {
        auto overlay = NavigationBarQuvel::overlay(*bar);
        int n = 0;
        for (const auto& v : bar->subviews()) n += v == overlay ? 1 : 0;
        return n;
    }

    std::shared_ptr<kit::ViewController> home;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::NavigationBar> bar;
};

// What each styling leaves on the bar and the status bar, starting from the
// home screen's red bar over a white compact-prompt background.
TEST_F(NavigationStylingTest, EachStylingSetsItsLook) {
    using Op = void (*)(kit::ViewController*);
    // Each field is the expected state after the case's operation: overlay colour or none, status
    // bar style, title colour, and which background images are set.
    struct Case {
        const char* name;
        Op op;
        std::optional<Color> overlay;  // nullopt: no overlay
        StatusBarStyle status;
        Color title;
        bool clearDefaultBackground;  // empty image for the default metrics
        bool whiteCompactPrompt;
    };
    // The title grey is built with the same GWGlobalInfo hex helper, so the comparison is exact.
    const Color grey = GWGlobalInfo::getColorAlpha("5e636d", 1);
    const std::vector<Case> cases = {
        {"showNavBarBackground", &QVNavigationOperate::showNavBarBackground, kRed,
         StatusBarStyle::LightContent, kWhite, true, true},
        {"hideNavBarBackground", &QVNavigationOperate::hideNavBarBackground, std::nullopt,
         StatusBarStyle::Default, grey, false, true},
        {"setNavBarTitleColor", &QVNavigationOperate::setNavBarTitleColor, kRed,
         StatusBarStyle::LightContent, grey, true, true},
        {"setNavBarBackgroundTransparent", &QVNavigationOperate::setNavBarBackgroundTransparent,
         std::nullopt, StatusBarStyle::Default, kWhite, false, true},
        {"setNavBarBackgroundNoTransparent",
         &QVNavigationOperate::setNavBarBackgroundNoTransparent, kRed,
         StatusBarStyle::LightContent, kWhite, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Running hide and transparent before show wipes whatever look the previous case left, so
        // only the case's own operation differs.
        QVNavigationOperate::hideNavBarBackground(home.get());
        QVNavigationOperate::setNavBarBackgroundTransparent(home.get());
        QVNavigationOperate::showNavBarBackground(home.get());
        c.op(home.get());

        auto overlay = NavigationBarQuvel::overlay(*bar);
        if (c.overlay) {
            ASSERT_NE(overlay, nullptr);
            EXPECT_EQ(overlay->backgroundColor(), c.overlay);
            EXPECT_EQ(overlaysInBar(), 1);
        } else {
            EXPECT_EQ(overlay, nullptr);
        }
        EXPECT_EQ(statusBar(), c.status);
        // Every operation sets the title font to bold 18 regardless of colour.
        EXPECT_EQ(bar->titleTextAttributes().font, kit::Font::boldSystemFont(18));
        EXPECT_EQ(bar->titleTextAttributes().foregroundColor, c.title);
        auto background = bar->backgroundImage(BarMetrics::Default);
        // When a default-metrics background is expected it must be a zero-size image; otherwise
        // the slot must be null.
        EXPECT_EQ(background != nullptr, c.clearDefaultBackground);
        if (background) {
            EXPECT_EQ(background->size(), kit::Size{});
        }
        auto prompt = bar->backgroundImage(BarMetrics::CompactPrompt);
        EXPECT_EQ(prompt != nullptr, c.whiteCompactPrompt);
        if (prompt) {
            EXPECT_EQ(prompt->size(), (kit::Size{1, 1}));
            auto px = prompt->pixels();
            ASSERT_TRUE(px);
            // The compact-prompt image is one fully opaque white pixel, every byte 0xff.
            EXPECT_EQ(px->at(0, 0), 0xffffffffu);
        }
    }
}

TEST_F(NavigationStylingTest, OverlayIsMadeOnceAndStaysForPushedScreens) {
    QVNavigationOperate::showNavBarBackground(home.get());
    auto overlay = NavigationBarQuvel::overlay(*bar);
    // A second call must reuse the existing overlay rather than add another.
    QVNavigationOperate::showNavBarBackground(home.get());
    EXPECT_EQ(NavigationBarQuvel::overlay(*bar), overlay);
    EXPECT_EQ(overlaysInBar(), 1);
    // Behind everything of the bar, reaching up behind the status bar.
    ASSERT_FALSE(bar->subviews().empty());
    EXPECT_EQ(bar->subviews().front(), overlay);
    // The frame starts 20 points above the bar and is 64 tall, the 20-point status bar area plus
    // the 44-point bar.
    EXPECT_EQ(overlay->frame(), kit::Rect(0, -20, 375, 64));
    EXPECT_FALSE(overlay->isUserInteractionEnabled());
    EXPECT_EQ(overlay->autoresizingMask(),
              kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);

    // A picker pushed on top only changes the title colour.
    auto picker = std::make_shared<kit::ViewController>();
    nav->pushViewController(picker, false);
    // runUntilIdle lets the push finish so the picker sits in the same navigation controller and
    // shares the bar.
    runUntilIdle();
    QVNavigationOperate::setNavBarTitleColor(picker.get());
    EXPECT_EQ(NavigationBarQuvel::overlay(*bar), overlay);
    // The pushed screen's styling leaves the overlay and its red colour in place.
    EXPECT_EQ(overlay->backgroundColor(), kRed);

    // After a reset the next colour makes a new overlay.
    NavigationBarQuvel::qvReset(*bar);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(overlay->alpha(), 0);
    NavigationBarQuvel::qvSetBackgroundColor(*bar, kWhite);
    auto second = NavigationBarQuvel::overlay(*bar);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, overlay);
    EXPECT_EQ(second->backgroundColor(), kWhite);
}

TEST_F(NavigationStylingTest, ResetWithoutOverlayAndTheCompactPromptOnly) {
    bar->setBackgroundImage(kit::Image::withColor(kRed, {1, 1}), BarMetrics::Default);
    // qvReset clears the default background image even when there is no overlay to remove.
    NavigationBarQuvel::qvReset(*bar);
    EXPECT_EQ(bar->backgroundImage(BarMetrics::Default), nullptr);
    EXPECT_EQ(NavigationBarQuvel::overlay(*bar), nullptr);

    // The compact-prompt image leaves the default look alone.
    QVNavigationOperate::showNavBarBackground(home.get());
    auto defaultImage = bar->backgroundImage(BarMetrics::Default);
    // setNavBarBackgroundNoTransparent only touches the compact-prompt image, so the default image
    // and the background view's image are unchanged.
    QVNavigationOperate::setNavBarBackgroundNoTransparent(home.get());
    EXPECT_EQ(bar->backgroundImage(BarMetrics::Default), defaultImage);
    EXPECT_EQ(bar->backgroundView()->image(), defaultImage);
}

TEST_F(NavigationStylingTest, ScreensOutsideANavigationControllerOnlySetTheStatusBar) {
    // With no navigation controller there is no bar to style, so each operation only sets the
    // status bar; hideNavBarBackground also accepts null.
    auto lone = std::make_shared<kit::ViewController>();
    QVNavigationOperate::showNavBarBackground(lone.get());
    EXPECT_EQ(statusBar(), StatusBarStyle::LightContent);
    QVNavigationOperate::hideNavBarBackground(nullptr);
    EXPECT_EQ(statusBar(), StatusBarStyle::Default);
    QVNavigationOperate::setNavBarTitleColor(lone.get());
    EXPECT_EQ(statusBar(), StatusBarStyle::LightContent);
    QVNavigationOperate::setNavBarBackgroundTransparent(lone.get());
    EXPECT_EQ(statusBar(), StatusBarStyle::Default);
    QVNavigationOperate::setNavBarBackgroundNoTransparent(lone.get());
    QVNavigationOperate::hideNavBottomBarLine(lone.get());
    // The home screen's bar was not touched.
    EXPECT_EQ(NavigationBarQuvel::overlay(*bar), nullptr);
    // The title attributes must still equal a default TextAttributes.
    EXPECT_EQ(bar->titleTextAttributes(), kit::TextAttributes{});
}

TEST_F(NavigationStylingTest, HairLineHidesAndShows) {
    QVNavigationOperate::showNavBarBackground(home.get());  // an overlay view is no image view
    // Only the hairline hides; the background view and the overlay stay visible.
    QVNavigationOperate::hideNavBottomBarLine(home.get());
    EXPECT_TRUE(bar->hairlineView()->isHidden());
    EXPECT_FALSE(bar->backgroundView()->isHidden());
    EXPECT_FALSE(NavigationBarQuvel::overlay(*bar)->isHidden());
    QVNavigationOperate::showNavBottomBarLine(home.get());
    EXPECT_FALSE(bar->hairlineView()->isHidden());
}

TEST_F(NavigationStylingTest, TranslationAndElementsAlpha) {
    home->setTitle("首页");
    home->navigationItem()->setRightBarButtonItem(
        BarButtonItemExtension::itemWithTitleColorFont("完成", kWhite, std::nullopt, {}));
    home->navigationItem()->setLeftBarButtonItem(
        BarButtonItemExtension::itemWithBgHighBg("white_arrow", std::nullopt, {}));
    // The alpha goes to the left, right and title views alike, which the item and title set above
    // ensure all exist.
    NavigationBarQuvel::qvSetElementsAlpha(*bar, 0.25);
    for (const auto& view : {bar->leftView(), bar->rightView(), bar->titleView()}) {
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->alpha(), 0.25);
    }
    // Translation is applied as the bar's whole transform, a pure vertical shift.
    NavigationBarQuvel::qvSetTranslationY(*bar, -44);
    EXPECT_EQ(bar->transform(), kit::AffineTransform::translation(0, -44));
}

TEST_F(NavigationStylingTest, ColourLayerBar) {
    auto own = QVNavigationBar::create(kit::Rect(0, 20, 375, 44));
    ASSERT_NE(own->colorLayer(), nullptr);  // made by the first layout
    // The colour layer has the same shape as the overlay: 20 points above the bar, 64 tall.
    EXPECT_EQ(own->colorLayer()->frame(), kit::Rect(0, -20, 375, 64));
    own->setBarTintColor(kRed);
    EXPECT_EQ(own->barTintColor(), kRed);
    EXPECT_EQ(own->colorLayer()->backgroundColor(), kRed);

    // Every layout pass puts it back at index 1 and follows the bar's size.
    own->addSubview(kit::View::create());
    // Adding a view and moving the layer to index 5, then resizing, checks that layout moves it
    // back to index 1 and follows the new width.
    own->insertSubview(own->colorLayer(), 5);
    own->setFrame(kit::Rect(0, 20, 320, 44));
    own->layoutIfNeeded();
    ASSERT_GT(own->subviews().size(), 1u);
    EXPECT_EQ(own->subviews()[1], own->colorLayer());
    EXPECT_EQ(own->colorLayer()->frame(), kit::Rect(0, -20, 320, 64));

    // displayColorLayer only toggles the layer's hidden flag.
    own->displayColorLayer(false);
    EXPECT_TRUE(own->colorLayer()->isHidden());
    own->displayColorLayer(true);
    EXPECT_FALSE(own->colorLayer()->isHidden());
}

}  // namespace
