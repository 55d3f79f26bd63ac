#pragma once
// The AMap map view: a slippy map drawn in the GCJ-02 datum that the AMap
// services answer in.
//
// Camera: a centre coordinate and a zoom level (3 ... 19, fractions
// allowed); the region is what the view's size shows of it. The centre sits
// at the screen anchor (fractions of the view's size, (0.5, 0.5) unless
// set). Points and coordinates convert by Web Mercator.
//
// Region callbacks: every real change of the camera (centre or zoom) sends
// mapViewRegionWillChangeAnimated at once; without animation
// mapViewRegionDidChangeAnimated follows at once, with animation after
// kAnimationDuration on the run loop's clock (the new camera applies at
// once: centerCoordinate(), conversions and taps follow it; only the drawing
// moves, see below). A change that leaves centre and zoom as they are sends
// nothing. A new change while an animated one is still running ends the
// running one first (its did-change goes out, then the new will-change;
// the drawing goes on from where it is). A user's drag
// (drag()) sends the pair without animation and stops user tracking; so
// does a user's zoom (MapZoomHandler: a pinch, the double tap, the desktop's
// wheel and zoom keys; zoom()), will-change at its first step and
// did-change when it ends, so a burst of wheel steps is one pair. A zoom
// without a point keeps the centre (at the screen anchor) where it is.
//
// Annotations: the map asks its delegate for a view for each annotation
// that is on screen (mapViewViewForAnnotation; nullptr: the stock pin, or
// the stock dot for the user's position), when it is added and whenever the
// camera or the view's size brings it into sight. Views of annotations that
// leave the screen or the map go to the reuse queue of their identifier,
// from which dequeueReusableAnnotationViewWithIdentifier hands them out
// again. Annotation views are subviews of an annotation layer under every
// subview the map's users add. A tap on an annotation view selects its
// annotation (delegate told); a tap elsewhere on the map deselects. A
// selected view that can show callouts gets the map's own callout with its
// annotation's title and subtitle (the user location's texts may change
// while it shows).
//
// The user's position: showsUserLocation starts the device's position
// updates (the location permission applies); each fix, turned into GCJ-02,
// updates userLocation() and goes to mapViewDidUpdateUserLocation; while
// the tracking mode is not None the map centres on it, animated. The user
// location is not among annotations().
//
// The map's size follows its superview's (flexible width and height), so a
// map made with an empty holder covers the holder once it gets a frame.
//
// Drawing: the map shows raster tiles (TileLayer, setting "maps.amapTileURL",
// else "maps.tileURL"; GCJ-02 tiles)
// or a neutral grid, its line overlays, the annotation views and the
// compass. An animated camera change is drawn moving (MapCameraAnimation):
// tiles, overlays, annotation views and the callout go from the camera drawn
// before to the new one over kAnimationDuration, a frame every display
// refresh, tiles only from memory until it arrives (the new camera's tiles
// are asked for at once); annotation views keep their frames at the new
// camera and are drawn moved by a translation added to their transform, and
// a view whose annotation the move takes off screen stays (in the reuse
// queue only when the drawing has left it behind, or the move ends). A
// change without animation, a drag or a zoom by the user ends the move at
// the new camera. Main thread only; the delegate is held weakly.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/location/GeoLocation.h"
#include "kit/location/LocationError.h"
#include "kit/maps/AMapUserLocation.h"
#include "kit/maps/Annotation.h"
#include "kit/maps/AnnotationView.h"
#include "kit/maps/MapCameraAnimation.h"
#include "kit/maps/MapTypes.h"
#include "kit/maps/MapPanHandler.h"
#include "kit/maps/MapZoomHandler.h"
#include "kit/maps/MapViewport.h"
#include "kit/maps/Overlay.h"
#include "kit/maps/SystemMapView.h"  // CoordinateRegion, CoordinateSpan
#include "kit/ui/Image.h"
#include "kit/ui/View.h"

