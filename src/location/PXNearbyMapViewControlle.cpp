/*
 * Implements the nearby map screen. viewDidLoad builds the map, the back and location buttons and
 * the search client, then posts the deals request as a separate main-loop task. Deals replies and
 * catering searches both refill annotations_ after removePins, so each new result set replaces
 * whatever pins were on the map. The map view and the search client report back through the
 * delegate methods at the end, which store the device position, retitle the user dot and place
 * bubbles and pins.
 */
#include "location/PXNearbyMapViewControlle.h"

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/Image.h"
#include "kit/ui/NavigationController.h"
#include "location/CustomAnnotationView.h"
#include "location/QVMapDisplayView.h"
#include "shell/NetworkSingleton.h"

namespace {

// True when inner lies wholly within outer; touching edges count as inside, so a bubble exactly at
// the margin does not move the map.
bool rectContainsRect(kit::Rect outer, kit::Rect inner) {
    return inner.minX() >= outer.minX() && inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() &&
           inner.maxY() <= outer.maxY();
}

}  // namespace

PXNearbyMapViewControlle::PXNearbyMapViewControlle() { setHidesBottomBarWhenPushed(true); }

PXNearbyMapViewControlle::~PXNearbyMapViewControlle() {
    // Cancels any searches still outstanding on the client; search_ is null if the view never
    // loaded.
    if (search_) search_->cancelAllRequests();
}

std::shared_ptr<PXNearbyMapViewControlle> PXNearbyMapViewControlle::self() {
    // shared_from_this throws std::bad_weak_ptr unless a shared_ptr already owns the screen, so it
    // must be created into one before viewDidLoad runs.
    return std::static_pointer_cast<PXNearbyMapViewControlle>(shared_from_this());
}

void PXNearbyMapViewControlle::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::whiteColor());
    // The map comes first: initControls sizes the location button from the map's frame and adds it
    // to the map, and setNav's back button is then added above the map.
    initMapView();
    setNav();
    initControls();
    initSearch();
    initAttributes();
    // The request starts from a task of its own, after loading.
    std::weak_ptr<PXNearbyMapViewControlle> weak = self();
    // If the screen is gone before this task runs, the lock fails and no request is made.
    kit::RunLoop::main().post([weak] {
        if (auto screen = weak.lock()) screen->getAroundMerchantData();
    });
}

void PXNearbyMapViewControlle::didReceiveMemoryWarning() { kit::ViewController::didReceiveMemoryWarning(); }

void PXNearbyMapViewControlle::setNav() {
    backBtn_ = kit::Button::create(kit::Rect(15, 20, 30, 30));
    backBtn_->setImage(kit::Image::named("back"));
    std::weak_ptr<PXNearbyMapViewControlle> weak = self();
    // The target holds the screen weakly; a strong capture would form a cycle through backBtn_.
    backBtn_->addTarget(
        [weak](kit::Control&) {
            if (auto screen = weak.lock()) screen->OnBackBtn();
        },
        kit::ControlEvent::TouchUpInside);
    view()->addSubview(backBtn_);
}

void PXNearbyMapViewControlle::initMapView() {
    kit::Rect bounds = view()->bounds();
    mapView_ = kit::AMapView::create(kit::Rect(0, 0, bounds.width(), bounds.height()));
    // Makes this screen the map's delegate, so the map's callbacks below arrive here.
    mapView_->setDelegate(self());
    mapView_->setCompassOrigin(kit::Point{mapView_->compassOrigin().x, 22});
    mapView_->setScaleOrigin(kit::Point{mapView_->scaleOrigin().x, 22});
    view()->addSubview(mapView_);
    mapView_->setShowsUserLocation(true);
    mapView_->setUserTrackingMode(kit::UserTrackingMode::Follow);
}

