/*
 * Builds a white rounded bubble with a bold title label above a smaller grey subtitle label, and
 * setTexts resizes it to its texts while it stays where it was placed.
 */
#include "kit/maps/MapCalloutView.h"

#include <algorithm>

#include "kit/ui/Label.h"

namespace kit {

std::shared_ptr<MapCalloutView> MapCalloutView::create() { return std::make_shared<MapCalloutView>(); }

MapCalloutView::MapCalloutView() {
    setBackgroundColor(Color::whiteColor());
    setCornerRadius(6);
    setBorderWidth(0.5);
    setBorderColor(Color::white(0.75f));
    title_ = Label::create();
    title_->setFont(Font::boldSystemFont(14));
    title_->setTextColor(Color::black());
    addSubview(title_);
    subtitle_ = Label::create();
    subtitle_->setFont(Font::systemFont(12));
    subtitle_->setTextColor(Color::white(0.45f));
    addSubview(subtitle_);
}

void MapCalloutView::setTexts(const std::optional<std::string>& title, const std::optional<std::string>& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
    bool hasSubtitle = subtitle && !subtitle->empty();
    subtitle_->setHidden(!hasSubtitle);
    Size t = title_->sizeThatFits(Size{280, 20});
    Size s = hasSubtitle ? subtitle_->sizeThatFits(Size{280, 18}) : Size{};
    // Width is the wider text capped at 280, plus padding on both sides; a title 120 wide and a
    // subtitle 150 wide give 150 + 16 = 166.
    double width = std::min(280.0, std::max(t.width, s.width)) + 2 * kPadding;
    title_->setFrame(Rect(kPadding, 6, width - 2 * kPadding, 18));
    subtitle_->setFrame(Rect(kPadding, 24, width - 2 * kPadding, 16));
    // The centre is saved before setBounds and restored after it, so a resize grows or shrinks the
    // bubble about its centre; the height is 46 with a subtitle and 30 without.
    Point c = center();
    setBounds(Rect(0, 0, width, hasSubtitle ? 46 : 30));
    setCenter(c);
}

}  // namespace kit
