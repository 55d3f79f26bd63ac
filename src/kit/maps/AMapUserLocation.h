#pragma once
// The device's own annotation on an AMap map view: its latest position (in
// the GCJ-02 datum the AMap map is drawn in), whether updates are running,
// and a title and subtitle that the map's users may set for its callout.
// It is not a point annotation.

#include <functional>
#include <optional>
#include <string>

#include "kit/foundation/ObserverList.h"
#include "kit/location/GeoLocation.h"
#include "kit/maps/Annotation.h"

namespace kit {

class AMapUserLocation : public Annotation {
public:
    LocationCoordinate2D coordinate() const override {
        return location_ ? location_->coordinate : LocationCoordinate2D{};
    }
    // nullopt until the first position.
    const std::optional<GeoLocation>& location() const { return location_; }
    void setLocation(std::optional<GeoLocation> location) { location_ = std::move(location); }
    bool isUpdating() const { return updating_; }
    void setUpdating(bool updating) { updating_ = updating; }

    std::optional<std::string> title() const override { return title_; }
    void setTitle(std::optional<std::string> title) {
        title_ = std::move(title);
        textChanged_.notify();
    }
    std::optional<std::string> subtitle() const override { return subtitle_; }
    void setSubtitle(std::optional<std::string> subtitle) {
        subtitle_ = std::move(subtitle);
        textChanged_.notify();
    }
    // Runs handler when the title or subtitle changes, while the handle lasts
    // (the map's hook: its callout shows the new texts).
    [[nodiscard]] Cancellable observeTextChanges(std::function<void()> handler) {
        return textChanged_.add(std::move(handler));
    }

private:
    std::optional<GeoLocation> location_;
    bool updating_ = false;
    std::optional<std::string> title_;
    std::optional<std::string> subtitle_;
    ObserverList<> textChanged_;
};

}  // namespace kit
