/*
 * Keeps a spinner's style, colour and running state; each setter marks the view for redisplay, and
 * the renderer draws the spokes from this state. Visibility follows animating_ and
 * hidesWhenStopped_. The constructor sizes the frame from the style, then starts hidden and
 * ignoring touches.
 */
#include "kit/ui/ActivityIndicatorView.h"

namespace kit {

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::create(ActivityIndicatorViewStyle style) {
    return std::make_shared<ActivityIndicatorView>(style);
}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect()), style_(style) {
    // The frame is sized once here; setStyle later redraws without resizing the frame.
    Size s = sizeThatFits(Size{});
    setFrame(Rect(Point{}, s));
    setHidden(true);
    setUserInteractionEnabled(false);
}

void ActivityIndicatorView::setStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void ActivityIndicatorView::setColor(std::optional<Color> color) {
    color_ = color;
    setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    // With hidesWhenStopped off, a stopped spinner stays visible.
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // Turning the option off shows a stopped spinner; turning it on hides it unless it is
    // animating.
    setHidden(hides && !animating_);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    double side = style_ == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
    return Size{side, side};
}

}  // namespace kit
