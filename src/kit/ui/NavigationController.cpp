/*
 * Keeps a stack of view controllers, shows the top one's view under a navigation bar, and mirrors
 * the stack's navigation items into the bar. Every push, pop or reset goes through replaceStack.
 * It swaps the stack at once, parents the new screens, starts the appearance calls and installs
 * the new top view, sliding it in when animated. The end of the transition is scheduled separately
 * and ends the appearance calls, then clears the parent of screens that left. The back button and
 * the pop gesture both reach popViewControllerAnimated through a weak reference to the controller.
 */
#include "kit/ui/NavigationController.h"

#include <algorithm>

#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"

namespace kit {

std::shared_ptr<NavigationController> NavigationController::create(
    std::shared_ptr<ViewController> root) {
    auto nav = std::make_shared<NavigationController>();
    // With no root the stack starts empty.
    if (root) nav->setViewControllers({root}, false);
    return nav;
}

// The bar sits at y 20 below the status bar, as wide as the main screen; the flexible width lets
// it follow the container's width later.
NavigationController::NavigationController()
    : bar_(NavigationBar::create(Rect(0, 20, Screen::main().bounds().width(),
                                      NavigationBar::kHeight))),
      popGesture_(std::make_shared<GestureRecognizer>()) {
    bar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
}

void NavigationController::loadView() {
    ViewController::loadView();
    auto v = viewIfLoaded();
    // The bar and the gesture are owned by this controller, so their closures hold it weakly to
    // avoid a reference cycle; once it is gone they do nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    bar_->setBackAction([weak] {
        if (auto s = std::static_pointer_cast<NavigationController>(weak.lock()))
            s->popViewControllerAnimated(true);
    });
    // The platform's built-in rule: only with the standard back button.
    popGesture_->setDefaultShouldBegin([weak](GestureRecognizer&) {
        auto s = std::static_pointer_cast<NavigationController>(weak.lock());
        auto top = s ? s->topViewController() : nullptr;
        // A missing controller, an empty stack or a single screen means there is nothing to pop.
        if (!top || s->stack_.size() < 2) return false;
        const auto& item = top->navigationItem();
        return !item->leftBarButtonItem() && !item->hidesBackButton();
    });
    popGesture_->addTarget([weak](GestureRecognizer&) {
        auto s = std::static_pointer_cast<NavigationController>(weak.lock());
        // The stack is checked again when the action runs, so a lone root is never popped.
        if (s && s->popGestureMayBegin()) s->popViewControllerAnimated(true);
    });
    v->addGestureRecognizer(popGesture_);
    v->addSubview(bar_);
    // A root set before the view loaded is installed here, since install does nothing while there
    // is no view.
    if (auto top = topViewController()) install(top);
}

bool NavigationController::popGestureMayBegin() const { return stack_.size() >= 2; }

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

