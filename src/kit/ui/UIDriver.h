#pragma once
// Drives the user interface as a user would, without a screen: taps, typing,
// the swipe back, scrolling and alert buttons. Tests and the window's event
// loop use it.
//
// A tap at a point of the window:
// 1. While an alert is visible, taps outside it do nothing (use tapAlert).
// 2. The window lays itself out, then hit-tests the point.
// 3. From the hit view up through its ancestors: the first enabled control
//    wins (a button's touch-up-inside; a text field starts editing); tap
//    recognisers on the control itself or on views between it and the hit
//    view come first, recognisers on its ancestors do not fire (the platform
//    keeps a button's taps from its superviews' tap gestures). A disabled
//    control takes the touch and does nothing.
// 4. Without a control, the nearest tap recogniser that begins fires;
//    otherwise a table row under the touch is selected, or a search bar
//    starts editing.
// Around steps 3 and 4 the hit view gets the touch hooks (View.h):
// touchesBegan before, then touchesCancelled when a tap recogniser that
// cancels touches took the tap, touchesEnded otherwise.
// Each call answers whether the touch did something.
//
// A double tap at a point: from the hit view up through its ancestors, as
// far as the first control (which keeps its taps), the first tap recogniser
// that requires two taps and begins fires. Single taps never reach such
// recognisers; the double tap sends no touch hooks (its first tap did).
//
// The wheel at a point: over a view with a pinch recogniser (on the hit
// view or an ancestor, nearer than any scrolling scroll view: the maps) it
// is a pinch step about the point (PinchGestureRecognizer::step), one zoom
// level a step; otherwise it scrolls the scroll view under the point
// (ScrollView::wheelBy: a step stops at an edge; one taken at the edge pulls
// past it and springs back when the scroll view bounces). The zoom keys (+ and -) are a pinch step of one level
// without a point (a map zooms about its anchor) on the frontmost view with a
// pinch recogniser that a tap reaches (at its centre or halfway to one of
// its corners).
//
// The Escape key, in this order: the cancel button of a search bar on
// screen that shows one, as a tap on it; on a pushed screen whose bar is
// shown, what its back item does (the screen's own left item, or the
// standard back button); on a root screen whose bar is shown, what its
// cancel item (BarButtonItem::isCancelItem) does; else the swipe back.
// A hidden or disabled item or button does nothing.
//
// A swipe at a point in a direction: from the hit view up through its
// ancestors, the first swipe recogniser that takes the direction and begins
// fires. Unless it delays touches-began, the hit view gets touchesBegan
// before and touchesCancelled (or touchesEnded, when it does not cancel
// touches) after. Nothing happens while an alert is visible.

#include <functional>
#include <memory>
#include <string>

#include "kit/ui/Geometry.h"

namespace kit {

class GestureRecognizer;
class NavigationController;
class ScrollView;
class View;
class Window;

class UIDriver {
public:
    // nullptr: the application's key window at each call.
    explicit UIDriver(std::shared_ptr<Window> window = nullptr);

    // The window the driver acts on (nullptr when there is none).
    std::shared_ptr<Window> window() const;

    bool tap(Point pointInWindow);
    // Taps the centre of the view's visible part (the view must be in the
    // window; what lies on top at that point receives the tap).
    bool tap(const View& view);
    // The view a tap at the point would reach (after layout).
    View* hitTest(Point pointInWindow);

    // Typing into the first responder (text field or search bar).
    bool typeText(const std::string& text);
    bool deleteBackward();
    // Return key (text field) or search key (search bar).
    bool pressReturn();

    // Points of content one wheel step scrolls.
    static constexpr double kWheelStep = 40;
    // Zoom levels one wheel step or zoom key zooms.
    static constexpr double kZoomStepLevels = 1;

    bool doubleTap(Point pointInWindow);
    // Steps as a wheel reports them (y > 0: towards the top of the content,
    // or zooming in).
    bool wheel(Point pointInWindow, double stepsX, double stepsY);
    bool pressZoomKey(bool zoomIn);

    // The scroll view (scrolling enabled) under a window point.
    std::shared_ptr<ScrollView> scrollViewAt(Point pointInWindow);
    // The first recogniser of the kind on the hit view or an ancestor nearer
    // than any scrolling scroll view (which takes the gesture itself);
    // *touched becomes the hit view.
    template <class Recognizer>
    std::shared_ptr<Recognizer> recognizerAt(Point pointInWindow, View** touched = nullptr) {
        return std::static_pointer_cast<Recognizer>(recognizerAt(
            pointInWindow, [](const GestureRecognizer& g) { return dynamic_cast<const Recognizer*>(&g) != nullptr; },
            touched));
    }

    // The interactive pop gesture of the navigation controller on top.
    bool swipeBack();
    // The Escape key (see the top of this file).
    bool pressEscape();
    // A swipe (SwipeDirection bits: Left, Right, Up, Down) over the centre
    // of the view's visible part, or at a window point.
    bool swipe(const View& view, unsigned direction);
    bool swipe(Point pointInWindow, unsigned direction);
    // A drag of the scroll view to the offset.
    void scroll(ScrollView& scrollView, Point offset);

    // Taps a button of the topmost visible alert.
    bool tapAlertButton(int index);
    bool tapAlertButton(const std::string& title);

    // Runs ready work on the run loop and lays the window out.
    void settle();

    // The navigation controller whose screen is on top, if any.
    std::shared_ptr<NavigationController> topNavigationController() const;

private:
    std::shared_ptr<GestureRecognizer> recognizerAt(Point pointInWindow,
                                                    const std::function<bool(const GestureRecognizer&)>& kind,
                                                    View** touched);
    // Steps 3 and 4 of a tap; cancelled: a recogniser that cancels touches took it.
    bool deliverTap(const std::shared_ptr<View>& hit, Point point, bool& cancelled);
    // What a tap on a bar item's or button's view does.
    bool pressItemView(const std::shared_ptr<View>& view);

    std::shared_ptr<Window> window_;
};

}  // namespace kit
