#pragma once
// The base of the screens pushed on the navigation controller: a light grey
// background, and the navigation controller's swipe-back gesture turned on
// while the screen is shown (with the screen as the gesture's delegate) and
// off again when it is gone. The later of the two callbacks decides, so after
// popping back to a screen of another kind the gesture stays off and has no
// delegate.
//
// The screen answers none of the gesture delegate's questions, so the
// gesture keeps its default behaviour while the screen is its delegate.
// Subclasses call the inherited viewDidLoad; one that replaces viewDidAppear
// or viewDidDisappear without calling the inherited one does without the
// gesture handling.

#include <memory>

#include "kit/ui/AlertView.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ViewController.h"

class QVMainViewController : public kit::ViewController, public kit::GestureRecognizerDelegate {
public:
    QVMainViewController() = default;

    // Background red 244/255, green 244/255, blue 244/255.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // The leave-editing question: "退出此次编辑?" with "取消" and "确定",
    // tag 1, answered to delegate (which may be empty: the buttons then only
    // close the alert). Answers the alert shown.
    std::shared_ptr<kit::AlertView> editExitUIAlertView(
        std::weak_ptr<kit::AlertViewDelegate> delegate);

    // The tag of the leave-editing question.
    static constexpr int kEditExitAlertTag = 1;

private:
    void setSwipeBackEnabled(bool enabled);
};
