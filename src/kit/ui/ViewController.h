#pragma once
// A screen: owns a view (made on first use) and receives the life-cycle
// calls in the platform's order.
//
// Life cycle
// - viewDidLoad() runs once, the first time view() is asked for (after
//   loadView() made the view).
// - Appearance: viewWillAppear / viewDidAppear and viewWillDisappear /
//   viewDidDisappear, each once per transition. A screen only appears while
//   its container is visible (in a window that was made key and visible).
// - Push of B onto A (navigation controller visible):
//     B.viewDidLoad (first time only), A.viewWillDisappear, B.viewWillAppear,
//     then, when the transition ends on the run loop (after
//     kTransitionDuration when animated, at the next turn otherwise):
//     A.viewDidDisappear, B.viewDidAppear.
// - Pop of B back to A is the mirror: B.viewWillDisappear, A.viewWillAppear,
//   then B.viewDidDisappear, A.viewDidAppear; B is released afterwards.
// - Present of M over P: M.viewDidLoad, P.viewWillDisappear, M.viewWillAppear,
//   then P.viewDidDisappear, M.viewDidAppear, then the completion. Dismiss is
//   the mirror (M will, P will, M did, P did, completion). P is the topmost
//   container of the presenting screen (its navigation controller), which
//   passes the calls on to its visible child.
// - A new transition started while one is still running first finishes the
//   running one (its did-calls happen at once).
//
// Subclasses override the life-cycle methods and call the inherited ones
// where the platform expects it (the base methods do nothing).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/View.h"

namespace kit {

class NavigationController;

// Duration of push, pop, present and dismiss animations.
constexpr double kTransitionDuration = 0.35;

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded on first use (loadView, then viewDidLoad).
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    // Makes the view; the default is a plain view with the main screen's
    // bounds, flexible in width and height.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void didReceiveMemoryWarning() {}

    // When on, a navigation controller showing this screen under its bar
    // gives the screen's scroll view (the view itself, or its first subview)
    // a top content inset down to the bar's bottom edge, and shows the
    // content from there. Off by default, unlike the platform: every screen
    // of this system places its scroll views below the bar itself, and the
    // customer map says so explicitly as it does on the phone.
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool on) { adjustsScrollViewInsets_ = on; }

    // The title; setting it also sets the navigation item's title.
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<NavigationItem>& navigationItem() const { return navigationItem_; }
    // Whether a tab bar below would hide while this screen is pushed (the
    // kit shows no tab bar; the flag is kept for the screens that set it).
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }

    // Containment.
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    // The nearest navigation controller among the ancestors.
    std::shared_ptr<NavigationController> navigationController() const;

    // Modal presentation (see the order above). Presenting needs the
    // presenting screen's view in a window and nothing presented already;
    // otherwise a log line says why and nothing happens.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what this screen presented, or this screen when it was
    // presented.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    // The screen that presented this one or its container; nullptr when none.
    std::shared_ptr<ViewController> presentingViewController() const;

    Appearance appearance() const { return appearance_; }
    // True between viewWillAppear and viewWillDisappear.
    bool isVisible() const {
        return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared;
    }

    // Containers drive their children's appearance with these.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

protected:
    // The child that receives forwarded appearance calls (containers).
    virtual std::shared_ptr<ViewController> appearanceChild() const { return nullptr; }
    void setParent(const std::shared_ptr<ViewController>& parent) { parent_ = parent; }
    void clearParent() { parent_.reset(); }
    // Finishes a running transition of this screen at once.
    void finishTransition();
    // Starts the end of a transition after the animation; finishTransition()
    // may run it early.
    void scheduleTransitionEnd(bool animated, std::function<void()> end);

private:
    friend class NavigationController;
    friend class Window;
    std::shared_ptr<ViewController> topContainer();

    std::shared_ptr<View> view_;
    std::optional<std::string> title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    bool hidesBottomBarWhenPushed_ = false;
    std::weak_ptr<ViewController> parent_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    Appearance appearance_ = Appearance::Disappeared;
    bool animatedTransition_ = false;
    std::function<void()> pendingEnd_;
    Cancellable transitionTimer_;
    bool loading_ = false;
    bool adjustsScrollViewInsets_ = false;
};

}  // namespace kit
