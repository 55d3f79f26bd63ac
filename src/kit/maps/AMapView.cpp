/*
 * Implements a slippy map whose camera (center_, zoom_, anchor_) changes through moveCamera or the
 * pan and zoom handler hooks, each change ending in cameraDidChange, which re-places annotation
 * views at once and marks layout so layoutSubviews redraws the base image. redrawBase skips
 * drawing when a key built from everything it draws matches the last one. Annotation views come
 * from the delegate or stock pins, live in placed_ by annotation address, and go to reuse_ queues
 * when they leave the screen or the map. During an animated move the camera already holds the new
 * values while cameraAnimation_ gives the drawn camera, and views, the callout and the base image
 * follow the drawn one through drawn offsets. One annotation at most is selected, and the callout
 * follows it.
 */
#include "kit/maps/AMapView.h"

#include "kit/foundation/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/location/CoordinateConverter.h"
#include "kit/maps/MapCalloutView.h"
#include "kit/maps/MapCanvas.h"
#include "kit/maps/MapLocationFeed.h"
#include "kit/maps/MapProjection.h"
#include "kit/maps/PinAnnotationView.h"
#include "kit/maps/TileLayer.h"
#include "kit/maps/UserLocationView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace kit {

namespace {

// The tap that selects an annotation view's annotation; the map is found
// through the view's superviews, so a view that left its map does nothing.
class AnnotationTap : public TapGestureRecognizer {
public:
    // The recognizer holds no map pointer; the static hook finds the map only when the tap
    // arrives.
    AnnotationTap() : TapGestureRecognizer([](GestureRecognizer& g) { tapped(g); }) {}
    static void tapped(GestureRecognizer& g);
};

}  // namespace

// self() and moveCamera's weak_from_this need the map to be owned by a shared_ptr, which this
// gives.
std::shared_ptr<AMapView> AMapView::create(Rect frame) { return std::make_shared<AMapView>(frame); }

// The animation's callback runs once for each drawn frame of a move and once when the move ends.
AMapView::AMapView(Rect frame)
    : View(frame), cameraAnimation_([this] {
          // A frame of a moving camera: drawn when the window next lays out.
          setNeedsLayout();
          setNeedsDisplay();
          // Arrived: the views the move took off screen go now.
          if (!cameraAnimation_.isRunning()) refreshAnnotationViews();
      }) {
    // The map fills whatever holds it, also when made before its holder
    // has a size.
    setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    setClipsToBounds(true);
    // The ground colour shows wherever no tile has been drawn.
    setBackgroundColor(MapCanvas::groundColor());
    // The AMap map draws in GCJ-02: its tiles may come from a template of
    // their own ("maps.amapTileURL"), else from the shared one.
    tiles_ = TileLayer::create(
        Settings::shared().string("maps.amapTileURL", Settings::shared().string("maps.tileURL")));
    // The map holds these handles, so the hooks never outlive it.
    tilesArrived_ = tiles_->addListener([this] {
        // The generation is part of redrawBase's key, so a tile that arrives redraws an unmoved
        // map; without the bump the key would match and the new tile would never be shown.
        ++tileGeneration_;
        setNeedsLayout();
        setNeedsDisplay();
    });
    // Subviews use the map's own coordinates, with origin zero rather than the frame's origin.
    Rect own(0, 0, frame.width(), frame.height());
    baseView_ = std::make_shared<ImageView>(own);
    baseView_->setUserInteractionEnabled(false);
    addSubview(baseView_);
    // Added in order, so annotations sit above the base and the compass sits above the
    // annotations.
    annotationLayer_ = View::create(own);
    addSubview(annotationLayer_);
    compassView_ = std::make_shared<ImageView>(Rect(0, 0, kCompassSide, kCompassSide));
    compassView_->setImage(MapCanvas::compassImage(kCompassSide));
    compassView_->setUserInteractionEnabled(false);
    addSubview(compassView_);
    // Default compass place is top right, 10 points in. A width of 320 gives x = 320 - 30 - 10 =
    // 280; a width of 20 would go negative and is clamped to 0.
    compassOrigin_ = Point{std::max(0.0, frame.width() - kCompassSide - 10), 10};
    compassView_->setFrame(Rect(compassOrigin_, compassSize()));

    // The callout shows the user location's texts, so it is rebuilt when they change while that
    // annotation is selected.
    userLocationTexts_ = userLocation_->observeTextChanges([this] {
        if (selected_ == userLocation_) updateCallout();
    });

    // A tap on the map itself clears the selection; annotation views carry their own
    // AnnotationTap.
    auto tap = TapGestureRecognizer::create([](GestureRecognizer& g) {
        if (auto* map = dynamic_cast<AMapView*>(g.view()); map && map->selected_)
            map->deselectAnnotation(map->selected_, true);
    });
    addGestureRecognizer(tap);
    // pan_ and pinch_ are kept for the accessors, and pinch_ also so that a starting pan can end a
    // wheel zoom.
    pan_ = MapPanHandler::makeRecognizer();
    addGestureRecognizer(pan_);
    pinch_ = MapZoomHandler::makePinchRecognizer();
    addGestureRecognizer(pinch_);
    addGestureRecognizer(MapZoomHandler::makeDoubleTapRecognizer());
}

