/*
 * Keeps a recogniser's actions as (target, action) pairs and decides, per offered touch, whether
 * to run them. The recogniser must be enabled and attached. Then the delegate, or the default rule
 * when no delegate is alive, must agree. The actions then run from a copy of the list, with the
 * state at Ended.
 */
#include "kit/ui/GestureRecognizer.h"

#include <algorithm>

#include "kit/ui/View.h"

namespace kit {

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.emplace_back(nullptr, std::move(action));
}

void GestureRecognizer::addTarget(Action action, const void* target) {
    if (action) actions_.emplace_back(target, std::move(action));
}

void GestureRecognizer::removeTarget(const void* target) {
    std::erase_if(actions_, [&](const auto& a) { return a.first == target; });
}

bool GestureRecognizer::recognize(View& touchedView) {
    if (!enabled_ || !view_) return false;
    // Keeps the recogniser alive while its actions run, so it must already be owned by a
    // shared_ptr.
    auto self = shared_from_this();
    if (auto d = delegate_.lock()) {
        if (!d->gestureRecognizerShouldReceiveTouch(*this, touchedView)) return false;
        if (!d->gestureRecognizerShouldBegin(*this)) return false;
    } else if (defaultShouldBegin_ && !defaultShouldBegin_(*this)) {
        return false;
    }
    // Actions see Ended while they run, and the state is back to Possible once they return.
    state_ = GestureState::Ended;
    auto actions = actions_;  // an action may remove targets
    for (auto& a : actions) a.second(*this);
    state_ = GestureState::Possible;
    return true;
}

bool GestureRecognizer::recognizeOn(const std::weak_ptr<View>& touchedView) {
    auto self = shared_from_this();  // an action may detach the recogniser
    auto touched = touchedView.lock();
    return touched && recognize(*touched);
}

}  // namespace kit
