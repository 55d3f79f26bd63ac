#pragma once
// A navigation controller: a stack of screens with a navigation bar on top.
//
// The top screen's view fills the controller's view; the bar lies over it at
// (0, 20, width, 44) unless hidden. Pushing and popping follow the life-cycle
// order told in ViewController.h; the stack changes at once, the did-calls
// come when the transition ends on the run loop. A screen that
// automatically adjusts scroll-view insets (ViewController.h) has its scroll
// view's top inset set to the bar's bottom when it is installed.
//
// The interactive pop gesture (a swipe from the left edge; UIDriver::
// swipeBack) pops the top screen when it may begin: never with a single
// screen on the stack; with a delegate set, when the delegate lets it;
// without one, only when the top screen shows the standard back button (no
// left item of its own, back button not hidden), as the platform's built-in
// rule does.

#include <memory>
#include <vector>

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ViewController.h"

namespace kit {

class NavigationController : public ViewController {
public:
    static std::shared_ptr<NavigationController> create(
        std::shared_ptr<ViewController> root = nullptr);
    NavigationController();

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            bool animated = false);
    std::shared_ptr<ViewController> topViewController() const;
    // The top screen, or what it presented.
    std::shared_ptr<ViewController> visibleViewController() const;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // nullptr when only the root is left.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

    const std::shared_ptr<NavigationBar>& navigationBar() const { return bar_; }
    bool isNavigationBarHidden() const { return bar_->isHidden(); }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    const std::shared_ptr<GestureRecognizer>& interactivePopGestureRecognizer() const {
        return popGesture_;
    }

    void loadView() override;

protected:
    std::shared_ptr<ViewController> appearanceChild() const override { return topViewController(); }

private:
    void replaceStack(std::vector<std::shared_ptr<ViewController>> next, bool animated);
    void install(const std::shared_ptr<ViewController>& controller);
    // Draws an animated push (back: pop) moving: the screen that left is
    // drawn sliding away while the one installed slides in.
    void slide(const std::shared_ptr<View>& departing, const std::shared_ptr<View>& incoming, bool back);
    void adjustScrollViewInsets(ViewController& controller);
    void syncBar();
    bool popGestureMayBegin() const;

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<GestureRecognizer> popGesture_;
};

}  // namespace kit
