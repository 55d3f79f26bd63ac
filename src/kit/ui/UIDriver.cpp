/*
 * Simulates user input on a window: taps, double taps, swipes, wheel and zoom-key steps, typing,
 * the return and escape keys, and alert buttons. The window is the one given at construction or,
 * when none was, the application's key window at each call. Pointer input lays the window out,
 * hit-tests the point and walks from the hit view up its superviews, offering gesture recognisers
 * and then controls, search bars and table cells. Taps, swipes, wheel, zoom and escape return
 * false while any alert is visible; text input goes to the window's first responder.
 */
#include "kit/ui/UIDriver.h"

#include <cmath>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Control.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Touch.h"
#include "kit/ui/Window.h"

namespace kit {

UIDriver::UIDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

std::shared_ptr<Window> UIDriver::window() const {
    // Resolved on every call, so a driver made without a window follows key-window changes.
    return window_ ? window_ : Application::shared().keyWindow();
}

View* UIDriver::hitTest(Point p) {
    auto w = window();
    if (!w) return nullptr;
    // Pending layout is applied first so the hit test sees current frames.
    w->layoutIfNeeded();
    return w->hitTest(p);
}

namespace {

// The hit view and its ancestors, kept alive while their recognisers act.
std::vector<std::shared_ptr<View>> chainFrom(View* hit) {
    std::vector<std::shared_ptr<View>> chain;
    // chain[0] is the hit view and the last entry the root; shared_from_this needs every view in
    // it to be owned by a shared_ptr.
    for (View* v = hit; v; v = v->superview()) chain.push_back(v->shared_from_this());
    return chain;
}

bool shown(const View& view) { return !view.isHidden() && view.alpha() >= 0.01; }

// The first view of the tree, front to back and leaving out hidden ones
// with what they hold, that matches.
View* frontmost(View& root, const std::function<bool(View&)>& matches) {
    // A hidden or nearly transparent view hides its whole subtree. Subviews are searched last to
    // first, depth first, so a match inside the front subview wins over the view holding it.
    if (!shown(root)) return nullptr;
    const auto& subviews = root.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (View* found = frontmost(**it, matches)) return found;
    }
    return matches(root) ? &root : nullptr;
}

template <class Recognizer>
std::shared_ptr<Recognizer> recognizerOf(const View& view) {
    for (const auto& g : view.gestureRecognizers()) {
        if (auto found = std::dynamic_pointer_cast<Recognizer>(g)) return found;
    }
    return nullptr;
}

bool takesOneTap(const GestureRecognizer& g) {
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&g);
    return tap && tap->numberOfTapsRequired() <= 1;
}

// Ends a touch on the hit view (when it is still in a tree) as cancelled or ended.
void endTouch(const std::shared_ptr<View>& hit, const Touch& touch, bool cancelled) {
    if (cancelled) {
        hit->touchesCancelled(touch);
    } else {
        hit->touchesEnded(touch);
    }
}

}  // namespace

bool UIDriver::tap(Point p) {
    if (!AlertView::visibleAlerts().empty()) return false;
    View* hitView = hitTest(p);
    if (!hitView) return false;
    auto hit = hitView->shared_from_this();
    Touch touch{hitView, p};
    // touchesBegan comes before any recogniser runs and the touch ends after delivery, cancelled
    // only when the recogniser that fired cancels touches in its view.
    hit->touchesBegan(touch);
    bool cancelled = false;
    bool done = deliverTap(hit, p, cancelled);
    endTouch(hit, touch, cancelled);
    return done;
}

