#pragma once
// The device's positions for a map view: a device location manager whose
// fixes and errors go to two callbacks (posted on the main run loop, never
// after stop()). The location permission applies as for any other user of
// the location services.

#include <functional>
#include <memory>

#include "kit/location/GeoLocation.h"
#include "kit/location/LocationError.h"

namespace kit {

class DeviceLocationManager;

class MapLocationFeed {
public:
    using LocationHandler = std::function<void(const GeoLocation&)>;
    using ErrorHandler = std::function<void(const LocationError&)>;

    MapLocationFeed(LocationHandler onLocation, ErrorHandler onError);
    ~MapLocationFeed();
    MapLocationFeed(const MapLocationFeed&) = delete;
    MapLocationFeed& operator=(const MapLocationFeed&) = delete;

    void start();
    void stop();
    bool isRunning() const { return running_; }

private:
    class Receiver;
    std::shared_ptr<Receiver> receiver_;
    std::shared_ptr<DeviceLocationManager> manager_;
    bool running_ = false;
};

}  // namespace kit
