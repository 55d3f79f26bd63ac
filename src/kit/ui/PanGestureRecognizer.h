#pragma once
// A pan: a press that moves. The input side (the desktop window's pointer
// router, tests) drives it: beginPan when the press has moved far enough,
// movePan with the translation since the start, endPan on release. Each
// step runs the actions (through recognize(), so the delegate is asked at
// every step and a refusal ends the pan); phase() tells which step it is.

#include <memory>

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Geometry.h"

namespace kit {

class PanGestureRecognizer : public GestureRecognizer {
public:
    explicit PanGestureRecognizer(Action action = {}) : GestureRecognizer(std::move(action)) {}
    static std::shared_ptr<PanGestureRecognizer> create(Action action = {}) {
        return std::make_shared<PanGestureRecognizer>(std::move(action));
    }

    // Possible before and after a pan; Began, Changed, Ended during the steps.
    GestureState phase() const { return phase_; }
    // Points moved since the pan began.
    Point translation() const { return translation_; }

    // False (and nothing runs) when the recogniser is off, on no view, or its
    // delegate refuses the touch or the start.
    bool beginPan(View& touchedView);
    void movePan(Point translation);
    void endPan();
    // A whole pan by the translation (tests).
    bool pan(View& touchedView, Point translation);

private:
    bool run();
    GestureState phase_ = GestureState::Possible;
    Point translation_;
    std::weak_ptr<View> touched_;
};

}  // namespace kit
