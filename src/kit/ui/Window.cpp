/*
 * Shows a root view controller's view as a flexible subview filling the window and drives that
 * controller's appearance calls, but only while the window is not hidden. Showing and hiding are
 * reported to the shared Application, and showing starts the root's appearance when it is not yet
 * visible. The first responder is held weakly, so a destroyed view simply reads back as nullptr.
 * Each tree change bumps a counter and then calls the observer synchronously.
 */
#include "kit/ui/Window.h"

#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"

namespace kit {

std::shared_ptr<Window> Window::create() { return create(Screen::main().bounds()); }

std::shared_ptr<Window> Window::create(Rect frame) { return std::make_shared<Window>(frame); }

// Calls the base setHidden directly: the Window override would call shared_from_this, which throws
// while the constructor runs, and would report a hide to the Application for a window never shown.
Window::Window(Rect frame) : View(frame) { View::setHidden(true); }

Window::~Window() = default;

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // Setting the same controller again, including nullptr over nullptr, does nothing and so sends
    // no appearance calls.
    if (controller == root_) return;
    bool shown = !isHidden();
    if (auto old = root_) {
        if (shown) old->beginAppearanceTransition(false, false);
        // The old view is removed only if it is still this window's subview; viewIfLoaded avoids
        // loading a view just to remove it.
        if (auto v = old->viewIfLoaded(); v && v->superview() == this) v->removeFromSuperview();
        if (shown) old->endAppearanceTransition();
    }
    root_ = std::move(controller);
    if (!root_) return;
    auto v = root_->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // Index 0 puts the root view beneath every other subview of the window.
    insertSubview(v, 0);
    if (shown) {
        auto root = root_;
        root->beginAppearanceTransition(true, false);
        // The weak capture lets the controller go if it is replaced and released before the
        // scheduled end runs; the end is then skipped.
        root->scheduleTransitionEnd(false, [w = std::weak_ptr<ViewController>(root)] {
            if (auto r = w.lock()) r->endAppearanceTransition();
        });
    }
}

std::shared_ptr<ViewController> Window::topmostViewController() const {
    auto vc = root_;
    while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
    return vc;
}

void Window::setHidden(bool hidden) {
    if (hidden == isHidden()) return;
    View::setHidden(hidden);
    // Needs the window to be owned by a shared_ptr, as create() makes it.
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    if (hidden) {
        Application::shared().windowDidHide(self);
    } else {
        Application::shared().windowDidShow(self);
        // The visibility check keeps a repeat show from sending a second viewWillAppear.
        if (root_ && !root_->isVisible()) {
            auto root = root_;
            root->beginAppearanceTransition(true, false);
            root->scheduleTransitionEnd(false, [w = std::weak_ptr<ViewController>(root)] {
                if (auto r = w.lock()) r->endAppearanceTransition();
            });
        }
    }
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

void Window::makeKeyWindow() {
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

View* Window::firstResponder() const { return firstResponder_.lock().get(); }

void Window::setFirstResponder(View* view) {
    // A view not owned by a shared_ptr yields an empty weak pointer, so firstResponder() then
    // answers nullptr.
    if (view) firstResponder_ = view->weak_from_this();
    else firstResponder_.reset();
}

void Window::forgetResponderIn(View* subtree) {
    auto fr = firstResponder_.lock();
    // The pointer is cleared before didResignFirstResponder, so the callback already sees no first
    // responder; the locked fr keeps the view alive through the call.
    if (fr && fr->isDescendantOf(subtree)) {
        firstResponder_.reset();
        fr->didResignFirstResponder();
    }
}

void Window::treeDidChange() {
    ++changeCount_;
    if (observer_) observer_();
}

}  // namespace kit
