/*
 * Implements a bar that shows the top navigation item. rebuild discards the item views and back
 * button and recreates them from topItem, while layoutSubviews only positions what rebuild left.
 * setItems registers the bar as the observer of the new top item so that changes to the item also
 * rebuild, and the destructor removes that registration. The background view holds the shadow
 * hairline and reaches 20 points above the bar.
 */
#include "kit/ui/NavigationBar.h"

#include "kit/ui/LocalizedStrings.h"

namespace kit {

std::shared_ptr<NavigationBar> NavigationBar::create(Rect frame) {
    return std::make_shared<NavigationBar>(frame);
}

NavigationBar::NavigationBar(Rect frame)
    : View(frame),
      background_(std::make_shared<ImageView>()),
      hairline_(std::make_shared<ImageView>()),
      titleLabel_(std::make_shared<Label>()) {
    background_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    hairline_->setBackgroundColor(Color::white(0.0f, 0.3f));
    hairline_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    background_->addSubview(hairline_);
    addSubview(background_);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(titleLabel_);
    // Lays out once here so the background and title have frames before any later layout pass.
    layoutSubviews();
}

NavigationBar::~NavigationBar() {
    // Clears the callback so the item no longer calls into this bar once it is destroyed.
    if (observed_) observed_->setObserver(nullptr);
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
    barTintColor_ = color;
    // Only a redraw is requested; the subviews stay as they are.
    setNeedsDisplay();
}

void NavigationBar::setTitleTextAttributes(TextAttributes attributes) {
    titleAttributes_ = attributes;
    rebuild();
}

std::shared_ptr<Image> NavigationBar::backgroundImage(BarMetrics metrics) const {
    auto it = backgrounds_.find(metrics);
    return it == backgrounds_.end() ? nullptr : it->second;
}

void NavigationBar::setBackgroundImage(std::shared_ptr<Image> image, BarMetrics metrics) {
    // A null image removes the entry for that metrics.
    if (image) backgrounds_[metrics] = std::move(image);
    else backgrounds_.erase(metrics);
    // Only the Default metrics image is shown, whichever metrics was just set.
    background_->setImage(backgroundImage(BarMetrics::Default));
}

void NavigationBar::setShadowImage(std::shared_ptr<Image> image) {
    shadowImage_ = std::move(image);
    hairline_->setImage(shadowImage_);
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
    items_ = std::move(items);
    observeTop();
    rebuild();
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
    // The item just below the top; null with fewer than two items.
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

std::shared_ptr<View> NavigationBar::titleView() const {
    return customTitleView_ ? customTitleView_ : titleLabel_;
}

void NavigationBar::observeTop() {
    auto top = topItem();
    // The same top item keeps its existing callback.
    if (observed_ == top) return;
    if (observed_) observed_->setObserver(nullptr);
    observed_ = top;
    if (observed_) {
        // The callback checks the weak pointer before using self. If the bar is not owned by a
        // shared_ptr, the weak pointer is empty and the callback never rebuilds.
        std::weak_ptr<View> weak = weak_from_this();
        NavigationBar* self = this;
        observed_->setObserver([weak, self] {
            if (!weak.expired()) self->rebuild();
        });
    }
}

std::shared_ptr<View> NavigationBar::viewForItem(const std::shared_ptr<BarButtonItem>& item) {
    if (!item) return nullptr;
    // A custom view is returned as it is, with no target and no sizing.
    if (item->customView()) return item->customView();
    auto button = Button::create(ButtonType::System);
    if (item->image()) button->setImage(item->image());
    if (item->title()) button->setTitle(*item->title());
    // The title colour is the item's tint, else the bar's tint, else the fixed colour given here.
    button->setTitleColor(item->tintColor().value_or(tintColor().value_or(
        Color::rgba(0.0f, 122.0f / 255.0f, 1.0f, 1.0f))));
    button->setEnabled(item->isEnabled());
    // The button holds the item weakly, so it does not keep the item alive; a tap after the item
    // is gone does nothing.
    std::weak_ptr<BarButtonItem> weakItem = item;
    button->addTarget([weakItem](Control&) {
        if (auto i = weakItem.lock()) i->sendAction();
    }, ControlEvent::TouchUpInside);
    // Sizes the button to its content; layoutSubviews keeps this size and only moves the button.
    button->sizeToFit();
    return button;
}

void NavigationBar::setBackIndicatorImage(std::shared_ptr<Image> image) {
    // Setting the same image again does nothing.
    if (image == backIndicatorImage_) return;
    backIndicatorImage_ = std::move(image);
    // Only a back button shown now changes; later ones are built with it.
    if (backButton_) rebuild();
}

void NavigationBar::rebuild() {
    for (auto* v : {&leftView_, &rightView_, &customTitleView_}) {
        // Views that now sit in another superview are left there; each pointer is cleared either
        // way.
        if (*v && (*v)->superview() == this) (*v)->removeFromSuperview();
        v->reset();
    }
    if (backButton_) {
        backButton_->removeFromSuperview();
        backButton_.reset();
    }
    auto top = topItem();
    // With no top item the title is cleared.
    titleLabel_->setText(top ? top->title() : std::nullopt);
    titleLabel_->setFont(titleAttributes_.font.value_or(Font::boldSystemFont(17)));
    titleLabel_->setTextColor(titleAttributes_.foregroundColor.value_or(Color::black()));
    if (top) {
        leftView_ = viewForItem(top->leftBarButtonItem());
        // A back button is built only when the top item has no left item and does not hide the
        // back button, and an item lies below it.
        if (!leftView_ && !top->hidesBackButton() && backItem()) {
            auto back = backItem();
            std::string title = back->title().value_or("");
            // A missing or empty title on the back item becomes the localized "Back".
            if (title.empty()) title = localizedString("Back");
            backButton_ = Button::create(ButtonType::System);
            backButton_->setTitle(title);
            // An image with zero pixel width or height is not set.
            if (backIndicatorImage_ && backIndicatorImage_->pixelWidth() > 0 &&
                backIndicatorImage_->pixelHeight() > 0)
                backButton_->setImage(backIndicatorImage_);
            std::weak_ptr<View> weak = weak_from_this();
            NavigationBar* self = this;
            backButton_->addTarget([weak, self](Control&) {
                if (weak.expired() || !self->backAction_) return;
                // The action is copied before the call, so replacing backAction_ during the call
                // does not destroy the running function.
                auto action = self->backAction_;
                action();
            }, ControlEvent::TouchUpInside);
            backButton_->sizeToFit();
            addSubview(backButton_);
        }
        rightView_ = viewForItem(top->rightBarButtonItem());
        customTitleView_ = top->titleView();
        for (auto& v : {leftView_, rightView_, customTitleView_}) {
            if (v) addSubview(v);
        }
    }
    // The label stays a subview but is hidden while a custom title view is shown.
    titleLabel_->setHidden(customTitleView_ != nullptr);
    setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
    Rect b = bounds();
    // For a 44-high bar the background spans y -20 to 44, a height of 64. The hairline at y 64 in
    // background coordinates lies along the bar's bottom edge.
    background_->setFrame(Rect(0, -20, b.width(), b.height() + 20));
    hairline_->setFrame(Rect(0, b.height() + 20, b.width(), 0.5));
    // Centres vertically: a 30-high view in a 44-high bar gets y 7.
    auto centreY = [&](double h) { return (b.height() - h) / 2; };
    // A left item view takes precedence over the back button; rebuild never creates both.
    std::shared_ptr<View> left = leftView_ ? leftView_ : backButton_;
    if (left) {
        Size s = left->frame().size;
        left->setFrame(Rect(kItemMargin, centreY(s.height), s.width, s.height));
    }
    if (rightView_) {
        Size s = rightView_->frame().size;
        rightView_->setFrame(Rect(b.width() - kItemMargin - s.width, centreY(s.height), s.width,
                                  s.height));
    }
    if (customTitleView_) {
        Size s = customTitleView_->frame().size;
        customTitleView_->setFrame(Rect((b.width() - s.width) / 2, centreY(s.height), s.width,
                                        s.height));
    } else {
        Size s = titleLabel_->sizeThatFits(Size{0, 0});
        // The title keeps 100 points free on each side: in a 320-wide bar a 150-wide title is cut
        // to 120 and placed at x 100. At 200 wide or less the cap is 0, and the title keeps its
        // full width.
        double maxW = std::max(0.0, b.width() - 2 * 100);
        if (s.width > maxW && maxW > 0) s.width = maxW;
        titleLabel_->setFrame(Rect((b.width() - s.width) / 2, centreY(s.height), s.width,
                                   s.height));
    }
}

}  // namespace kit