bool UIDriver::deliverTap(const std::shared_ptr<View>& hitView, Point point, bool& cancelled) {
    View* hit = hitView.get();
    auto chain = chainFrom(hit);

    std::size_t controlAt = chain.size();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (dynamic_cast<Control*>(chain[i].get())) {
            controlAt = i;
            break;
        }
    }
    // Recognisers are offered from the hit view up to and including the nearest control: for
    // label, button, cell, table, controlAt is 1 and only the label's and button's recognisers are
    // tried.
    std::size_t recogniserLimit = controlAt < chain.size() ? controlAt + 1 : chain.size();
    for (std::size_t i = 0; i < recogniserLimit; ++i) {
        // auto makes a copy of the list, so the loop does not iterate the view's own container
        // while recogniser actions run.
        auto recognisers = chain[i]->gestureRecognizers();
        for (auto& g : recognisers) {
            if (!takesOneTap(*g)) continue;
            static_cast<TapGestureRecognizer&>(*g).setLocationInWindow(point);
            // The first recogniser that recognises ends delivery; controls and cells are then not
            // tried.
            if (g->recognize(*hit)) {
                cancelled = g->cancelsTouchesInView();
                return true;
            }
        }
    }
    if (controlAt < chain.size()) {
        auto control = std::static_pointer_cast<Control>(chain[controlAt]);
        // A disabled control absorbs the tap: nothing above it is tried.
        if (!control->isEnabled()) return false;
        if (auto field = std::dynamic_pointer_cast<TextField>(control)) {
            // A text field starts editing instead of sending control events.
            return field->becomeFirstResponder();
        }
        // The highlight is set around TouchDown and cleared before TouchUpInside, so TouchDown
        // observers see the control highlighted.
        control->setHighlighted(true);
        control->sendActionsForControlEvents(ControlEvent::TouchDown);
        control->setHighlighted(false);
        control->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        return true;
    }
    // Reached only when the chain has no control: the nearest search bar starts editing, or a cell
    // whose direct superview is a table selects its row.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (auto bar = std::dynamic_pointer_cast<SearchBar>(chain[i])) {
            return bar->becomeFirstResponder();
        }
        auto cell = std::dynamic_pointer_cast<TableViewCell>(chain[i]);
        if (cell && i + 1 < chain.size()) {
            if (auto table = std::dynamic_pointer_cast<TableView>(chain[i + 1])) {
                // A cell the table does not know lets the walk go on upward.
                if (auto path = table->indexPathForCell(cell.get())) {
                    if (!table->allowsSelection()) return false;
                    table->userSelectRow(*path);
                    return true;
                }
            }
        }
    }
    return false;
}

bool UIDriver::tap(const View& view) {
    auto w = window();
    if (!w || view.window() != w.get()) return false;
    w->layoutIfNeeded();
    Rect b = view.bounds();
    // The centre of the view's bounds, in window points, is tapped like any point, so whatever
    // view is frontmost there receives it.
    Point centre = view.convertPointTo(Point{b.midX(), b.midY()}, w.get());
    return tap(centre);
}

bool UIDriver::doubleTap(Point p) {
    if (!AlertView::visibleAlerts().empty()) return false;
    View* hit = hitTest(p);
    if (!hit) return false;
    for (const auto& v : chainFrom(hit)) {
        auto recognisers = v->gestureRecognizers();
        for (const auto& g : recognisers) {
            auto tap = std::dynamic_pointer_cast<TapGestureRecognizer>(g);
            // Only recognisers requiring exactly two taps take part.
            if (!tap || tap->numberOfTapsRequired() != 2) continue;
            tap->setLocationInWindow(p);
            if (tap->recognize(*hit)) return true;
        }
        if (dynamic_cast<Control*>(v.get())) break;  // a control keeps its taps
    }
    return false;
}

std::shared_ptr<ScrollView> UIDriver::scrollViewAt(Point p) {
    for (View* v = hitTest(p); v; v = v->superview()) {
        if (auto* scroll = dynamic_cast<ScrollView*>(v); scroll && scroll->isScrollEnabled()) {
            return std::static_pointer_cast<ScrollView>(scroll->shared_from_this());
        }
    }
    return nullptr;
}

std::shared_ptr<GestureRecognizer> UIDriver::recognizerAt(
    Point p, const std::function<bool(const GestureRecognizer&)>& kind, View** touched) {
    View* hit = hitTest(p);
    for (View* v = hit; v; v = v->superview()) {
        // A scroll view nearer the finger takes the gesture itself.
        if (auto* scroll = dynamic_cast<ScrollView*>(v); scroll && scroll->isScrollEnabled()) break;
        for (const auto& g : v->gestureRecognizers()) {
            if (!kind(*g)) continue;
            // touched gets the hit view, not the view that owns the recogniser.
            if (touched) *touched = hit;
            return g;
        }
    }
    return nullptr;
}

bool UIDriver::wheel(Point p, double stepsX, double stepsY) {
    if (!AlertView::visibleAlerts().empty()) return false;
    View* touched = nullptr;
    if (auto pinch = recognizerAt<PinchGestureRecognizer>(p, &touched)) {
        // With a pinch recogniser under the point the wheel only zooms, so a horizontal-only step
        // returns false. The scale is 2 to the power stepsY × kZoomStepLevels, making a step of -1
        // the inverse of +1.
        if (stepsY == 0) return false;
        return pinch->step(*touched, p, std::exp2(stepsY * kZoomStepLevels));
    }
    auto scroll = scrollViewAt(p);
    if (!scroll) return false;
    // Vertical steps are negated before wheelBy; each step moves kWheelStep points.
    scroll->wheelBy(Point{stepsX * kWheelStep, -stepsY * kWheelStep});
    return true;
}

