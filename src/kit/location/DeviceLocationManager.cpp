/*
 * Runs the device location manager. A start posts an evaluation that checks services and
 * authorisation, then subscribes to the shared position source, whose fixes and errors come back
 * through weak callbacks into deliverFix and deliverError. An authorisation observer registered in
 * create() reports status changes and resumes a start that waited on the prompt. The updating_
 * flag gates every delivery, so stopping also silences callbacks already on their way.
 */
#include "kit/location/DeviceLocationManager.h"

#include <cmath>

#include "kit/device/PositionSource.h"
#include "kit/foundation/RunLoop.h"

namespace kit {

namespace {

GeoLocation toLocation(const Fix& fix) {
    GeoLocation l;
    l.coordinate = {fix.latitude, fix.longitude};
    l.altitude = fix.altitude;
    l.horizontalAccuracy = fix.horizontalAccuracy;
    l.verticalAccuracy = fix.verticalAccuracy;
    l.timestamp = fix.timestamp;
    return l;
}

// Great-circle distance in metres (mean earth radius).
double distanceMetres(const LocationCoordinate2D& a, const LocationCoordinate2D& b) {
    constexpr double kRadius = 6371009.0;
    constexpr double kRad = 3.141592653589793 / 180.0;
    double dLat = (b.latitude - a.latitude) * kRad;
    double dLon = (b.longitude - a.longitude) * kRad;
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(a.latitude * kRad) * std::cos(b.latitude * kRad) * std::sin(dLon / 2) *
                   std::sin(dLon / 2);
    // Clamping h at 1 keeps asin defined when rounding pushes it just above 1 for nearly antipodal
    // points.
    return 2 * kRadius * std::asin(std::sqrt(std::min(1.0, h)));
}

bool isAuthorized(AuthorizationStatus s) {
    return s == AuthorizationStatus::AuthorizedAlways || s == AuthorizationStatus::AuthorizedWhenInUse;
}

}  // namespace

std::shared_ptr<DeviceLocationManager> DeviceLocationManager::create() {
    std::shared_ptr<DeviceLocationManager> manager(new DeviceLocationManager());
    std::weak_ptr<DeviceLocationManager> weak = manager;
    // The observer captures only a weak pointer, so the registration does not keep the manager
    // alive.
    manager->authorization_ = Device::current().observeLocationAuthorization(
        [weak](AuthorizationStatus status) {
            if (auto self = weak.lock()) self->authorizationChanged(status);
        });
    return manager;
}

DeviceLocationManager::~DeviceLocationManager() = default;

bool DeviceLocationManager::locationServicesEnabled() {
    return Device::current().locationServicesEnabled();
}

AuthorizationStatus DeviceLocationManager::authorizationStatus() {
    return Device::current().locationAuthorization();
}

void DeviceLocationManager::requestWhenInUseAuthorization() {
    Device::current().requestLocationAuthorization(false);
}

void DeviceLocationManager::requestAlwaysAuthorization() {
    Device::current().requestLocationAuthorization(true);
}

void DeviceLocationManager::setDelegate(std::weak_ptr<DeviceLocationManagerDelegate> delegate) {
    delegate_ = std::move(delegate);
    // Only the first non-expired delegate schedules the single status report; an expired one does
    // not use it up. The task reads delegate_ and the status when it runs, so a delegate set in
    // the meantime gets the report.
    if (delegateEverSet_ || delegate_.expired()) return;
    delegateEverSet_ = true;
    std::weak_ptr<DeviceLocationManager> weak = shared_from_this();
    RunLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate_.lock())
            d->didChangeAuthorizationStatus(*self, authorizationStatus());
    });
}

void DeviceLocationManager::startUpdatingLocation() {
    // A second start while updating does nothing. The reset of deliveredSinceStart_ lets this
    // run's first fix pass the distance filter.
    if (updating_) return;
    updating_ = true;
    deliveredSinceStart_ = false;
    std::weak_ptr<DeviceLocationManager> weak = shared_from_this();
    pendingStart_ = RunLoop::main().defer([weak] {
        // Held while starting: a delegate may let the manager go.
        if (auto self = weak.lock()) self->evaluateStart();
    });
}

void DeviceLocationManager::stopUpdatingLocation() {
    updating_ = false;
    pendingStart_.cancel();
    unsubscribe();
}

void DeviceLocationManager::evaluateStart() {
    AuthorizationStatus status = authorizationStatus();
    if (!locationServicesEnabled() || status == AuthorizationStatus::Denied ||
        status == AuthorizationStatus::Restricted) {
        deliverError(LocationError::Denied);
        return;
    }
    if (status == AuthorizationStatus::NotDetermined) return;  // waits for the prompt's answer
    subscribe();
}

void DeviceLocationManager::authorizationChanged(AuthorizationStatus status) {
    if (auto d = delegate_.lock()) d->didChangeAuthorizationStatus(*this, status);
    // While a subscription is live, a change is only reported. Otherwise an authorised status
    // subscribes and Denied or Restricted reports the denied error; this is how a start that
    // waited on the prompt continues.
    if (!updating_ || source_.isPending()) return;
    if (isAuthorized(status)) {
        subscribe();
    } else if (status == AuthorizationStatus::Denied || status == AuthorizationStatus::Restricted) {
        deliverError(LocationError::Denied);
    }
}

void DeviceLocationManager::subscribe() {
    // Prevents a second subscription when both a start evaluation and the authorisation observer
    // get here.
    if (source_.isPending()) return;
    std::weak_ptr<DeviceLocationManager> weak = shared_from_this();
    source_ = PositionSource::shared().subscribe(
        [weak](const Fix& fix) {
            if (auto self = weak.lock()) self->deliverFix(toLocation(fix));
        },
        [weak](int code) {
            if (auto self = weak.lock()) self->deliverError(code);
        });
}

void DeviceLocationManager::unsubscribe() { source_ = Cancellable(); }

void DeviceLocationManager::deliverFix(const GeoLocation& location) {
    if (!updating_) return;
    // With a 50 m filter, a fix 30 m from the last delivered one is dropped, while one 80 m away
    // is delivered. A filter of 0 or -1 passes every fix.
    if (distanceFilter_ > 0 && deliveredSinceStart_ && last_ &&
        distanceMetres(last_->coordinate, location.coordinate) < distanceFilter_) {
        return;
    }
    // The old value is taken before last_ is overwritten, so didUpdateToLocation gets the earlier
    // location, or none for the first. last_ is updated even when no delegate is left.
    std::optional<GeoLocation> previous = last_;
    last_ = location;
    deliveredSinceStart_ = true;
    auto d = delegate_.lock();
    if (!d) return;
    if (d->wantsLocationList()) {
        d->didUpdateLocations(*this, {location});
    } else {
        d->didUpdateToLocation(*this, location, previous);
    }
}

void DeviceLocationManager::deliverError(int code) {
    if (!updating_) return;
    if (auto d = delegate_.lock()) d->didFailWithError(*this, LocationError::platform(code));
}

}  // namespace kit