AMapView::~AMapView() = default;

// The lookup assumes the nesting view, then annotationLayer_, then map. A view placed anywhere
// else finds no map, and a disabled view or one without an annotation selects nothing.
void AnnotationTap::tapped(GestureRecognizer& g) {
    auto* view = dynamic_cast<AnnotationView*>(g.view());
    if (!view || !view->superview()) return;
    if (auto* map = dynamic_cast<AMapView*>(view->superview()->superview())) {
        if (view->isEnabled() && view->annotation()) map->selectAnnotation(view->annotation(), true);
    }
}

// shared_from_this comes from View; the downcast is static because this object is an AMapView.
std::shared_ptr<AMapView> AMapView::self() { return std::static_pointer_cast<AMapView>(shared_from_this()); }

// The camera as set; during a move this is already the destination.
MapViewport AMapView::viewport() const {
    return MapViewport(center_, zoom_, bounds().size, anchor_);
}

// With no drawn camera the map is drawn at its camera. Otherwise the animation's centre is already
// in map points, hence atMapPoint.
MapViewport AMapView::drawnViewport() const {
    auto drawn = cameraAnimation_.drawnCamera();
    if (!drawn) return viewport();
    return MapViewport::atMapPoint(drawn->center, drawn->zoom, bounds().size, anchor_);
}

// Camera -------------------------------------------------------------------

void AMapView::setCenterCoordinate(LocationCoordinate2D center, bool animated) {
    // An invalid centre is dropped before any delegate call.
    if (!center.isValid()) return;
    moveCamera(center, zoom_, animated);
}

void AMapView::setZoomLevel(double zoomLevel, bool animated) {
    // Only non-finite values are dropped here; finite ones outside the limits are clamped by
    // moveCamera.
    if (!std::isfinite(zoomLevel)) return;
    moveCamera(center_, zoomLevel, animated);
}

// Clamped into 3...19, and max is raised to keep min <= max. Setting 15 while max is 12 and zoom
// is 12 makes max 15 and jumps the camera to 15 without animation, with the will/did pair sent.
void AMapView::setMinZoomLevel(double zoomLevel) {
    if (!std::isfinite(zoomLevel)) return;
    minZoom_ = std::clamp(zoomLevel, kDefaultMinZoomLevel, kDefaultMaxZoomLevel);
    maxZoom_ = std::max(maxZoom_, minZoom_);
    if (zoom_ < minZoom_) moveCamera(center_, minZoom_, false);
}

// Mirror of setMinZoomLevel: min is lowered to keep min <= max, and a zoom above the new max snaps
// down.
void AMapView::setMaxZoomLevel(double zoomLevel) {
    if (!std::isfinite(zoomLevel)) return;
    maxZoom_ = std::clamp(zoomLevel, kDefaultMinZoomLevel, kDefaultMaxZoomLevel);
    minZoom_ = std::min(minZoom_, maxZoom_);
    if (zoom_ > maxZoom_) moveCamera(center_, maxZoom_, false);
}

// Latitude span is read off the top and bottom of the middle column, because Mercator spacing of
// latitudes is not linear. Longitude span is linear: a 512-point view over a world 1024 points
// wide gives 180, capped at 360 when the world is narrower than the view. The centre is the view's
// middle, not the anchor.
CoordinateRegion AMapView::region() const {
    Size s = bounds().size;
    MapViewport vp = viewport();
    LocationCoordinate2D top = vp.coordinateForPoint(Point{s.width / 2, 0});
    LocationCoordinate2D bottom = vp.coordinateForPoint(Point{s.width / 2, s.height});
    CoordinateRegion r;
    r.center = vp.coordinateForPoint(Point{s.width / 2, s.height / 2});
    r.span.latitudeDelta = top.latitude - bottom.latitude;
    r.span.longitudeDelta = std::min(360.0, s.width / MapProjection::worldWidthInPoints(zoom_) * 360.0);
    return r;
}

