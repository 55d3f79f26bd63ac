/*
 * Turns pointer, wheel and key events into actions on the window's views through UIDriver. A press
 * records its position and time and picks the target: a pan recognizer, or else a scroll view,
 * under the point. Moves beyond kTapSlop turn the press into a drag of that target. The release
 * then either taps (or taps an alert button), or ends the drag and checks for a swipe back from
 * the edge or a quick horizontal swipe. While an alert is visible, presses pick nothing and
 * releases go only to the alert's buttons.
 */
#include "kit/display/InputRouter.h"

#include <cmath>

#include "kit/foundation/RunLoop.h"
#include "kit/render/ScreenOverlays.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TextField.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

constexpr double kAlertButtonHeight = 44;  // as the alert is drawn
// Presses this close to the left edge start the swipe back, which needs the release at least
// kSwipeDistance further right.
constexpr double kEdgeWidth = 20;
constexpr double kSwipeDistance = 80;

}  // namespace

InputRouter::InputRouter(std::shared_ptr<Window> window) : window_(std::move(window)) {}

// Without a window of its own, the router asks for the key window on every call, so it follows
// changes of the key window.
std::shared_ptr<Window> InputRouter::window() const {
    return window_ ? window_ : Application::shared().keyWindow();
}

bool InputRouter::hasSwipeAt(Point point) const {
    UIDriver driver(window());
    // Walks from the hit view up through its superviews, so a swipe recognizer on any ancestor
    // counts.
    for (View* v = driver.hitTest(point); v; v = v->superview()) {
        for (const auto& g : v->gestureRecognizers()) {
            if (dynamic_cast<SwipeGestureRecognizer*>(g.get())) return true;
        }
    }
    return false;
}

bool InputRouter::tapAlertAt(Point point) {
    auto alert = AlertView::topAlert();
    auto w = window();
    if (!alert || !w) return false;
    int count = alert->numberOfButtons();
    if (count == 0) return false;
    Rect panel = ScreenOverlays::alertPanelFrame(*alert, w->bounds().size);
    // Two buttons share one row split at the panel's middle; any other count stacks 44-point rows
    // at the bottom. With 3 buttons and maxY 400, top is 268 and a tap at y 390 gives int(122/44)
    // = 2.
    bool sideBySide = count == 2;
    double rows = sideBySide ? 1 : count;
    double top = panel.maxY() - rows * kAlertButtonHeight;
    if (point.x < panel.x() || point.x >= panel.maxX() || point.y < top || point.y >= panel.maxY())
        return false;
    int index = sideBySide ? (point.x < panel.midX() ? 0 : 1)
                           : static_cast<int>((point.y - top) / kAlertButtonHeight);
    return alert->tapButton(std::min(index, count - 1));
}

void InputRouter::pointerDown(Point point) {
    // A release that never came ends the earlier drag.
    if (auto scroll = dragged_.lock()) scroll->endDragging();
    // Every press resets the drag state, so nothing carries over from the last gesture.
    pressed_ = true;
    dragging_ = false;
    pressPoint_ = point;
    pressTime_ = RunLoop::main().now();
    swipeCandidate_ = false;
    dragged_.reset();
    panned_.reset();
    panTouched_.reset();
    // With an alert visible nothing is picked up, so moves drag nothing and the release goes to
    // tapAlertAt.
    if (!AlertView::visibleAlerts().empty()) return;
    // A press at the left edge is the start of the swipe back, as on the
    // device, even over a table.
    if (point.x <= kEdgeWidth) return;
    swipeCandidate_ = hasSwipeAt(point);
    UIDriver driver(window());
    View* touched = nullptr;
    // A pan recognizer wins over a scroll view; the touched view is kept weakly until the drag
    // actually begins.
    if (auto pan = driver.recognizerAt<PanGestureRecognizer>(point, &touched)) {
        panned_ = pan;
        panTouched_ = touched->shared_from_this();
        return;
    }
    if (auto scroll = driver.scrollViewAt(point)) {
        dragged_ = scroll;
        lastDragPoint_ = point;
    }
}