void PXNearbyMapViewControlle::initControls() {
    // Sits 20 points in from the left and 80 above the map's bottom, e.g. a map 800 high puts it
    // at y 720; the flexible right and top margins keep it there when the map resizes.
    locationBtn_ = kit::Button::create(kit::Rect(20, mapView_->frame().height() - 80, 40, 40));
    locationBtn_->setAutoresizingMask(kit::Autoresizing::FlexibleRightMargin | kit::Autoresizing::FlexibleTopMargin);
    locationBtn_->setBackgroundColor(kit::Color::whiteColor());
    locationBtn_->setCornerRadius(5);
    // Starts with the not-following image; mapViewDidChangeUserTrackingMode swaps it as the mode
    // changes.
    locationBtn_->setImage(kit::Image::named("location_no"));
    std::weak_ptr<PXNearbyMapViewControlle> weak = self();
    locationBtn_->addTarget(
        [weak](kit::Control&) {
            if (auto screen = weak.lock()) screen->locateAction();
        },
        kit::ControlEvent::TouchUpInside);
    mapView_->addSubview(locationBtn_);
}

// The client gets this screen as its delegate, so results come to searchRequestDidFail,
// onReGeocodeSearchDone and onPlaceSearchDone.
void PXNearbyMapViewControlle::initSearch() { search_ = kit::AMapSearchClient::create(self()); }

void PXNearbyMapViewControlle::initAttributes() {
    annotations_.clear();
    pois_.clear();
}

void PXNearbyMapViewControlle::getGroupData() {}

std::optional<std::vector<std::shared_ptr<XWMAAroundAnnotation>>> PXNearbyMapViewControlle::pinsFromReply(
    const kit::Value& reply) {
    const kit::Value* data = reply.isDictionary() ? reply.get("data") : nullptr;
    const kit::Array* offers = data ? data->asArray() : nullptr;
    if (!offers || offers->empty()) return std::nullopt;
    std::vector<std::shared_ptr<XWMAAroundAnnotation>> pins;
    for (const kit::Value& offer : *offers) {
        auto model = std::make_shared<XWMAAroundModel>();
        // An offer that is not an object is not skipped: it still gets a pin, built from a model
        // the mapper never filled.
        if (const kit::Dictionary* d = offer.asDictionary()) XWMAAroundModel::mapper().fill(*model, *d);
        auto pin = XWMAAroundAnnotation::create();
        pin->setXwmaaroundM(model);
        pin->setTitle(model->mname);
        pin->setSubtitle(model->priceText());
        pin->setCoordinate(model->firstPlace().value_or(kDefaultPosition));
        pins.push_back(pin);
    }
    return pins;
}

void PXNearbyMapViewControlle::getAroundMerchantData() {
    std::weak_ptr<PXNearbyMapViewControlle> weak = self();
    // Logs the error, or "(null)" when none is given, only while the screen still exists; used
    // both for the missing setting below and by the network call.
    auto failure = [weak](const std::optional<std::string>& error) {
        if (!weak.lock()) return;
        kit::Log::line(kit::fmt::format("地图：获取附近商家失败:%@", {error.value_or("(null)")}));
    };
    std::string url = kit::Settings::shared().string(kAroundURLSetting);
    // An empty value, whether unset or set empty, stops here before any request is sent.
    if (url.empty()) {
        failure(std::string(std::string(kAroundURLSetting) + " is not set"));
        return;
    }
    NetworkSingleton::sharedManager()->getAroundMerchantResult(
        kit::Dictionary(), url,
        [weak](const kit::Value& reply) {
            auto screen = weak.lock();
            if (!screen) return;
            kit::Log::line("地图：获取附近商家成功");
            auto pins = pinsFromReply(reply);
            // A reply with no offers returns before removePins, so the pins already on the map
            // stay.
            if (!pins) return;
            screen->removePins();
            for (auto& pin : *pins) screen->annotations_.push_back(pin);
            // The new pins are only in annotations_ so far; updateUI puts them on the map.
            screen->updateUI();
        },
        failure);
}

void PXNearbyMapViewControlle::removePins() {
    // Copies into a vector of the base Annotation type that removeAnnotations takes; the map drops
    // the pins before annotations_ forgets them.
    std::vector<std::shared_ptr<kit::Annotation>> pins(annotations_.begin(), annotations_.end());
    mapView_->removeAnnotations(pins);
    annotations_.clear();
}

