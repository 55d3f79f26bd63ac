/*
 * Implements a screen's lazy view loading, the lookups up the parent chain, the appearance state
 * machine and modal presentation. Appearance is a four-state machine: beginAppearanceTransition
 * sends the will-call and endAppearanceTransition the did-call, and each is forwarded to the child
 * a container names in appearanceChild(). Present and dismiss send the will-calls at once. They
 * park the did-calls and the completion in pendingEnd_, which transitionTimer_ runs on the main
 * run loop. finishTransition() runs a parked end early, and every new transition calls it first,
 * so at most one end is pending per screen.
 */
#include "kit/ui/ViewController.h"

#include "kit/foundation/Log.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit {

ViewController::ViewController() : navigationItem_(std::make_shared<NavigationItem>()) {}

ViewController::~ViewController() = default;

// loading_ stops a view() call made during loadView from loading again; that call gets the
// still-null view_. viewDidLoad runs only after loading_ is cleared.
std::shared_ptr<View> ViewController::view() {
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        // The qualified call skips virtual dispatch, so a subclass loadView that set no view falls
        // back to the default plain view.
        if (!view_) ViewController::loadView();
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) { view_ = std::move(view); }

void ViewController::loadView() {
    view_ = View::create(Screen::main().bounds());
    view_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
}

void ViewController::setTitle(std::optional<std::string> title) {
    title_ = title;
    navigationItem_->setTitle(std::move(title));
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The search starts at the parent, so a navigation controller never returns itself.
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    // A screen's own presenter wins; otherwise the nearest ancestor that was presented answers for
    // it.
    if (auto p = presenting_.lock()) return p;
    for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
        if (auto q = p->presenting_.lock()) return q;
    }
    return nullptr;
}

std::shared_ptr<ViewController> ViewController::topContainer() {
    auto top = shared_from_this();
    while (auto p = top->parent_.lock()) top = p;
    return top;
}

// --- appearance -------------------------------------------------------------

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // Holds this screen alive through the overridden life-cycle calls, which may release its last
    // owner.
    auto keep = shared_from_this();
    if (appearing) {
        // A repeated begin in the same direction is ignored. Loading the view first makes
        // viewDidLoad come before viewWillAppear.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        view();
        appearance_ = Appearance::Appearing;
        animatedTransition_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared)
            return;
        appearance_ = Appearance::Disappearing;
        animatedTransition_ = animated;
        viewWillDisappear(animated);
    }
    // Forwarded after this screen's own will-call, so the container hears it before its child
    // does.
    if (auto child = appearanceChild()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    auto keep = shared_from_this();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(animatedTransition_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animatedTransition_);
    } else {
        return;
    }
    auto child = appearanceChild();
    if (!child) return;
    // A child still in a transition just ends it. A child left Disappeared while its container
    // appeared gets a full begin and end, so it still hears both calls.
    if (child->appearance_ == Appearance::Appearing ||
        child->appearance_ == Appearance::Disappearing) {
        child->endAppearanceTransition();
    } else if (appearance_ == Appearance::Appeared &&
               child->appearance_ == Appearance::Disappeared) {
        // The child became the visible one while this container was appearing.
        child->beginAppearanceTransition(true, animatedTransition_);
        child->endAppearanceTransition();
    }
}

void ViewController::finishTransition() {
    if (!pendingEnd_) return;
    // pendingEnd_ is cleared before end() runs. If end() starts a new transition, that
    // transition's finishTransition then finds nothing and does not run this end twice.
    auto end = std::move(pendingEnd_);
    pendingEnd_ = nullptr;
    transitionTimer_.cancel();
    end();
}

void ViewController::scheduleTransitionEnd(bool animated, std::function<void()> end) {
    finishTransition();
    pendingEnd_ = std::move(end);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // With animated false the delay is 0, so the end still waits for the run loop instead of
    // running here.
    transitionTimer_ = RunLoop::main().after(animated ? kTransitionDuration : 0, [weak] {
        // Held while the transition ends: ending may release this screen.
        if (auto self = weak.lock()) self->finishTransition();
    });
}

// --- presentation -----------------------------------------------------------

