/*
 * Keeps one shared map holder: a white view with a map that fills it, a location button pinned to
 * the map's bottom-right corner, and customer pins built from customerAddressArray_. create
 * finishes setup only after make_shared, because initMapView and initSearch pass self() as the
 * weak delegate. setUpViewContent rebuilds the pins with each customer's index as its tag. The map
 * then asks mapViewViewForAnnotation for each pin's view, which records it in annotationArray_ by
 * tag. Selection moves the highlighted portrait from lastAnnotationView_ to the newly chosen view
 * and stores its tag in currentSelectedIndex_. The caller's blocks are optional and are copied
 * before each call. clearMapDisplayView detaches the delegates and drops the pins.
 */
#include "location/QVMapDisplayView.h"

#include <algorithm>

#include "kit/foundation/SharedInstances.h"
#include "kit/ui/Image.h"

namespace {

// Main thread only. A dropped holder leaves the screen and lets its map go.
kit::SharedInstance<QVMapDisplayView>& sharedSlot() {
    // The slot makes the holder with create() and, when it lets one go, runs the second lambda to
    // take it off screen and clear it.
    static kit::SharedInstance<QVMapDisplayView> holder([] { return QVMapDisplayView::create(); },
                                                        [](QVMapDisplayView& old) {
                                                            old.removeFromSuperview();
                                                            old.clearMapDisplayView();
                                                        });
    return holder;
}

// The test is inclusive, so a rect touching an edge still counts as contained.
bool rectContainsRect(const kit::Rect& outer, const kit::Rect& inner) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}

// The location button is a 31.5-point square kept 10 points from the map's right and bottom edges.
constexpr double kLocationButtonSide = 31.5;
constexpr double kLocationButtonMargin = 10;

}  // namespace

std::shared_ptr<QVMapDisplayView> QVMapDisplayView::mapDisplayView() { return sharedSlot().get(); }

std::shared_ptr<QVMapDisplayView> QVMapDisplayView::create(kit::Rect frame) {
    auto holder = std::make_shared<QVMapDisplayView>(Token{}, frame);
    // These calls reach self(), which uses shared_from_this and so needs the shared_ptr made just
    // above.
    holder->initMapView();
    holder->initSearch();
    return holder;
}

QVMapDisplayView::QVMapDisplayView(Token, kit::Rect frame) : kit::View(frame) {}

QVMapDisplayView::~QVMapDisplayView() = default;

std::shared_ptr<QVMapDisplayView> QVMapDisplayView::self() {
    return std::static_pointer_cast<QVMapDisplayView>(shared_from_this());
}

void QVMapDisplayView::initMapView() {
    // The guard keeps a second call from stacking another map and button.
    if (qvMapView_) return;
    setBackgroundColor(kit::Color::whiteColor());
    qvMapView_ = kit::AMapView::create(bounds());
    // The map follows the holder's size whatever frame its users give it.
    qvMapView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    qvMapView_->setShowsCompass(true);
    qvMapView_->setUserTrackingMode(kit::UserTrackingMode::Follow);
    qvMapView_->setDelegate(std::weak_ptr<kit::AMapViewDelegate>(self()));
    addSubview(qvMapView_);
    initMapBottomView();
}

void QVMapDisplayView::initMapBottomView() {
    locationBtn_ = kit::Button::create(kit::ButtonType::Custom);
    // Pinned to the map's bottom-right corner: the margins on the left and
    // at the top take every change of the map's size.
    kit::Size mapSize = qvMapView_->bounds().size;
    // For a 375 × 600 map, the button's origin is (333.5, 558.5).
    locationBtn_->setFrame(kit::Rect(mapSize.width - kLocationButtonMargin - kLocationButtonSide,
                                     mapSize.height - kLocationButtonMargin - kLocationButtonSide,
                                     kLocationButtonSide, kLocationButtonSide));
    locationBtn_->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin | kit::Autoresizing::FlexibleTopMargin);
    locationBtn_->setImage(kit::Image::named("location_normal"), kit::ControlState::Normal);
    locationBtn_->setImage(kit::Image::named("location_selected"), kit::ControlState::Selected);
    // The button starts selected, so it shows the location_selected image.
    locationBtn_->setSelected(true);
    // The button owns its action, so the action holds only weak links to the holder and the
    // button; if either is gone, the tap does nothing.
    std::weak_ptr<QVMapDisplayView> weakSelf = self();
    std::weak_ptr<kit::Button> weakButton = locationBtn_;
    locationBtn_->addTarget(
        [weakSelf, weakButton](kit::Control&) {
            auto holder = weakSelf.lock();
            auto button = weakButton.lock();
            if (holder && button) holder->locationBtnClick(button);
        },
        kit::ControlEvent::TouchUpInside, this);
    qvMapView_->addSubview(locationBtn_);
}

