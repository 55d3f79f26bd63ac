#pragma once
// One animated property's way from one value to another: up to six numbers
// (a point, a rectangle, an alpha, a transform, a colour) moving together
// along a timing curve from begin for duration seconds on the main loop's
// clock. Before begin (an animation's delay) it stays at from; from begin +
// duration on it is at to.

#include <array>
#include <cstddef>

#include "kit/ui/TimingCurve.h"

namespace kit {

class PropertyAnimation {
public:
    static constexpr std::size_t kMaxValues = 6;
    using Values = std::array<double, kMaxValues>;

    PropertyAnimation(const Values& from, const Values& to, double begin, double duration, TimingCurve curve);

    Values valueAt(double now) const;
    // The share of the way covered at now (see TimingCurve::progress).
    double progressAt(double now) const;
    bool isFinished(double now) const { return now >= end(); }
    double begin() const { return begin_; }
    double end() const { return begin_ + duration_; }
    const Values& from() const { return from_; }
    const Values& to() const { return to_; }

private:
    Values from_;
    Values to_;
    double begin_;
    double duration_;
    TimingCurve curve_;
};

}  // namespace kit