// Each axis gives the zoom at which the region's extent fills that axis: log2(view size / extent
// at zoom 0), since each level doubles the scale. A span 200 points wide at zoom 0 in a 400-point
// view gives 1. The smaller of the two fits both axes. A view with no area keeps the current zoom.
void AMapView::setRegion(const CoordinateRegion& region, bool animated) {
    if (!region.isValid()) return;
    Size s = bounds().size;
    double zoom = zoom_;
    if (s.width > 0 && s.height > 0) {
        double k0 = MapProjection::pointsPerMapPoint(0);
        double dx = region.span.longitudeDelta / 360.0 * kMapWorldSize * k0;
        MapRect r = MapProjection::mapRectForCoordinates(
            {region.center.latitude + region.span.latitudeDelta / 2, region.center.longitude},
            {region.center.latitude - region.span.latitudeDelta / 2, region.center.longitude});
        double dy = r.size.height * k0;
        // A zero span puts no limit on its axis; maxZoom_ stands in and is then clamped by
        // moveCamera.
        double zx = dx > 0 ? std::log2(s.width / dx) : maxZoom_;
        double zy = dy > 0 ? std::log2(s.height / dy) : maxZoom_;
        zoom = std::min(zx, zy);
    }
    moveCamera(region.center, zoom, animated);
}

// Clamped, so (1.4, -0.2) becomes (1, 0). The shown area shifts, but no region callbacks are sent.
void AMapView::setScreenAnchor(Point anchor) {
    anchor.x = std::clamp(anchor.x, 0.0, 1.0);
    anchor.y = std::clamp(anchor.y, 0.0, 1.0);
    if (anchor == anchor_) return;
    anchor_ = anchor;
    cameraDidChange();
}

// Rotation and camera angle stay at their defaults of 0; the map keeps no such state.
AMapStatus AMapView::getMapStatus() const {
    AMapStatus status;
    status.centerCoordinate = center_;
    status.zoomLevel = zoom_;
    status.screenAnchor = anchor_;
    return status;
}

// Only a pending animated did-change is sent early, which keeps will/did pairs balanced. The drawn
// animation itself is not stopped here.
void AMapView::finishRunningAnimation() {
    if (!pendingDidChange_.isPending()) return;
    pendingDidChange_.cancel();
    if (auto d = delegate()) d->mapViewRegionDidChangeAnimated(*this, true);
}

// Clamping comes first, so a request beyond a limit that lands on the current camera sends
// nothing.
void AMapView::moveCamera(LocationCoordinate2D center, double zoom, bool animated) {
    zoom = std::clamp(zoom, minZoom_, maxZoom_);
    // Exact comparison, with no tolerance.
    if (center == center_ && zoom == zoom_) return;
    finishRunningAnimation();
    if (auto d = delegate()) d->mapViewRegionWillChangeAnimated(*this, animated);
    // Read before center_ and zoom_ change, because viewport() is built from them.
    MapCameraAnimation::Camera before{viewport().centerMapPoint(), zoom_};
    center_ = center;
    zoom_ = zoom;
    if (animated) {
        // Drawn from where the map is drawn now; the new camera's tiles
        // load meanwhile.
        cameraAnimation_.start(before, MapCameraAnimation::Camera{viewport().centerMapPoint(), zoom_},
                               kAnimationDuration);
        // Requesting each destination tile starts its load; while the move runs, redrawBase draws
        // only from cachedTile.
        MapCanvas::forEachVisibleTile(viewport(), [this](int z, int x, int y) { tiles_->tile(z, x, y); });
    } else {
        // Without animation the drawing jumps, so a move in progress is cut off at the new camera.
        cameraAnimation_.stop();
    }
    cameraDidChange();
    if (animated) {
        // Held while the delegate hears of it: it may let the map go.
        std::weak_ptr<View> weak = weak_from_this();
        // The handle lets finishRunningAnimation cancel this and send the did-change early. The
        // static_cast holds because the weak pointer came from this map.
        pendingDidChange_ = RunLoop::main().after(kAnimationDuration, [weak] {
            auto view = weak.lock();
            if (!view) return;
            auto* map = static_cast<AMapView*>(view.get());
            // The move is over: the map is drawn at its camera.
            if (map->cameraAnimation_.isRunning()) {
                map->cameraAnimation_.stop();
                map->cameraDidChange();
            }
            if (auto d = map->delegate()) d->mapViewRegionDidChangeAnimated(*map, true);
        });
    } else if (auto d = delegate()) {
        d->mapViewRegionDidChangeAnimated(*this, false);
    }
}

