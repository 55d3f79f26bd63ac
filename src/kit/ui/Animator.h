#pragma once
// The kit's animation clock-keeper. View::animate opens a transaction for
// its changes: every animatable property a view changes while one is open
// is drawn moving from where it was drawn to its new value with the
// transaction's timing (see View.h). The Animator also knows until when
// anything is drawn moving, so that the window draws a frame on each
// display refresh until then and none after (WindowHost).
//
// Time is the main run loop's clock (a ManualClock in tests). Main thread
// only. The shared instance goes with kit::SharedInstances::resetAll().

#include <functional>
#include <memory>
#include <vector>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/ObserverList.h"
#include "kit/ui/TimingCurve.h"

namespace kit {

class Animator {
public:
    // What an open transaction gives the properties changed in it.
    struct Timing {
        double duration = 0;
        double delay = 0;
        TimingCurve curve;
    };

    static std::shared_ptr<Animator> shared();

    // Transactions nest; the innermost one counts. One with no duration
    // animates nothing (its changes are made as without a transaction).
    static void begin(const Timing& timing);
    static void commit();
    // The innermost open transaction, nullptr when none animates.
    static const Timing* current();

    // The main loop's clock.
    static double now();

    // Something is drawn moving until end (on the clock): observers hear it
    // when that runs past what was known.
    void noteMotionUntil(double end);
    // Something is drawn moving now (the last frame, at its end, included:
    // the clock has not passed it yet).
    bool isMoving() const { return now() <= motionEnd_; }
    double motionEnd() const { return motionEnd_; }
    [[nodiscard]] Cancellable observeMotion(std::function<void()> observer) {
        return observers_.add(std::move(observer));
    }

private:
    static std::vector<Timing>& transactions();
    double motionEnd_ = -1;
    ObserverList<> observers_;
};

}  // namespace kit
