#pragma once
// The Google map view: a camera (target, zoom 2 ... 21 or the limits set,
// bearing), camera updates (fit bounds with a padding), the my-location
// layer fed by the device's position, and the delegate's reports.
//
// Reports, by default (events not held):
// - a camera change (set, moved, animated, or a user's drag) that really
//   changes the camera sends mapViewWillMove (gesture: true only for a
//   drag) and mapViewDidChangeCameraPosition with the new camera at once;
//   the new camera applies at once, also when animated;
// - a user's zoom (MapZoomHandler: a pinch, the double tap, the desktop's
//   wheel and zoom keys; zoom()) sends mapViewWillMove (gesture: true) at
//   its first step, a camera change per step, and settles when it ends, so
//   a burst of wheel steps settles once; nothing when zoom gestures are off;
// - the map settles when the change is over (on the next run-loop turn, or
//   after kAnimationDuration when animated): mapViewIdleAtCameraPosition,
//   then, once the visible tiles are drawn (loaded or failed),
//   mapViewDidFinishTileRendering and mapViewSnapshotReady;
// - the first settle happens when the map first enters a window.
// With setHoldsEvents(true) every report is kept instead, in the order it
// arose, and goes out only when the test delivers it (deliverEvent picks the
// first pending one of a kind, so a test chooses the order).
//
// The camera's target sits at the camera anchor (fractions of the view's
// size, the middle unless set), as the AMap map's centre sits at its screen
// anchor: a screen whose marker points below the middle puts the anchor
// there, and the zoom without a point (the zoom keys) keeps the place under
// it. Moving the anchor moves what the map shows, not the camera, and
// reports nothing.
//
// An animated camera change (animateToCameraPosition, animateWithCameraUpdate,
// the my-location button) is drawn moving (MapCameraAnimation): the tiles and
// the my-location dot go from the camera drawn before to the new one over
// kAnimationDuration, a frame every display refresh, tiles only from memory
// until it arrives (the new camera's tiles are asked for at once); camera(),
// the projection and the reports follow the new camera at once. A change
// without animation or a user's drag or zoom ends the move at the new camera,
// and so does the settle that ends the animation.
//
// "myLocation" is observable: with myLocationEnabled the device's fixes
// (WGS-84) become myLocation(), and every observer of the key path
// "myLocation" gets each new value (nullopt when the layer is switched off).
// Main thread only; the delegate is held weakly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/ObserverList.h"
#include "kit/foundation/RunLoop.h"
#include "kit/location/GeoLocation.h"
#include "kit/maps/CameraPosition.h"
#include "kit/maps/CameraUpdate.h"
#include "kit/maps/MapCameraAnimation.h"
#include "kit/maps/MapPanHandler.h"
#include "kit/maps/MapUISettings.h"
#include "kit/maps/MapViewport.h"
#include "kit/maps/MapZoomHandler.h"
#include "kit/ui/Image.h"
#include "kit/ui/View.h"

namespace kit {

class GoogleMapView;
class ImageView;
class MapLocationFeed;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class TileLayer;

enum class GoogleMapEvent {
    WillMove,
    DidChangeCameraPosition,
    IdleAtCameraPosition,
    DidFinishTileRendering,
    SnapshotReady,
};

// Every method is optional.
class GoogleMapViewDelegate {
public:
    virtual ~GoogleMapViewDelegate() = default;
    virtual void mapViewWillMove(GoogleMapView&, bool /*gesture*/) {}
    virtual void mapViewDidChangeCameraPosition(GoogleMapView&, const CameraPosition&) {}
    virtual void mapViewIdleAtCameraPosition(GoogleMapView&, const CameraPosition&) {}
    virtual void mapViewDidFinishTileRendering(GoogleMapView&) {}
    virtual void mapViewSnapshotReady(GoogleMapView&) {}
    // The my-location button was tapped: true when the delegate has moved
    // the camera itself; false lets the map centre on myLocation.
    virtual bool didTapMyLocationButtonForMapView(GoogleMapView&) { return false; }
};

class GoogleMapView : public View, public MapPanHandler::Map, public MapZoomHandler::Map {
public:
    static constexpr float kMinZoomLevel = 2;
    static constexpr float kMaxZoomLevel = 21;
    static constexpr double kAnimationDuration = 0.5;
    static constexpr double kButtonSide = 40;
    static constexpr double kButtonMargin = 12;

    using Observer = std::function<void(const std::string& keyPath, const std::optional<GeoLocation>& newValue)>;

    static std::shared_ptr<GoogleMapView> mapWithFrame(Rect frame, const CameraPosition& camera);
    GoogleMapView(Rect frame, const CameraPosition& camera);
    ~GoogleMapView() override;

    std::shared_ptr<GoogleMapViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GoogleMapViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Camera.
    const CameraPosition& camera() const { return camera_; }
    void setCamera(const CameraPosition& camera);
    void animateToCameraPosition(const CameraPosition& camera);
    void moveCamera(const CameraUpdate& update);
    void animateWithCameraUpdate(const CameraUpdate& update);
    float minZoom() const { return minZoom_; }
    float maxZoom() const { return maxZoom_; }
    // Ignored (and logged) when min > max; the camera is brought within.
    void setMinZoom(float minZoom, float maxZoom);
    // Where the target sits (see the top of this file); kept within the view.
    Point cameraAnchor() const { return anchor_; }
    void setCameraAnchor(Point anchor);

