#pragma once
// A scroll view: shows part of its content; the content offset is its
// bounds origin, so subviews placed in content coordinates move with it.
// Changing the offset tells the delegate (scrollViewDidScroll) at once; an
// animated change also sends scrollViewDidEndScrollingAnimation when the
// animation ends on the run loop.
//
// A hand on the content (the window's drags and wheel, InputRouter and
// UIDriver::wheel) goes through beginDragging / dragBy / endDragging and
// wheelBy. A scroll view that bounces gives way at its edges as a phone's
// does:
// - a drag past an edge pulls the content with resistance: a pull of x
//   points moves it (1 − 1/(x·kRubberBand/d + 1))·d, d the view's size
//   along the pull, so the content lags ever further behind the hand;
// - a wheel step stops at the edge it reaches; a step taken at the edge (or
//   while the content is still pulled) pulls past it the same way;
// - on release (after a wheel step at once) a pulled offset springs back to
//   the edge on the loop's clock, a frame (kFrameInterval) at a time,
//   within kBounceDuration: isDecelerating() holds meanwhile, every step is
//   reported (scrollViewDidScroll, the last one at the edge while
//   isDecelerating() still holds), then scrollViewDidEndDecelerating. The
//   edge is taken afresh at each frame, so a view that grows or shrinks
//   meanwhile springs to its new edge. A new drag or wheel step catches the
//   content where it is; setContentOffset stops the spring.
// The vertical axis bounces when the content is taller than the view or
// alwaysBounceVertical is set (tables set it: a short list still gives
// way), the horizontal one likewise. Without bounces, or along an axis that
// does not bounce, drags and wheel steps stay inside the content.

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
    // The resistance of a pull past an edge (see the top of this file).
    static constexpr double kRubberBand = 0.55;
    // A pulled offset is back at its edge this long after the release.
    static constexpr double kBounceDuration = 0.4;
    // The spring's steps.
    static constexpr double kFrameInterval = 1.0 / 60;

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
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool on) { paging_ = on; }
    bool isDragging() const { return dragging_; }
    // A pulled offset is springing back to its edge.
    bool isDecelerating() const { return decelerating_; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // A hand's drag: beginDragging (willBeginDragging; a running spring
    // stops where it is), dragBy for each move of the hand by translation
    // points (the content follows it, pulled past the edges as above),
    // endDragging on release (didEndDragging, deceleration told when the
    // offset springs back). Nothing happens when scrolling is off.
    void beginDragging();
    void dragBy(Point translation);
    void endDragging();
    // One wheel step of delta content points (y > 0 towards the end of the
    // content), as a short drag; past an edge it springs back at once.
    void wheelBy(Point delta);
    // A drag to exactly that offset, held there (UIDriver::scroll):
    // willBeginDragging, the offset change (didScroll), didEndDragging
    // without deceleration. Does nothing when scrolling is off.
    void dragTo(Point offset);
    // The offset brought inside the content and its insets.
    Point clampedOffset(Point offset) const;

protected:
    // Subclasses react to offset changes (tables load rows).
    virtual void contentOffsetDidChange() {}

private:
    // One axis of the offset: its edges, the view's size along it, whether
    // it gives way past them.
    struct Axis {
        double low = 0, high = 0, size = 0;
        bool bounces = false;
    };
    Axis axis(double insetLow, double insetHigh, double content, double size, bool always) const;
    Axis axisX() const;
    Axis axisY() const;
    // Moves the offset and tells the delegate.
    void moveTo(Point offset);
    void startBounce();
    void stopBounce();
    void bounceStep(bool last);

    Size contentSize_;
    EdgeInsets contentInset_;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    bool showsH_ = true;
    bool showsV_ = true;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool paging_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    double bounceStart_ = 0;
    double bounceLast_ = 0;
    Cancellable bounceFrames_;
    Cancellable bounceEnd_;
    Cancellables scrollAnimations_;
};

}  // namespace kit
