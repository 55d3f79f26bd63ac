#pragma once
// The window: root of a view tree on the screen. It shows its root view
// controller's view (and the views of screens presented over it), keeps the
// first responder, and counts changes so the drawing side knows when to
// redraw.
//
// A window starts hidden; makeKeyAndVisible() shows it, makes it the
// application's key window, and lets the root screen appear (viewWillAppear
// at once, viewDidAppear at the next run-loop turn).

#include <cstdint>
#include <functional>
#include <memory>

#include "kit/ui/View.h"

namespace kit {

class ViewController;

class Window : public View {
public:
    // A window with the given frame (the main screen's bounds by default).
    static std::shared_ptr<Window> create();
    static std::shared_ptr<Window> create(Rect frame);
    explicit Window(Rect frame);
    ~Window() override;

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // The screen shown on top: the root, or the last screen presented over it.
    std::shared_ptr<ViewController> topmostViewController() const;

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    void setHidden(bool hidden) override;
    double windowLevel() const { return level_; }
    void setWindowLevel(double level) { level_ = level; }

    View* firstResponder() const;

    // Grows by one on every visible change anywhere in the window's tree.
    std::uint64_t changeCount() const { return changeCount_; }
    // Called (synchronously) on every change; the drawing side schedules a
    // redraw from it.
    void setChangeObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    // Lays out every view that needs it; the drawing side calls it before
    // drawing a frame.
    void prepareForDisplay() { layoutIfNeeded(); }

protected:
    void treeDidChange() override;

private:
    friend class View;
    void setFirstResponder(View* view);
    void forgetResponderIn(View* subtree);

    std::shared_ptr<ViewController> root_;
    std::weak_ptr<View> firstResponder_;
    std::uint64_t changeCount_ = 0;
    std::function<void()> observer_;
    double level_ = 0;
};

}  // namespace kit
