/*
 * Builds the contact row's four subviews once, in the constructor, and positions them by hand on
 * every layout pass from the content view's bounds. setLineConstraintH only stores the hair line's
 * height and asks for a layout; layoutSubviews reads that height to place and size the line.
 */
#include "location/QVSearchContactCell.h"

#include "kit/ui/Font.h"
#include "kit/ui/Image.h"
#include "kit/ui/TextLayout.h"
#include "shell/GWGlobalInfo.h"

std::shared_ptr<QVSearchContactCell> QVSearchContactCell::create() {
    return std::make_shared<QVSearchContactCell>();
}

QVSearchContactCell::QVSearchContactCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::string(kReuseIdentifier)) {
    nameLabel_ = kit::Label::create();
    nameLabel_->setFont(kit::Font::systemFont(16));
    nameLabel_->setTextColor(GWGlobalInfo::getColor("323232"));
    contentView()->addSubview(nameLabel_);

    badgeLabel_ = kit::Label::create();
    badgeLabel_->setTag(kBadgeTag);
    badgeLabel_->setFont(kit::Font::systemFont(11));
    badgeLabel_->setTextAlignment(kit::TextAlignment::Center);
    contentView()->addSubview(badgeLabel_);

    markView_ = kit::ImageView::create(kit::Image::named("checkMark"));
    markView_->setTag(kMarkTag);
    markView_->setHidden(true);
    contentView()->addSubview(markView_);

    lineView_ = kit::View::create();
    lineView_->setBackgroundColor(GWGlobalInfo::getColor("dfdfdf"));
    contentView()->addSubview(lineView_);

    // This is called from the constructor, so a new cell's line is already half a point high
    // instead of the field's default of 1.
    awakeFromNib();
}

void QVSearchContactCell::awakeFromNib() { setLineConstraintH(0.5); }

void QVSearchContactCell::setLineConstraintH(double height) {
    lineConstraintH_ = height;
    // The new height only shows on the next layout pass, which this requests.
    setNeedsLayout();
}

void QVSearchContactCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    const kit::Rect b = contentView()->bounds();
    const double w = b.size.width;
    const double h = b.size.height;
    // For example, with bounds of 375×60 the name spans x 15 to 270, the badge sits at (275, 21)
    // sized 40×18, the mark sits at (338, 23), and a 0.5 line sits at y 59.5 and is 360 wide.
    nameLabel_->setFrame(kit::Rect(15, 0, w - 120, h));
    badgeLabel_->setFrame(kit::Rect(w - 100, (h - 18) / 2, 40, 18));
    markView_->setFrame(kit::Rect(w - 37, (h - 14) / 2, 17, 14));
    lineView_->setFrame(kit::Rect(15, h - lineConstraintH_, w - 15, lineConstraintH_));
}