void NavigationController::install(const std::shared_ptr<ViewController>& controller) {
    auto container = viewIfLoaded();
    // Without a loaded container the view is installed later by loadView.
    if (!container) return;
    auto v = controller->view();
    v->setFrame(container->bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // Inserted below the bar so the bar always stays on top of the screen's content.
    container->insertSubviewBelow(v, bar_.get());
    adjustScrollViewInsets(*controller);
}

void NavigationController::adjustScrollViewInsets(ViewController& controller) {
    // Screens that opt out are left alone, and so is every screen while the bar is hidden.
    if (!controller.automaticallyAdjustsScrollViewInsets() || bar_->isHidden()) return;
    auto v = controller.viewIfLoaded();
    if (!v) return;
    auto scroll = std::dynamic_pointer_cast<ScrollView>(v);
    // Only the view itself or its first subview is considered as the scroll view.
    if (!scroll && !v->subviews().empty()) scroll = std::dynamic_pointer_cast<ScrollView>(v->subviews().front());
    if (!scroll) return;
    // The bar's bottom edge, for example 20 + 44 = 64.
    double top = bar_->frame().maxY();
    EdgeInsets inset = scroll->contentInset();
    if (inset.top == top) return;
    // A scroll view resting at its top (offset 0 with inset 0) moves to offset -64 with the new
    // inset, so its content starts under the bar. One the user has scrolled keeps its offset.
    bool atTop = scroll->contentOffset().y == -inset.top;
    inset.top = top;
    scroll->setContentInset(inset);
    if (atTop) scroll->setContentOffset(Point{scroll->contentOffset().x, -top});
}

void NavigationController::syncBar() {
    std::vector<std::shared_ptr<NavigationItem>> items;
    // Items go in stack order, bottom to top, which is the order the bar expects.
    for (auto& c : stack_) items.push_back(c->navigationItem());
    bar_->setItems(std::move(items));
}

void NavigationController::replaceStack(std::vector<std::shared_ptr<ViewController>> next,
                                        bool animated) {
    auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
    finishTransition();
    auto oldTop = topViewController();
    auto newTop = next.empty() ? nullptr : next.back();
    // As on the platform, a pushed screen already has its navigation
    // controller when its view loads.
    if (newTop) newTop->setParent(self);
    if (newTop) newTop->view();  // loads before any appearance call
    auto previous = stack_;
    stack_ = std::move(next);
    // Every screen in the new stack gets this controller as its parent, not only the new top.
    for (auto& c : stack_) c->setParent(self);
    syncBar();
    // When the top stays the same, for example when only lower screens are replaced, there is no
    // appearance change or animation. Screens that left lose their parent at once.
    if (oldTop == newTop) {
        for (auto& c : previous) {
            if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) c->clearParent();
        }
        return;
    }
    // Appearance calls are made only while this controller is visible; the matching end calls are
    // made under the same condition.
    bool visible = isVisible();
    if (visible && oldTop) oldTop->beginAppearanceTransition(false, animated);
    if (visible && newTop) newTop->beginAppearanceTransition(true, animated);
    auto container = viewIfLoaded();
    std::shared_ptr<View> departing;
    if (oldTop) {
        // The old view is taken out only if it is a direct subview of the container.
        if (auto v = oldTop->viewIfLoaded(); v && v->superview() == container.get()) {
            departing = v;
            v->removeFromSuperview();
        }
    }
    if (newTop) install(newTop);
    // The slide needs an animated, visible change with an old view in a window. It counts as a pop
    // when the new top was already on the previous stack.
    if (animated && visible && departing && newTop && container && container->window())
        slide(departing, newTop->view(), std::find(previous.begin(), previous.end(), newTop) != previous.end());
    // Screens that left the stack stay alive until the transition ends.
    std::vector<std::shared_ptr<ViewController>> gone;
    for (auto& c : previous) {
        if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) gone.push_back(c);
    }
    // The container and controller are held weakly so a pending end keeps neither alive.
    std::weak_ptr<NavigationController> weakSelf = self;
    std::weak_ptr<View> weakContainer = container;
    const View* departed = departing.get();
    scheduleTransitionEnd(animated, [weakSelf, oldTop, newTop, visible, gone, weakContainer, departed] {
        if (auto c = weakContainer.lock()) c->removeDepartingView(departed);
        if (visible) {
            if (oldTop) oldTop->endAppearanceTransition();
            if (newTop) newTop->endAppearanceTransition();
        }
        auto s = weakSelf.lock();
        // A screen that left but was pushed again before this end runs keeps its parent; if the
        // controller is gone, all of them are cleared.
        for (auto& c : gone) {
            if (!s || std::find(s->stack_.begin(), s->stack_.end(), c) == s->stack_.end())
                c->clearParent();
        }
    });
}

void NavigationController::slide(const std::shared_ptr<View>& departing, const std::shared_ptr<View>& incoming,
                                 bool back) {
    auto container = viewIfLoaded();
    // For a width of 320, a push starts the new view at x + 320 and moves the old one by about
    // -106.7; a pop starts the incoming view at x - 106.7 and moves the old one by +320.
    double width = container->bounds().width();
    // A push slides the new screen in from the right over the old one,
    // which gives way by a third; a pop slides the top screen out to the
    // right, uncovering the one below as it comes back by that third.
    container->addDepartingView(departing, back ? bar_.get() : incoming.get(),
                                Point{back ? width : -width / 3, 0}, kTransitionDuration);
    // The frame install just set is the animation's destination.
    Rect final = incoming->frame();
    incoming->setFrame(Rect(final.x() + (back ? -width / 3 : width), final.y(), final.width(), final.height()));
    View::animate(kTransitionDuration, [incoming, final] { incoming->setFrame(final); });
}

void NavigationController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    // Null entries are dropped before the stack is replaced.
    std::erase(controllers, nullptr);
    replaceStack(std::move(controllers), animated);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller,
                                              bool animated) {
    // Null controllers and controllers already on the stack are ignored.
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end())
        return;
    // A controller that already has a parent or is presented elsewhere is refused.
    if (controller->parentViewController() || controller->presentingViewController()) return;
    auto next = stack_;
    next.push_back(std::move(controller));
    replaceStack(std::move(next), animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root alone is never popped.
    if (stack_.size() < 2) return nullptr;
    auto popped = stack_.back();
    auto next = stack_;
    next.pop_back();
    replaceStack(std::move(next), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(
    bool animated) {
    if (stack_.size() < 2) return {};
    // The popped screens are returned bottom to top, without the root.
    std::vector<std::shared_ptr<ViewController>> popped(stack_.begin() + 1, stack_.end());
    replaceStack({stack_.front()}, animated);
    return popped;
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) { bar_->setHidden(hidden); }

}  // namespace kit
