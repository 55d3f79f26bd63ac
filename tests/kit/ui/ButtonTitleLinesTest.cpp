/*
 * A button title containing a newline switches the title label to unlimited lines and centred
 * text, sizes it to both lines and centres it in the button. A one-line title leaves numberOfLines
 * at 1.
 */
#include <gtest/gtest.h>

#include "UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/TextMeasure.h"

namespace {

using ButtonTitleLinesTest = uitest::UiTest;

TEST_F(ButtonTitleLinesTest, ATitleWithLineBreaksShowsEveryLineCentred) {
    auto button = kit::Button::create(kit::Rect(0, 0, 60, 60));
    button->titleLabel()->setFont(kit::Font::systemFont(14));
    button->setTitle(std::string("标为\n重要"));
    button->layoutIfNeeded();
    const auto& label = *button->titleLabel();
    EXPECT_EQ(label.numberOfLines(), 0);
    EXPECT_EQ(label.textAlignment(), kit::TextAlignment::Center);
    kit::Size two = kit::TextMeasure::measure("标为\n重要", kit::Font::systemFont(14));
    kit::Size one = kit::TextMeasure::measure("标为", kit::Font::systemFont(14));
    EXPECT_NEAR(two.height, 2 * one.height, 1);
    // The label is exactly the measured two-line height, about twice one 14-point line.
    EXPECT_EQ(label.frame().height(), two.height);
    // Centred in the button.
    EXPECT_NEAR(label.frame().midY(), 30, 0.01);
    EXPECT_NEAR(label.frame().midX(), 30, 0.01);

    // A one-line title keeps the label as it was.
    auto plain = kit::Button::create(kit::Rect(0, 0, 60, 60));
    plain->setTitle(std::string("删除"));
    EXPECT_EQ(plain->titleLabel()->numberOfLines(), 1);
}

}  // namespace
