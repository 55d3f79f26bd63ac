/*
 * Passes each lifecycle callback on to the base view controller first, then adds its own step: the
 * background colour on load, and the swipe-back gesture turned on after appearing and off after
 * disappearing, both through setSwipeBackEnabled. The leave-editing alert is built, tagged and
 * shown in one call.
 */
#include "shell/QVMainViewController.h"

#include "kit/ui/NavigationController.h"

void QVMainViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::rgba(244.0f / 255.0f, 244.0f / 255.0f,
                                                244.0f / 255.0f, 1.0f));
}

void QVMainViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
}

void QVMainViewController::viewDidAppear(bool animated) {
    kit::ViewController::viewDidAppear(animated);
    setSwipeBackEnabled(true);
}

void QVMainViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
}

void QVMainViewController::viewDidDisappear(bool animated) {
    kit::ViewController::viewDidDisappear(animated);
    setSwipeBackEnabled(false);
}

void QVMainViewController::didReceiveMemoryWarning() {
    kit::ViewController::didReceiveMemoryWarning();
}

// Nothing happens when the screen has no navigation controller or the controller has no pop
// gesture.
void QVMainViewController::setSwipeBackEnabled(bool enabled) {
    auto nav = navigationController();
    if (!nav) return;
    const auto& gesture = nav->interactivePopGestureRecognizer();
    if (!gesture) return;
    gesture->setEnabled(enabled);
    if (enabled) {
        // The screen hands itself to the gesture through weak_from_this, so it must already be
        // owned by a shared_ptr; otherwise the lock or the cast gives an empty pointer and an
        // empty delegate is set.
        std::shared_ptr<kit::GestureRecognizerDelegate> self =
            std::dynamic_pointer_cast<QVMainViewController>(weak_from_this().lock());
        gesture->setDelegate(self);
    } else {
        // Clearing the delegate on disable means the gesture keeps no reference to this screen
        // once it has gone.
        gesture->setDelegate(std::weak_ptr<kit::GestureRecognizerDelegate>());
    }
}

std::shared_ptr<kit::AlertView> QVMainViewController::editExitUIAlertView(
    std::weak_ptr<kit::AlertViewDelegate> delegate) {
    auto alert = kit::AlertView::create("退出此次编辑?", std::nullopt, std::move(delegate), "取消",
                                        {"确定"});
    alert->setTag(kEditExitAlertTag);
    alert->show();
    return alert;
}
