/*
 * Animates the camera the map is drawn at. start records both ends and the start time, then runs a
 * per-frame timer whose tick calls the frame hook. drawnCamera works out the eased position from
 * the loop's clock whenever it is asked, and tick stops the timer once the duration is up.
 */
#include "kit/maps/MapCameraAnimation.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/TimingCurve.h"

namespace kit {

MapCameraAnimation::MapCameraAnimation(std::function<void()> frame) : frame_(std::move(frame)) {}

void MapCameraAnimation::start(Camera from, Camera to, double duration) {
    // from is taken from the running move before it is cancelled, because drawnCamera answers only
    // while running_ is true.
    if (auto drawn = drawnCamera()) from = *drawn;
    frames_.cancel();
    running_ = false;
    // A zero, negative or NaN duration, or no change at all, leaves the animation stopped with its
    // timer already cancelled.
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
    const double elapsed = RunLoop::main().now() - start_;
    if (elapsed >= duration_) return to_;
    return between(from_, to_, TimingCurve::easeInOut().progress(std::max(0.0, elapsed), duration_));
}

void MapCameraAnimation::tick() {
    // stop comes before the hook, so on this last frame drawnCamera gives nullopt and the map is
    // drawn at its camera.
    if (RunLoop::main().now() - start_ >= duration_) stop();
    if (frame_) frame_();
}

MapCameraAnimation::Camera MapCameraAnimation::between(const Camera& a, const Camera& b, double p) {
    double dx = b.center.x - a.center.x;
    // Takes the shorter way round the world: with a at 0.9W and b at 0.1W, dx is -0.8W, which
    // becomes +0.2W across the edge, and fmod wraps x back into [0, W).
    if (dx > kMapWorldSize / 2) dx -= kMapWorldSize;
    if (dx < -kMapWorldSize / 2) dx += kMapWorldSize;
    double x = std::fmod(a.center.x + dx * p, kMapWorldSize);
    if (x < 0) x += kMapWorldSize;
    return Camera{MapPoint{x, a.center.y + (b.center.y - a.center.y) * p}, a.zoom + (b.zoom - a.zoom) * p};
}

}  // namespace kit
