#pragma once
// A map's animated camera move as it is drawn. The map's camera (what code
// reads) takes the new value at once; this answers the camera the map is
// drawn at meanwhile: from the camera drawn when the move began to the new
// one, over the duration, along ease-in-out, on the main run loop's clock.
//
// While it moves it calls the frame hook once every display refresh
// (kFrameInterval on the loop's clock), and once more when it has arrived;
// a still map runs no timer. Starting a move while one runs starts it from
// where the map is drawn now; stop() ends a move at once (the map is then
// drawn at its camera). Main thread only.

#include <functional>
#include <optional>

#include "kit/foundation/Cancellable.h"
#include "kit/maps/MapTypes.h"

namespace kit {

class MapCameraAnimation {
public:
    static constexpr double kFrameInterval = 1.0 / 60;

    // A camera as it is drawn: the map point under the anchor, the zoom.
    struct Camera {
        MapPoint center;
        double zoom = 0;
        bool operator==(const Camera&) const = default;
    };

    explicit MapCameraAnimation(std::function<void()> frame);

    // Moves the drawing from `from` to `to`; a move already running starts
    // from where it is drawn now instead of `from`.
    void start(Camera from, Camera to, double duration);
    // Ends the move: the map is drawn at its camera again (no frame hook).
    void stop();
    bool isRunning() const { return running_; }
    // The camera drawn now; nullopt when the map is still (drawn at its own
    // camera).
    std::optional<Camera> drawnCamera() const;
    // The camera the running move ends at.
    const Camera& target() const { return to_; }

    // The camera the share of the way p from a to b (the shorter way round
    // the world; the centre wrapped into it).
    static Camera between(const Camera& a, const Camera& b, double p);

private:
    void tick();

    std::function<void()> frame_;
    bool running_ = false;
    Camera from_, to_;
    double start_ = 0;
    double duration_ = 0;
    Cancellable frames_;
};

}  // namespace kit
