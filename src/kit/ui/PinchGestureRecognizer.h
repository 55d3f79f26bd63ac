#pragma once
// A pinch: two fingers moving apart (scale above 1) or together over the
// view. The input side drives it: beginPinch, changePinch with the scale
// since the start and where the fingers' middle is, endPinch. Each step runs
// the actions (through recognize(), so the delegate is asked at every step);
// phase() tells which step it is.
//
// A desktop has no second finger: the wheel and the zoom keys zoom in steps
// (step()). The first step begins a pinch, each step multiplies its scale,
// and the pinch ends once kStepSettle seconds of the main loop's clock pass
// without another step, so a burst of wheel steps is one pinch. Main thread
// only.

#include <memory>
#include <optional>

#include "kit/foundation/Cancellable.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/GestureRecognizer.h"

namespace kit {

class PinchGestureRecognizer : public GestureRecognizer {
public:
    // Seconds without a step after which a pinch of steps ends.
    static constexpr double kStepSettle = 0.3;

    explicit PinchGestureRecognizer(Action action = {}) : GestureRecognizer(std::move(action)) {}
    static std::shared_ptr<PinchGestureRecognizer> create(Action action = {}) {
        return std::make_shared<PinchGestureRecognizer>(std::move(action));
    }

    // Possible before and after a pinch; Began, Changed, Ended during the steps.
    GestureState phase() const { return phase_; }
    // The scale since the pinch began.
    double scale() const { return scale_; }
    // Where the pinch is, in the recogniser's view's coordinates; none when
    // the input names no point (the zoom keys: the view's own centre).
    std::optional<Point> location() const;

    // False (and nothing runs) when a pinch is under way, the recogniser is
    // off, on no view, or its delegate refuses the touch or the start.
    bool beginPinch(View& touchedView, std::optional<Point> locationInWindow);
    void changePinch(double scale, std::optional<Point> locationInWindow);
    void endPinch();
    // One step by the factor at the window point (see the top of this
    // file); false when no pinch could begin.
    bool step(View& touchedView, std::optional<Point> locationInWindow, double factor);

private:
    bool run();
    GestureState phase_ = GestureState::Possible;
    double scale_ = 1;
    std::optional<Point> locationInWindow_;
    std::weak_ptr<View> touched_;
    Cancellable stepsEnd_;
};

}  // namespace kit
