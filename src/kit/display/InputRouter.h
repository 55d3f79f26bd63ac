#pragma once
// Turns a desktop's pointer and keyboard into the touches and typing of the
// device, through the same paths the tests use (UIDriver):
// - a press and release without moving is a tap (on an alert's buttons while
//   an alert is up);
// - a press that moves more than a few points pans the view under the press
//   when it (or a view above it, below any scroll view) has a pan
//   recogniser (the maps), else drags the scroll view under the press: its
//   content follows the pointer, and past an edge of a scroll view that
//   bounces it is pulled with resistance and springs back on release
//   (ScrollView::beginDragging, dragBy, endDragging);
//   a drag from the left edge (20 points) to the right is the swipe back;
//   any other quick horizontal drag (at least kSwipeMinDistance points,
//   mostly sideways, within kSwipeMaxDuration seconds of the loop's clock)
//   over a view with a swipe recogniser (on it or an ancestor) is a swipe
//   left or right (UIDriver::swipe at the press point);
// - the second click of a double-click is a double tap (UIDriver::doubleTap)
//   where a view takes one (the maps zoom in), else another tap;
// - the wheel zooms the map under the pointer, or scrolls the scroll view
//   under it (UIDriver::wheel): a step stops at an edge, and one taken at
//   the edge pulls past it briefly, springing back (ScrollView::wheelBy);
//   the zoom keys zoom the map on screen about its anchor
//   (UIDriver::pressZoomKey);
// - text (already composed by the platform's input method, so Chinese as
//   well) goes into the first responder; Backspace deletes, Return presses
//   the return (search) key, Escape closes a search, goes back or cancels
//   (UIDriver::pressEscape).
// Points are window points. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Geometry.h"

namespace kit {

class PanGestureRecognizer;
class ScrollView;
class View;
class Window;

class InputRouter {
public:
    // Points a press may move and still be a tap.
    static constexpr double kTapSlop = 8;
    // A swipe: this far sideways, at most half as far up or down, this fast.
    static constexpr double kSwipeMinDistance = 30;
    static constexpr double kSwipeMaxDuration = 0.5;

    // nullptr: the application's key window at each event.
    explicit InputRouter(std::shared_ptr<Window> window = nullptr);

    void pointerDown(Point point);
    void pointerMoved(Point point);
    // clicks: the press's count in a run of quick clicks at one place.
    void pointerUp(Point point, int clicks = 1);
    // Steps as a wheel reports them (y > 0: towards the top of the content,
    // or zooming in).
    void wheel(Point point, double stepsX, double stepsY);
    // The + (zoomIn) and - keys.
    void zoomKey(bool zoomIn);

    void text(const std::string& utf8);
    void backspace();
    void enter();
    void escape();

    // Whether a text field or search bar is taking typed text, and where it
    // is (for the input method's candidate window).
    bool wantsTextInput() const;
    std::optional<Rect> textInputRect() const;

private:
    std::shared_ptr<Window> window() const;
    bool tapAlertAt(Point point);
    bool hasSwipeAt(Point point) const;

    std::shared_ptr<Window> window_;
    bool pressed_ = false;
    bool dragging_ = false;
    Point pressPoint_;
    double pressTime_ = 0;
    bool swipeCandidate_ = false;
    std::weak_ptr<ScrollView> dragged_;
    Point lastDragPoint_;
    std::weak_ptr<PanGestureRecognizer> panned_;
    std::weak_ptr<View> panTouched_;
};

}  // namespace kit
