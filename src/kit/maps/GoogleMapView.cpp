/*
 * Draws a map from tiles and runs its camera. Every camera change, from setters, camera updates or
 * pan and zoom gestures, ends in applyCamera, which stores the camera, cancels any pending settle
 * and reports the change. An animated change sets camera_ to its end at once, while
 * cameraAnimation_ only moves where the map is drawn, as drawnViewport shows. A settle timer then
 * reports idle, and renderIfDone waits until the tile layer has nothing pending before reporting
 * rendering done. Events pass through emit, which can hold them in pending_ for later delivery one
 * by one or all at once.
 */
#include "kit/maps/GoogleMapView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/foundation/Log.h"
#include "kit/maps/MapCanvas.h"
#include "kit/maps/MapLocationFeed.h"
#include "kit/maps/MapProjection.h"
#include "kit/maps/TileLayer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace kit {

std::shared_ptr<GoogleMapView> GoogleMapView::mapWithFrame(Rect frame, const CameraPosition& camera) {
    return std::make_shared<GoogleMapView>(frame, camera);
}

GoogleMapView::GoogleMapView(Rect frame, const CameraPosition& camera)
    : View(frame), camera_(camera), cameraAnimation_([this] {
          // A frame of a moving camera: drawn when the window next lays out.
          setNeedsLayout();
          // Each animation frame only asks for layout and display; layoutSubviews and redrawBase
          // then read the drawn camera.
          setNeedsDisplay();
      }) {
    // Only the zoom is clamped here, against the default limits. The target is taken as given.
    camera_.zoom = std::clamp(camera_.zoom, minZoom_, maxZoom_);
    setClipsToBounds(true);
    setBackgroundColor(MapCanvas::groundColor());
    settings_.setChangeHandler([this] {
        setNeedsLayout();
        setNeedsDisplay();
    });
    tiles_ = TileLayer::create();
    // Every tile arrival bumps tileGeneration_, which is part of the redraw key, so the base is
    // redrawn even with the camera still. It may also finish a render that settle left waiting.
    tilesArrived_ = tiles_->addListener([this] {
        ++tileGeneration_;
        setNeedsLayout();
        setNeedsDisplay();
        renderIfDone();
    });
    Rect own(0, 0, frame.width(), frame.height());
    baseView_ = std::make_shared<ImageView>(own);
    baseView_->setUserInteractionEnabled(false);
    addSubview(baseView_);

    auto dot = std::make_shared<ImageView>();
    dot->setImage(MapCanvas::userLocationImage());
    dot->setFrame(Rect(Point{}, dot->image()->size()));
    dot->setUserInteractionEnabled(false);
    dot->setHidden(true);
    myLocationDot_ = dot;
    addSubview(myLocationDot_);

    myLocationButton_ = View::create(Rect(0, 0, kButtonSide, kButtonSide));
    myLocationButton_->setBackgroundColor(Color::whiteColor());
    myLocationButton_->setCornerRadius(kButtonSide / 2);
    auto buttonDot = std::make_shared<ImageView>(Rect(10, 10, 20, 20));
    buttonDot->setImage(MapCanvas::userLocationImage());
    buttonDot->setUserInteractionEnabled(false);
    myLocationButton_->addSubview(buttonDot);
    myLocationButton_->setHidden(true);
    // The handler reaches the map through the tapped button's superview, so the recognizer holds
    // no pointer to the map.
    myLocationButton_->addGestureRecognizer(TapGestureRecognizer::create([](GestureRecognizer& g) {
        if (!g.view()) return;
        if (auto* map = dynamic_cast<GoogleMapView*>(g.view()->superview())) map->tappedMyLocationButton();
    }));
    addSubview(myLocationButton_);

    pan_ = MapPanHandler::makeRecognizer();
    addGestureRecognizer(pan_);
    pinch_ = MapZoomHandler::makePinchRecognizer();
    addGestureRecognizer(pinch_);
    addGestureRecognizer(MapZoomHandler::makeDoubleTapRecognizer());
}

