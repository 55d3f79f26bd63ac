/*
 * Keeps a colour layer under the bar's items in step with the tint. The constructor's layout makes
 * the layer, setBarTintColor repaints it, and each later layout resizes it and reinserts it.
 */
#include "shell/QVNavigationBar.h"

std::shared_ptr<QVNavigationBar> QVNavigationBar::create(kit::Rect frame) {
    return std::make_shared<QVNavigationBar>(frame);
}

QVNavigationBar::QVNavigationBar(kit::Rect frame) : kit::NavigationBar(frame) {
    // The qualified call runs this class's layout, so the layer exists before the constructor
    // returns.
    QVNavigationBar::layoutSubviews();
}

void QVNavigationBar::setBarTintColor(std::optional<kit::Color> color) {
    kit::NavigationBar::setBarTintColor(color);
    // Without a layer, only the bar is tinted; a layer made later takes barTintColor().
    if (colorLayer_) colorLayer_->setBackgroundColor(color);
}

void QVNavigationBar::layoutSubviews() {
    kit::NavigationBar::layoutSubviews();
    if (!colorLayer_) {
        colorLayer_ = kit::View::create();
        colorLayer_->setAlpha(1);
        colorLayer_->setUserInteractionEnabled(false);
        colorLayer_->setBackgroundColor(barTintColor());
    }
    const kit::Rect b = bounds();
    // For a bar 375 wide and 44 high the frame is (0, -20, 375, 64).
    colorLayer_->setFrame(kit::Rect(0, -20, b.width(), b.height() + 20));
    insertSubview(colorLayer_, 1);
}

void QVNavigationBar::displayColorLayer(bool display) {
    if (colorLayer_) colorLayer_->setHidden(!display);
}
