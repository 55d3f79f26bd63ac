/*
 * A map view that is never put on screen finds the user once and reports failures to a weakly held
 * delegate. InitLocationManagerServer must run first, because start and stop do nothing while no
 * map view exists. The map view calls the three report methods back. Each of them turns showing
 * the user location off, so one position or one failure ends a run until start is called again.
 */
#include "location/LocationManagerServer.h"

#include <cmath>

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Screen.h"

std::shared_ptr<LocationManagerServer> LocationManagerServer::create() {
    // The constructor is private, and weak_from_this only yields a live link when a shared_ptr
    // owns the object, so every instance comes from here.
    return std::shared_ptr<LocationManagerServer>(new LocationManagerServer());
}

LocationManagerServer::~LocationManagerServer() {
    if (mapView_) mapView_->setShowsUserLocation(false);
    mapView_.reset();
}

void LocationManagerServer::InitLocationManagerServer() {
    if (!mapView_) {
        kit::Rect screen = kit::Screen::main().bounds();
        mapView_ = kit::SystemMapView::create(kit::Rect(0, 0, screen.width(), screen.height()));
        // The map view holds this object weakly and does not keep it alive.
        mapView_->setDelegate(weak_from_this());
    }
    mapView_->setShowsUserLocation(true);
}

void LocationManagerServer::startLocationManagerServer() {
    if (mapView_) mapView_->setShowsUserLocation(true);
}

void LocationManagerServer::stopLocationManagerServer() {
    if (mapView_) mapView_->setShowsUserLocation(false);
}

void LocationManagerServer::mapViewDidFailLoadingMap(kit::SystemMapView& mapView,
                                                     const kit::LocationError& error) {
    kit::Log::line(kit::fmt::format("mapViewDidFailLoadingMap Error %@", {error.localizedDescription}));
    mapView.setShowsUserLocation(false);
    if (auto d = delegate_.lock()) d->locationServerFailed();
}

void LocationManagerServer::mapViewDidUpdateUserLocation(kit::SystemMapView& mapView,
                                                         const kit::UserLocation& userLocation) {
    // One position is enough.
    mapView.setShowsUserLocation(false);
    kit::LocationCoordinate2D user = userLocation.coordinate();
    // A span of 0.01 degrees of latitude is roughly 1.1 km from edge to edge.
    kit::CoordinateRegion region{user, {0.01, 0.01}};
    kit::CoordinateRegion fitted = mapView.regionThatFits(region);
    // When the map cannot fit the region, its centre comes back as NaN, and the user position with
    // a zero span is used instead.
    if (std::isnan(fitted.center.latitude)) fitted = kit::CoordinateRegion{user, {0, 0}};
    mapView.setRegion(fitted, true);
}

void LocationManagerServer::mapViewDidFailToLocateUserWithError(kit::SystemMapView& mapView,
                                                                const kit::LocationError& error) {
    mapView.setShowsUserLocation(false);
    // Only code 0 reaches the delegate; any other code only stops showing the location.
    if (error.code != 0) return;
    kit::Log::line("mapView didFailToLocateUserWithError");
    if (auto d = delegate_.lock()) d->locationServerDenied();
}