GoogleMapView::~GoogleMapView() = default;

MapViewport GoogleMapView::viewport() const {
    return MapViewport(camera_.target, camera_.zoom, bounds().size, anchor_);
}

MapViewport GoogleMapView::drawnViewport() const {
    // Without a drawn camera from the animation, the map is drawn at its camera.
    auto drawn = cameraAnimation_.drawnCamera();
    if (!drawn) return viewport();
    return MapViewport::atMapPoint(drawn->center, drawn->zoom, bounds().size, anchor_);
}

void GoogleMapView::stopDrawnMove() {
    // When no move is running this returns without requesting layout.
    if (!cameraAnimation_.isRunning()) return;
    cameraAnimation_.stop();
    setNeedsLayout();
    setNeedsDisplay();
}

LocationCoordinate2D GoogleMapView::coordinateForPoint(Point point) const {
    return viewport().coordinateForPoint(point);
}

Point GoogleMapView::pointForCoordinate(LocationCoordinate2D coordinate) const {
    return viewport().pointForCoordinate(coordinate);
}

// Camera -----------------------------------------------------------------

void GoogleMapView::setCamera(const CameraPosition& camera) { changeCamera(camera, false, false); }

void GoogleMapView::animateToCameraPosition(const CameraPosition& camera) { changeCamera(camera, true, false); }

void GoogleMapView::moveCamera(const CameraUpdate& update) { changeCamera(update.cameraFor(*this), false, false); }

void GoogleMapView::animateWithCameraUpdate(const CameraUpdate& update) {
    changeCamera(update.cameraFor(*this), true, false);
}

void GoogleMapView::setMinZoom(float minZoom, float maxZoom) {
    // The negated test also rejects NaN limits, which compare false either way.
    if (!(minZoom <= maxZoom)) {
        Log::line("GoogleMapView: minimum zoom " + std::to_string(minZoom) + " above maximum " +
                  std::to_string(maxZoom) + "; limits unchanged");
        return;
    }
    // Both limits are clamped to the level range. Re-applying camera_ then pulls the current zoom
    // inside them; when it already lies inside, changeCamera returns at its equality check.
    minZoom_ = std::clamp(minZoom, kMinZoomLevel, kMaxZoomLevel);
    maxZoom_ = std::clamp(maxZoom, kMinZoomLevel, kMaxZoomLevel);
    changeCamera(camera_, false, false);  // brings the zoom within the limits
}

void GoogleMapView::setCameraAnchor(Point anchor) {
    // The anchor is a fraction of the view's size, so (0.5, 0.5) is the centre and values outside
    // 0 to 1 are cut to the edge.
    anchor.x = std::clamp(anchor.x, 0.0, 1.0);
    anchor.y = std::clamp(anchor.y, 0.0, 1.0);
    if (anchor == anchor_) return;
    anchor_ = anchor;
    setNeedsLayout();
    setNeedsDisplay();
}

void GoogleMapView::changeCamera(CameraPosition camera, bool animated, bool gesture) {
    // A programmatic change made during a pan is dropped, not queued.
    if (panHandler_.isPanning()) return;  // the user's finger holds the map
    // A bad target or a non-finite zoom is ignored without any event.
    if (!camera.target.isValid() || !std::isfinite(camera.zoom)) return;
    camera.zoom = std::clamp(camera.zoom, minZoom_, maxZoom_);
    camera.target.latitude =
        std::clamp(camera.target.latitude, -MapProjection::kMaxLatitude, MapProjection::kMaxLatitude);
    // The comparison is made after clamping, so a request that clamps to the current camera
    // reports nothing.
    if (camera == camera_) return;
    emit(Pending{GoogleMapEvent::WillMove, camera_, gesture});
    // Where the map is drawn before the change (part way, when moving).
    MapViewport before = drawnViewport();
    applyCamera(camera, gesture);
    if (animated) {
        cameraAnimation_.start(MapCameraAnimation::Camera{before.centerMapPoint(), before.zoomLevel()},
                               MapCameraAnimation::Camera{viewport().centerMapPoint(), camera_.zoom},
                               kAnimationDuration);
        // The destination's tiles are requested now so that they can load during the move.
        MapCanvas::forEachVisibleTile(viewport(), [this](int z, int x, int y) { tiles_->tile(z, x, y); });
    }
    // Idle is reported after the animation. A change with no animation settles on the next run of
    // the main loop.
    scheduleSettle(animated ? kAnimationDuration : 0);
}