// Annotation frames follow the camera at once; the base image waits for the next layout.
void AMapView::cameraDidChange() {
    refreshAnnotationViews();
    setNeedsLayout();
    setNeedsDisplay();
}

// The handler is given the map as its MapPanHandler::Map; the pan hooks below are how it reports
// the drag.
void AMapView::drag(Point translation) { panHandler_.drag(*this, translation); }

// Tracking is reported off without animation. A pending did-change goes out before the drawing
// jumps to the camera.
void AMapView::stopForFinger() {
    if (trackingMode_ != UserTrackingMode::None) {
        trackingMode_ = UserTrackingMode::None;
        if (auto d = delegate()) d->mapViewDidChangeUserTrackingMode(*this, trackingMode_, false);
    }
    finishRunningAnimation();
    if (cameraAnimation_.isRunning()) {
        cameraAnimation_.stop();  // the map is drawn where the finger takes it
        cameraDidChange();
    }
}

bool AMapView::panShouldBegin() {
    // Always returns true; by contrast, zoomShouldBegin refuses while a pan runs, so pan wins over
    // pinch.
    pinch_->endPinch();  // the wheel's zoom ends before the drag
    stopForFinger();
    return true;
}

// Zoom reuses these hooks, so a user's zoom sends the same unanimated pair.
void AMapView::panDidBegin() {
    if (auto d = delegate()) d->mapViewRegionWillChangeAnimated(*this, false);
}

// Only the centre moves; the did-change waits for panDidEnd.
void AMapView::panMovedTo(LocationCoordinate2D center) {
    if (center == center_) return;
    center_ = center;
    cameraDidChange();
}

void AMapView::panDidEnd() {
    if (auto d = delegate()) d->mapViewRegionDidChangeAnimated(*this, false);
}

void AMapView::zoom(double levels, std::optional<Point> about) { zoomHandler_.zoomBy(*this, levels, about); }

// A zoom cannot start during a pan.
bool AMapView::zoomShouldBegin() {
    if (panHandler_.isPanning()) return false;
    stopForFinger();
    return true;
}

// Assigned without clamping; the handler is expected to stay within zoomLimits().
void AMapView::zoomMovedTo(LocationCoordinate2D center, double zoomLevel) {
    center_ = center;
    zoom_ = zoomLevel;
    cameraDidChange();
}

// Ornaments ----------------------------------------------------------------

void AMapView::setShowsCompass(bool shows) {
    showsCompass_ = shows;
    compassView_->setHidden(!shows);
}

// Once set, the origin sticks and layoutSubviews no longer moves the compass to the top right.
void AMapView::setCompassOrigin(Point origin) {
    compassOrigin_ = origin;
    compassOriginSet_ = true;
    compassView_->setFrame(Rect(origin, compassSize()));
}

// Layout and drawing ---------------------------------------------------------

void AMapView::layoutSubviews() {
    // Resizing reruns refreshAnnotationViews because a new size changes which annotations are in
    // sight.
    Size s = bounds().size;
    Rect own(0, 0, s.width, s.height);
    baseView_->setFrame(own);
    annotationLayer_->setFrame(own);
    if (!compassOriginSet_) compassOrigin_ = Point{std::max(0.0, s.width - kCompassSide - 10), 10};
    compassView_->setFrame(Rect(compassOrigin_, compassSize()));
    refreshAnnotationViews();
    redrawBase();
}

