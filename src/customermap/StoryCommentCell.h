#pragma once
// A comment row of the customer code: the author's icon, the comment text
// (wrapped, as tall as it needs), its date and a like button. A comment is a
// dictionary with the texts "Comment", "Time" and "LikesCount" (a value of
// another type reads as none). Nothing in the system makes one.
//
// The texts are set in "AvenirNextCondensed-Regular", which Linux does not
// have: the kit's condensed sans stands in (kit::FontFamily). Heights wrap
// at the shared table width less 116 points; before setTableViewWidth the
// width is -1, and a width of 0 or less does not wrap.
//
// The cell's view tree owns its subviews; the accessors point at them
// weakly. The maker makes no likes-count label, so "LikesCount" shows only
// in a label the owner supplies.

#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"

class StoryCommentCell : public kit::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "storyCellId";
    static constexpr const char* kFontName = "AvenirNextCondensed-Regular";

    StoryCommentCell(kit::TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
        : kit::TableViewCell(style, std::move(reuseIdentifier)) {}

    static void setTableViewWidth(double width);
    static double tableViewWidth();
    // A cell for a table of that width with its icon, like button, comment
    // and date labels.
    static std::shared_ptr<StoryCommentCell> storyCommentCellForTableWidth(double width);
    // heightForComment + 40.
    static double cellHeightForComment(const std::optional<std::string>& comment);
    // The text's height in the comment font, wrapped at the table width less
    // 116; 0 for no text.
    static double heightForComment(const std::optional<std::string>& comment);

    void awakeFromNib() {}
    void layoutSubviews() override;
    // Keeps the comment and fills the labels from it; lays out again.
    void configureCommentCellForComment(const std::optional<kit::Dictionary>& comment);

    std::shared_ptr<kit::ImageView> commentAuthorIcon() const { return commentAuthorIcon_.lock(); }
    void setCommentAuthorIcon(std::weak_ptr<kit::ImageView> v) { commentAuthorIcon_ = std::move(v); }
    std::shared_ptr<kit::Label> commentLabel() const { return commentLabel_.lock(); }
    void setCommentLabel(std::weak_ptr<kit::Label> v) { commentLabel_ = std::move(v); }
    std::shared_ptr<kit::Label> commentDateLabel() const { return commentDateLabel_.lock(); }
    void setCommentDateLabel(std::weak_ptr<kit::Label> v) { commentDateLabel_ = std::move(v); }
    std::shared_ptr<kit::Label> commentsLikesCountLabel() const { return commentsLikesCountLabel_.lock(); }
    void setCommentsLikesCountLabel(std::weak_ptr<kit::Label> v) { commentsLikesCountLabel_ = std::move(v); }
    std::shared_ptr<kit::Button> likeButton() const { return likeButton_.lock(); }
    void setLikeButton(std::weak_ptr<kit::Button> v) { likeButton_ = std::move(v); }
    const std::optional<kit::Dictionary>& comment() const { return comment_; }
    void setComment(std::optional<kit::Dictionary> comment) { comment_ = std::move(comment); }

private:
    std::weak_ptr<kit::ImageView> commentAuthorIcon_;
    std::weak_ptr<kit::Label> commentLabel_;
    std::weak_ptr<kit::Label> commentDateLabel_;
    std::weak_ptr<kit::Label> commentsLikesCountLabel_;
    std::weak_ptr<kit::Button> likeButton_;
    std::optional<kit::Dictionary> comment_;
};
