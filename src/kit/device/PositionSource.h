#pragma once
// Where the simulated device finds itself: the satellite receiver of the
// phone. Its mode comes from the setting "device.position":
//   {"mode":"fixed", "latitude":39.9087, "longitude":116.3975,
//    "altitude":50, "accuracy":5, "verticalAccuracy":10, "delay":0}
//       every start of updates delivers the fixed position after "delay"
//       seconds (default: at once, on the run loop);
//   {"mode":"gpx", "file":"/path/track.gpx", "loop":false}
//       the track's points (trkpt, rtept or wpt) are replayed on the run
//       loop's clock by their time offsets from the first point (points
//       without a time follow one second apart); a subscriber that joins
//       late gets the latest point at once; with "loop" the track restarts;
//   {"mode":"none"}
//       no fix ever comes;
//   {"mode":"error", "code":1}
//       every start of updates reports the error code (0 location unknown,
//       1 denied, 2 network) instead of a fix.
// Without the setting the mode is "fixed" at latitude 39.9087, longitude
// 116.3975 (Beijing), accuracy 5 metres.
//
// Subscribers get fixes and errors through their callbacks, always posted on
// the main run loop, never after they unsubscribed. Tests drive the source
// directly with pushFix() and pushError(). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Cancellable.h"
#include "kit/foundation/Value.h"

namespace kit {

// One position fix as the device reports it (WGS-84).
struct Fix {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    double horizontalAccuracy = 5;  // metres; negative: invalid
    double verticalAccuracy = -1;   // metres; negative: no altitude
    Date timestamp;
    std::optional<double> speed;   // metres per second
    std::optional<double> course;  // degrees from true north
};

class PositionSource {
public:
    enum class Mode { Fixed, Gpx, None, Error };
    using FixHandler = std::function<void(const Fix&)>;
    using ErrorHandler = std::function<void(int code)>;

    // The device's source, made from Settings::shared() on first use (a
    // SharedInstance).
    static PositionSource& shared();

    // config: the "device.position" object (null: the default fixed point).
    explicit PositionSource(const Value& config = Value());
    ~PositionSource();
    PositionSource(const PositionSource&) = delete;
    PositionSource& operator=(const PositionSource&) = delete;

    Mode mode() const { return mode_; }
    // The GPX track's points (timestamps hold the offsets from the first
    // point, in seconds); empty in other modes.
    const std::vector<Fix>& track() const { return track_; }
    // Why the configuration could not be used ("" when it could); the source
    // then behaves as "none".
    const std::string& configurationError() const { return configError_; }

    // Starts updates for a subscriber (the mode's first delivery follows on
    // the run loop) while the handle is held. Once the handle is gone nothing
    // more reaches the subscriber, not even work already posted; the handle
    // may outlive the source.
    [[nodiscard]] Cancellable subscribe(FixHandler onFix, ErrorHandler onError = nullptr);
    std::size_t subscriberCount() const;

    // Delivers a fix or an error to every current subscriber (on the run loop).
    void pushFix(const Fix& fix);
    void pushError(int code);
    // The latest fix delivered, if any.
    const std::optional<Fix>& lastFix() const { return last_; }

    // Reads a GPX document's points (GLib's XML parser); nullopt with a
    // message when there are none or the document is not well-formed XML.
    static std::optional<std::vector<Fix>> parseGpx(const std::string& xml, std::string* error = nullptr);

    struct Subscribers;

private:
    using Token = std::uint64_t;
    void deliverFix(Token only, const Fix& fix);
    void deliverError(Token only, int code);
    void startReplay();
    void scheduleNext();
    Fix stamped(Fix fix) const;

    Mode mode_ = Mode::Fixed;
    Fix fixed_;
    double fixedDelay_ = 0;
    int errorCode_ = 0;
    std::vector<Fix> track_;
    bool loop_ = false;
    std::size_t replayIndex_ = 0;
    double replayStart_ = 0;
    bool replaying_ = false;
    std::string configError_;
    std::optional<Fix> last_;
    // Shared with the deliveries under way, so a delivery that outlives the
    // source (it went inside a subscriber's handler) reaches no one more.
    std::shared_ptr<Subscribers> subscribers_;
    Cancellable replayTimer_;
    Cancellables deliveries_;
};

}  // namespace kit