void QVMapDisplayView::initSearch() {
    // Without a search object, nothing is wired.
    if (search_) search_->setDelegate(std::weak_ptr<kit::AMapSearchDelegate>(self()));
}

void QVMapDisplayView::locationBtnClick(const std::shared_ptr<kit::Button>& button) {
    if (locationBtnClicked_) {
        auto block = locationBtnClicked_;  // the block may replace itself
        block(button);
    }
}

// Map callbacks -------------------------------------------------------------

void QVMapDisplayView::mapViewRegionWillChangeAnimated(kit::AMapView& mapView, bool) {
    if (regionWillChangeAnimated_) {
        auto block = regionWillChangeAnimated_;
        block(mapView);
    }
}

void QVMapDisplayView::mapViewRegionDidChangeAnimated(kit::AMapView& mapView, bool) {
    if (regionDidChangeAnimated_) {
        auto block = regionDidChangeAnimated_;
        block(mapView);
    }
}

std::shared_ptr<kit::AnnotationView> QVMapDisplayView::mapViewViewForAnnotation(
    kit::AMapView& mapView, const std::shared_ptr<kit::Annotation>& annotation) {
    // Only the customer pins get a view of ours; the user's position and any
    // other annotation get the map's own.
    auto pin = std::dynamic_pointer_cast<QVPointAnnotation>(annotation);
    if (!pin) return nullptr;

    // A view that the map recycles under kReuseIdentifier is reused; otherwise a new one is made.
    auto view = std::dynamic_pointer_cast<QVAnnotationView>(
        mapView.dequeueReusableAnnotationViewWithIdentifier(kReuseIdentifier));
    if (!view) view = QVAnnotationView::create(annotation, std::string(kReuseIdentifier));

    // Every setting is applied on each return, because a dequeued view still carries the state of
    // its previous pin.
    view->setDelegate(std::weak_ptr<QVAnnotationDelegate>(self()));
    view->setTag(static_cast<int>(pin->tag()));
    view->setCanShowCallout(false);
    view->setDraggable(true);
    view->setCalloutOffset(kit::Point{0, -5});
    view->setQvPointAnnotation(pin);

    // After setUpViewContent resets the index to 0, pin 0's view is drawn highlighted and becomes
    // lastAnnotationView_.
    if (view->tag() == currentSelectedIndex_) {
        view->setPortrait(kit::Image::named(kCurrentPinImage));
        lastAnnotationView_ = view;
    } else {
        view->setPortrait(kit::Image::named(kNormalPinImage));
    }
    view->setName(std::string("客户"));

    // A negative tag counts as 0.
    auto tag = static_cast<std::size_t>(std::max(0, view->tag()));
    // Views are appended in the order the map asks for them while there are fewer views than
    // customers; after that, the slot for the tag is replaced.
    if (annotationArray_.size() < customerAddressArray_.size()) {
        annotationArray_.push_back(view);
    } else if (tag < annotationArray_.size()) {
        annotationArray_[tag] = view;
    }
    // When the view for the last customer is made, for example tag 4 of five customers, the
    // highlighted view is raised above the others.
    if (static_cast<long>(view->tag()) == static_cast<long>(customerAddressArray_.size()) - 1)
        bringToFront(lastAnnotationView_);
    return view;
}