void ViewController::presentViewController(std::shared_ptr<ViewController> controller,
                                           bool animated, std::function<void()> completion) {
    if (!controller) return;
    // The checks and links use the topmost container, so a screen inside a navigation controller
    // presents from that controller.
    auto presenter = topContainer();
    Window* window = presenter->view_ ? presenter->view_->window() : nullptr;
    if (!window) {
        Log::line("kit: present ignored: the presenting screen's view is not in a window");
        return;
    }
    if (presenter->presented_) {
        Log::line("kit: present ignored: the screen is already presenting another");
        return;
    }
    if (controller->presenting_.lock() || controller->parent_.lock()) {
        Log::line("kit: present ignored: the screen is already shown elsewhere");
        return;
    }
    presenter->finishTransition();
    controller->view();  // loads it first
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    // When the presenter is not visible, no appearance calls are made, neither now nor in the
    // parked end.
    bool visible = presenter->isVisible();
    if (visible) presenter->beginAppearanceTransition(false, animated);
    auto v = controller->view_;
    v->setFrame(window->bounds());
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    window->addSubview(v);
    if (animated && visible) {
        // Presenting slides the screen up from below the window.
        Rect final = v->frame();
        // For example, with a window height of 480 and a final y of 0, the view starts drawn at y
        // 480. animate sets the model frame back to final at once, and only the drawing slides.
        v->setFrame(Rect(final.x(), final.y() + window->bounds().height(), final.width(), final.height()));
        View::animate(kTransitionDuration, [v, final] { v->setFrame(final); });
    }
    if (visible) controller->beginAppearanceTransition(true, animated);
    std::weak_ptr<ViewController> weakPresenter = presenter;
    presenter->scheduleTransitionEnd(
        animated, [weakPresenter, controller, visible, completion = std::move(completion)] {
            if (visible) {
                if (auto p = weakPresenter.lock()) p->endAppearanceTransition();
                controller->endAppearanceTransition();
            }
            if (completion) completion();
        });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    auto self = shared_from_this();
    std::shared_ptr<ViewController> presenter;
    // There are three cases: this screen presented one, this screen was presented, or a container
    // above it is part of a presentation and dismisses instead.
    if (presented_) {
        presenter = self;
    } else if (auto p = presenting_.lock()) {
        presenter = p;
    } else {
        auto top = topContainer();
        if (top != self && (top->presented_ || top->presenting_.lock())) {
            top->dismissViewController(animated, std::move(completion));
        }
        return;
    }
    auto presented = presenter->presented_;
    if (!presented) return;
    // Screens presented over the dismissed one go with it.
    if (presented->presented_) presented->dismissViewController(false);
    presented->finishTransition();
    presenter->finishTransition();
    bool visible = presented->isVisible();
    if (visible) {
        presented->beginAppearanceTransition(false, animated);
        presenter->beginAppearanceTransition(true, animated);
    }
    std::weak_ptr<View> slidFrom;
    if (auto v = presented->view_) {
        View* from = v->superview();
        // The view leaves the tree now. The departing copy keeps it drawn as it slides down by the
        // window's height.
        v->removeFromSuperview();
        // Dismissing slides the screen down out of the window.
        if (animated && visible && from && from->window()) {
            from->addDepartingView(v, nullptr, Point{0, from->bounds().height()}, kTransitionDuration);
            slidFrom = from->weak_from_this();
        }
    }
    // The links are cleared before the end runs, so a new present is accepted straight away; that
    // present first finishes this transition.
    presenter->presented_.reset();
    presented->presenting_.reset();
    std::weak_ptr<ViewController> weakPresenter = presenter;
    presenter->scheduleTransitionEnd(
        animated, [weakPresenter, presented, visible, slidFrom, completion = std::move(completion)] {
            // Lets the departing view go now, in case the slide has not already released it.
            if (auto from = slidFrom.lock()) from->removeDepartingView(presented->view_.get());
            if (visible) {
                presented->endAppearanceTransition();
                if (auto p = weakPresenter.lock()) p->endAppearanceTransition();
            }
            if (completion) completion();
        });
}

}  // namespace kit
