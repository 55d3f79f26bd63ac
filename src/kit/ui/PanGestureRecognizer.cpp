/*
 * Drives a pan through Began, Changed and Ended on the touched view, running the actions at each
 * step. A refused start falls back to Possible. Each end resets the phase to Possible so the next
 * pan can begin.
 */
#include "kit/ui/PanGestureRecognizer.h"

#include "kit/ui/View.h"

namespace kit {

bool PanGestureRecognizer::beginPan(View& touchedView) {
    if (phase_ != GestureState::Possible || !isEnabled() || !view()) return false;
    // The touched view is held weakly, so a pan never keeps it alive.
    touched_ = touchedView.weak_from_this();
    translation_ = Point{};
    phase_ = GestureState::Began;
    if (!run()) {
        phase_ = GestureState::Possible;
        return false;
    }
    return true;
}

void PanGestureRecognizer::movePan(Point translation) {
    if (phase_ != GestureState::Began && phase_ != GestureState::Changed) return;
    translation_ = translation;
    phase_ = GestureState::Changed;
    run();
}

void PanGestureRecognizer::endPan() {
    if (phase_ != GestureState::Began && phase_ != GestureState::Changed) return;
    phase_ = GestureState::Ended;
    run();
    phase_ = GestureState::Possible;
}

bool PanGestureRecognizer::pan(View& touchedView, Point translation) {
    // When the start is refused, nothing moves or ends.
    if (!beginPan(touchedView)) return false;
    movePan(translation);
    endPan();
    return true;
}

bool PanGestureRecognizer::run() { return recognizeOn(touched_); }

}  // namespace kit
