/*
 * Drives a pinch through Began, Changed and Ended with a running scale and an optional window
 * location. Each call to step begins the pinch if needed, multiplies the scale and schedules an
 * end kStepSettle later on the main run loop. A burst of steps therefore forms one pinch, and
 * endPinch cancels any end still pending.
 */
#include "kit/ui/PinchGestureRecognizer.h"

#include "kit/foundation/RunLoop.h"
#include "kit/ui/View.h"

namespace kit {

std::optional<Point> PinchGestureRecognizer::location() const {
    if (!locationInWindow_ || !view()) return std::nullopt;
    // The window location is converted into the recogniser's own view; without a location or a
    // view there is none.
    return view()->convertPointFrom(*locationInWindow_, nullptr);
}

bool PinchGestureRecognizer::beginPinch(View& touchedView, std::optional<Point> locationInWindow) {
    if (phase_ != GestureState::Possible || !isEnabled() || !view()) return false;
    touched_ = touchedView.weak_from_this();
    scale_ = 1;
    locationInWindow_ = locationInWindow;
    phase_ = GestureState::Began;
    if (!run()) {
        phase_ = GestureState::Possible;
        return false;
    }
    return true;
}

void PinchGestureRecognizer::changePinch(double scale, std::optional<Point> locationInWindow) {
    if (phase_ != GestureState::Began && phase_ != GestureState::Changed) return;
    scale_ = scale;
    locationInWindow_ = locationInWindow;
    phase_ = GestureState::Changed;
    run();
}

void PinchGestureRecognizer::endPinch() {
    // Cancelling first keeps a scheduled end from ending a later pinch.
    stepsEnd_.cancel();
    if (phase_ != GestureState::Began && phase_ != GestureState::Changed) return;
    phase_ = GestureState::Ended;
    run();
    phase_ = GestureState::Possible;
}

bool PinchGestureRecognizer::step(View& touchedView, std::optional<Point> locationInWindow, double factor) {
    // Only the first step of a burst begins the pinch; a refused start makes the step do nothing.
    if (phase_ == GestureState::Possible && !beginPinch(touchedView, locationInWindow)) return false;
    // The scale builds up from step to step: two steps of 1.1 give 1.1, then 1.21.
    changePinch(scale_ * factor, locationInWindow);
    // The handle is this recogniser's own, so the end never outlives it.
    if (phase_ != GestureState::Possible) stepsEnd_ = RunLoop::main().after(kStepSettle, [this] { endPinch(); });
    return true;
}

bool PinchGestureRecognizer::run() { return recognizeOn(touched_); }

}  // namespace kit
