#pragma once
// The user-facing controls of a Google map view: which buttons show and
// which gestures act. The map redraws when one changes.

#include <functional>

namespace kit {

class MapUISettings {
public:
    bool compassButton() const { return compassButton_; }
    void setCompassButton(bool on) { set(compassButton_, on); }
    bool myLocationButton() const { return myLocationButton_; }
    void setMyLocationButton(bool on) { set(myLocationButton_, on); }
    bool scrollGestures() const { return scrollGestures_; }
    void setScrollGestures(bool on) { set(scrollGestures_, on); }
    bool zoomGestures() const { return zoomGestures_; }
    void setZoomGestures(bool on) { set(zoomGestures_, on); }
    void setAllGesturesEnabled(bool on) {
        setScrollGestures(on);
        setZoomGestures(on);
    }
    // Run after every change (the map's own hook).
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    void set(bool& field, bool on) {
        if (field == on) return;
        field = on;
        if (changed_) changed_();
    }
    bool compassButton_ = false;
    bool myLocationButton_ = false;
    bool scrollGestures_ = true;
    bool zoomGestures_ = true;
    std::function<void()> changed_;
};

}  // namespace kit
