#pragma once
// A Google map screen that follows the device once: a square map as wide as
// the screen, starting over Sydney at zoom 12, with the compass and
// my-location buttons; the first position the map reports moves the camera
// there at zoom 14, later ones leave the camera where the user put it.
// Nothing opens this screen.
//
// The screen observes the map's "myLocation" through an observer that holds
// it weakly; the destructor stops observing.

#include <memory>

#include "kit/location/GeoLocation.h"
#include "kit/maps/GoogleMapView.h"
#include "kit/ui/ViewController.h"

class MyLocationViewController : public kit::ViewController {
public:
    static constexpr double kStartLatitude = -33.868;
    static constexpr double kStartLongitude = 151.2086;
    static constexpr float kStartZoom = 12;
    static constexpr float kFollowZoom = 14;

    MyLocationViewController() = default;
    ~MyLocationViewController() override;

    void viewDidLoad() override;
    // A new value of the map's "myLocation".
    void observeValueForKeyPath(const std::string& keyPath, const std::optional<kit::GeoLocation>& newValue);

    const std::shared_ptr<kit::GoogleMapView>& mapView() const { return mapView_; }
    bool firstLocationUpdate() const { return firstLocationUpdate_; }

private:
    std::shared_ptr<kit::GoogleMapView> mapView_;
    bool firstLocationUpdate_ = false;
    kit::Cancellable observation_;
};
