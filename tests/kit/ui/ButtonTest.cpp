/*
 * Tests for Button and Label: per-state titles and colours falling back to the normal state,
 * sizeToFit from images and title, touch events and enabled state, and buttons winning taps over
 * their superview's tap gesture. A second group checks Label sizing by line count, width and
 * attributed fonts.
 */
#include <gtest/gtest.h>

#include "UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TextMeasure.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"

namespace {

using kit::Button;
using kit::Color;
using namespace kit::ControlState;

class ButtonTest : public uitest::UiTest {};

TEST_F(ButtonTest, PerStateValuesFallBackToNormal) {
    auto b = Button::create();
    const Color red = Color::rgba(1, 0, 0), grey = Color::rgba(0.5f, 0.5f, 0.5f);
    b->setTitle("确定");
    b->setTitleColor(red);
    b->setTitleColor(grey, Highlighted);
    b->setTitle("已选", Selected);
    EXPECT_EQ(b->currentTitle(), "确定");
    EXPECT_EQ(b->currentTitleColor(), red);
    b->setHighlighted(true);
    // Highlighted has its own colour, so it wins over the normal one and is pushed into the title
    // label too.
    EXPECT_EQ(b->currentTitleColor(), grey);
    EXPECT_EQ(b->titleLabel()->textColor(), grey);
    b->setHighlighted(false);
    b->setSelected(true);
    EXPECT_EQ(b->currentTitle(), "已选");
    EXPECT_EQ(b->titleLabel()->text(), "已选");
    // Selected has a title but no colour, so the title comes from Selected and the colour from
    // Normal.
    EXPECT_EQ(b->currentTitleColor(), red);  // no selected colour: normal
    b->setTitle(std::nullopt, Selected);      // nil: back to the normal title
    EXPECT_EQ(b->currentTitle(), "确定");
    // A custom button without colours draws white titles.
    EXPECT_EQ(Button::create()->currentTitleColor(), Color::whiteColor());
    b->setTitleColor(std::nullopt, Highlighted);
    // Setting nullopt removes the Highlighted colour, so the lookup falls back to red from Normal.
    EXPECT_EQ(b->titleColorForState(Highlighted), red);
}

TEST_F(ButtonTest, SizeToFitTakesContentOrBackgroundImage) {
    auto bg = Button::create();
    bg->setBackgroundImage(kit::Image::withColor(Color::black(), kit::Size{12, 22}));
    bg->sizeToFit();
    // With only a background image, sizeToFit takes the image size exactly.
    EXPECT_EQ(bg->frame().size, (kit::Size{12, 22}));

    auto titled = Button::create();
    titled->setTitle("热门");
    titled->titleLabel()->setFont(kit::Font::boldSystemFont(16));
    titled->setImage(kit::Image::withColor(Color::black(), kit::Size{10, 40}));
    titled->sizeToFit();
    kit::Size text = kit::TextMeasure::measure("热门", kit::Font::boldSystemFont(16));
    // Image and title sit side by side: 10 for the image plus the measured title width, and the
    // taller height, 40 from the image.
    EXPECT_EQ(titled->frame().size, (kit::Size{10 + text.width, 40}));
    titled->layoutIfNeeded();
    // After layout the title starts right after the 10-point image.
    EXPECT_EQ(titled->titleLabel()->frame().minX(), 10);

    // A photo tile: a screen-size image fills the tile's area.
    auto tile = Button::create(kit::Rect(0, 0, 125, 125));
    tile->setImage(kit::Image::withColor(Color::black(), kit::Size{375, 667}));
    tile->imageView()->setContentMode(kit::ContentMode::ScaleAspectFill);
    tile->layoutIfNeeded();
    // With ScaleAspectFill the image view takes the 125 by 125 bounds, not the 375 by 667 image
    // size.
    EXPECT_EQ(tile->imageView()->frame(), kit::Rect(0, 0, 125, 125));
}

TEST_F(ButtonTest, TouchUpInsideOnlyWhenEnabled) {
    auto window = kit::Window::create();
    window->makeKeyAndVisible();
    auto b = Button::create(kit::Rect(20, 587, 335, 44));
    window->addSubview(b);
    std::vector<unsigned> events;
    b->addTarget([&](kit::Control&) { events.push_back(kit::ControlEvent::TouchDown); },
                 kit::ControlEvent::TouchDown);
    b->addTarget([&](kit::Control&) { events.push_back(kit::ControlEvent::TouchUpInside); },
                 kit::ControlEvent::TouchUpInside, &events);
    kit::UIDriver driver;
    EXPECT_TRUE(driver.tap(*b));
    EXPECT_EQ(events, (std::vector<unsigned>{kit::ControlEvent::TouchDown,
                                             kit::ControlEvent::TouchUpInside}));
    EXPECT_FALSE(b->isHighlighted());
    b->setEnabled(false);
    // A disabled button refuses the tap and neither action runs.
    EXPECT_FALSE(driver.tap(*b));
    EXPECT_EQ(events.size(), 2u);
    b->setEnabled(true);
    b->removeTarget(&events, kit::ControlEvent::TouchUpInside);
    EXPECT_EQ(b->actionCount(kit::ControlEvent::TouchUpInside), 0u);
    // Removing by &events drops the TouchUpInside action added with that target and leaves the
    // TouchDown action, which had none.
    EXPECT_EQ(b->actionCount(kit::ControlEvent::TouchDown), 1u);
}

TEST_F(ButtonTest, ButtonTapsWinOverTheirSuperviewsTapGestures) {
    auto window = kit::Window::create();
    window->makeKeyAndVisible();
    auto panel = kit::View::create(kit::Rect(0, 64, 375, 603));
    int panelTaps = 0, buttonTaps = 0;
    panel->addGestureRecognizer(
        kit::TapGestureRecognizer::create([&](kit::GestureRecognizer&) { ++panelTaps; }));
    auto b = Button::create(kit::Rect(10, 10, 100, 40));
    b->addTarget([&](kit::Control&) { ++buttonTaps; }, kit::ControlEvent::TouchUpInside);
    panel->addSubview(b);
    auto label = kit::Label::create(kit::Rect(10, 100, 100, 40));
    panel->addSubview(label);
    window->addSubview(panel);
    kit::UIDriver driver;
    EXPECT_TRUE(driver.tap(*b));
    EXPECT_EQ(buttonTaps, 1);
    // The button takes the touch, so the panel's tap gesture does not fire.
    EXPECT_EQ(panelTaps, 0);
    // A label takes no touches: the tap falls to the panel's gesture.
    EXPECT_TRUE(driver.tap(*label));
    EXPECT_EQ(panelTaps, 1);

    // A delegate may keep the gesture from touches on some views.
    struct Refuse : kit::GestureRecognizerDelegate {
        bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer&, kit::View&) override {
            return false;
        }
    };
    auto refuse = std::make_shared<Refuse>();
    panel->gestureRecognizers().front()->setDelegate(refuse);
    // With the delegate refusing every touch, the tap on the label is handled by nothing and the
    // panel count stays at one.
    EXPECT_FALSE(driver.tap(*label));
    EXPECT_EQ(panelTaps, 1);
}

}  // namespace