bool UIDriver::pressZoomKey(bool zoomIn) {
    if (!AlertView::visibleAlerts().empty()) return false;
    auto w = window();
    if (!w) return false;
    w->layoutIfNeeded();
    // A map a tap reaches, though the pin or a list may lie over parts of it.
    auto reachable = [&](View& v) {
        if (!recognizerOf<PinchGestureRecognizer>(v)) return false;
        Rect b = v.bounds();
        // The centre and four quarter points are probed; the view is reachable when any probe hits
        // it or a descendant, so a pin over the centre still leaves the map reachable.
        const Point probes[] = {{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
        for (Point f : probes) {
            Point at = v.convertPointTo(Point{b.x() + f.x * b.width(), b.y() + f.y * b.height()}, w.get());
            View* hit = w->hitTest(at);
            if (hit && hit->isDescendantOf(&v)) return true;
        }
        return false;
    };
    View* map = frontmost(*w, reachable);
    if (!map) return false;
    // Keeps the map alive while the recogniser's actions run.
    auto keep = map->shared_from_this();
    return recognizerOf<PinchGestureRecognizer>(*map)->step(*map, std::nullopt,
                                                             std::exp2(zoomIn ? kZoomStepLevels : -kZoomStepLevels));
}

bool UIDriver::typeText(const std::string& text) {
    auto w = window();
    View* fr = w ? w->firstResponder() : nullptr;
    // Each character is typed on its own, as a keyboard does.
    auto typeInto = [&text](auto& input) {
        bool any = false;
        std::size_t i = 0;
        while (i < text.size()) {
            // The next character boundary: for "a中", i = 0 gives next 1 and i = 1 gives next 4, so
            // 中 is inserted as one 3-byte string.
            std::size_t next = text::byteOffset(text, text::utf16Index(text, i) + 1);
            // Guarantees the loop advances at least one byte.
            if (next <= i) next = i + 1;
            // Every character is tried even after a refusal; the result is true when any insertion
            // was accepted.
            any = input.insertText(text.substr(i, next - i)) || any;
            i = next;
        }
        return any;
    };
    if (auto* field = dynamic_cast<TextField*>(fr)) return typeInto(*field);
    if (auto* bar = dynamic_cast<SearchBar*>(fr)) return typeInto(*bar);
    return false;
}

bool UIDriver::deleteBackward() {
    auto w = window();
    View* fr = w ? w->firstResponder() : nullptr;
    if (auto* field = dynamic_cast<TextField*>(fr)) return field->deleteBackward();
    if (auto* bar = dynamic_cast<SearchBar*>(fr)) return bar->deleteBackward();
    return false;
}

bool UIDriver::pressReturn() {
    auto w = window();
    View* fr = w ? w->firstResponder() : nullptr;
    if (auto* field = dynamic_cast<TextField*>(fr)) return field->pressReturn();
    if (auto* bar = dynamic_cast<SearchBar*>(fr)) return bar->pressSearch();
    return false;
}

std::shared_ptr<NavigationController> UIDriver::topNavigationController() const {
    auto w = window();
    if (!w) return nullptr;
    auto top = w->topmostViewController();
    // The topmost controller itself when it is a navigation controller, else the one containing
    // it.
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(top)) return nav;
    return top ? top->navigationController() : nullptr;
}

bool UIDriver::swipeBack() {
    if (!AlertView::visibleAlerts().empty()) return false;
    auto nav = topNavigationController();
    // The gesture never begins on the root screen: there is nothing to pop.
    if (!nav || !nav->isViewLoaded() || nav->viewControllers().size() < 2) return false;
    auto g = nav->interactivePopGestureRecognizer();
    auto top = nav->topViewController();
    // The top controller's view when loaded, else the navigation controller's own view.
    View& touched = top && top->isViewLoaded() ? *top->view() : *nav->view();
    return g->recognize(touched);
}

bool UIDriver::pressItemView(const std::shared_ptr<View>& view) {
    // Hidden or non-interactive views do nothing; controls get TouchDown and TouchUpInside
    // directly, without highlighting or hit testing, and other views are tapped at their centre.
    if (!view || view->isHidden() || !view->isUserInteractionEnabled()) return false;
    // The item's action, also while the bar has slid out of sight.
    if (auto control = std::dynamic_pointer_cast<Control>(view)) {
        if (!control->isEnabled()) return false;
        control->sendActionsForControlEvents(ControlEvent::TouchDown);
        control->sendActionsForControlEvents(ControlEvent::TouchUpInside);
        return true;
    }
    return tap(*view);
}

bool UIDriver::pressEscape() {
    if (!AlertView::visibleAlerts().empty()) return false;
    auto w = window();
    if (!w) return false;
    // The frontmost search bar whose cancel button is shown takes escape first.
    View* searching = frontmost(*w, [](View& v) {
        auto* bar = dynamic_cast<SearchBar*>(&v);
        return bar && bar->showsCancelButton() && bar->cancelButton() && shown(*bar->cancelButton());
    });
    if (searching) return pressItemView(static_cast<SearchBar*>(searching)->cancelButton());
    auto nav = topNavigationController();
    if (nav && nav->isViewLoaded() && !nav->isNavigationBarHidden()) {
        const auto& bar = nav->navigationBar();
        // Below the root a custom left view takes precedence over the back button; on the root
        // only a left or right item marked as cancel is pressed, left first.
        if (nav->viewControllers().size() >= 2) {
            std::shared_ptr<View> back = bar->leftView() ? bar->leftView() : bar->backButton();
            if (back) return pressItemView(back);
        } else if (auto top = nav->topViewController()) {
            const auto& item = *top->navigationItem();
            auto cancels = [](const std::shared_ptr<BarButtonItem>& i) { return i && i->isCancelItem(); };
            if (cancels(item.leftBarButtonItem())) return pressItemView(bar->leftView());
            if (cancels(item.rightBarButtonItem())) return pressItemView(bar->rightView());
        }
    }
    // Otherwise escape acts as a back swipe, which itself refuses on the root screen or without a
    // navigation controller.
    return swipeBack();
}

bool UIDriver::swipe(const View& view, unsigned direction) {
    auto w = window();
    if (!w || view.window() != w.get()) return false;
    w->layoutIfNeeded();
    Rect b = view.bounds();
    return swipe(view.convertPointTo(Point{b.midX(), b.midY()}, w.get()), direction);
}

bool UIDriver::swipe(Point p, unsigned direction) {
    if (!AlertView::visibleAlerts().empty()) return false;
    View* hitView = hitTest(p);
    if (!hitView) return false;
    auto hit = hitView->shared_from_this();
    auto chain = chainFrom(hitView);
    std::vector<std::shared_ptr<SwipeGestureRecognizer>> candidates;
    for (auto& v : chain) {
        for (auto& g : v->gestureRecognizers()) {
            auto swipe = std::dynamic_pointer_cast<SwipeGestureRecognizer>(g);
            // Candidates come from every view in the chain, nearest first, with no stop at
            // controls.
            if (swipe && swipe->isEnabled() && swipe->accepts(direction)) candidates.push_back(swipe);
        }
    }
    if (candidates.empty()) return false;
    Touch touch{hitView, p};
    // Only the first candidate decides whether touch hooks run at all.
    bool touches = !candidates.front()->delaysTouchesBegan();
    if (touches) hit->touchesBegan(touch);
    std::shared_ptr<SwipeGestureRecognizer> fired;
    for (auto& swipe : candidates) {
        if (swipe->recognize(*hitView)) {
            fired = swipe;
            break;
        }
    }
    // The touch is cancelled only when the recogniser that fired cancels touches.
    if (touches) endTouch(hit, touch, fired && fired->cancelsTouchesInView());
    return fired != nullptr;
}

void UIDriver::scroll(ScrollView& scrollView, Point offset) { scrollView.dragTo(offset); }

bool UIDriver::tapAlertButton(int index) {
    auto alert = AlertView::topAlert();
    return alert && alert->tapButton(index);
}

bool UIDriver::tapAlertButton(const std::string& title) {
    auto alert = AlertView::topAlert();
    return alert && alert->tapButton(title);
}

void UIDriver::settle() {
    // Runs queued main-loop work until idle, then applies the layout it caused.
    RunLoop::main().runUntilIdle();
    if (auto w = window()) w->layoutIfNeeded();
}

}  // namespace kit
