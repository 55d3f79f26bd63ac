#pragma once
// The system map view, as far as a map that is never put on screen needs
// it: showing the user location (fed by the device's position source
// through a DeviceLocationManager), the displayed region, and the delegate
// reports.
//
// - setShowsUserLocation(true) starts position updates; each fix updates
//   userLocation() and is reported through mapViewDidUpdateUserLocation; an
//   error is reported through mapViewDidFailToLocateUserWithError with the
//   device's code (0 location unknown, 1 denied). false stops the updates.
// - The map loads its tiles when user-location showing is turned on and
//   when a region is set; with the simulated network down, that load fails
//   and mapViewDidFailLoadingMap reports the network error.
// - regionThatFits widens the smaller span so the region has the view's
//   aspect ratio; for a view without size, or an invalid region, the
//   answer's centre is not a number. setRegion ignores invalid regions.
// All reports are posted on the main run loop; the delegate is held weakly.

#include <memory>
#include <optional>

#include "kit/location/GeoLocation.h"
#include "kit/location/LocationError.h"
#include "kit/ui/View.h"

namespace kit {

class DeviceLocationManager;
class SystemMapView;

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
    LocationCoordinate2D center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
    // Centre valid, spans finite, 0 <= latitudeDelta <= 180, 0 <= longitudeDelta <= 360.
    bool isValid() const;
};

struct UserLocation {
    std::optional<GeoLocation> location;  // none until the first fix
    bool updating = false;
    LocationCoordinate2D coordinate() const {
        return location ? location->coordinate : LocationCoordinate2D{};
    }
};

class SystemMapViewDelegate {
public:
    virtual ~SystemMapViewDelegate() = default;
    virtual void mapViewDidFailLoadingMap(SystemMapView&, const LocationError&) {}
    virtual void mapViewDidUpdateUserLocation(SystemMapView&, const UserLocation&) {}
    virtual void mapViewDidFailToLocateUserWithError(SystemMapView&, const LocationError&) {}
    virtual void mapViewRegionDidChange(SystemMapView&, bool /*animated*/) {}
};

class SystemMapView : public View {
public:
    static std::shared_ptr<SystemMapView> create(Rect frame = Rect());
    explicit SystemMapView(Rect frame = Rect());
    ~SystemMapView() override;

    void setDelegate(std::weak_ptr<SystemMapViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<SystemMapViewDelegate> delegate() const { return delegate_.lock(); }

    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool shows);
    const UserLocation& userLocation() const { return userLocation_; }

    const CoordinateRegion& region() const { return region_; }
    void setRegion(const CoordinateRegion& region, bool animated);
    CoordinateRegion regionThatFits(const CoordinateRegion& region) const;
    LocationCoordinate2D centerCoordinate() const { return region_.center; }

private:
    class LocationFeed;
    void loadMap();
    void userLocationChanged(const GeoLocation& location);
    void userLocationFailed(const LocationError& error);
    std::weak_ptr<SystemMapView> weakSelf();

    std::weak_ptr<SystemMapViewDelegate> delegate_;
    bool showsUserLocation_ = false;
    UserLocation userLocation_;
    CoordinateRegion region_{{0, 0}, {180, 360}};
    std::shared_ptr<DeviceLocationManager> locationManager_;
    std::shared_ptr<LocationFeed> feed_;
};

}  // namespace kit
