/*
 * A map screen that centres on the device once. viewDidLoad builds the map and observes its
 * "myLocation" through a weak link. It turns the my-location layer on in a later main-loop task.
 * Observed values go to observeValueForKeyPath, which moves the camera only for the first
 * non-empty value.
 */
#include "location/MyLocationViewController.h"

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Screen.h"

MyLocationViewController::~MyLocationViewController() = default;

void MyLocationViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::whiteColor());
    auto camera = kit::CameraPosition::cameraWithLatitude(kStartLatitude, kStartLongitude, kStartZoom);
    double side = kit::Screen::main().bounds().width();
    mapView_ = kit::GoogleMapView::mapWithFrame(kit::Rect(0, 0, side, side), camera);
    mapView_->settings().setCompassButton(true);
    mapView_->settings().setMyLocationButton(true);
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    observation_ = mapView_->addObserver(
        "myLocation", [weak](const std::string& keyPath, const std::optional<kit::GeoLocation>& value) {
            // If the screen is already gone, a late value does nothing.
            if (auto screen = std::static_pointer_cast<MyLocationViewController>(weak.lock()))
                screen->observeValueForKeyPath(keyPath, value);
        });
    view()->addSubview(mapView_);
    // The layer goes on after loading, in a task of its own.
    std::weak_ptr<kit::GoogleMapView> map = mapView_;
    kit::RunLoop::main().post([map] {
        if (auto m = map.lock()) m->setMyLocationEnabled(true);
    });
}

void MyLocationViewController::observeValueForKeyPath(const std::string&, const std::optional<kit::GeoLocation>& newValue) {
    // An empty value is not counted as the first update, so the camera waits for a real position.
    if (firstLocationUpdate_ || !newValue) return;
    firstLocationUpdate_ = true;
    mapView_->setCamera(kit::CameraPosition::cameraWithTarget(newValue->coordinate, kFollowZoom));
}