// The key holds every input to the drawing. A matching key skips drawing. The running flag is in
// it so the final frame of a move is redrawn with loaded tiles instead of cached ones.
void AMapView::redrawBase() {
    Size s = bounds().size;
    MapViewport vp = drawnViewport();
    char key[256];
    std::snprintf(key, sizeof key, "%.6f,%.6f,%.9f,%.3f,%.3f,%.4f,%.4f,%zu,%llu,%d", vp.centerMapPoint().x,
                  vp.centerMapPoint().y, vp.zoomLevel(), s.width, s.height, anchor_.x, anchor_.y,
                  overlays_.size(), static_cast<unsigned long long>(tileGeneration_),
                  int(cameraAnimation_.isRunning()));
    std::string k = key;
    // Addresses catch one overlay being swapped for another, which the count alone would miss.
    for (const auto& o : overlays_) k += "," + std::to_string(reinterpret_cast<std::uintptr_t>(o.get()));
    if (k == drawnKey_) return;
    drawnKey_ = k;
    // The lambdas hold their own copy of the layer pointer, not this.
    auto tiles = tiles_;
    MapCanvas::TileLookup lookup = [tiles](int z, int x, int y) { return tiles->tile(z, x, y); };
    // A moving map draws the tiles at hand, and where its level has none
    // those of the levels about it: it would ask for every tile it passes.
    MapCanvas::TileLookup atHand;
    if (cameraAnimation_.isRunning()) {
        atHand = [tiles](int z, int x, int y) { return tiles->cachedTile(z, x, y); };
        lookup = atHand;
    }
    baseView_->setImage(MapCanvas::drawBase(vp, lookup, overlays_, atHand));
}

// Pending layout is flushed first so the base image matches the current camera.
std::shared_ptr<Image> AMapView::takeSnapshot() {
    layoutIfNeeded();
    return MapCanvas::snapshot(*this);
}

// The user's position --------------------------------------------------------

void AMapView::setShowsUserLocation(bool shows) {
    // A repeated value does nothing. The feed is made once and then started and stopped.
    if (shows == showsUserLocation_) return;
    showsUserLocation_ = shows;
    if (shows) {
        if (!feed_) {
            feed_ = std::make_unique<MapLocationFeed>([this](const GeoLocation& l) { userLocationChanged(l); },
                                                      [this](const LocationError& e) { userLocationFailed(e); });
        }
        userLocation_->setUpdating(true);
        feed_->start();
    } else {
        if (feed_) feed_->stop();
        userLocation_->setUpdating(false);
        // Clearing the location removes the dot, because refresh shows it only while it has a
        // location. The selection is dropped without any deselect call to the view or the
        // delegate.
        userLocation_->setLocation(std::nullopt);
        if (selected_ == userLocation_) selected_ = nullptr;
        refreshAnnotationViews();  // also takes the callout away
    }
}

// Turning tracking on also turns the user location on. With no fix yet, the camera moves at the
// next fix.
void AMapView::setUserTrackingMode(UserTrackingMode mode, bool animated) {
    if (mode == trackingMode_) return;
    trackingMode_ = mode;
    if (mode != UserTrackingMode::None && !showsUserLocation_) setShowsUserLocation(true);
    if (auto d = delegate()) d->mapViewDidChangeUserTrackingMode(*this, mode, animated);
    if (mode != UserTrackingMode::None && userLocation_->location())
        moveCamera(userLocation_->coordinate(), zoom_, animated);
}

// Fixes arrive in WGS-84 and are converted to GCJ-02, the datum the map draws in, before they are
// stored or reported.
void AMapView::userLocationChanged(const GeoLocation& location) {
    if (!showsUserLocation_) return;
    GeoLocation shown = location;
    shown.coordinate = CoordinateConverter::wgs84ToGcj02(location.coordinate);
    userLocation_->setLocation(shown);
    userLocation_->setUpdating(true);
    refreshAnnotationViews();
    if (auto d = delegate()) d->mapViewDidUpdateUserLocation(*this, *userLocation_, true);
    // Re-checked because the delegate call above may have hidden the user location.
    if (trackingMode_ != UserTrackingMode::None && showsUserLocation_)
        moveCamera(shown.coordinate, zoom_, true);
}

// Errors that come after the location was hidden are dropped.
void AMapView::userLocationFailed(const LocationError& error) {
    if (!showsUserLocation_) return;
    if (auto d = delegate()) d->mapViewDidFailToLocateUserWithError(*this, error);
}

// Annotations ------------------------------------------------------------------

