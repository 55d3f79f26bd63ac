/*
 * Makes and lays out a comment row. storyCommentCellForTableWidth builds the icon, the like button
 * and two labels from fixed offsets, and configureCommentCellForComment stores the comment
 * dictionary and fills the labels. layoutSubviews then sizes the comment label from that stored
 * text and stacks the others on it. Heights come from one width shared by every cell and set
 * through setTableViewWidth, so row heights and label heights agree only while that width matches
 * the table.
 */
#include "customermap/StoryCommentCell.h"

#include "kit/ui/Image.h"
#include "kit/ui/TextMeasure.h"

namespace {

double& sharedTableWidth() {
    static double width = -1;
    return width;
}

std::optional<std::string> textOf(const std::optional<kit::Dictionary>& dict, const char* key) {
    if (!dict) return std::nullopt;
    const kit::Value* value = dict->find(key);
    const std::string* text = value ? value->asString() : nullptr;
    if (!text) return std::nullopt;
    return *text;
}

// A frame's parts, 0 for a view that is gone (as a message to nil answers).
kit::Rect frameOf(const std::shared_ptr<kit::View>& view) { return view ? view->frame() : kit::Rect(); }

}  // namespace

void StoryCommentCell::setTableViewWidth(double width) { sharedTableWidth() = width; }

double StoryCommentCell::tableViewWidth() { return sharedTableWidth(); }

std::shared_ptr<StoryCommentCell> StoryCommentCell::storyCommentCellForTableWidth(double width) {
    auto cell = std::make_shared<StoryCommentCell>(kit::TableViewCellStyle::Default, std::string(kReuseIdentifier));
    kit::Rect f = cell->frame();
    cell->setFrame(kit::Rect(f.x(), f.y(), width, f.height()));

    auto icon = kit::ImageView::create(kit::Rect(8, 8, 50, 50));
    icon->setImage(kit::Image::named("authIcon"));
    icon->setContentMode(kit::ContentMode::ScaleAspectFill);
    cell->addSubview(icon);
    cell->commentAuthorIcon_ = icon;

    auto like = kit::Button::create(kit::Rect(cell->frame().width() - 58, 8, 50, 38));
    like->setImage(kit::Image::named("likeIcon"), kit::ControlState::Normal);
    cell->addSubview(like);
    cell->likeButton_ = like;

    const kit::Rect i = icon->frame();
    auto comment = kit::Label::create(
        kit::Rect(i.x() + i.width() + 8, i.y(), like->frame().x() - (i.width() + 24), 20));
    comment->setFont(kit::Font::named(kFontName, 14));
    comment->setTextColor(kit::Color::darkGray());
    comment->setTextAlignment(kit::TextAlignment::Left);
    comment->setNumberOfLines(0);
    comment->setLineBreakMode(kit::LineBreakMode::WordWrap);
    comment->setAutoresizingMask(kit::Autoresizing::FlexibleWidth);
    cell->commentLabel_ = comment;
    cell->addSubview(comment);

    const kit::Rect c = comment->frame();
    // The date starts 8 below the comment's initial 20-point frame, and layoutSubviews moves it
    // once the comment's real height is known.
    auto date = kit::Label::create(kit::Rect(c.x(), c.maxY() + 8, c.width(), c.height()));
    date->setFont(kit::Font::named(kFontName, 10));
    date->setTextColor(kit::Color::gray());
    date->setTextAlignment(kit::TextAlignment::Left);
    cell->commentDateLabel_ = date;
    cell->addSubview(date);
    return cell;
}

double StoryCommentCell::cellHeightForComment(const std::optional<std::string>& comment) {
    // The 40 covers the space around the text: a comment 34 points tall gives a row of 74.
    return heightForComment(comment) + 40;
}

double StoryCommentCell::heightForComment(const std::optional<std::string>& comment) {
    if (!comment || comment->empty()) return 0;
    // Example: a shared width of 375 wraps at 259 points.
    return kit::TextMeasure::measure(*comment, kit::Font::named(kFontName, 14), sharedTableWidth() - 116).height;
}

void StoryCommentCell::layoutSubviews() {
    auto icon = commentAuthorIcon_.lock();
    auto comment = commentLabel_.lock();
    auto date = commentDateLabel_.lock();
    auto likes = commentsLikesCountLabel_.lock();
    auto like = likeButton_.lock();
    // The steps run top to bottom because each reads the frame set before it: the date follows the
    // comment's new bottom, and the likes label follows the date's row.
    if (comment) {
        kit::Rect f = comment->frame();
        comment->setFrame(kit::Rect(f.x(), f.y(), f.width(), heightForComment(textOf(comment_, "Comment"))));
    }
    const kit::Rect i = frameOf(icon);
    if (date) {
        kit::Rect f = date->frame();
        date->setFrame(kit::Rect(i.x() + i.width() + 8, frameOf(comment).maxY() + 8, f.width(), f.height()));
    }
    if (likes) {
        kit::Rect f = likes->frame();
        likes->setFrame(kit::Rect(frameOf(like).x() - 8 - f.width(), frameOf(date).y(), f.width(), f.height()));
    }
    if (like) {
        kit::Rect f = like->frame();
        // The like button is pinned 8 points above the content view's bottom, so it moves with the
        // row's height.
        like->setFrame(kit::Rect(f.x(), contentView()->frame().maxY() - f.height() - 8, f.width(), f.height()));
    }
    kit::TableViewCell::layoutSubviews();
}

void StoryCommentCell::configureCommentCellForComment(const std::optional<kit::Dictionary>& comment) {
    comment_ = comment;
    if (auto label = commentLabel_.lock()) label->setText(textOf(comment_, "Comment"));
    if (auto label = commentDateLabel_.lock()) label->setText(textOf(comment_, "Time"));
    if (auto label = commentsLikesCountLabel_.lock()) label->setText(textOf(comment_, "LikesCount"));
    // The new text changes the comment's height, which only layoutSubviews applies.
    setNeedsLayout();
}
