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
// A swipe at a point in a direction: from the hit view up through its
// ancestors, the first swipe recogniser that takes the direction and begins
// fires. Unless it delays touches-began, the hit view gets touchesBegan
// before and touchesCancelled (or touchesEnded, when it does not cancel
// touches) after. Nothing happens while an alert is visible.

#include <memory>
#include <string>

#include "kit/ui/Geometry.h"

namespace kit {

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

    // The interactive pop gesture of the navigation controller on top.
    bool swipeBack();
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
    // Steps 3 and 4 of a tap; cancelled: a recogniser that cancels touches took it.
    bool deliverTap(const std::shared_ptr<View>& hit, bool& cancelled);

    std::shared_ptr<Window> window_;
};

}  // namespace kit
