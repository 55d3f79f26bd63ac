/*
 * Checks that each BarButtonItemExtension maker builds a Custom button as the item's custom view
 * with the expected title, per-state background and foreground images, title colours and font, and
 * size. samePicture compares images by pixel data and also requires AlwaysOriginal rendering, so a
 * bar tint cannot recolour them. Every item's action must fire once on TouchUpInside, and an empty
 * action must register nothing. The last test renders a white-tinted bar to see that an item's red
 * picture stays red.
 */
#include "shell/BarButtonItemExtension.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/render/Renderer.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/UIDriver.h"
#include "shell/GWGlobalInfo.h"
#include "shell/UiFixture.h"

namespace {

using kit::Button;
using kit::Color;
using kit::ControlState::Highlighted;
using kit::ControlState::Normal;
using kit::ControlState::Selected;

using BarButtonItemExtensionTest = shelltest::UiFixture;

std::shared_ptr<Button> buttonOf(const std::shared_ptr<kit::BarButtonItem>& item) {
    // A null item records a failure but still returns null, so the caller's ASSERT can stop the
    // test.
    EXPECT_NE(item, nullptr);
    return item ? std::dynamic_pointer_cast<Button>(item->customView()) : nullptr;
}

// The same picture: both present with equal pixels, or both absent.
::testing::AssertionResult samePicture(const std::shared_ptr<kit::Image>& got,
                                       const char* wantName) {
    // A null name means no image is expected at all.
    auto want = wantName ? kit::Image::named(wantName) : nullptr;
    if (!got && !want) return ::testing::AssertionSuccess();
    if (!got || !want) {
        return ::testing::AssertionFailure() << (got ? "an image" : "no image") << " instead of "
                                             << (wantName ? wantName : "none");
    }
    // Equal pixel data, not the same object, counts as the same picture.
    if (got->pixels()->data != want->pixels()->data) {
        return ::testing::AssertionFailure() << "another picture than " << wantName;
    }
    if (got->renderingMode() != kit::RenderingMode::AlwaysOriginal) {
        return ::testing::AssertionFailure() << wantName << " may be tinted";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(BarButtonItemExtensionTest, MakersBuildTheirButtons) {
    const Color blue = Color::rgba(0, 0, 1);
    // In each case, null or nullopt means "none expected". The highlighted and selected
    // backgrounds are only checked when they are set.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<kit::BarButtonItem>(BarButtonItemExtension::Action)> make;
        std::optional<std::string> title;
        const char* normalBg;
        const char* highlightedBg;  // set for that state itself
        const char* selectedBg;
        const char* image;
        std::optional<Color> titleColor;
    };
    using B = BarButtonItemExtension;
    const std::vector<Case> cases = {
        {"bg+highBg", [](auto a) { return B::itemWithBgHighBg("white_arrow", "back", a); },
         std::nullopt, "white_arrow", "back", nullptr, nullptr, std::nullopt},
        {"bg without highBg",
         [](auto a) { return B::itemWithBgHighBg("white_arrow", std::nullopt, a); }, std::nullopt,
         "white_arrow", nullptr, nullptr, nullptr, std::nullopt},
        {"bg+selectBg", [](auto a) { return B::itemWithBgSelectBg("back", "white_arrow", a); },
         std::nullopt, "back", nullptr, "white_arrow", nullptr, std::nullopt},
        {"title over bg", [](auto a) { return B::itemWithTitleItemWithBg("返回", "back", a); },
         "返回", "back", nullptr, nullptr, nullptr, std::nullopt},
        {"title with image",
         [](auto a) { return B::itemWithTitleItemWithImage("定位", "locate_button", a); }, "定位",
         nullptr, nullptr, nullptr, "locate_button", std::nullopt},
        {"title with image and colour",
         [blue](auto a) { return B::itemWithTitleItemWithImageColor("定位", "search", blue, a); },
         "定位", nullptr, nullptr, nullptr, "search", blue},
        {"title with image, no colour",
         [](auto a) {
             return B::itemWithTitleItemWithImageColor("定位", "search", std::nullopt, a);
         },
         "定位", nullptr, nullptr, nullptr, "search", std::nullopt},
        {"image name naming nothing",
         [](auto a) { return B::itemWithBgHighBg("no_such_image", std::nullopt, a); },
         std::nullopt, nullptr, nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int taps = 0;
        // A fresh counter for each case, so the single TouchUpInside below must call the action
        // exactly once.
        auto item = c.make([&taps] { ++taps; });
        auto button = buttonOf(item);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->buttonType(), kit::ButtonType::Custom);
        EXPECT_EQ(button->titleForState(Normal), c.title);
        EXPECT_TRUE(samePicture(button->backgroundImageForState(Normal), c.normalBg));
        if (c.highlightedBg) {
            EXPECT_TRUE(samePicture(button->backgroundImageForState(Highlighted), c.highlightedBg));
        }
        if (c.selectedBg) {
            EXPECT_TRUE(samePicture(button->backgroundImageForState(Selected), c.selectedBg));
        }
        EXPECT_TRUE(samePicture(button->imageForState(Normal), c.image));
        EXPECT_EQ(button->titleLabel()->font(), kit::Font::systemFont(16));
        EXPECT_EQ(button->titleColorForState(Normal), c.titleColor);
        // Sized to its content, at least as large as its background image.
        EXPECT_EQ(button->frame().size, button->sizeThatFits(kit::Size{}));
        button->sendActionsForControlEvents(kit::ControlEvent::TouchUpInside);
        EXPECT_EQ(taps, 1);
    }
}

TEST_F(BarButtonItemExtensionTest, BackItemIsExactlyItsImage) {
    auto button = buttonOf(BarButtonItemExtension::itemWithBgHighBg("white_arrow", std::nullopt, {}));
    ASSERT_NE(button, nullptr);
    // 13×22 is the whole frame, so nothing pads the image.
    EXPECT_EQ(button->frame(), kit::Rect(0, 0, 13, 22));
    EXPECT_EQ(button->actionCount(kit::ControlEvent::AllEvents), 0u);  // no action given
}

TEST_F(BarButtonItemExtensionTest, TextItemColoursAndFont) {
    // The grey given by "8e8e93" is what the styled item uses when highlighted.
    const Color grey = GWGlobalInfo::getColorAlpha("8e8e93", 1);
    auto plain = buttonOf(
        BarButtonItemExtension::itemWithTitleColorFont("完成", std::nullopt, std::nullopt, {}));
    auto styled = buttonOf(BarButtonItemExtension::itemWithTitleColorFont(
        "完成", Color::whiteColor(), kit::Font::boldSystemFont(16), {}));
    ASSERT_TRUE(plain && styled);
    const auto defaults = Button::create(kit::ButtonType::Custom);

    EXPECT_EQ(plain->titleForState(Normal), "完成");
    EXPECT_EQ(plain->titleLabel()->font(), defaults->titleLabel()->font());
    // The plain item sets no title colour in either state, and its highlighted colour is not that
    // grey.
    for (unsigned state : {Normal, Highlighted}) {
        EXPECT_EQ(plain->titleColorForState(state), std::nullopt);
        plain->setHighlighted(state == Highlighted);
        EXPECT_NE(plain->currentTitleColor(), grey);
    }

    EXPECT_EQ(styled->titleLabel()->font(), kit::Font::boldSystemFont(16));
    EXPECT_EQ(styled->titleColorForState(Normal), Color::whiteColor());
    // With a colour given, the highlighted state gets the fixed grey.
    EXPECT_EQ(styled->titleColorForState(Highlighted), grey);
    styled->setHighlighted(true);
    EXPECT_EQ(styled->currentTitleColor(), grey);
    EXPECT_EQ(styled->frame().size, styled->sizeThatFits(kit::Size{}));
    EXPECT_GT(styled->frame().width(), 0);
}

// In a bar whose tint is white the item's picture keeps its own colour.
TEST_F(BarButtonItemExtensionTest, ImagesKeepTheirColoursInAWhiteTintedBar) {
    auto screen = std::make_shared<kit::ViewController>();
    auto nav = kit::NavigationController::create(screen);
    // A white tint on a black bar; the item's picture must not turn white.
    nav->navigationBar()->setTintColor(Color::whiteColor());
    nav->navigationBar()->setBarTintColor(Color::rgba(0, 0, 0));
    screen->navigationItem()->setLeftBarButtonItem(
        BarButtonItemExtension::itemWithBgHighBg("checkMark", std::nullopt, {}));
    show(nav);
    auto button = std::dynamic_pointer_cast<Button>(nav->navigationBar()->leftView());
    ASSERT_NE(button, nullptr);
    // Scale 1, so window points are pixels here.
    kit::Pixels shot = kit::Renderer::renderWindow(*window, 1.0);
    // The check mark is red: some pixel of the item must be clearly red.
    kit::Rect f = button->convertRectTo(button->bounds(), nullptr);
    int red = 0;
    for (int y = static_cast<int>(f.minY()); y < static_cast<int>(f.maxY()); ++y) {
        for (int x = static_cast<int>(f.minX()); x < static_cast<int>(f.maxX()); ++x) {
            std::uint32_t p = shot.at(x, y);
            int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            // Looser than the other file's isRed, so edge pixels of the mark count.
            if (r > 150 && g < 90 && b < 90) ++red;
        }
    }
    EXPECT_GT(red, 3);
}

}  // namespace
