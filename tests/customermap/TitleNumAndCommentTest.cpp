/*
 * Checks the title-and-number header view and the story comment cell against fixed frames, fonts,
 * colours and heights. The fixture puts the screen size into the settings, which decide the title
 * font, and it sets StoryCommentCell's static table width back to -1 after each test. The comment
 * tests show how heights are found: the comment is measured in the comment font at the table width
 * less 116, and the cell adds 40. A second setTitle keeps the labels and the button but adds one
 * more divider.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "customermap/QVTitleNumView.h"
#include "customermap/StoryCommentCell.h"
#include "kit/ui/Image.h"
#include "kit/ui/TextMeasure.h"
#include "shell/GWGlobalInfo.h"
#include "support/TestEnvironment.h"

namespace {

class TitleNumAndCommentTest : public testsupport::KitTest {
protected:
    // The table width is static state on StoryCommentCell that heightForComment reads, so it is
    // put back to -1 here. HeightBeforeAnyTableWidth relies on that value, and without the reset a
    // width set by one test would reach the next.
    void TearDown() override {
        StoryCommentCell::setTableViewWidth(-1);
        KitTest::TearDown();
    }
    // Set these before the view is built and titled, as TitleFontBySize does.
    void setScreen(double width, double height, double scale) {
        settings().set("device.screen.width", kit::Value(width));
        settings().set("device.screen.height", kit::Value(height));
        settings().set("device.screen.scale", kit::Value(scale));
    }
    // Comments must be measured in this font to match the heights the cell reports.
    static const kit::Font commentFont() { return kit::Font::named(StoryCommentCell::kFontName, 14); }
};

TEST_F(TitleNumAndCommentTest, TitleNumViewFillsAndKeepsItsViews) {
    auto view = std::make_shared<QVTitleNumView>(kit::Rect(0, 0, 200, 50));
    view->setTitle(std::string("附近客户"), std::string("12"), 3);
    auto title = view->titleLabel();
    auto num = view->numLabel();
    auto button = view->button();
    ASSERT_TRUE(title && num && button);
    // In a 200-wide view the title takes the left 100 and the divider sits at x=100, 0.5 wide,
    // inset 10 from each edge of the 50 height, so it is 30 tall. The number label takes the rest:
    // from 100.5 to 200, which is 99.5 wide.
    EXPECT_EQ(title->frame(), kit::Rect(0, 0, 100, 50));
    EXPECT_EQ(num->frame(), kit::Rect(100.5, 0, 99.5, 50));
    EXPECT_EQ(view->lineView()->frame(), kit::Rect(100, 10, 0.5, 30));
    EXPECT_FALSE(view->lineView()->backgroundColor());
    EXPECT_EQ(button->frame(), kit::Rect(0, 0, 200, 50));
    // The button covers the whole view and is the last subview, so taps reach it rather than the
    // labels.
    EXPECT_EQ(view->subviews().back(), button) << "the button lies on top";
    EXPECT_EQ(title->textColor(), GWGlobalInfo::getColorAlpha("999999", 1));
    EXPECT_EQ(num->font(), kit::Font::boldSystemFont(14));
    const std::size_t before = view->subviews().size();

    // A second call replaces the texts, keeps the labels and the button and
    // adds one more divider.
    auto firstLine = view->lineView();
    // A null number clears the number label's text rather than keeping the old one.
    view->setTitle(std::string("全部"), std::nullopt, 0);
    EXPECT_EQ(view->titleLabel(), title);
    EXPECT_EQ(view->numLabel(), num);
    EXPECT_EQ(view->button(), button);
    EXPECT_EQ(*title->text(), "全部");
    EXPECT_FALSE(num->text());
    EXPECT_EQ(view->subviews().size(), before + 1);
    EXPECT_NE(view->lineView(), firstLine);
    // The old divider stays in the view, so every further call leaves one more divider behind.
    EXPECT_TRUE(firstLine->superview());
}

TEST_F(TitleNumAndCommentTest, TitleFontBySize) {
    struct Case {
        double w, h, scale, size;
    };
    // Each case is width, height, scale and the expected bold size. Only the 320-point screen gets
    // 13; the other three get 15 whatever their scale.
    for (const Case& c : std::vector<Case>{{375, 667, 2, 15}, {375, 667, 3, 15}, {414, 736, 3, 15}, {320, 568, 2, 13}}) {
        // The trace shows the pixel width, e.g. 320 x 2 = 640 for the small screen.
        SCOPED_TRACE(c.w * c.scale);
        setScreen(c.w, c.h, c.scale);
        QVTitleNumView view(kit::Rect(0, 0, 100, 40));
        view.setTitle(std::string("a"), std::string("1"), 0);
        EXPECT_EQ(view.titleLabel()->font(), kit::Font::boldSystemFont(c.size));
    }
}

TEST_F(TitleNumAndCommentTest, CommentCellLayout) {
    StoryCommentCell::setTableViewWidth(320);
    auto cell = StoryCommentCell::storyCommentCellForTableWidth(320);
    EXPECT_EQ(cell->reuseIdentifier(), std::optional<std::string>("storyCellId"));
    EXPECT_EQ(cell->commentAuthorIcon()->frame(), kit::Rect(8, 8, 50, 50));
    EXPECT_EQ(cell->commentAuthorIcon()->image(), kit::Image::named("authIcon"));
    // The 50-wide like button ends 8 from the right edge: 320 - 8 - 50 = 262. The comment label
    // starts at 8 + 50 + 8 = 66 and stops 8 before the button, which gives 262 - 8 - 66 = 188.
    EXPECT_EQ(cell->likeButton()->frame(), kit::Rect(262, 8, 50, 38));
    EXPECT_EQ(cell->commentLabel()->frame(), kit::Rect(66, 8, 188, 20));
    EXPECT_EQ(cell->commentDateLabel()->frame(), kit::Rect(66, 36, 188, 20));
    EXPECT_EQ(cell->commentLabel()->font(), commentFont());
    // There is no likes-count label until the owner sets one.
    EXPECT_FALSE(cell->commentsLikesCountLabel());

    const std::string text = "A long comment that certainly needs more than one line in a narrow table row.";
    cell->configureCommentCellForComment(
        kit::Dictionary{{"Comment", text}, {"Time", "2026-12-01"}, {"LikesCount", "3"}});
    cell->setFrame(kit::Rect(0, 0, 320, StoryCommentCell::cellHeightForComment(text)));
    cell->layoutIfNeeded();
    // The wrapping width is 320 - 116 = 204, and the comment must wrap there to more than one
    // line's height.
    const double height = kit::TextMeasure::measure(text, commentFont(), 320 - 116).height;
    EXPECT_GT(height, kit::TextMeasure::measure("A", commentFont()).height);
    EXPECT_EQ(StoryCommentCell::heightForComment(text), height);
    // The extra 40 also applies to a missing comment, whose cell is then exactly 40 tall.
    EXPECT_EQ(StoryCommentCell::cellHeightForComment(text), height + 40);
    EXPECT_EQ(cell->commentLabel()->frame(), kit::Rect(66, 8, 188, height));
    // The date label goes 8 below the comment's bottom.
    EXPECT_EQ(cell->commentDateLabel()->frame(), kit::Rect(66, 8 + height + 8, 188, 20));
    EXPECT_EQ(*cell->commentDateLabel()->text(), "2026-12-01");
    // The like button follows the content view as the previous pass left it
    // (the table cell lays out last), so it sits at the bottom from the
    // second pass on.
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    // The button is bottom-aligned: cell height less its own 38 height and an 8 margin.
    EXPECT_EQ(cell->likeButton()->frame().y(), height + 40 - 38 - 8);

    // A likes-count label the owner supplies lines up with the date.
    auto likes = kit::Label::create(kit::Rect(0, 0, 30, 12));
    cell->addSubview(likes);
    cell->setCommentsLikesCountLabel(likes);
    cell->configureCommentCellForComment(kit::Dictionary{{"Comment", text}, {"LikesCount", "3"}});
    cell->layoutIfNeeded();
    EXPECT_EQ(*likes->text(), "3");
    // The likes label keeps its own size and is right-aligned 8 before the like button, at 262 - 8
    // - 30 = 224, on the date label's y.
    EXPECT_EQ(likes->frame(), kit::Rect(262 - 8 - 30, cell->commentDateLabel()->frame().y(), 30, 12));

    // Without a "Comment" (or with one of the wrong type) the label has no height.
    cell->configureCommentCellForComment(kit::Dictionary{{"Comment", 5}});
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->commentLabel()->frame().height(), 0);
    EXPECT_FALSE(cell->commentLabel()->text());
    cell->configureCommentCellForComment(std::nullopt);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->commentLabel()->frame().height(), 0);
}

TEST_F(TitleNumAndCommentTest, HeightBeforeAnyTableWidth) {
    EXPECT_EQ(StoryCommentCell::tableViewWidth(), -1);
    const std::string text = "One line that is never wrapped, however long it grows to be in the end";
    // The wrapping width is -117: no wrapping.
    EXPECT_EQ(StoryCommentCell::heightForComment(text), kit::TextMeasure::measure(text, commentFont(), -117).height);
    // A negative wrapping width measures the same as no width at all.
    EXPECT_EQ(StoryCommentCell::heightForComment(text), kit::TextMeasure::measure(text, commentFont()).height);
    // A null comment measures 0, and its cell is still 40.
    EXPECT_EQ(StoryCommentCell::heightForComment(std::nullopt), 0);
    EXPECT_EQ(StoryCommentCell::cellHeightForComment(std::nullopt), 40);
}

}  // namespace
