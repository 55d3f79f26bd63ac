#pragma once
// A scroll view: shows part of its content; the content offset is its
// bounds origin, so subviews placed in content coordinates move with it.
// Changing the offset tells the delegate (scrollViewDidScroll) at once; an
// animated change also sends scrollViewDidEndScrollingAnimation when the
// animation ends on the run loop.

#include <memory>

#include "kit/foundation/Cancellable.h"
#include "kit/ui/View.h"

namespace kit {

class ScrollView;

// Every method is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& /*scrollView*/) {}
    virtual void scrollViewWillBeginDragging(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndDragging(ScrollView& /*scrollView*/, bool /*decelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& /*scrollView*/) {}
};

class ScrollView : public View {
public:
    static constexpr double kScrollAnimationDuration = 0.3;

    static std::shared_ptr<ScrollView> create(Rect frame = Rect());
    explicit ScrollView(Rect frame = Rect());

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets inset);
    bool showsHorizontalScrollIndicator() const { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsH_ = on; }
    bool showsVerticalScrollIndicator() const { return showsV_; }
    void setShowsVerticalScrollIndicator(bool on) { showsV_ = on; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool on) { paging_ = on; }
    bool isDragging() const { return dragging_; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // A user's drag to the offset (UIDriver): willBeginDragging, the offset
    // change (didScroll), didEndDragging without deceleration. Does nothing
    // when scrolling is off.
    void dragTo(Point offset);
    // The offset brought inside the content and its insets.
    Point clampedOffset(Point offset) const;

protected:
    // Subclasses react to offset changes (tables load rows).
    virtual void contentOffsetDidChange() {}

private:
    Size contentSize_;
    EdgeInsets contentInset_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    bool showsH_ = true;
    bool showsV_ = true;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool paging_ = false;
    bool dragging_ = false;
    Cancellables scrollAnimations_;
};

}  // namespace kit