void AMapView::addAnnotation(const std::shared_ptr<Annotation>& annotation) {
    // Null, the user location and an annotation already present (same pointer) are ignored.
    if (!annotation || annotation == userLocation_) return;
    if (std::find(annotations_.begin(), annotations_.end(), annotation) != annotations_.end()) return;
    annotations_.push_back(annotation);
    refreshAnnotationViews();
}

void AMapView::addAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations) {
    for (const auto& a : annotations) addAnnotation(a);
}

void AMapView::removeAnnotation(const std::shared_ptr<Annotation>& annotation) {
    auto it = std::find(annotations_.begin(), annotations_.end(), annotation);
    if (it == annotations_.end()) return;
    auto keep = *it;  // the caller's pointer may be an element of annotations_
    annotations_.erase(it);
    // The annotation's on-screen view goes to its reuse queue. The selection is cleared without
    // delegate calls, but the callout is hidden.
    if (auto p = placed_.find(keep.get()); p != placed_.end()) {
        auto view = p->second;
        placed_.erase(p);
        enqueue(view);
    }
    if (selected_ == keep) {
        selected_ = nullptr;
        updateCallout();
    }
}

void AMapView::removeAnnotations(const std::vector<std::shared_ptr<Annotation>>& annotations) {
    auto copy = annotations;  // the caller may pass annotations() itself
    for (const auto& a : copy) removeAnnotation(a);
}

// Only annotations that have a view on screen are found.
std::shared_ptr<AnnotationView> AMapView::viewForAnnotation(const Annotation* annotation) const {
    auto it = placed_.find(annotation);
    return it == placed_.end() ? nullptr : it->second;
}

// Last in, first out; the view is prepared for reuse before it is handed out.
std::shared_ptr<AnnotationView> AMapView::dequeueReusableAnnotationViewWithIdentifier(
    const std::string& identifier) {
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    auto view = it->second.back();
    it->second.pop_back();
    view->prepareForReuse();
    return view;
}

std::size_t AMapView::reuseQueueCount(const std::string& identifier) const {
    auto it = reuse_.find(identifier);
    return it == reuse_.end() ? 0 : it->second.size();
}

// The drawn offset comes off first so a later owner gets the view's own transform back. A view
// without a reuse identifier is only detached, and placed_ no longer holds it.
void AMapView::enqueue(const std::shared_ptr<AnnotationView>& view) {
    clearDrawnOffset(*view);
    view->removeFromSuperview();
    if (view->isSelected()) view->setSelected(false, false);
    if (view->reuseIdentifier()) reuse_[*view->reuseIdentifier()].push_back(view);
}

// The delegate is asked first. A nullptr gets the stock dot for the user location, or else a
// reused or new stock pin. A view bound to another annotation is rebound.
std::shared_ptr<AnnotationView> AMapView::makeView(const std::shared_ptr<Annotation>& annotation) {
    std::shared_ptr<AnnotationView> view;
    if (auto d = delegate()) view = d->mapViewViewForAnnotation(*this, annotation);
    if (!view) {
        if (annotation == userLocation_) {
            view = UserLocationView::create(annotation);
        } else {
            view = dequeueReusableAnnotationViewWithIdentifier(kStockPinIdentifier);
            if (!view) view = PinAnnotationView::create(annotation, std::string(kStockPinIdentifier));
        }
    }
    if (view->annotation() != annotation) view->setAnnotation(annotation);
    return view;
}

// The frame sits at the camera's point plus centerOffset. If the camera puts the annotation at
// (100, 200) and the move draws it at (130, 180), the view is drawn shifted by (30, -20).
void AMapView::placeView(AnnotationView& view, const Annotation& annotation) {
    Point p = viewport().pointForCoordinate(annotation.coordinate());
    Point off = view.centerOffset();
    view.setCenter(Point{p.x + off.x, p.y + off.y});
    // Its frame follows the camera (taps do); it is drawn where the map is.
    Point drawn = cameraAnimation_.isRunning() ? drawnViewport().pointForCoordinate(annotation.coordinate()) : p;
    setDrawnOffset(view, Point{drawn.x - p.x, drawn.y - p.y});
}

