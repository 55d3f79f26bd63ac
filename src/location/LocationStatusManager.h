#pragma once
// The one status flag that every position service instance shares: true
// (1) while idle, false (0) while a coordinate conversion, or the reverse
// geocode that follows it, is in flight. While it is false every new fix on
// the AMap road is ignored, by every instance; it is the only serialisation
// between the place pickers, the search overlay and the home-screen
// position service. Main thread only.

#include <memory>

class LocationStatusManager {
public:
    // The one instance, made on first use (the flag starts at 1).
    static std::shared_ptr<LocationStatusManager> sharedManager();

    LocationStatusManager() = default;

    bool getReverseGeoderStatus() const { return isReverseGeoderSucess_; }
    void setReverseGeoderStatus(bool status) { isReverseGeoderSucess_ = status; }
    // The property's own accessors; the same flag.
    bool isReverseGeoderSucess() const { return isReverseGeoderSucess_; }
    void setIsReverseGeoderSucess(bool status) { isReverseGeoderSucess_ = status; }

private:
    bool isReverseGeoderSucess_ = true;
};