namespace kit {

class AMapView;
class ImageView;
class MapCalloutView;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class MapLocationFeed;
class TileLayer;

// Every method is optional.
class AMapViewDelegate {
public:
    virtual ~AMapViewDelegate() = default;
    virtual void mapViewRegionWillChangeAnimated(AMapView&, bool /*animated*/) {}
    virtual void mapViewRegionDidChangeAnimated(AMapView&, bool /*animated*/) {}
    virtual std::shared_ptr<AnnotationView> mapViewViewForAnnotation(AMapView&,
                                                                     const std::shared_ptr<Annotation>&) {
        return nullptr;
    }
    virtual void mapViewDidSelectAnnotationView(AMapView&, AnnotationView&) {}
    virtual void mapViewDidDeselectAnnotationView(AMapView&, AnnotationView&) {}
    virtual void mapViewDidUpdateUserLocation(AMapView&, AMapUserLocation&, bool /*updatingLocation*/) {}
    virtual void mapViewDidFailToLocateUserWithError(AMapView&, const LocationError&) {}
    virtual void mapViewDidChangeUserTrackingMode(AMapView&, UserTrackingMode, bool /*animated*/) {}
};

// The camera as the map reports it.
struct AMapStatus {
    LocationCoordinate2D centerCoordinate;
    double zoomLevel = 0;
    double rotationDegree = 0;
    double cameraDegree = 0;
    Point screenAnchor{0.5, 0.5};
};

class AMapView : public View, public MapPanHandler::Map, public MapZoomHandler::Map {
public:
    static constexpr double kAnimationDuration = 0.35;
    static constexpr double kDefaultMinZoomLevel = 3;
    static constexpr double kDefaultMaxZoomLevel = 19;
    // Annotations this far (points) outside the view still get their views.
    static constexpr double kVisibilityMargin = 64;
    // The reuse identifier of the stock pins.
    static constexpr const char* kStockPinIdentifier = "kit.AMapView.pin";

    static std::shared_ptr<AMapView> create(Rect frame = Rect());
    explicit AMapView(Rect frame = Rect());
    ~AMapView() override;

    std::shared_ptr<AMapViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AMapViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // Camera.
    LocationCoordinate2D centerCoordinate() const { return center_; }
    void setCenterCoordinate(LocationCoordinate2D center, bool animated = false);
    double zoomLevel() const { return zoom_; }
    void setZoomLevel(double zoomLevel, bool animated = false);
    double minZoomLevel() const { return minZoom_; }
    void setMinZoomLevel(double zoomLevel);
    double maxZoomLevel() const { return maxZoom_; }
    void setMaxZoomLevel(double zoomLevel);
    CoordinateRegion region() const;
    // Centres on the region and takes the largest zoom that shows all of it;
    // invalid regions are ignored.
    void setRegion(const CoordinateRegion& region, bool animated = false);
    MapRect visibleMapRect() const { return viewport().visibleMapRect(); }
    Point screenAnchor() const { return anchor_; }
    void setScreenAnchor(Point anchor);
    AMapStatus getMapStatus() const;
    MapViewport viewport() const;

    // Ornaments.
    bool showsCompass() const { return showsCompass_; }
    void setShowsCompass(bool shows);
    Point compassOrigin() const { return compassOrigin_; }
    void setCompassOrigin(Point origin);
    Size compassSize() const { return Size{kCompassSide, kCompassSide}; }
    bool showsScale() const { return showsScale_; }
    void setShowsScale(bool shows) { showsScale_ = shows; }
    Point scaleOrigin() const { return scaleOrigin_; }
    void setScaleOrigin(Point origin) { scaleOrigin_ = origin; }

    // The user's position.
    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool shows);
    const std::shared_ptr<AMapUserLocation>& userLocation() const { return userLocation_; }
    UserTrackingMode userTrackingMode() const { return trackingMode_; }
    void setUserTrackingMode(UserTrackingMode mode, bool animated = false);

    // Annotations.
    void addAnnotation(const std::shared_ptr<Annotation>& annotation);
    void addAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations);
    void removeAnnotation(const std::shared_ptr<Annotation>& annotation);
    void removeAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations);
    const std::vector<std::shared_ptr<Annotation>>& annotations() const { return annotations_; }
    // The view showing the annotation now (nullptr when it has none).
    std::shared_ptr<AnnotationView> viewForAnnotation(const Annotation* annotation) const;
    std::shared_ptr<AnnotationView> dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);
    std::size_t reuseQueueCount(const std::string& identifier) const;
    // The layer the annotation views are subviews of.
    View& annotationLayer() const { return *annotationLayer_; }

    // Selection (one annotation at a time). Code that selects or deselects
    // tells the views and the delegate as a user's tap does.
    void selectAnnotation(const std::shared_ptr<Annotation>& annotation, bool animated);
    void deselectAnnotation(const std::shared_ptr<Annotation>& annotation, bool animated);
    std::vector<std::shared_ptr<Annotation>> selectedAnnotations() const;
    // The map's own callout while a selected annotation view that can show
    // callouts and whose annotation has a title is selected; else nullptr.
    std::shared_ptr<MapCalloutView> calloutView() const;

    // Overlays.
    void addOverlay(const std::shared_ptr<Overlay>& overlay);
    void addOverlays(const std::vector<std::shared_ptr<Overlay>>& overlays);
    void removeOverlay(const std::shared_ptr<Overlay>& overlay);
    void removeOverlays(const std::vector<std::shared_ptr<Overlay>>& overlays);
    const std::vector<std::shared_ptr<Overlay>>& overlays() const { return overlays_; }

    // Conversions; view nullptr: the root view's coordinates.
    LocationCoordinate2D convertPoint(Point point, const View* fromView) const;
    Point convertCoordinate(LocationCoordinate2D coordinate, const View* toView) const;

    // A user's drag of the map by the translation (points): the map content
    // follows the finger. The map's pan recogniser does the same step by
    // step (will-change when it begins, did-change when it ends).
    void drag(Point translation);
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    // A user's zoom by the levels about a point of the map view (none: the
    // centre), within the zoom limits, as one pinch.
    void zoom(double levels, std::optional<Point> about = std::nullopt);
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return pinch_; }

    // Drawing.
    const std::shared_ptr<TileLayer>& tileLayer() const { return tiles_; }
    // The map as it looks now, views on it included.
    std::shared_ptr<Image> takeSnapshot();

    void layoutSubviews() override;