// Only the change from the old offset goes into the transform, so the owner's own transform
// survives. Going from (30, -20) to (10, -5) adds (-20, 15). Zero offsets are erased, so the map
// holds only shifted views.
void AMapView::setDrawnOffset(View& view, Point offset) {
    auto it = drawnOffsets_.find(&view);
    Point old = it == drawnOffsets_.end() ? Point{} : it->second;
    if (old == offset) return;
    // Added to whatever transform the view's owner gave it.
    AffineTransform t = view.transform();
    t.tx += offset.x - old.x;
    t.ty += offset.y - old.y;
    view.setTransform(t);
    if (offset == Point{}) drawnOffsets_.erase(&view);
    else drawnOffsets_[&view] = offset;
}

// The delegate, reached through makeView, may add, remove or select, and each of those calls back
// here. A nested call only sets refreshAgain_, and the loop reruns. The area is the bounds widened
// by the margin: a 320x480 view accepts points from -64 to 384 and -64 to 544.
void AMapView::refreshAnnotationViews() {
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        refreshAgain_ = false;
        Size s = bounds().size;
        bool hasArea = s.width > 0 && s.height > 0;
        Rect area(-kVisibilityMargin, -kVisibilityMargin, s.width + 2 * kVisibilityMargin,
                  s.height + 2 * kVisibilityMargin);
        MapViewport vp = viewport();
        bool moving = cameraAnimation_.isRunning();
        MapViewport drawnVp = moving ? drawnViewport() : vp;

        // A copy, because the delegate may change annotations_ while views are made.
        std::vector<std::shared_ptr<Annotation>> shown = annotations_;
        if (showsUserLocation_ && userLocation_->location()) shown.push_back(userLocation_);
        // Linear search on each call. A view without area shows nothing; during a move, an already
        // placed view also stays while the drawn map still has it in the area.
        auto isShown = [&](const Annotation* a) {
            auto it = std::find_if(shown.begin(), shown.end(), [a](const auto& s) { return s.get() == a; });
            if (it == shown.end() || !hasArea) return false;
            if (area.contains(vp.pointForCoordinate((*it)->coordinate()))) return true;
            // A view the map has stays while a move still draws it in sight.
            return moving && placed_.count(a) && area.contains(drawnVp.pointForCoordinate((*it)->coordinate()));
        };
        // Views whose annotation left the map or the screen go to the queue.
        for (auto it = placed_.begin(); it != placed_.end();) {
            // erase returns the next iterator; the view is queued only after leaving placed_.
            if (isShown(it->first)) {
                ++it;
                continue;
            }
            auto view = it->second;
            it = placed_.erase(it);
            enqueue(view);
        }
        for (const auto& annotation : shown) {
            if (!isShown(annotation.get())) continue;
            auto found = placed_.find(annotation.get());
            if (found != placed_.end()) {
                placeView(*found->second, *annotation);
                continue;
            }
            auto view = makeView(annotation);
            // The delegate may have removed the annotation or hidden the user location while
            // making the view; such a view goes straight to the queue.
            bool stillThere = annotation == userLocation_
                                  ? showsUserLocation_
                                  : std::find(annotations_.begin(), annotations_.end(), annotation) !=
                                        annotations_.end();
            if (!stillThere) {
                enqueue(view);
                continue;
            }
            placed_[annotation.get()] = view;
            annotationLayer_->addSubview(view);
            // Reused views already carry the tap; a second one would select twice.
            bool hasTap = false;
            for (const auto& g : view->gestureRecognizers())
                if (dynamic_cast<AnnotationTap*>(g.get())) hasTap = true;
            if (!hasTap) view->addGestureRecognizer(std::make_shared<AnnotationTap>());
            placeView(*view, *annotation);
            // A selected annotation that gets a new view is shown selected again, with no delegate
            // call.
            if (selected_ == annotation && !view->isSelected()) view->setSelected(true, false);
        }
    } while (refreshAgain_);
    refreshing_ = false;
    // The callout is placed once, after every view has settled.
    updateCallout();
}

// The callout is kept when hidden and only detached, so having a superview marks it as showing.
std::shared_ptr<MapCalloutView> AMapView::calloutView() const {
    return callout_ && callout_->superview() ? callout_ : nullptr;
}

