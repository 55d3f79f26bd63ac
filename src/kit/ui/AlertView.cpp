/*
 * Builds alerts and runs them from showing to dismissal. create puts the cancel title first when
 * one is given, then the other titles. show adds the alert to the shared Application's list and
 * tells the shared Animator how long the fade runs. The tap and dismiss paths remove the alert
 * from that list before calling the delegate. The delegate is held weakly and locked again before
 * each callback, so a delegate that goes away during one callback gets none of the later ones.
 */
#include "kit/ui/AlertView.h"

#include "kit/ui/Animator.h"
#include "kit/ui/Application.h"

namespace kit {

std::shared_ptr<AlertView> AlertView::create(std::optional<std::string> title,
                                             std::optional<std::string> message,
                                             std::weak_ptr<AlertViewDelegate> delegate,
                                             std::optional<std::string> cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    // make_shared is needed because show and tapButton call shared_from_this, which only works on
    // an object already owned by a shared_ptr.
    auto a = std::make_shared<AlertView>();
    a->title_ = std::move(title);
    a->message_ = std::move(message);
    a->delegate_ = std::move(delegate);
    if (cancelButtonTitle) {
        a->hasCancel_ = true;
        a->buttons_.push_back(*cancelButtonTitle);
    }
    for (auto& t : otherButtonTitles) a->buttons_.push_back(std::move(t));
    return a;
}

int AlertView::firstOtherButtonIndex() const {
    // With a cancel button the other buttons start at 1. For example, an alert with only a cancel
    // button has first 1 and numberOfButtons 1, so the answer is -1.
    int first = hasCancel_ ? 1 : 0;
    return first < numberOfButtons() ? first : -1;
}

std::optional<std::string> AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return std::nullopt;
    return buttons_[static_cast<std::size_t>(index)];
}

int AlertView::addButton(std::string title) {
    buttons_.push_back(std::move(title));
    return numberOfButtons() - 1;
}

void AlertView::show() {
    // visible_ makes a second show a no-op, so the alert is never listed twice in the application.
    if (visible_) return;
    visible_ = true;
    shownAt_ = Animator::now();
    // This keeps the window drawing frames until the fade-in ends.
    Animator::shared()->noteMotionUntil(shownAt_ + kFadeDuration);
    Application::shared().alertDidShow(shared_from_this());
}

double AlertView::presentationAlpha() const {
    return TimingCurve::easeInOut().progress(Animator::now() - shownAt_, kFadeDuration);
}

bool AlertView::tapButton(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
    // keep holds the alert alive because alertDidHide drops the application's reference, which may
    // be the last one, before the delegate calls use *this.
    auto keep = shared_from_this();
    visible_ = false;
    Application::shared().alertDidHide(this);
    if (auto d = delegate_.lock()) d->alertViewClickedButtonAtIndex(*this, index);
    if (auto d = delegate_.lock()) d->alertViewWillDismiss(*this, index);
    if (auto d = delegate_.lock()) d->alertViewDidDismiss(*this, index);
    return true;
}

bool AlertView::tapButton(const std::string& title) {
    for (int i = 0; i < numberOfButtons(); ++i) {
        // When titles repeat, the first button with the title is the one tapped.
        if (buttons_[static_cast<std::size_t>(i)] == title) return tapButton(i);
    }
    return false;
}

// The index goes to the delegate as given, with no range check, and the animated flag is not used.
// Unlike tapButton, no click callback is made.
void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto keep = shared_from_this();
    visible_ = false;
    Application::shared().alertDidHide(this);
    if (auto d = delegate_.lock()) d->alertViewWillDismiss(*this, index);
    if (auto d = delegate_.lock()) d->alertViewDidDismiss(*this, index);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
    return Application::shared().visibleAlerts();
}

std::shared_ptr<AlertView> AlertView::topAlert() {
    const auto& all = Application::shared().visibleAlerts();
    return all.empty() ? nullptr : all.back();
}

}  // namespace kit
