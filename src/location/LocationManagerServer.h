#pragma once
// A second way of finding the user: a map view that is never put on screen
// shows the user location, fits a small region around the first position
// it gets and reports map or location failures to its delegate.
//
// InitLocationManagerServer makes the map view (once, with the main
// screen's size) and turns showing the user location on; start / stop turn
// it on and off. The first position turns it off again and sets a region of
// 0.01 degrees around it; nothing is reported for it. A map that fails to
// load reports locationServerFailed; failing to locate the user with code 0
// reports locationServerDenied (other codes report nothing). Either failure
// turns showing the user location off.

#include <memory>

#include "kit/maps/SystemMapView.h"

class LocationManagerServerDelegate {
public:
    virtual ~LocationManagerServerDelegate() = default;
    // The map failed to load.
    virtual void locationServerFailed() = 0;
    // The map view failed to locate the user.
    virtual void locationServerDenied() = 0;
};

class LocationManagerServer : public kit::SystemMapViewDelegate,
                              public std::enable_shared_from_this<LocationManagerServer> {
public:
    static std::shared_ptr<LocationManagerServer> create();
    ~LocationManagerServer() override;
    LocationManagerServer(const LocationManagerServer&) = delete;
    LocationManagerServer& operator=(const LocationManagerServer&) = delete;

    void InitLocationManagerServer();
    void startLocationManagerServer();
    void stopLocationManagerServer();

    void setDelegate(std::weak_ptr<LocationManagerServerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<LocationManagerServerDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<kit::SystemMapView>& mapView() const { return mapView_; }

    // Map view reports.
    void mapViewDidFailLoadingMap(kit::SystemMapView& mapView, const kit::LocationError& error) override;
    void mapViewDidUpdateUserLocation(kit::SystemMapView& mapView,
                                      const kit::UserLocation& userLocation) override;
    void mapViewDidFailToLocateUserWithError(kit::SystemMapView& mapView,
                                             const kit::LocationError& error) override;

private:
    LocationManagerServer() = default;
    std::shared_ptr<kit::SystemMapView> mapView_;
    std::weak_ptr<LocationManagerServerDelegate> delegate_;
};