bool GoogleMapView::applyCamera(CameraPosition camera, bool gesture) {
    if (camera == camera_) return false;
    // settledOnce_ stops didMoveToWindow from scheduling a settle of its own. The cancelled timer
    // and cleared awaitingRender_ mean no idle or render report is sent for a camera that has
    // since moved.
    settledOnce_ = true;
    awaitingRender_ = false;
    settleTimer_.cancel();
    stopDrawnMove();
    camera_ = camera;
    setNeedsLayout();
    setNeedsDisplay();
    emit(Pending{GoogleMapEvent::DidChangeCameraPosition, camera_, gesture});
    return true;
}

void GoogleMapView::drag(Point translation) { panHandler_.drag(*this, translation); }

bool GoogleMapView::panShouldBegin() {
    if (!settings_.scrollGestures()) return false;
    // The pinch is ended before a drag begins.
    pinch_->endPinch();  // the wheel's zoom ends before the drag
    stopDrawnMove();     // the map is drawn where the finger takes it
    return true;
}

// Pan moves go straight to applyCamera. They skip changeCamera, whose isPanning check would refuse
// them, and its clamping. The settle waits until panDidEnd.
void GoogleMapView::panDidBegin() { emit(Pending{GoogleMapEvent::WillMove, camera_, true}); }

void GoogleMapView::panMovedTo(LocationCoordinate2D center) {
    CameraPosition next = camera_;
    next.target = center;
    applyCamera(next, true);
}

void GoogleMapView::panDidEnd() { scheduleSettle(0); }

void GoogleMapView::zoom(double levels, std::optional<Point> about) { zoomHandler_.zoomBy(*this, levels, about); }

bool GoogleMapView::zoomShouldBegin() {
    if (!settings_.zoomGestures() || panHandler_.isPanning()) return false;
    stopDrawnMove();
    return true;
}

void GoogleMapView::zoomMovedTo(LocationCoordinate2D center, double zoomLevel) {
    CameraPosition next = camera_;
    next.target = center;
    next.zoom = static_cast<float>(zoomLevel);
    // Zoom gestures take the same direct path as pans. The settle timer they cancel is not
    // rescheduled here.
    applyCamera(next, true);
}

// Settling and reports ---------------------------------------------------------

void GoogleMapView::scheduleSettle(double delay) {
    // The timer holds only a weak pointer, so a pending settle does not keep the view alive. The
    // static_cast relies on the locked view being this map.
    std::weak_ptr<View> weak = weak_from_this();
    settleTimer_ = RunLoop::main().after(delay, [weak] {
        if (auto view = weak.lock()) static_cast<GoogleMapView*>(view.get())->settle();
    });
}

void GoogleMapView::settle() {
    stopDrawnMove();  // the move is over
    emit(Pending{GoogleMapEvent::IdleAtCameraPosition, camera_, false});
    // The flag stays set while tiles are pending. The tile listener calls renderIfDone again until
    // all have arrived.
    awaitingRender_ = true;
    renderIfDone();
}

void GoogleMapView::renderIfDone() {
    if (!awaitingRender_) return;
    // Layout runs first so redrawBase sees the current size and camera. Asking for the tiles is
    // what makes pendingCount meaningful.
    layoutIfNeeded();
    redrawBase();  // asks for the tiles the camera shows
    if (tiles_->pendingCount() > 0) return;
    awaitingRender_ = false;
    emit(Pending{GoogleMapEvent::DidFinishTileRendering, camera_, false});
    emit(Pending{GoogleMapEvent::SnapshotReady, camera_, false});
}