void QVMapDisplayView::mapViewDidSelectAnnotationView(kit::AMapView& mapView, kit::AnnotationView& view) {
    // Views that are not customer pins are ignored.
    auto* pinView = dynamic_cast<QVAnnotationView*>(&view);
    if (!pinView) return;
    long tag = pinView->tag();
    // A repeat tap on the selected pin is dropped, except for index 0, which always reaches the
    // block again.
    if (tag == currentSelectedIndex_ && currentSelectedIndex_ != 0) return;
    // Keep the view alive while the block runs.
    auto selected = std::static_pointer_cast<QVAnnotationView>(pinView->shared_from_this());
    if (didSelectCustomerIndexOnMap_) {
        auto block = didSelectCustomerIndexOnMap_;
        block(tag);
    }
    if (lastAnnotationView_) lastAnnotationView_->setPortrait(kit::Image::named(kNormalPinImage));
    lastAnnotationView_ = selected;
    selected->setPortrait(kit::Image::named(kCurrentPinImage));
    currentSelectedIndex_ = tag;

    // Bring the callout (or the pin's corner) into the map with a margin.
    kit::Rect callout;
    // The callout's origin is converted into map coordinates; without a callout, a zero-sized rect
    // at the pin's origin is used.
    if (auto c = selected->calloutView())
        callout = kit::Rect(c->convertPointTo(kit::Point{0, 0}, &mapView), c->frame().size);
    else
        callout = kit::Rect(selected->convertPointTo(kit::Point{0, 0}, &mapView), kit::Size{0, 0});
    // The grown rect adds an 8-point margin on every side.
    kit::Rect grown(callout.x() - 8, callout.y() - 8, callout.width() + 16, callout.height() + 16);
    kit::Rect mapFrame = mapView.frame();
    if (rectContainsRect(mapFrame, grown)) return;
    kit::Size offset = offsetToContainRect(grown, mapFrame);
    kit::Point anchor = mapView.getMapStatus().screenAnchor;
    kit::Size size = mapView.bounds().size;
    // The screen anchor is shifted by the offset and the map is recentred there. With anchor (0.5,
    // 0.5), a 375 × 600 map and an offset of (−20, 0), the point is (207.5, 300), so the content
    // moves 20 points to the left.
    kit::Point point{anchor.x * size.width - offset.width, anchor.y * size.height - offset.height};
    mapView.setCenterCoordinate(mapView.convertPoint(point, &mapView), true);
}

void QVMapDisplayView::mapViewDidDeselectAnnotationView(kit::AMapView&, kit::AnnotationView&) {}

// Customer pins --------------------------------------------------------------

std::optional<kit::LocationCoordinate2D> QVMapDisplayView::entryCoordinate(const kit::Value& entry) {
    // The coordinates come as a two-element array with longitude first, so index 1 becomes the
    // latitude; any other shape yields no coordinate.
    const kit::Value* coordinates = entry.get("coordinates");
    if (!coordinates) return std::nullopt;
    const kit::Array* values = coordinates->asArray();
    if (!values || values->size() != 2) return std::nullopt;
    return kit::LocationCoordinate2D{(*values)[1].doubleValue(), (*values)[0].doubleValue()};
}

void QVMapDisplayView::bringToFront(const std::shared_ptr<QVAnnotationView>& view) {
    // Does nothing for a null view or one that is not on screen.
    if (view && view->superview()) view->superview()->bringSubviewToFront(view.get());
}

// The argument is not read; the pins come from customerAddressArray_. lastAnnotationView_ becomes
// a fresh off-map view, so the first selection resets only that view's portrait.
void QVMapDisplayView::setUpViewContent(const kit::Value&) {
    clearAnnotationsAndOverlays();
    currentSelectedIndex_ = 0;
    lastAnnotationView_ = QVAnnotationView::create();
    annotationArray_.clear();
    annotationsArray_.clear();
    allAnnotationsArray_.clear();
    addAnnotationArray(customerAddressArray_);
    qvMapView_->setZoomLevel(13.5, true);
    // The map is recentred only when cityLocation_ is a dictionary; a missing lat or lng counts as
    // 0.
    if (cityLocation_.isDictionary()) {
        const kit::Value* lat = cityLocation_.get("lat");
        const kit::Value* lng = cityLocation_.get("lng");
        float latitude = lat ? lat->floatValue() : 0.0f;
        float longitude = lng ? lng->floatValue() : 0.0f;
        qvMapView_->setCenterCoordinate(kit::LocationCoordinate2D{latitude, longitude}, true);
    }
}

