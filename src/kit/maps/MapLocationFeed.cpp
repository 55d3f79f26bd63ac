/*
 * Connects a location manager, made on the first start(), to two callbacks through a Receiver
 * delegate. start() configures the manager once for best accuracy with no distance filter and
 * starts updates; stop() and start() may alternate afterwards. The destructor clears the
 * Receiver's live flag before stopping, so anything that is still delivered to the Receiver is
 * dropped.
 */
#include "kit/maps/MapLocationFeed.h"

#include "kit/location/DeviceLocationManager.h"

namespace kit {

class MapLocationFeed::Receiver : public DeviceLocationManagerDelegate {
public:
    Receiver(LocationHandler onLocation, ErrorHandler onError)
        : onLocation_(std::move(onLocation)), onError_(std::move(onError)) {}
    bool wantsLocationList() const override { return true; }
    void didUpdateLocations(DeviceLocationManager&, const std::vector<GeoLocation>& locations) override {
        // Only the newest fix of each batch reaches the handler.
        if (live && !locations.empty() && onLocation_) onLocation_(locations.back());
    }
    void didFailWithError(DeviceLocationManager&, const LocationError& error) override {
        if (live && onError_) onError_(error);
    }
    bool live = true;

private:
    LocationHandler onLocation_;
    ErrorHandler onError_;
};

MapLocationFeed::MapLocationFeed(LocationHandler onLocation, ErrorHandler onError)
    : receiver_(std::make_shared<Receiver>(std::move(onLocation), std::move(onError))) {}

MapLocationFeed::~MapLocationFeed() {
    receiver_->live = false;
    if (manager_) manager_->stopUpdatingLocation();
}

void MapLocationFeed::start() {
    // Repeated calls are ignored, so updates are started once per run.
    if (running_) return;
    running_ = true;
    if (!manager_) {
        manager_ = DeviceLocationManager::create();
        manager_->setDesiredAccuracy(kLocationAccuracyBest);
        manager_->setDistanceFilter(kDistanceFilterNone);
        manager_->setDelegate(receiver_);
    }
    manager_->startUpdatingLocation();
}

void MapLocationFeed::stop() {
    if (!running_) return;
    running_ = false;
    if (manager_) manager_->stopUpdatingLocation();
}

}  // namespace kit
