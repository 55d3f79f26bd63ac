/*
 * Builds a two-part header lazily inside setTitle. The first call makes the title label, the
 * number label and a transparent button covering the bounds. Every call then refreshes both texts
 * and the label frames from the view's current size.
 */
#include "customermap/QVTitleNumView.h"

#include "kit/ui/Screen.h"
#include "shell/GWGlobalInfo.h"

void QVTitleNumView::setTitle(const std::optional<std::string>& title, const std::optional<std::string>& numStr,
                              int) {
    const double W = bounds().width(), H = bounds().height();
    if (!titleLabel_) {
        titleLabel_ = kit::Label::create(kit::Rect(0, 0, W * 0.5, H));
        titleLabel_->setTextAlignment(kit::TextAlignment::Center);
        titleLabel_->setTextColor(GWGlobalInfo::getColorAlpha("999999", 1));
        titleLabel_->setBackgroundColor(kit::Color::clear());
        // currentModeIsOneOf compares the screen's current mode with the listed sizes. The font is
        // chosen only when the label is made, so a later mode change does not alter it.
        const bool larger = kit::Screen::main().currentModeIsOneOf(
            {kit::Size{750, 1334}, kit::Size{1125, 2001}, kit::Size{1242, 2208}});
        titleLabel_->setFont(kit::Font::boldSystemFont(larger ? 15 : 13));
        addSubview(titleLabel_);
    }
    titleLabel_->setText(title);
    if (!numLabel_) {
        numLabel_ = kit::Label::create(kit::Rect(titleLabel_->frame().maxX() + 5, 10, W * 0.5, H - 20));
        numLabel_->setTextAlignment(kit::TextAlignment::Center);
        numLabel_->setBackgroundColor(kit::Color::clear());
        numLabel_->setTextColor(GWGlobalInfo::getColorAlpha("525252", 1));
        numLabel_->setFont(kit::Font::boldSystemFont(14));
        addSubview(numLabel_);
    }
    numLabel_->setText(numStr);
    titleLabel_->setFrame(kit::Rect(0, 0, W * 0.5, H));
    // With width 200 the title spans 0 to 100 and the number 100.5 to 200.
    numLabel_->setFrame(kit::Rect(titleLabel_->frame().maxX() + 0.5, 0, W * 0.5 - 0.5, H));
    lineView_ = kit::View::create(kit::Rect(titleLabel_->frame().maxX(), 10, 0.5, H - 20));
    addSubview(lineView_);
    if (!button_) {
        button_ = kit::Button::create(bounds());
        button_->setBackgroundColor(kit::Color::clear());
        addSubview(button_);
    }
}