    // Projection.
    LocationCoordinate2D coordinateForPoint(Point point) const;
    Point pointForCoordinate(LocationCoordinate2D coordinate) const;
    MapViewport viewport() const;

    MapUISettings& settings() { return settings_; }

    // The my-location layer.
    bool isMyLocationEnabled() const { return myLocationEnabled_; }
    void setMyLocationEnabled(bool enabled);
    const std::optional<GeoLocation>& myLocation() const { return myLocation_; }
    // Key-value observing while the handle lasts; only "myLocation" is
    // observable (observers of other keys are kept and never called).
    [[nodiscard]] Cancellable addObserver(const std::string& keyPath, Observer observer);
    std::size_t observerCount() const;

    // A user's drag by the translation (points); nothing when scroll
    // gestures are off. The map's pan recogniser does the same step by step
    // (willMove when it begins, a camera change per step, settling at the end).
    void drag(Point translation);
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    // A user's zoom by the levels about a point of the map view (none: the
    // camera anchor), within the zoom limits, as one pinch.
    void zoom(double levels, std::optional<Point> about = std::nullopt);
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }

    // Report delivery (see the top of this file).
    void setHoldsEvents(bool hold);
    bool holdsEvents() const { return holdEvents_; }
    std::vector<GoogleMapEvent> pendingEvents() const;
    // Sends the first pending report of that kind; false when there is none.
    bool deliverEvent(GoogleMapEvent kind);
    void deliverAllEvents();

    // Drawing.
    const std::shared_ptr<TileLayer>& tileLayer() const { return tiles_; }
    std::shared_ptr<Image> takeSnapshot();
    // The my-location button (hidden unless enabled in the settings and the
    // layer is on); a tap asks the delegate, then (unless the delegate moved
    // the camera itself) animates the camera to myLocation. It sits at the
    // bottom right corner, kButtonMargin inside the button insets.
    View& myLocationButton() const { return *myLocationButton_; }
    // How far the map's own buttons keep from its edges beyond their margin,
    // for a screen whose other views lie over parts of the map. Unlike the
    // Google kit's padding, they leave the camera where it is (the camera
    // anchor places it).
    const EdgeInsets& buttonInsets() const { return buttonInsets_; }
    void setButtonInsets(EdgeInsets insets);

    void layoutSubviews() override;

protected:
    void didMoveToWindow() override;

private:
    struct Pending {
        GoogleMapEvent kind;
        CameraPosition camera;
        bool gesture = false;
    };
    void changeCamera(CameraPosition camera, bool animated, bool gesture);
    bool applyCamera(CameraPosition camera, bool gesture);
    // The pan hooks.
    MapPanHandler& panHandler() override { return panHandler_; }
    bool panShouldBegin() override;
    MapViewport panStartViewport() const override { return viewport(); }
    void panDidBegin() override;
    void panMovedTo(LocationCoordinate2D center) override;
    void panDidEnd() override;
    // The zoom hooks.
    MapZoomHandler& zoomHandler() override { return zoomHandler_; }
    bool zoomShouldBegin() override;
    MapViewport zoomViewport() const override { return viewport(); }
    std::pair<double, double> zoomLimits() const override { return {minZoom_, maxZoom_}; }
    void zoomDidBegin() override { panDidBegin(); }
    void zoomMovedTo(LocationCoordinate2D center, double zoomLevel) override;
    void zoomDidEnd() override { panDidEnd(); }
    void scheduleSettle(double delay);
    void settle();
    void renderIfDone();
    void emit(Pending event);
    void send(const Pending& event);
    void myLocationChanged(const GeoLocation& location);
    void notifyObservers();
    void redrawBase();
    void tappedMyLocationButton();
    // Where the map is drawn now: its camera, or part way through a move.
    MapViewport drawnViewport() const;
    // Ends a move that is drawn; the map is drawn at its camera.
    void stopDrawnMove();

    std::weak_ptr<GoogleMapViewDelegate> delegate_;
    CameraPosition camera_;
    float minZoom_ = kMinZoomLevel;
    float maxZoom_ = kMaxZoomLevel;
    Point anchor_{0.5, 0.5};
    MapUISettings settings_;
    bool myLocationEnabled_ = false;
    std::optional<GeoLocation> myLocation_;
    std::unique_ptr<MapLocationFeed> feed_;
    using Observers = ObserverList<const std::string&, const std::optional<GeoLocation>&>;
    std::map<std::string, std::unique_ptr<Observers>> observers_;  // by key path

    bool holdEvents_ = false;
    std::vector<Pending> pending_;
    Cancellable settleTimer_;
    Cancellable tilesArrived_;
    bool awaitingRender_ = false;
    bool settledOnce_ = false;

    std::shared_ptr<TileLayer> tiles_;
    std::shared_ptr<ImageView> baseView_;
    std::shared_ptr<View> myLocationDot_;
    std::shared_ptr<View> myLocationButton_;
    EdgeInsets buttonInsets_;
    std::string drawnKey_;
    std::uint64_t tileGeneration_ = 0;
    std::shared_ptr<PanGestureRecognizer> pan_;
    MapPanHandler panHandler_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    MapZoomHandler zoomHandler_;
    MapCameraAnimation cameraAnimation_;
};

}  // namespace kit
