#include "kit/ui/TimingCurve.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// The control points of the platform's curves.
struct Bezier {
    double x1, y1, x2, y2;
};

Bezier controlPoints(TimingCurve::Kind kind) {
    switch (kind) {
        case TimingCurve::Kind::EaseIn: return {0.42, 0, 1, 1};
        case TimingCurve::Kind::EaseOut: return {0, 0, 0.58, 1};
        default: return {0.42, 0, 0.58, 1};
    }
}

// One coordinate of the cubic Bézier from 0 to 1 with inner points p1, p2.
double cubic(double p1, double p2, double s) {
    double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

double cubicSlope(double p1, double p2, double s) {
    double r = 1 - s;
    return 3 * r * r * p1 + 6 * r * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

// The settled share: the spring's envelope has fallen to a thousandth.
const double kSettleLog = std::log(1000.0);

}  // namespace

TimingCurve TimingCurve::spring(double damping, double initialVelocity) {
    TimingCurve c(Kind::Spring);
    // No damping would never settle; a trace of it swings for the duration.
    c.damping_ = std::isfinite(damping) ? std::max(damping, 0.05) : 1.0;
    c.velocity_ = std::isfinite(initialVelocity) ? initialVelocity : 0.0;
    return c;
}

double TimingCurve::bezier(double x) const {
    Bezier b = controlPoints(kind_);
    // Solve x(s) = x for the curve parameter s (x is monotonic in s), by
    // Newton's method with bisection as the fallback.
    double lo = 0, hi = 1, s = x;
    for (int i = 0; i < 8; ++i) {
        double err = cubic(b.x1, b.x2, s) - x;
        if (std::fabs(err) < 1e-7) return cubic(b.y1, b.y2, s);
        double slope = cubicSlope(b.x1, b.x2, s);
        if (std::fabs(slope) < 1e-6) break;
        s -= err / slope;
        if (s < 0 || s > 1) break;
    }
    s = x;
    for (int i = 0; i < 40; ++i) {
        double v = cubic(b.x1, b.x2, s);
        if (std::fabs(v - x) < 1e-7) break;
        if (v < x) lo = s;
        else hi = s;
        s = (lo + hi) / 2;
    }
    return cubic(b.y1, b.y2, s);
}

double TimingCurve::springAt(double t, double duration) const {
    // u(t) = x(t) - 1, u(0) = -1, u'(0) = velocity: the oscillator's
    // displacement from its end. Its natural frequency is chosen so that
    // the slowest decaying part has fallen to a thousandth at the end.
    const double z = damping_, v0 = velocity_;
    const double decay = kSettleLog / duration;
    double u;
    if (z < 1) {
        double w0 = decay / z;
        double wd = w0 * std::sqrt(1 - z * z);
        double c2 = (v0 - z * w0) / wd;
        u = std::exp(-decay * t) * (-std::cos(wd * t) + c2 * std::sin(wd * t));
    } else if (z == 1) {
        double w0 = decay;
        u = (-1 + (v0 - w0) * t) * std::exp(-w0 * t);
    } else {
        double root = std::sqrt(z * z - 1);
        double w0 = decay / (z - root);
        double r1 = -w0 * (z - root), r2 = -w0 * (z + root);
        // A + B = -1, r1 A + r2 B = v0.
        double a = (v0 + r2) / (r1 - r2);
        double b = -1 - a;
        u = a * std::exp(r1 * t) + b * std::exp(r2 * t);
    }
    return 1 + u;
}

double TimingCurve::progress(double elapsed, double duration) const {
    if (!(duration > 0) || elapsed >= duration) return 1;
    if (elapsed <= 0) return 0;
    if (kind_ == Kind::Spring) return springAt(elapsed, duration);
    double x = elapsed / duration;
    if (kind_ == Kind::Linear) return x;
    return bezier(x);
}

}  // namespace kit