void GoogleMapView::emit(Pending event) {
    // Held events keep their order, including repeats of the same kind.
    if (holdEvents_) {
        pending_.push_back(std::move(event));
        return;
    }
    send(event);
}

void GoogleMapView::send(const Pending& e) {
    auto d = delegate();
    if (!d) return;
    switch (e.kind) {
        case GoogleMapEvent::WillMove: d->mapViewWillMove(*this, e.gesture); break;
        case GoogleMapEvent::DidChangeCameraPosition: d->mapViewDidChangeCameraPosition(*this, e.camera); break;
        case GoogleMapEvent::IdleAtCameraPosition: d->mapViewIdleAtCameraPosition(*this, e.camera); break;
        case GoogleMapEvent::DidFinishTileRendering: d->mapViewDidFinishTileRendering(*this); break;
        case GoogleMapEvent::SnapshotReady: d->mapViewSnapshotReady(*this); break;
    }
}

void GoogleMapView::setHoldsEvents(bool hold) {
    holdEvents_ = hold;
    // Releasing the hold delivers everything held, oldest first.
    if (!hold) deliverAllEvents();
}

std::vector<GoogleMapEvent> GoogleMapView::pendingEvents() const {
    std::vector<GoogleMapEvent> kinds;
    for (const auto& p : pending_) kinds.push_back(p.kind);
    return kinds;
}

// Delivers only the oldest held event of that kind, ahead of the others, and returns false when
// none is held.
bool GoogleMapView::deliverEvent(GoogleMapEvent kind) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [kind](const Pending& p) { return p.kind == kind; });
    if (it == pending_.end()) return false;
    Pending e = *it;
    pending_.erase(it);
    send(e);
    return true;
}

void GoogleMapView::deliverAllEvents() {
    while (!pending_.empty()) {
        Pending e = pending_.front();
        // Each event is removed before it is sent, so a delegate that delivers events from its
        // callback does not receive this one again.
        pending_.erase(pending_.begin());
        send(e);
    }
}

// My location ----------------------------------------------------------------

void GoogleMapView::setMyLocationEnabled(bool enabled) {
    if (enabled == myLocationEnabled_) return;
    myLocationEnabled_ = enabled;
    setNeedsLayout();
    setNeedsDisplay();
    if (enabled) {
        // The feed is made once and kept for later enables. Its errors are ignored.
        if (!feed_) {
            feed_ = std::make_unique<MapLocationFeed>([this](const GeoLocation& l) { myLocationChanged(l); },
                                                      [](const LocationError&) {});
        }
        feed_->start();
        return;
    }
    if (feed_) feed_->stop();
    // Disabling forgets the last fix, and notifies observers only if there was one to forget.
    if (myLocation_) {
        myLocation_.reset();
        notifyObservers();
    }
}

void GoogleMapView::myLocationChanged(const GeoLocation& location) {
    // A fix that arrives after disabling is dropped.
    if (!myLocationEnabled_) return;
    myLocation_ = location;
    setNeedsLayout();
    setNeedsDisplay();
    notifyObservers();
}

Cancellable GoogleMapView::addObserver(const std::string& keyPath, Observer observer) {
    auto& list = observers_[keyPath];
    // Each key path gets its observer list when its first observer is added.
    if (!list) list = std::make_unique<Observers>();
    return list->add(std::move(observer));
}

std::size_t GoogleMapView::observerCount() const {
    std::size_t n = 0;
    for (const auto& [key, list] : observers_) n += list->size();
    return n;
}

void GoogleMapView::notifyObservers() {
    // Only the "myLocation" key path is notified, so observers of any other key are never called
    // from here.
    auto it = observers_.find("myLocation");
    if (it == observers_.end()) return;
    auto value = myLocation_;
    it->second->notify("myLocation", value);
}

