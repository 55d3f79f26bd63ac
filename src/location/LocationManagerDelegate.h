#pragma once
// What the place-picker position service (LocationManager) reports. Every
// method is optional: the default bodies do nothing, which is what an
// unanswered message does. All calls come on the main run loop.

#include <string>

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;

    // A non-empty nearby list is ready (getLocationPoiArray).
    virtual void locationFinished() {}
    // A nearby lookup was answered with no place at all (an AMap reverse
    // geocode without points of interest, as outside China, or a Google
    // nearby search without results): the lookup is over, nothing to show.
    // The nearby list is empty; the default place is left as it was.
    virtual void locationFoundNothing() {}
    // A keyword search was answered (getLocationSearchPoiArray), also when it
    // found nothing.
    virtual void locationSearchPoiFinished() {}
    // A keyword search failed (transport error, HTTP error, or the service
    // refused it); the text says why. Only the newest search reports. The
    // keyword list is left as it was: a failure is not "nothing found".
    virtual void locationSearchPoiFailed(const std::string& message) { (void)message; }
    // A Google Places nearby search failed (transport error, HTTP error, or
    // the service refused it, as "REQUEST_DENIED" or "OVER_QUERY_LIMIT");
    // the text says why. Only the newest search reports. The nearby list is
    // left as it was.
    virtual void locationNearbyFailed(const std::string& message) { (void)message; }
    // Never sent.
    virtual void locationUpdate() {}
    // The device could not find its position (other than a refusal).
    virtual void locationFailed() {}
    // The user refused location access.
    virtual void locationDenied() {}
    // A start found the device's location services turned off.
    virtual void locationServerDisibled() {}
    // Never sent.
    virtual void locationTimeOut() {}
    // The map service failed (coordinate conversion, reverse geocode or
    // keyword search); the text says why.
    virtual void locationMapABCFailed(const std::string& message) { (void)message; }
};
