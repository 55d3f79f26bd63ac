/*
 * Builds and drives a message overlay. The static helpers find overlays among a view's subviews,
 * where the last one added is topmost. Each overlay copies its mode and texts onto its indicator
 * and labels in refresh, and layoutSubviews lays out a centred panel. The hiding_ flag orders
 * showing and hiding: hide sets it at once so lookups skip the overlay, finishHide completes the
 * hide, and show clears the flag and drops any delayed hides.
 */
#include "kit/ui/ProgressHUD.h"

#include <algorithm>

#include "kit/foundation/RunLoop.h"

namespace kit {

namespace {
constexpr double kMargin = 20;
constexpr double kPadding = 4;
}  // namespace

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(View& view, bool animated) {
    // The overlay covers the target view from the start, and the autoresizing mask keeps it sized
    // to that view.
    auto hud = std::make_shared<ProgressHUD>(view.bounds());
    hud->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    view.addSubview(hud);
    hud->show(animated);
    return hud;
}

std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::allHUDsForView(View& view) {
    std::vector<std::shared_ptr<ProgressHUD>> out;
    for (auto& v : view.subviews()) {
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(v)) out.push_back(hud);
    }
    return out;
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(View& view) {
    const auto& subs = view.subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it);
        if (hud && !hud->hiding_) return hud;
    }
    return nullptr;
}

bool ProgressHUD::hideHUDForView(View& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

ProgressHUD::ProgressHUD(Rect frame)
    : View(frame),
      indicator_(ActivityIndicatorView::create(ActivityIndicatorViewStyle::WhiteLarge)),
      label_(Label::create()),
      details_(Label::create()) {
    label_->setFont(Font::boldSystemFont(16));
    label_->setTextColor(Color::whiteColor());
    label_->setTextAlignment(TextAlignment::Center);
    details_->setFont(Font::boldSystemFont(12));
    details_->setTextColor(Color::whiteColor());
    details_->setTextAlignment(TextAlignment::Center);
    details_->setNumberOfLines(0);
    indicator_->startAnimating();
    addSubview(indicator_);
    addSubview(label_);
    addSubview(details_);
    setAlpha(0);
    refresh();
}

ProgressHUD::~ProgressHUD() = default;

void ProgressHUD::setMode(ProgressHUDMode mode) {
    mode_ = mode;
    refresh();
}

void ProgressHUD::setLabelText(std::optional<std::string> text) {
    labelText_ = std::move(text);
    refresh();
}

void ProgressHUD::setDetailsLabelText(std::optional<std::string> text) {
    detailsText_ = std::move(text);
    refresh();
}

void ProgressHUD::setCustomView(std::shared_ptr<View> view) {
    if (customView_ && customView_->superview() == this) customView_->removeFromSuperview();
    customView_ = std::move(view);
    if (customView_) addSubview(customView_);
    refresh();
}

void ProgressHUD::setDimBackground(bool dim) {
    dimBackground_ = dim;
    setNeedsDisplay();
}

void ProgressHUD::setProgress(double p) {
    progress_ = std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

void ProgressHUD::refresh() {
    // Only Indeterminate shows the indicator, and only CustomView shows the custom view. A label
    // whose text is none or empty is hidden, so layout gives it no height.
    bool indicator = mode_ == ProgressHUDMode::Indeterminate;
    indicator_->setHidden(!indicator);
    if (customView_) customView_->setHidden(mode_ != ProgressHUDMode::CustomView);
    label_->setText(labelText_);
    label_->setHidden(!labelText_ || labelText_->empty());
    details_->setText(detailsText_);
    details_->setHidden(!detailsText_ || detailsText_->empty());
    setNeedsLayout();
}

void ProgressHUD::show(bool animated) {
    hiding_ = false;
    // Cancels delayed hides that are still waiting, so a hide scheduled before this show cannot
    // close the overlay again.
    delayedHides_.cancelAll();
    setHidden(false);
    // Shown animated, it fades in (the alpha is 1 at once all the same).
    if (animated) View::animate(kAnimationDuration, [this] { setAlpha(1); });
    else setAlpha(1);
}

void ProgressHUD::hide(bool animated) {
    // A second hide while one is under way does nothing, so the completion cannot be run twice.
    if (hiding_) return;
    hiding_ = true;
    delayedHides_.cancelAll();
    if (!animated) {
        finishHide();
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    // The completion holds only a weak reference, so an overlay released during the fade is not
    // finished.
    View::animate(kAnimationDuration, [this] { setAlpha(0); }, [weak](bool) {
        if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock())) self->finishHide();
    });
}

void ProgressHUD::hide(bool animated, double afterDelay) {
    std::weak_ptr<View> weak = weak_from_this();
    // A negative delay counts as 0. The weak reference lets a released overlay drop the pending
    // hide.
    delayedHides_ += RunLoop::main().after(std::max(0.0, afterDelay), [weak, animated] {
        if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock())) self->hide(animated);
    });
}

void ProgressHUD::finishHide() {
    // Keeps the overlay alive in case removing it from its view drops the last other reference
    // before the completion runs.
    auto keep = weak_from_this().lock();
    setAlpha(0);
    setHidden(true);
    if (removeOnHide_) removeFromSuperview();
    if (completion_) {
        // The completion is taken out and cleared before the call, so it runs at most once and may
        // set a new completion.
        auto c = std::move(completion_);
        completion_ = nullptr;
        c();
    }
}

void ProgressHUD::layoutSubviews() {
    if (View* parent = superview()) {
        if (!(frame() == parent->bounds())) setFrame(parent->bounds());
    }
    Rect b = bounds();
    // Texts may use the width less two margins on each side, so a view 320 points wide gives 240.
    double maxWidth = std::max(0.0, b.width() - 4 * kMargin);
    Size top{0, 0};
    std::shared_ptr<View> topView;
    if (mode_ == ProgressHUDMode::Indeterminate) topView = indicator_;
    else if (mode_ == ProgressHUDMode::CustomView) topView = customView_;
    if (topView) top = topView->frame().size;
    Size l = label_->isHidden() ? Size{} : label_->sizeThatFits(Size{maxWidth, 0});
    l.width = std::min(l.width, maxWidth);
    Size d = details_->isHidden() ? Size{} : details_->sizeThatFits(Size{maxWidth, 0});
    d.width = std::min(d.width, maxWidth);
    // The panel is the widest part plus a margin on each side, with a padding between parts that
    // are present. A 40 x 40 indicator over a 100 x 20 label gives 140 x 104.
    double width = std::max({top.width, l.width, d.width}) + 2 * kMargin;
    double height = top.height + l.height + d.height + 2 * kMargin;
    if (top.height > 0 && l.height + d.height > 0) height += kPadding;
    if (l.height > 0 && d.height > 0) height += kPadding;
    width = std::max(width, height);  // a square panel at least
    panel_ = Rect((b.width() - width) / 2, (b.height() - height) / 2, width, height);
    // Parts are placed from the panel's inner top, each centred on the view's middle. A hidden
    // part has zero size and adds no padding.
    double y = panel_.minY() + kMargin;
    if (topView) {
        topView->setFrame(Rect(b.midX() - top.width / 2, y, top.width, top.height));
        y += top.height + ((l.height + d.height > 0) ? kPadding : 0);
    }
    label_->setFrame(Rect(b.midX() - l.width / 2, y, l.width, l.height));
    y += l.height + ((l.height > 0 && d.height > 0) ? kPadding : 0);
    details_->setFrame(Rect(b.midX() - d.width / 2, y, d.width, d.height));
}

}  // namespace kit