// Hidden when there is no selection, the selected annotation has no view on screen, the view
// cannot show callouts, or the title is missing or empty.
void AMapView::updateCallout() {
    std::shared_ptr<AnnotationView> view = selected_ ? viewForAnnotation(selected_.get()) : nullptr;
    auto title = selected_ ? selected_->title() : std::nullopt;
    if (!view || !view->canShowCallout() || !title || title->empty()) {
        if (callout_) {
            clearDrawnOffset(*callout_);
            callout_->removeFromSuperview();
        }
        return;
    }
    if (!callout_) callout_ = MapCalloutView::create();
    callout_->setTexts(title, selected_->subtitle());
    Rect f = view->frame();
    Point off = view->calloutOffset();
    Size s = callout_->bounds().size;
    // Centred over the view and resting on its top edge. A view frame from x 100 to 140 with top
    // 200, offset (0, -4) and a 120x50 callout gives (60, 146).
    callout_->setFrame(Rect(f.midX() + off.x - s.width / 2, f.minY() + off.y - s.height, s.width, s.height));
    auto shift = drawnOffsets_.find(view.get());
    // The callout borrows its view's drawn offset, so it travels with the pin during a move.
    setDrawnOffset(*callout_, shift == drawnOffsets_.end() ? Point{} : shift->second);
    annotationLayer_->addSubview(callout_);  // on top of every pin
}

// Selection ------------------------------------------------------------------------

void AMapView::selectAnnotation(const std::shared_ptr<Annotation>& passed, bool animated) {
    auto annotation = passed;  // may be an element the delegate replaces
    if (!annotation || annotation == selected_) return;
    // The user location counts only while it has a fix; anything else must be in annotations_.
    bool known = annotation == userLocation_
                     ? bool(userLocation_->location())
                     : std::find(annotations_.begin(), annotations_.end(), annotation) != annotations_.end();
    if (!known) return;
    if (selected_) deselectAnnotation(selected_, animated);
    selected_ = annotation;
    // With no view on screen, the selection is kept but the delegate is not told; a view made
    // later is marked selected by refreshAnnotationViews.
    if (auto view = viewForAnnotation(annotation.get())) {
        view->setSelected(true, animated);
        updateCallout();
        if (auto d = delegate()) d->mapViewDidSelectAnnotationView(*this, *view);
    }
}

// Only the current selection can be deselected; the callout goes before the view is told.
void AMapView::deselectAnnotation(const std::shared_ptr<Annotation>& annotation, bool animated) {
    if (!annotation || annotation != selected_) return;
    auto keep = annotation;  // the caller may have passed selected_ itself
    selected_ = nullptr;
    updateCallout();
    if (auto view = viewForAnnotation(keep.get())) {
        view->setSelected(false, animated);
        if (auto d = delegate()) d->mapViewDidDeselectAnnotationView(*this, *view);
    }
}

// One annotation at most.
std::vector<std::shared_ptr<Annotation>> AMapView::selectedAnnotations() const {
    if (!selected_) return {};
    return {selected_};
}

// Overlays ----------------------------------------------------------------------------

void AMapView::addOverlay(const std::shared_ptr<Overlay>& overlay) {
    // Null and duplicates are ignored. Layout is marked because layoutSubviews runs redrawBase,
    // whose key includes the overlays.
    if (!overlay || std::find(overlays_.begin(), overlays_.end(), overlay) != overlays_.end()) return;
    overlays_.push_back(overlay);
    setNeedsLayout();
    setNeedsDisplay();
}

void AMapView::addOverlays(const std::vector<std::shared_ptr<Overlay>>& overlays) {
    for (const auto& o : overlays) addOverlay(o);
}

void AMapView::removeOverlay(const std::shared_ptr<Overlay>& overlay) {
    auto it = std::find(overlays_.begin(), overlays_.end(), overlay);
    if (it == overlays_.end()) return;
    overlays_.erase(it);
    setNeedsLayout();
    setNeedsDisplay();
}

void AMapView::removeOverlays(const std::vector<std::shared_ptr<Overlay>>& overlays) {
    // Copied as in removeAnnotations, since the caller may pass overlays() itself.
    auto copy = overlays;
    for (const auto& o : copy) removeOverlay(o);
}

// Conversions ----------------------------------------------------------------------------

LocationCoordinate2D AMapView::convertPoint(Point point, const View* fromView) const {
    // Uses the camera, not the drawn map, so mid-move points convert at the destination.
    Point local = fromView == this ? point : convertPointFrom(point, fromView);
    return viewport().coordinateForPoint(local);
}

Point AMapView::convertCoordinate(LocationCoordinate2D coordinate, const View* toView) const {
    Point p = viewport().pointForCoordinate(coordinate);
    return toView == this ? p : convertPointTo(p, toView);
}

}  // namespace kit
