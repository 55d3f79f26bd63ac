#include "kit/ui/ScrollView.h"

#include <algorithm>

#include "kit/foundation/RunLoop.h"

namespace kit {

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

void ScrollView::setContentOffset(Point offset, bool animated) {
    auto keep = weak_from_this().lock();
    bool changed = !(offset == bounds().origin);
    if (changed) {
        Rect b = bounds();
        b.origin = offset;
        setBounds(b);
        contentOffsetDidChange();
        if (auto d = delegate_.lock()) d->scrollViewDidScroll(*this);
    }
    if (animated && changed) {
        std::weak_ptr<View> weak = weak_from_this();
        scrollAnimations_ += RunLoop::main().after(kScrollAnimationDuration, [weak] {
            auto self = std::static_pointer_cast<ScrollView>(weak.lock());
            if (!self) return;
            if (auto d = self->delegate_.lock()) d->scrollViewDidEndScrollingAnimation(*self);
        });
    }
}

Point ScrollView::clampedOffset(Point offset) const {
    EdgeInsets inset = contentInset();
    Size size = bounds().size;
    Size content = contentSize();
    double maxX = std::max(-inset.left, content.width + inset.right - size.width);
    double maxY = std::max(-inset.top, content.height + inset.bottom - size.height);
    return Point{std::clamp(offset.x, -inset.left, maxX), std::clamp(offset.y, -inset.top, maxY)};
}

void ScrollView::dragTo(Point offset) {
    if (!scrollEnabled_) return;
    auto keep = weak_from_this().lock();
    dragging_ = true;
    if (auto d = delegate_.lock()) d->scrollViewWillBeginDragging(*this);
    setContentOffset(offset, false);
    dragging_ = false;
    if (auto d = delegate_.lock()) d->scrollViewDidEndDragging(*this, false);
}

}  // namespace kit
