/*
 * Holds the shared animator, a process-wide stack of open transactions, and the clock time until
 * which something is drawn moving. begin and commit must pair; a commit on an empty stack does
 * nothing. noteMotionUntil only ever moves the end later, and it notifies observers only when
 * motion starts from rest.
 */
#include "kit/ui/Animator.h"

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SharedInstances.h"

namespace kit {

namespace {
SharedInstance<Animator>& sharedSlot() {
    static SharedInstance<Animator> slot;
    return slot;
}
}  // namespace

std::shared_ptr<Animator> Animator::shared() { return sharedSlot().get(); }

std::vector<Animator::Timing>& Animator::transactions() {
    static std::vector<Timing> open;
    return open;
}

void Animator::begin(const Timing& timing) { transactions().push_back(timing); }

void Animator::commit() {
    if (!transactions().empty()) transactions().pop_back();
}

const Animator::Timing* Animator::current() {
    auto& open = transactions();
    // A transaction whose duration is zero or negative counts as none. The !(>0) form also treats
    // a NaN duration as none.
    if (open.empty() || !(open.back().duration > 0)) return nullptr;
    return &open.back();
}

double Animator::now() { return RunLoop::main().now(); }

void Animator::noteMotionUntil(double end) {
    if (end <= motionEnd_) return;
    bool wasMoving = isMoving();
    motionEnd_ = end;
    // Observers hear only a start from rest. For example, noting an end of 1.0 at time 0.5, while
    // motion already runs to 0.8, extends the end without a notice.
    if (!wasMoving) observers_.notify();
}

}  // namespace kit
