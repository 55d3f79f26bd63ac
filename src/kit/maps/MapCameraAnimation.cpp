#include "kit/maps/MapCameraAnimation.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/RunLoop.h"

namespace kit {

MapCameraAnimation::MapCameraAnimation(std::function<void()> frame) : frame_(std::move(frame)) {}

void MapCameraAnimation::start(Camera from, Camera to, double duration) {
    if (auto drawn = drawnCamera()) from = *drawn;
    frames_.cancel();
    running_ = false;
    if (!(duration > 0) || from == to) return;
    from_ = from;
    to_ = to;
    start_ = RunLoop::main().now();
    duration_ = duration;
    running_ = true;
    // The handle is a member: the timer never outlives the map.
    frames_ = RunLoop::main().every(kFrameInterval, [this] { tick(); });
}

void MapCameraAnimation::stop() {
    frames_.cancel();
    running_ = false;
}

std::optional<MapCameraAnimation::Camera> MapCameraAnimation::drawnCamera() const {
    if (!running_) return std::nullopt;
    double t = (RunLoop::main().now() - start_) / duration_;
    if (t >= 1) return to_;
    return between(from_, to_, easeInOut(std::max(0.0, t)));
}

void MapCameraAnimation::tick() {
    if (RunLoop::main().now() - start_ >= duration_) stop();
    if (frame_) frame_();
}

double MapCameraAnimation::easeInOut(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // x(s) and y(s) of the Bezier; solve x(s) = t for s, answer y(s).
    constexpr double x1 = 0.42, x2 = 0.58, y1 = 0, y2 = 1;
    auto bezier = [](double s, double p1, double p2) {
        double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    auto slope = [](double s, double p1, double p2) {
        double u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    double s = t;
    for (int i = 0; i < 8; ++i) {
        double d = slope(s, x1, x2);
        if (std::fabs(d) < 1e-9) break;
        s = std::clamp(s - (bezier(s, x1, x2) - t) / d, 0.0, 1.0);
    }
    // Bisection settles what Newton's steps left open.
    double lo = 0, hi = 1;
    for (int i = 0; i < 40 && std::fabs(bezier(s, x1, x2) - t) > 1e-9; ++i) {
        s = (lo + hi) / 2;
        if (bezier(s, x1, x2) < t) lo = s;
        else hi = s;
    }
    return bezier(s, y1, y2);
}

MapCameraAnimation::Camera MapCameraAnimation::between(const Camera& a, const Camera& b, double p) {
    double dx = b.center.x - a.center.x;
    if (dx > kMapWorldSize / 2) dx -= kMapWorldSize;
    if (dx < -kMapWorldSize / 2) dx += kMapWorldSize;
    double x = std::fmod(a.center.x + dx * p, kMapWorldSize);
    if (x < 0) x += kMapWorldSize;
    return Camera{MapPoint{x, a.center.y + (b.center.y - a.center.y) * p}, a.zoom + (b.zoom - a.zoom) * p};
}

}  // namespace kit
