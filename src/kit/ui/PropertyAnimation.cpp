/*
 * Interpolates each of the six numbers linearly by the timing curve's progress, so going from 0 to
 * 10 at progress 0.25 gives 2.5. At or past the end it answers exactly 1 and to.
 */
#include "kit/ui/PropertyAnimation.h"

#include <algorithm>

namespace kit {

PropertyAnimation::PropertyAnimation(const Values& from, const Values& to, double begin, double duration,
                                     TimingCurve curve)
    : from_(from), to_(to), begin_(begin), duration_(std::max(0.0, duration)), curve_(curve) {}

double PropertyAnimation::progressAt(double now) const {
    if (now >= end()) return 1;
    return curve_.progress(now - begin_, duration_);
}

PropertyAnimation::Values PropertyAnimation::valueAt(double now) const {
    if (now >= end()) return to_;
    double p = progressAt(now);
    Values v{};
    for (std::size_t i = 0; i < kMaxValues; ++i) v[i] = from_[i] + (to_[i] - from_[i]) * p;
    return v;
}

}  // namespace kit