private:
    static constexpr double kCompassSide = 30;
    std::shared_ptr<AMapView> self();
    void moveCamera(LocationCoordinate2D center, double zoom, bool animated);
    void finishRunningAnimation();
    void cameraDidChange();
    void refreshAnnotationViews();
    void placeView(AnnotationView& view, const Annotation& annotation);
    void enqueue(const std::shared_ptr<AnnotationView>& view);
    std::shared_ptr<AnnotationView> makeView(const std::shared_ptr<Annotation>& annotation);
    void userTapped(AnnotationView* view);
    void setSelection(const std::shared_ptr<Annotation>& annotation, bool animated);
    void userLocationChanged(const GeoLocation& location);
    void userLocationFailed(const LocationError& error);
    void redrawBase();
    void updateCallout();
    // Where the map is drawn now: its camera, or part way through a move.
    MapViewport drawnViewport() const;
    // Draws view moved by the offset from where its frame puts it.
    void setDrawnOffset(View& view, Point offset);
    void clearDrawnOffset(View& view) { setDrawnOffset(view, Point{}); }
    // The pan hooks.
    MapPanHandler& panHandler() override { return panHandler_; }
    bool panShouldBegin() override;
    MapViewport panStartViewport() const override { return viewport(); }
    void panDidBegin() override;
    void panMovedTo(LocationCoordinate2D center) override;
    void panDidEnd() override;
    // A finger on the map stops tracking and a running animation.
    void stopForFinger();
    // The zoom hooks.
    MapZoomHandler& zoomHandler() override { return zoomHandler_; }
    bool zoomShouldBegin() override;
    MapViewport zoomViewport() const override { return viewport(); }
    std::pair<double, double> zoomLimits() const override { return {minZoom_, maxZoom_}; }
    void zoomDidBegin() override { panDidBegin(); }
    void zoomMovedTo(LocationCoordinate2D center, double zoomLevel) override;
    void zoomDidEnd() override { panDidEnd(); }

    std::weak_ptr<AMapViewDelegate> delegate_;
    LocationCoordinate2D center_{39.90872, 116.39750};
    double zoom_ = 12;
    double minZoom_ = kDefaultMinZoomLevel;
    double maxZoom_ = kDefaultMaxZoomLevel;
    Point anchor_{0.5, 0.5};
    bool showsCompass_ = true;
    Point compassOrigin_;
    bool compassOriginSet_ = false;
    bool showsScale_ = true;
    Point scaleOrigin_{10, 10};
    bool showsUserLocation_ = false;
    std::shared_ptr<AMapUserLocation> userLocation_ = std::make_shared<AMapUserLocation>();
    UserTrackingMode trackingMode_ = UserTrackingMode::None;
    std::unique_ptr<MapLocationFeed> feed_;

    std::vector<std::shared_ptr<Annotation>> annotations_;
    std::map<const Annotation*, std::shared_ptr<AnnotationView>> placed_;
    std::map<std::string, std::vector<std::shared_ptr<AnnotationView>>> reuse_;
    std::shared_ptr<Annotation> selected_;
    std::vector<std::shared_ptr<Overlay>> overlays_;
    bool refreshing_ = false;
    bool refreshAgain_ = false;

    Cancellable pendingDidChange_;
    Cancellable tilesArrived_;
    Cancellable userLocationTexts_;
    std::shared_ptr<TileLayer> tiles_;
    std::shared_ptr<ImageView> baseView_;
    std::shared_ptr<View> annotationLayer_;
    std::shared_ptr<ImageView> compassView_;
    std::shared_ptr<MapCalloutView> callout_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    MapPanHandler panHandler_;
    std::shared_ptr<PinchGestureRecognizer> pinch_;
    MapZoomHandler zoomHandler_;
    std::string drawnKey_;
    std::uint64_t tileGeneration_ = 0;
    MapCameraAnimation cameraAnimation_;
    // The offsets views are drawn moved by (see setDrawnOffset).
    std::map<const View*, Point> drawnOffsets_;
};

}  // namespace kit
