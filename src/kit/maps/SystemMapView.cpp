/*
 * Backs a map view that is never drawn. It keeps the region and the user location, starts and
 * stops a DeviceLocationManager, and reports to a weakly held delegate. Location reports arrive
 * through LocationFeed. Region changes and the offline load failure are posted to the main run
 * loop, so the delegate hears them after the calling method returns. setShowsUserLocation and
 * setRegion call weakSelf, so the view must be owned by a shared_ptr, as create makes it.
 */
#include "kit/maps/SystemMapView.h"

#include <cmath>
#include <limits>

#include "kit/foundation/RunLoop.h"
#include "kit/location/DeviceLocationManager.h"
#include "kit/net/HttpError.h"
#include "kit/device/NetworkStatus.h"

namespace kit {

// Receives the location manager's reports for the map (the map itself is a
// view, held by whoever made it; the feed only points back weakly).
class SystemMapView::LocationFeed : public DeviceLocationManagerDelegate {
public:
    explicit LocationFeed(std::weak_ptr<SystemMapView> map) : map_(std::move(map)) {}
    bool wantsLocationList() const override { return true; }
    void didUpdateLocations(DeviceLocationManager&, const std::vector<GeoLocation>& locations) override {
        auto map = map_.lock();
        // Only the newest fix of a batch, the list's last, is passed on; an empty list or a
        // destroyed map is ignored.
        if (map && !locations.empty()) map->userLocationChanged(locations.back());
    }
    void didFailWithError(DeviceLocationManager&, const LocationError& error) override {
        if (auto map = map_.lock()) map->userLocationFailed(error);
    }

private:
    std::weak_ptr<SystemMapView> map_;
};

bool CoordinateRegion::isValid() const {
    return center.isValid() && std::isfinite(span.latitudeDelta) && std::isfinite(span.longitudeDelta) &&
           span.latitudeDelta >= 0 && span.latitudeDelta <= 180 && span.longitudeDelta >= 0 &&
           span.longitudeDelta <= 360;
}

std::shared_ptr<SystemMapView> SystemMapView::create(Rect frame) {
    return std::make_shared<SystemMapView>(frame);
}

SystemMapView::SystemMapView(Rect frame) : View(frame) {}

SystemMapView::~SystemMapView() {
    if (locationManager_) locationManager_->stopUpdatingLocation();
}

std::weak_ptr<SystemMapView> SystemMapView::weakSelf() {
    return std::static_pointer_cast<SystemMapView>(shared_from_this());
}

void SystemMapView::setShowsUserLocation(bool shows) {
    if (shows == showsUserLocation_) return;
    showsUserLocation_ = shows;
    userLocation_.updating = shows;
    if (!shows) {
        if (locationManager_) locationManager_->stopUpdatingLocation();
        return;
    }
    // The manager and its feed are made on the first turn-on and reused after that; the view holds
    // the feed through feed_, so the feed lives as long as the view.
    if (!locationManager_) {
        locationManager_ = DeviceLocationManager::create();
        feed_ = std::make_shared<LocationFeed>(weakSelf());
        locationManager_->setDelegate(feed_);
    }
    locationManager_->startUpdatingLocation();
    loadMap();
}

void SystemMapView::userLocationChanged(const GeoLocation& location) {
    // A fix that arrives after showing was turned off is dropped, and userLocation_ keeps its last
    // value.
    if (!showsUserLocation_) return;
    userLocation_.location = location;
    if (auto d = delegate_.lock()) d->mapViewDidUpdateUserLocation(*this, userLocation_);
}

void SystemMapView::userLocationFailed(const LocationError& error) {
    if (!showsUserLocation_) return;
    if (auto d = delegate_.lock()) d->mapViewDidFailToLocateUserWithError(*this, error);
}

void SystemMapView::setRegion(const CoordinateRegion& region, bool animated) {
    if (!region.isValid()) return;
    region_ = region;
    auto weak = weakSelf();
    // The report is posted rather than sent and captures a weak pointer, so a view destroyed
    // before the run loop reaches it reports nothing.
    RunLoop::main().post([weak, animated] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate_.lock()) d->mapViewRegionDidChange(*self, animated);
    });
    loadMap();
}

CoordinateRegion SystemMapView::regionThatFits(const CoordinateRegion& region) const {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Rect b = bounds();
    if (!region.isValid() || b.width() <= 0 || b.height() <= 0) return {{nan, nan}, {nan, nan}};
    CoordinateRegion fitted = region;
    // Degrees of longitude shrink with latitude on the ground; compare the
    // spans in ground units before matching them to the view's shape.
    double scale = std::cos(region.center.latitude * 3.141592653589793 / 180.0);
    // The floor keeps the divisions below finite at the poles, where the cosine reaches 0.
    if (scale < 1e-6) scale = 1e-6;
    double viewAspect = b.width() / b.height();
    double spanAspect =
        region.span.latitudeDelta > 0 ? region.span.longitudeDelta * scale / region.span.latitudeDelta : 0;
    // Example: a 200 by 100 view (aspect 2) and a 10 by 10 degree region at latitude 60 (cos 0.5)
    // give a span aspect of 0.5, so the longitude span widens to 10 * 2 / 0.5 = 40. A zero
    // latitude span gives a span aspect of 0 and a longitude span of 0.
    if (spanAspect < viewAspect) {
        fitted.span.longitudeDelta = region.span.latitudeDelta * viewAspect / scale;
    } else if (viewAspect > 0) {
        fitted.span.latitudeDelta = region.span.longitudeDelta * scale / viewAspect;
    }
    fitted.span.latitudeDelta = std::min(fitted.span.latitudeDelta, 180.0);
    fitted.span.longitudeDelta = std::min(fitted.span.longitudeDelta, 360.0);
    return fitted;
}

void SystemMapView::loadMap() {
    // The load can only fail, and only while NetworkStatus reports no network; otherwise nothing
    // happens.
    if (NetworkStatus::current() != NetworkStatus::Kind::None) return;
    HttpError offline = HttpError::make(HttpError::Code::NotConnectedToInternet);
    LocationError error;
    error.domain = "NSURLErrorDomain";
    error.code = int(offline.code);
    error.localizedDescription = offline.description;
    auto weak = weakSelf();
    RunLoop::main().post([weak, error] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate_.lock()) d->mapViewDidFailLoadingMap(*self, error);
    });
}

}  // namespace kit
