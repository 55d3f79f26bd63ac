/*
 * Styles and lays out a title-and-image button in one of two ways, chosen by the isTopButton flag
 * at construction and read again on each layout.
 */
#include "customermap/QVMapViewButton.h"

#include "shell/GWGlobalInfo.h"

QVMapViewButton::QVMapViewButton(kit::Rect frame, bool isTopButton)
    : kit::Button(kit::ButtonType::Custom, frame), isTopButton_(isTopButton) {
    if (isTopButton_) {
        setBackgroundColor(kit::Color::clear());
        titleLabel()->setFont(kit::Font::boldSystemFont(18));
        titleLabel()->setTextColor(kit::Color::whiteColor());
        setTitleColor(kit::Color::whiteColor(), kit::ControlState::Normal);
        titleLabel()->setTextAlignment(kit::TextAlignment::Right);
    } else {
        titleLabel()->setFont(kit::Font::boldSystemFont(12));
        setTitleColor(GWGlobalInfo::getColorAlpha("323232", 1), kit::ControlState::Normal);
    }
}

void QVMapViewButton::layoutSubviews() {
    kit::Button::layoutSubviews();
    const double bw = bounds().width(), bh = bounds().height();
    auto& title = titleLabel();
    auto& image = imageView();
    if (isTopButton_) {
        title->sizeToFit();
        const double tw = title->frame().width();
        // Title and image are centred as one group. Width 100 and a 40-point title give a title x
        // of (100 - 40 - 11.5) / 2 = 24.25 and an image from 64.25 to 75.75, leaving 24.25 at
        // either edge.
        title->setFrame(kit::Rect((bw - tw - 11.5) / 2, 0, tw, bh));
        image->setFrame(kit::Rect(title->frame().maxX(), (bh - 11) / 2, 11.5, 11));
    } else {
        image->setFrame(kit::Rect((bw - 24) / 2, 8, 24, 24));
        // The image ends at y 32, so the title starts at 34 and spans the full width.
        title->setFrame(kit::Rect(0, image->frame().maxY() + 2, bw, 20));
        title->setTextAlignment(kit::TextAlignment::Center);
    }
}

void QVMapViewButton::setHighlighted(bool) {}