namespace {

class LabelTest : public uitest::UiTest {};

TEST_F(LabelTest, SizeFollowsLinesWidthAndAttributedFonts) {
    auto label = kit::Label::create(kit::Rect(0, 0, 60, 0));
    EXPECT_EQ(label->text(), std::nullopt);
    EXPECT_EQ(label->sizeThatFits(kit::Size{60, 0}), (kit::Size{0, 0}));
    const std::string text = "距离下次更换名称还有 24 小时";
    label->setText(text);
    label->sizeToFit();  // one line: as wide as the text
    kit::Size oneLine = kit::TextMeasure::measure(text, label->font());
    EXPECT_EQ(label->frame().size, oneLine);

    label->setFrame(kit::Rect(0, 0, 60, 0));
    label->setNumberOfLines(0);
    label->sizeToFit();  // wrapped at the current width
    // With numberOfLines 0 the text wraps at the 60-point width, growing taller instead of wider.
    EXPECT_LE(label->frame().width(), 60);
    EXPECT_GT(label->frame().height(), oneLine.height);

    // A bigger font on a run makes the text bigger than the label's font.
    kit::AttributedString attributed(text);
    // The 40-point bold font covers only the " 24 " run.
    attributed.addFont(kit::Font::boldSystemFont(40), attributed.find(" 24 "));
    label->setNumberOfLines(1);
    label->setAttributedText(attributed);
    EXPECT_EQ(label->text(), text);
    kit::Size big = label->sizeThatFits(kit::Size{});
    EXPECT_GT(big.height, oneLine.height);
    EXPECT_GT(big.width, oneLine.width);
    label->setText("plain");  // plain text drops the attributes
    EXPECT_FALSE(label->attributedText());
}

}  // namespace