void InputRouter::pointerMoved(Point point) {
    if (!pressed_) return;
    double dx = point.x - pressPoint_.x, dy = point.y - pressPoint_.y;
    // Moves within kTapSlop of the press point are ignored until dragging starts; after that,
    // every move counts.
    if (!dragging_ && std::hypot(dx, dy) <= kTapSlop) return;
    bool starting = !dragging_;
    dragging_ = true;
    if (auto pan = panned_.lock()) {
        if (starting) {
            auto touched = panTouched_.lock();
            // If the touched view is gone or beginPan refuses, this press drags nothing at all,
            // because no scroll view was picked alongside the pan.
            if (!touched || !pan->beginPan(*touched)) {
                panned_.reset();
                return;
            }
        }
        // The pan gets the total offset from the press point, while a scroll view gets the offset
        // since the last move.
        pan->movePan(Point{dx, dy});
        return;
    }
    if (auto scroll = dragged_.lock()) {
        if (starting) scroll->beginDragging();
        scroll->dragBy(Point{point.x - lastDragPoint_.x, point.y - lastDragPoint_.y});
        lastDragPoint_ = point;
    }
}

void InputRouter::pointerUp(Point point, int clicks) {
    if (!pressed_) return;
    pressed_ = false;
    if (!dragging_) {
        if (!AlertView::visibleAlerts().empty()) {
            tapAlertAt(point);
            return;
        }
        UIDriver driver(window());
        // The second click of a double-click is a double tap where a view
        // takes one (its first click was a tap), else one more tap.
        if (clicks >= 2 && clicks % 2 == 0 && driver.doubleTap(point)) return;
        driver.tap(point);
        return;
    }
    // The release position is applied as a last move before the drag ends.
    pointerMoved(point);
    dragging_ = false;
    if (auto pan = panned_.lock()) {
        pan->endPan();
        panned_.reset();
        panTouched_.reset();
        return;
    }
    // Let go: content pulled past an edge springs back.
    if (auto scroll = dragged_.lock()) scroll->endDragging();
    dragged_.reset();
    // The swipe back is checked whichever target was dragged, as long as the press began at the
    // edge.
    bool fromEdge = pressPoint_.x <= kEdgeWidth && point.x - pressPoint_.x >= kSwipeDistance;
    if (fromEdge && AlertView::visibleAlerts().empty()) UIDriver(window()).swipeBack();
    double dx = point.x - pressPoint_.x, dy = point.y - pressPoint_.y;
    bool quick = RunLoop::main().now() - pressTime_ <= kSwipeMaxDuration;
    // For example, dx = -120 with dy = 50 is a left swipe when 120 reaches kSwipeMinDistance,
    // since 50 is no more than 60.
    if (swipeCandidate_ && quick && std::abs(dx) >= kSwipeMinDistance && std::abs(dy) <= std::abs(dx) / 2) {
        UIDriver(window()).swipe(pressPoint_, dx < 0 ? SwipeDirection::Left : SwipeDirection::Right);
    }
    swipeCandidate_ = false;
}

void InputRouter::wheel(Point point, double stepsX, double stepsY) {
    UIDriver(window()).wheel(point, stepsX, stepsY);
}

void InputRouter::zoomKey(bool zoomIn) { UIDriver(window()).pressZoomKey(zoomIn); }

void InputRouter::text(const std::string& utf8) {
    if (!utf8.empty()) UIDriver(window()).typeText(utf8);
}

void InputRouter::backspace() { UIDriver(window()).deleteBackward(); }

void InputRouter::enter() { UIDriver(window()).pressReturn(); }

void InputRouter::escape() {
    // Escape is dropped while an alert shows.
    if (!AlertView::visibleAlerts().empty()) return;
    UIDriver(window()).pressEscape();
}

bool InputRouter::wantsTextInput() const {
    auto w = window();
    View* responder = w ? w->firstResponder() : nullptr;
    return dynamic_cast<TextField*>(responder) || dynamic_cast<SearchBar*>(responder);
}

std::optional<Rect> InputRouter::textInputRect() const {
    // When wantsTextInput is true, the window and its responder are both non-null; the rectangle
    // is in window coordinates.
    if (!wantsTextInput()) return std::nullopt;
    auto w = window();
    View* responder = w->firstResponder();
    return responder->convertRectTo(responder->bounds(), w.get());
}

}  // namespace kit
