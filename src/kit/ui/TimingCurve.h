#pragma once
// How an animation moves from its start to its end over its duration: the
// platform's four curves (cubic Béziers through (0, 0) and (1, 1)) and a
// damped spring.
//
// progress(t) takes the time since the animation began, in seconds, and
// answers the share of the way covered: 0 at the start, 1 from the end of
// the duration on. A spring may pass 1 on the way (an under-damped one
// swings past its end and back) or start moving at once with its initial
// velocity.
//
// The spring is the solution of a damped harmonic oscillator with the
// given damping ratio (1: critically damped, below 1 it swings, above it
// creeps) and initial velocity (in shares of the whole distance per
// second), stiff enough that it has settled to within a thousandth of the
// distance when the duration ends.

namespace kit {

class TimingCurve {
public:
    enum class Kind { EaseInOut, EaseIn, EaseOut, Linear, Spring };

    TimingCurve() = default;
    static TimingCurve easeInOut() { return TimingCurve(Kind::EaseInOut); }
    static TimingCurve easeIn() { return TimingCurve(Kind::EaseIn); }
    static TimingCurve easeOut() { return TimingCurve(Kind::EaseOut); }
    static TimingCurve linear() { return TimingCurve(Kind::Linear); }
    static TimingCurve spring(double damping, double initialVelocity);

    Kind kind() const { return kind_; }
    double progress(double elapsed, double duration) const;

private:
    explicit TimingCurve(Kind kind) : kind_(kind) {}
    double bezier(double x) const;
    double springAt(double elapsed, double duration) const;

    Kind kind_ = Kind::EaseInOut;
    double damping_ = 1;
    double velocity_ = 0;
};

}  // namespace kit
