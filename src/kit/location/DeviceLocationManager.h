#pragma once
// The device's location manager: authorisation, accuracy and filter
// settings, and start / stop of position updates fed by the device's
// position source (kit/device/PositionSource.h).
//
// Delivery (always posted on the main run loop, never inside a call):
// - a fix goes to didUpdateLocations (a list holding the one new location)
//   when the delegate answers wantsLocationList(), otherwise to
//   didUpdateToLocation with the new and the previous location; never both;
// - a source error goes to didFailWithError with its code (0 location
//   unknown, 1 denied, 2 network); updates keep running, as on the platform;
// - starting while location services are off, or while the application is
//   denied or restricted, reports error 1 (denied) and delivers no fix;
// - starting while authorisation is not determined waits for the answer to
//   the permission prompt: allowed starts the fixes, denied reports error 1;
// - authorisation changes go to didChangeAuthorizationStatus; the current
//   status is also reported once after the first delegate is set.
// The distance filter drops a fix closer than its distance to the last one
// delivered since updates started: each start delivers its first fix, also
// where the device was when the earlier run stopped.
// stopUpdatingLocation stops everything not yet delivered. The delegate is
// held weakly; a gone delegate just receives nothing. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kit/device/Device.h"
#include "kit/foundation/Cancellable.h"
#include "kit/location/GeoLocation.h"
#include "kit/location/LocationError.h"

namespace kit {

// Desired-accuracy values in metres, as the platform names them.
constexpr double kLocationAccuracyBestForNavigation = -2;
constexpr double kLocationAccuracyBest = -1;
constexpr double kLocationAccuracyNearestTenMeters = 10;
constexpr double kLocationAccuracyHundredMeters = 100;
constexpr double kLocationAccuracyKilometer = 1000;
constexpr double kLocationAccuracyThreeKilometers = 3000;
// Distance filter that lets every fix through.
constexpr double kDistanceFilterNone = -1;

class DeviceLocationManager;
class PositionSource;

class DeviceLocationManagerDelegate {
public:
    virtual ~DeviceLocationManagerDelegate() = default;
    // True when the delegate takes fixes as a list (didUpdateLocations);
    // otherwise they come one by one through didUpdateToLocation.
    virtual bool wantsLocationList() const { return false; }
    virtual void didUpdateLocations(DeviceLocationManager&, const std::vector<GeoLocation>&) {}
    // The new location and the one delivered before it (none for the first).
    virtual void didUpdateToLocation(DeviceLocationManager&, const GeoLocation& /*newLocation*/,
                                     const std::optional<GeoLocation>& /*oldLocation*/) {}
    virtual void didFailWithError(DeviceLocationManager&, const LocationError&) {}
    virtual void didChangeAuthorizationStatus(DeviceLocationManager&, AuthorizationStatus) {}
    virtual bool shouldDisplayHeadingCalibration(DeviceLocationManager&) { return false; }
};

class DeviceLocationManager : public std::enable_shared_from_this<DeviceLocationManager> {
public:
    static std::shared_ptr<DeviceLocationManager> create();
    ~DeviceLocationManager();
    DeviceLocationManager(const DeviceLocationManager&) = delete;
    DeviceLocationManager& operator=(const DeviceLocationManager&) = delete;

    static bool locationServicesEnabled();
    static AuthorizationStatus authorizationStatus();

    void requestWhenInUseAuthorization();
    void requestAlwaysAuthorization();

    void setDelegate(std::weak_ptr<DeviceLocationManagerDelegate> delegate);
    std::shared_ptr<DeviceLocationManagerDelegate> delegate() const { return delegate_.lock(); }

    double desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
    // Fixes closer than this to the last delivered one are dropped.
    double distanceFilter() const { return distanceFilter_; }
    void setDistanceFilter(double metres) { distanceFilter_ = metres; }
    bool pausesLocationUpdatesAutomatically() const { return pausesAutomatically_; }
    void setPausesLocationUpdatesAutomatically(bool on) { pausesAutomatically_ = on; }
    bool headingCalibrationDisplayDismissed() const { return headingCalibrationDismissed_; }
    void dismissHeadingCalibrationDisplay() { headingCalibrationDismissed_ = true; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }
    // The last location delivered, if any.
    const std::optional<GeoLocation>& location() const { return last_; }

private:
    DeviceLocationManager() = default;
    void authorizationChanged(AuthorizationStatus status);
    void evaluateStart();
    void subscribe();
    void unsubscribe();
    void deliverFix(const GeoLocation& location);
    void deliverError(int code);

    std::weak_ptr<DeviceLocationManagerDelegate> delegate_;
    bool delegateEverSet_ = false;
    double desiredAccuracy_ = kLocationAccuracyBest;
    double distanceFilter_ = kDistanceFilterNone;
    bool pausesAutomatically_ = true;
    bool headingCalibrationDismissed_ = false;
    bool updating_ = false;
    Cancellable pendingStart_;  // a start's evaluation, waiting on the loop
    Cancellable source_;         // the position source's subscription
    Cancellable authorization_;  // the device's authorization observer
    std::optional<GeoLocation> last_;
    bool deliveredSinceStart_ = false;  // the distance filter applies
};

}  // namespace kit
