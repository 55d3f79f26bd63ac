/*
 * Scrolls content by moving the view's bounds origin. Offsets set directly, drags, wheel steps and
 * bounce frames all pass through moveTo, which tells the delegate. Each axis has a range from its
 * insets and content size. With bouncing on, motion past that range is damped by a rubber-band
 * curve, and a drag that ends past it starts a timed bounce that eases the content back to the
 * edge. Timers hold weak references, so a pending frame does not keep the view alive.
 */
#include "kit/ui/ScrollView.h"

#include <algorithm>

#include "kit/foundation/RunLoop.h"

namespace kit {

namespace {

// How far content pulled `beyond` points past an edge moves, and back.
double rubberBand(double beyond, double size) {
    if (size <= 0) return 0;
    // Damps a pull so the result nears size but never reaches it. When beyond times kRubberBand
    // equals size, the content moves size / 2.
    return (1 - 1 / (beyond * ScrollView::kRubberBand / size + 1)) * size;
}

double unrubberBand(double moved, double size) {
    if (size <= 0) return 0;
    // An offset set beyond the band's reach counts as a long pull.
    moved = std::min(moved, 0.99 * size);
    // Inverts rubberBand: moved = size / 2 gives back size / kRubberBand, the pull that produced
    // it.
    return moved * size / (ScrollView::kRubberBand * (size - moved));
}

}  // namespace

std::shared_ptr<ScrollView> ScrollView::create(Rect frame) {
    return std::make_shared<ScrollView>(frame);
}

ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

void ScrollView::setContentSize(Size size) {
    contentSize_ = size;
    setNeedsLayout();
}

void ScrollView::setContentInset(EdgeInsets inset) {
    contentInset_ = inset;
    setNeedsLayout();
}

void ScrollView::moveTo(Point offset) {
    if (offset == bounds().origin) return;
    // Holds the view alive through the delegate call, which may drop the last other reference.
    auto keep = weak_from_this().lock();
    Rect b = bounds();
    b.origin = offset;
    setBounds(b);
    contentOffsetDidChange();
    if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    auto keep = weak_from_this().lock();
    stopBounce();
    bool changed = !(offset == bounds().origin);
    moveTo(offset);
    // The offset changes at once. With animation, only the delegate's end-of-animation call waits
    // kScrollAnimationDuration.
    if (animated && changed) {
        std::weak_ptr<View> weak = weak_from_this();
        scrollAnimations_ += RunLoop::main().after(kScrollAnimationDuration, [weak] {
            auto self = std::static_pointer_cast<ScrollView>(weak.lock());
            if (!self) return;
            if (auto d = self->delegate_.lock()) d->scrollViewDidEndScrollingAnimation(*self);
        });
    }
}

ScrollView::Axis ScrollView::axis(double insetLow, double insetHigh, double content, double size,
                                  bool always) const {
    Axis a;
    a.low = -insetLow;
    a.size = size;
    // The range never ends below its start. Content 1000 high in a 600-point view with no insets
    // scrolls from 0 to 400, while content 300 high stays at 0.
    a.high = std::max(a.low, content + insetHigh - size);
    // Bouncing also needs room to scroll, unless the axis's always-bounce flag is set.
    a.bounces = bounces_ && (always || a.high > a.low);
    return a;
}

ScrollView::Axis ScrollView::axisX() const {
    return axis(contentInset_.left, contentInset_.right, contentSize_.width, bounds().width(),
                alwaysBounceHorizontal_);
}

ScrollView::Axis ScrollView::axisY() const {
    return axis(contentInset_.top, contentInset_.bottom, contentSize_.height, bounds().height(),
                alwaysBounceVertical_);
}

Point ScrollView::clampedOffset(Point offset) const {
    Axis x = axisX(), y = axisY();
    return Point{std::clamp(offset.x, x.low, x.high), std::clamp(offset.y, y.low, y.high)};
}

namespace {

template <class Axis>
double pulledLikeTheHand(double offset, double step, const Axis& a) {
    if (!a.bounces) return std::clamp(offset + step, a.low, a.high);
    // On the hand's scale, where the content would be without resistance.
    double hand = offset;
    if (offset > a.high) hand = a.high + unrubberBand(offset - a.high, a.size);
    if (offset < a.low) hand = a.low - unrubberBand(a.low - offset, a.size);
    hand += step;
    if (hand > a.high) return a.high + rubberBand(hand - a.high, a.size);
    if (hand < a.low) return a.low - rubberBand(a.low - hand, a.size);
    return hand;
}

template <class Axis>
double wheeled(double offset, double step, const Axis& a) {
    if (!a.bounces) return std::clamp(offset + step, a.low, a.high);
    if (step == 0) return offset;
    bool pulled = offset < a.low || offset > a.high;
    bool atEdge = step > 0 ? offset >= a.high : offset <= a.low;
    // A step from inside stops at the edge; the next one pulls.
    if (!pulled && !atEdge) return std::clamp(offset + step, a.low, a.high);
    return pulledLikeTheHand(offset, step, a);
}

}  // namespace

void ScrollView::beginDragging() {
    if (!scrollEnabled_ || dragging_) return;
    auto keep = weak_from_this().lock();
    stopBounce();
    dragging_ = true;
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragBy(Point translation) {
    if (!scrollEnabled_) return;
    beginDragging();
    Point o = contentOffset();
    moveTo(Point{pulledLikeTheHand(o.x, -translation.x, axisX()), pulledLikeTheHand(o.y, -translation.y, axisY())});
}

void ScrollView::endDragging() {
    if (!dragging_) return;
    auto keep = weak_from_this().lock();
    dragging_ = false;
    // Springs back only when bouncing is on and the offset lies outside the range. The delegate is
    // told whether it will decelerate.
    bool springs = bounces_ && !(contentOffset() == clampedOffset(contentOffset()));
    if (springs) startBounce();
    if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, springs);
}

void ScrollView::wheelBy(Point delta) {
    if (!scrollEnabled_) return;
    auto keep = weak_from_this().lock();
    // During a hand's drag the step only moves the content.
    bool own = !dragging_;
    if (own) beginDragging();
    Point o = contentOffset();
    moveTo(Point{wheeled(o.x, delta.x, axisX()), wheeled(o.y, delta.y, axisY())});
    // Ending its own drag starts the bounce when the step left the content past an edge.
    if (own) endDragging();
}

void ScrollView::dragTo(Point offset) {
    if (!scrollEnabled_) return;
    auto keep = weak_from_this().lock();
    stopBounce();
    dragging_ = true;
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
    moveTo(offset);
    dragging_ = false;
    if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, false);
}