void QVMapDisplayView::addAnnotationArray(const kit::Array& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto coordinate = entryCoordinate(entries[i]);
        // Skipped entries still use up their index, so entries [a, bad, c] give tags 0 and 2 and
        // tags keep matching customer indexes.
        if (!coordinate) continue;
        auto pin = QVPointAnnotation::create();
        pin->setCoordinate(*coordinate);
        pin->setTitle(std::string("AutoNavi"));
        pin->setSubtitle(std::string("CustomAnnotationView"));
        pin->setTag(static_cast<long>(i));
        allAnnotationsArray_.push_back(pin);
        qvMapView_->addAnnotation(pin);
    }
}

kit::Size QVMapDisplayView::offsetToContainRect(kit::Rect rect, kit::Rect container) {
    // A rect sticking out on the right gives a negative dx, checked before the left edge; one
    // sticking out at the top gives a positive dy, checked before the bottom. Container x 0–375
    // and rect maxX 395 give a dx of −20.
    float dx = std::min(static_cast<float>(container.maxX() - rect.maxX()), 0.0f);
    if (dx == 0.0f) dx = std::max(static_cast<float>(container.minX() - rect.minX()), 0.0f);
    float dy = std::max(static_cast<float>(container.minY() - rect.minY()), 0.0f);
    if (dy == 0.0f) dy = std::min(static_cast<float>(container.maxY() - rect.maxY()), 0.0f);
    return kit::Size{dx, dy};
}

void QVMapDisplayView::focusCurrentCustomerOnMap(long index) {
    // The previously highlighted pin is reset first.
    removeCurrentCustomerOnMap();
    // The customer's own pin: customers without a position have none, so
    // the pins are fewer than the customers and a pin's place among them
    // says nothing.
    std::shared_ptr<QVPointAnnotation> pin;
    // The pin is found by tag rather than by position; the last match wins.
    for (const auto& p : allAnnotationsArray_)
        if (p && p->tag() == index) pin = p;
    if (!pin) return;
    // Centred first: the map makes the pin's view once it is in sight.
    qvMapView_->setCenterCoordinate(pin->coordinate(), true);
    // viewForAnnotation may give no view yet; then nothing is highlighted and lastAnnotationView_
    // becomes null, which bringToFront tolerates.
    lastAnnotationView_ = std::dynamic_pointer_cast<QVAnnotationView>(qvMapView_->viewForAnnotation(pin.get()));
    if (lastAnnotationView_) lastAnnotationView_->setPortrait(kit::Image::named(kCurrentPinImage));
    bringToFront(lastAnnotationView_);
}

void QVMapDisplayView::removeCurrentCustomerOnMap() {
    if (!lastAnnotationView_) return;
    lastAnnotationView_->setPortrait(kit::Image::named(kNormalPinImage));
    // The old pin's callout is also taken off screen.
    if (auto callout = lastAnnotationView_->calloutView()) callout->removeFromSuperview();
}

void QVMapDisplayView::clearAnnotationsAndOverlays() {
    // The lists are copied before removal. Only allAnnotationsArray_ is emptied here;
    // setUpViewContent clears the other arrays.
    auto annotations = qvMapView_->annotations();
    qvMapView_->removeAnnotations(annotations);
    auto overlays = qvMapView_->overlays();
    qvMapView_->removeOverlays(overlays);
    for (const auto& view : annotationsArray_)
        if (view) view->removeFromSuperview();
    allAnnotationsArray_.clear();
}

void QVMapDisplayView::clearMapView() {
    // Location display and the map's delegate are switched off before the pins go.
    qvMapView_->setShowsUserLocation(false);
    qvMapView_->setDelegate({});
    clearAnnotationsAndOverlays();
}

void QVMapDisplayView::clearSearch() {
    if (search_) search_->setDelegate({});
}

void QVMapDisplayView::clearMapDisplayView() {
    // The shared slot runs this when it lets a holder go.
    clearMapView();
    clearSearch();
}