void PXNearbyMapViewControlle::updateUI() {
    // Logs the count even when it is zero, before the early return.
    kit::Log::line(kit::fmt::format("个数:%ld", {kit::fmt::integer(static_cast<std::int64_t>(annotations_.size()))}));
    if (annotations_.empty()) return;
    // Adds every pin in annotations_, so it relies on removePins having taken earlier pins off the
    // map first.
    for (const auto& pin : annotations_) mapView_->addAnnotation(pin);
}

void PXNearbyMapViewControlle::OnBackBtn() {
    // Does nothing when the screen is not inside a navigation controller.
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void PXNearbyMapViewControlle::locateAction() {
    // Re-sets Follow, animated, only when the map is in some other mode.
    if (mapView_->userTrackingMode() != kit::UserTrackingMode::Follow)
        mapView_->setUserTrackingMode(kit::UserTrackingMode::Follow, true);
    // Searches at once from the last stored position, which is only updated when the map reports a
    // new fix.
    searchAction();
}

void PXNearbyMapViewControlle::searchAction() {
    // With no position reported yet or no search client, the tap only logs.
    if (!currentLocation_ || !search_) {
        kit::Log::line("search failed");
        return;
    }
    auto request = std::make_shared<kit::AMapPlaceSearchRequest>();
    request->searchType = kit::AMapSearchType::PlaceAround;
    request->location = kit::AMapGeoPoint{currentLocation_->coordinate.latitude, currentLocation_->coordinate.longitude};
    request->keywords = kCateringKeywords;
    // Results come back to onPlaceSearchDone, or to searchRequestDidFail.
    search_->searchPlace(request);
}

void PXNearbyMapViewControlle::reGeoAction() {
    // Without a known position nothing is asked.
    if (!currentLocation_) return;
    auto request = std::make_shared<kit::AMapReGeocodeSearchRequest>();
    request->location = kit::AMapGeoPoint{currentLocation_->coordinate.latitude, currentLocation_->coordinate.longitude};
    // The answer arrives in onReGeocodeSearchDone, which titles the user-location dot.
    search_->searchReGeocode(request);
}

kit::Size PXNearbyMapViewControlle::offsetToContainRect(kit::Rect rect, kit::Rect container) {
    return QVMapDisplayView::offsetToContainRect(rect, container);
}

// Map callbacks ---------------------------------------------------------------

void PXNearbyMapViewControlle::mapViewDidUpdateUserLocation(kit::AMapView&, kit::AMapUserLocation& userLocation,
                                                            bool) {
    // Keeps the last fix; an update without a location leaves the previous one in place.
    if (userLocation.location()) currentLocation_ = userLocation.location();
}

void PXNearbyMapViewControlle::mapViewDidChangeUserTrackingMode(kit::AMapView&, kit::UserTrackingMode mode, bool) {
    // The map reports its first mode while loading, before the button exists.
    if (!locationBtn_) return;
    // Any mode but None shows the active image.
    locationBtn_->setImage(kit::Image::named(mode != kit::UserTrackingMode::None ? "location_yes" : "location_no"));
}

void PXNearbyMapViewControlle::mapViewDidSelectAnnotationView(kit::AMapView& mapView, kit::AnnotationView& view) {
    // The device's own dot, matched by pointer against the map's user-location object, gets a
    // reverse-geocode instead of the bubble check.
    if (view.annotation() && view.annotation() == mapView.userLocation()) {
        reGeoAction();
        return;
    }
    auto* pinView = dynamic_cast<CustomAnnotationView*>(&view);
    // A pin whose view is not a CustomAnnotationView, or that has no callout view, leaves the map
    // where it is.
    if (!pinView || !pinView->calloutView()) return;
    const auto& callout = pinView->calloutView();
    // The bubble's frame is in the pin view's coordinates, so it is converted to the map's before
    // comparing.
    kit::Rect inMap = pinView->convertRectTo(callout->frame(), &mapView);
    // Grows the bubble by kCalloutMargin on each side: a bubble at (10, 100) sized 120×60 becomes
    // (2, 92) sized 136×76.
    kit::Rect grown(inMap.x() - kCalloutMargin, inMap.y() - kCalloutMargin, inMap.width() + 2 * kCalloutMargin,
                    inMap.height() + 2 * kCalloutMargin);
    kit::Rect mapFrame = mapView.frame();
    if (rectContainsRect(mapFrame, grown)) return;
    kit::Size offset = offsetToContainRect(grown, mapFrame);
    kit::Point centre = mapView.center();
    // Moving the centre against the offset shifts the content by the offset, bringing the grown
    // bubble inside the map.
    kit::Point point{centre.x - offset.width, centre.y - offset.height};
    // The point is turned into a map coordinate and the map animates to centre there.
    mapView.setCenterCoordinate(mapView.convertPoint(point, &mapView), true);
}

std::shared_ptr<kit::AnnotationView> PXNearbyMapViewControlle::mapViewViewForAnnotation(
    kit::AMapView& mapView, const std::shared_ptr<kit::Annotation>& annotation) {
    // Only point annotations get a view from here; any other annotation gets null.
    if (!std::dynamic_pointer_cast<kit::PointAnnotation>(annotation)) return nullptr;
    auto view = std::dynamic_pointer_cast<CustomAnnotationView>(
        mapView.dequeueReusableAnnotationViewWithIdentifier(kReuseIdentifier));
    if (!view) view = CustomAnnotationView::create(annotation, std::string(kReuseIdentifier));
    // Set on reused views too, which may still carry an earlier annotation.
    view->setAnnotation(annotation);
    // A reused view shows no earlier merchant's picture.
    view->setXwAnnotation(std::dynamic_pointer_cast<XWMAAroundAnnotation>(annotation));
    // The map's built-in callout is off; the bubble is the view's calloutView, placed in
    // mapViewDidSelectAnnotationView.
    view->setCanShowCallout(false);
    view->setImage(kit::Image::named(kPinImage));
    return view;
}

// Search callbacks -----------------------------------------------------------

void PXNearbyMapViewControlle::searchRequestDidFail(const std::shared_ptr<kit::AMapSearchRequest>& request,
                                                    const kit::LocationError& error) {
    // Only logs; pins and the stored place list stay as they were.
    kit::Log::line(kit::fmt::format("request :%@,error :%@",
                                    {request ? request->description() : "(null)", error.description()}));
}

void PXNearbyMapViewControlle::onReGeocodeSearchDone(const std::shared_ptr<kit::AMapReGeocodeSearchRequest>&,
                                                     const kit::AMapReGeocodeSearchResponse& response) {
    // A reply without a result leaves the dot's title and subtitle unchanged.
    if (!response.regeocode) {
        kit::Log::line("response:(null)");
        return;
    }
    const kit::AMapReGeocode& r = *response.regeocode;
    kit::Log::line("response:" + r.formattedAddress);
    // Falls back to the province when the city field is empty.
    std::string name = r.addressComponent.city.empty() ? r.addressComponent.province : r.addressComponent.city;
    mapView_->userLocation()->setTitle(name);
    mapView_->userLocation()->setSubtitle(r.formattedAddress);
}

void PXNearbyMapViewControlle::onPlaceSearchDone(const std::shared_ptr<kit::AMapPlaceSearchRequest>& request,
                                                 const kit::AMapPlaceSearchResponse& response) {
    kit::Log::line("地址搜索 requset:" + (request ? request->description() : std::string("(null)")));
    // Earlier pins, merchant or catering, are cleared before the results are checked, so an empty
    // result leaves the map with no pins.
    removePins();
    pois_.clear();
    if (response.pois.empty()) return;
    // pois_ keeps every place, including those without a position that get no pin below.
    pois_ = response.pois;
    for (const kit::AMapPOI& poi : pois_) {
        // A place without a position gets no pin (rather than one at 0,0).
        if (!poi.location) continue;
        auto pin = kit::PointAnnotation::create();
        pin->setCoordinate({poi.location->latitude, poi.location->longitude});
        pin->setTitle(poi.name);
        pin->setSubtitle(poi.address);
        annotations_.push_back(pin);
        // Each pin goes on the map as it is made, rather than through updateUI.
        mapView_->addAnnotation(pin);
    }
}