void GoogleMapView::setButtonInsets(EdgeInsets insets) {
    if (insets == buttonInsets_) return;
    buttonInsets_ = insets;
    setNeedsLayout();
}

void GoogleMapView::tappedMyLocationButton() {
    // A delegate that returns true takes over the tap. Otherwise the map animates to the last fix
    // and keeps its zoom, bearing and angle.
    if (auto d = delegate(); d && d->didTapMyLocationButtonForMapView(*this)) return;
    if (!myLocation_) return;
    CameraPosition next = camera_;
    next.target = myLocation_->coordinate;
    animateToCameraPosition(next);
}

// Layout and drawing -----------------------------------------------------------

void GoogleMapView::didMoveToWindow() {
    // The first time the map is in a window, a settle is scheduled so idle and render events are
    // reported even if the camera never changes.
    if (window() && !settledOnce_) {
        settledOnce_ = true;
        scheduleSettle(0);
    }
}

void GoogleMapView::layoutSubviews() {
    Size s = bounds().size;
    baseView_->setFrame(Rect(0, 0, s.width, s.height));
    bool showDot = myLocationEnabled_ && myLocation_;
    myLocationDot_->setHidden(!showDot);
    Point dotShift;
    if (showDot) {
        // At the camera; drawn where the map is drawn.
        Point at = pointForCoordinate(myLocation_->coordinate);
        myLocationDot_->setCenter(at);
        if (cameraAnimation_.isRunning()) {
            Point drawn = drawnViewport().pointForCoordinate(myLocation_->coordinate);
            dotShift = Point{drawn.x - at.x, drawn.y - at.y};
        }
    }
    // The transform is reset to identity when no shift is needed, and written only when it
    // differs.
    if (auto t = AffineTransform::translation(dotShift.x, dotShift.y); t != myLocationDot_->transform())
        myLocationDot_->setTransform(t);
    // The button sits at the bottom-right corner, inside the button insets plus a margin.
    myLocationButton_->setFrame(Rect(s.width - buttonInsets_.right - kButtonSide - kButtonMargin,
                                     s.height - buttonInsets_.bottom - kButtonSide - kButtonMargin, kButtonSide,
                                     kButtonSide));
    myLocationButton_->setHidden(!(myLocationEnabled_ && settings_.myLocationButton()));
    redrawBase();
}

void GoogleMapView::redrawBase() {
    Size s = bounds().size;
    MapViewport vp = drawnViewport();
    bool moving = cameraAnimation_.isRunning();
    char key[200];
    // The key holds the drawn centre, zoom, view size, anchor, tile generation and moving flag. If
    // none of these changed, the last image still holds and no redraw is done.
    std::snprintf(key, sizeof key, "%.6f,%.6f,%.6f,%.3f,%.3f,%.6f,%.6f,%llu,%d", vp.centerMapPoint().x,
                  vp.centerMapPoint().y, vp.zoomLevel(), s.width, s.height, anchor_.x, anchor_.y,
                  static_cast<unsigned long long>(tileGeneration_), int(moving));
    if (key == drawnKey_) return;
    drawnKey_ = key;
    auto tiles = tiles_;
    MapCanvas::TileLookup lookup = [tiles](int z, int x, int y) { return tiles->tile(z, x, y); };
    // A moving map draws the tiles at hand, and where its level has none
    // those of the levels about it: it would ask for every tile it passes.
    MapCanvas::TileLookup atHand;
    if (moving) {
        // While moving, only tiles already at hand are used, so passing over the map asks for no
        // new tiles. The settle's redraw asks for them afterwards.
        atHand = [tiles](int z, int x, int y) { return tiles->cachedTile(z, x, y); };
        lookup = atHand;
    }
    baseView_->setImage(MapCanvas::drawBase(vp, lookup, {}, atHand));
}

std::shared_ptr<Image> GoogleMapView::takeSnapshot() {
    // Pending layout runs first so the snapshot shows the current camera and dot.
    layoutIfNeeded();
    return MapCanvas::snapshot(*this);
}

}  // namespace kit