void ScrollView::startBounce() {
    stopBounce();
    decelerating_ = true;
    bounceStart_ = bounceLast_ = RunLoop::main().now();
    std::weak_ptr<View> weak = weak_from_this();
    auto step = [weak](bool last) {
        if (auto self = std::static_pointer_cast<ScrollView>(weak.lock())) self->bounceStep(last);
    };
    // Frames run every kFrameInterval, and a final step at kBounceDuration snaps to the edge.
    bounceFrames_ = RunLoop::main().every(kFrameInterval, [step] { step(false); });
    bounceEnd_ = RunLoop::main().after(kBounceDuration, [step] { step(true); });
}

void ScrollView::stopBounce() {
    bounceFrames_.cancel();
    bounceEnd_.cancel();
    decelerating_ = false;
}

void ScrollView::bounceStep(bool last) {
    auto keep = weak_from_this().lock();
    // What is left of the pull follows an ease-out curve: fast at first,
    // gently into the edge. Each frame keeps its share of what is left
    // beyond the edge as it is now.
    auto left = [](double t) {
        double u = 1 - std::min(t, kBounceDuration) / kBounceDuration;
        return u * u * u;
    };
    double now = RunLoop::main().now();
    double before = left(bounceLast_ - bounceStart_), after = left(now - bounceStart_);
    bounceLast_ = now;
    // For example, a first frame at half the duration keeps 0.125 of the pull, since (1 - 0.5)^3 =
    // 0.125. The last step keeps none.
    double share = last || before <= 0 ? 0 : after / before;
    if (last) bounceFrames_.cancel();
    Point o = contentOffset(), edge = clampedOffset(o);
    moveTo(Point{edge.x + (o.x - edge.x) * share, edge.y + (o.y - edge.y) * share});
    // Only the final step reports the end, and only while the bounce is still marked as running.
    if (!last || !decelerating_) return;
    decelerating_ = false;
    if (auto d = delegate_.lock()) d->scrollViewDidEndDecelerating(*this);
}

}  // namespace kit
