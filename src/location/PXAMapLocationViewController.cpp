/*
 * Binds the AMap picker to the process's shared map holder. initMapView wires the holder only when
 * this picker has none yet: it points the three blocks at this picker through weak links and
 * records the picker as the holder's owner. Every call lays out the holder and separator again and
 * puts the map's anchor under the pin tip. Region-change blocks start lookups, row callbacks
 * centre the map, and detachMap undoes the wiring only for the owning picker.
 */
#include "location/PXAMapLocationViewController.h"

#include <cstdlib>

#include "kit/foundation/Log.h"
#include "kit/ui/Screen.h"
#include "shell/GWGlobalInfo.h"

namespace {

// The picker whose blocks the shared holder carries now.
std::weak_ptr<PXAMapLocationViewController>& holderOwner() {
    // There is one slot for the whole process, and it is weak so it never keeps a picker alive.
    static std::weak_ptr<PXAMapLocationViewController> owner;
    return owner;
}

double doubleValue(const std::optional<std::string>& text) {
    // Missing text gives 0.0, and so does text without leading digits; "31.2" gives 31.2.
    return text ? std::strtod(text->c_str(), nullptr) : 0.0;
}

}  // namespace

std::shared_ptr<PXAMapLocationViewController> PXAMapLocationViewController::create() {
    // Token is private, so every picker is owned by a shared_ptr, which the weak links in
    // initMapView need.
    return std::make_shared<PXAMapLocationViewController>(Token{});
}

// A picker released without leaving leaves its blocks on the holder; they
// hold it weakly and do nothing once it is gone.
PXAMapLocationViewController::~PXAMapLocationViewController() = default;

std::shared_ptr<PXAMapLocationViewController> PXAMapLocationViewController::amapSelf() {
    return std::static_pointer_cast<PXAMapLocationViewController>(self<PXLocationBaseViewController>());
}

std::shared_ptr<QVMapDisplayView> PXAMapLocationViewController::holder() const {
    // Null until a QVMapDisplayView has been set as the map display view.
    return std::dynamic_pointer_cast<QVMapDisplayView>(mapDisplayView());
}

void PXAMapLocationViewController::initMapView() {
    kit::Size screen = kit::Screen::main().bounds().size;
    auto h = holder();
    if (!h) {
        h = QVMapDisplayView::mapDisplayView();
        setMapDisplayView(h);
        h->qvMapView()->setShowsCompass(false);
        view()->addSubview(h);
        // The holder is shared, so marks left by an earlier user are removed.
        h->clearAnnotationsAndOverlays();
        std::weak_ptr<PXAMapLocationViewController> weak = amapSelf();
        h->setLocationBtnClicked([weak](const std::shared_ptr<kit::Button>& button) {
            if (auto picker = weak.lock()) picker->locationBtnClick(button.get());
        });
        h->setRegionWillChangeAnimated([weak](kit::AMapView& map) {
            if (auto picker = weak.lock()) picker->mapRegionWillChange(map);
        });
        h->setRegionDidChangeAnimated([weak](kit::AMapView& map) {
            if (auto picker = weak.lock()) picker->mapRegionDidChange(map);
        });
        // Recording this picker as owner keeps an older picker's detachMap from clearing these
        // blocks.
        holderOwner() = weak;
        auto line = kit::View::create();
        line->setBackgroundColor(GWGlobalInfo::getColorAlpha("dfdfdf", 1));
        setUpLineView(line);
        view()->addSubview(line);
    }
    double searchBarBottom = commonSearchBar() ? commonSearchBar()->frame().maxY() : 0;
    // Example: with a screen height of 667 and a search bar bottom of 108, the height is 333.5 −
    // 108 − 64 = 161.5.
    h->setFrame(kit::Rect(0, 64, screen.width, screen.height / 2 - searchBarBottom - 64));
    if (upLineView()) upLineView()->setFrame(kit::Rect(0, h->frame().maxY(), screen.width, 0.5));
    initCenterBtn(h->frame().height());
    // The anchor is set after the frame, so its fractions use the new size.
    h->qvMapView()->setScreenAnchor(pinAnchor());
}

kit::Point PXAMapLocationViewController::pinAnchor() const {
    auto h = holder();
    // A zero-size holder would divide by zero here, so the middle is used instead.
    if (!h || h->frame().width() <= 0 || h->frame().height() <= 0) return kit::Point{0.5, 0.5};
    kit::Point tip = h->convertPointFrom(pinTipPoint(), viewIfLoaded().get());
    // Example: a tip at (187.5, 180) in a 375×240 holder gives (0.5, 0.75).
    return kit::Point{tip.x / h->frame().width(), tip.y / h->frame().height()};
}

void PXAMapLocationViewController::pinDidMove() {
    // The map moves with the pin, so the tip stays on its place.
    if (auto h = holder(); h && !hasLeft()) h->qvMapView()->setScreenAnchor(pinAnchor());
}

void PXAMapLocationViewController::mapRegionWillChange(kit::AMapView&) {
    if (hasLeft()) return;
    if (centerBtn()) centerBtn()->setSelected(true);
}

void PXAMapLocationViewController::mapRegionDidChange(kit::AMapView& mapView) {
    if (hasLeft()) return;
    // A move made while a lookup is pending, or while locating runs, starts nothing.
    if (!isMapMoveFinish() || !isStopLocation()) {
        // The move a row tap caused is used up even while another lookup
        // keeps moves from starting a lookup, so it cannot swallow a later
        // drag.
        if (isCellSelected()) setIsCellSelected(false);
        return;
    }
    // After a row tap the move is the tap's own and looks nothing up.
    bool looksUp = !isCellSelected();
    if (looksUp) setSelectLCModel(nullptr);
    // Further moves start nothing until this flag is set back.
    setIsMapMoveFinish(false);
    if (centerBtn()) centerBtn()->setSelected(false);
    // Thanks to the anchor, the centre coordinate is the place under the pin tip.
    centerBtnClick(mapView.centerCoordinate());
    if (looksUp) setRowsBehindMap(true);
}

void PXAMapLocationViewController::locationMapABCFailed(const std::string& message) {
    // After leaving, or when the rows are not stale, the failure belongs to the shared flow.
    if (hasLeft() || !rowsBehindMap()) {
        PXLocationBaseViewController::locationMapABCFailed(message);
        return;
    }
    kit::Log::line(amapFailureLogLine(message));
    lookupFailed(message);
}

void PXAMapLocationViewController::firstCentring() {
    auto h = holder();
    if (!h) return;
    h->qvMapView()->setZoomLevel(kResultZoomLevel, false);
    h->qvMapView()->setCenterCoordinate(locationCoordinate2D(), false);
}

void PXAMapLocationViewController::willSelectRow(const kit::IndexPath& path) {
    auto h = holder();
    // The button shows as selected only when the first row is chosen.
    if (h && h->locationBtn()) h->locationBtn()->setSelected(path.row == 0);
}

void PXAMapLocationViewController::didChooseRow(const Place& place) {
    auto h = holder();
    if (!h || !place) return;
    kit::LocationCoordinate2D target{doubleValue(place->latitude), doubleValue(place->longitude)};
    auto map = h->qvMapView();
    kit::LocationCoordinate2D now = map->centerCoordinate();
    // Exact equality: any difference, however small, moves the map.
    if (now.latitude == target.latitude && now.longitude == target.longitude) {
        // The map does not move, so no region change will use up the tap.
        setIsCellSelected(false);
        return;
    }
    // The animated move causes a region change, which mapRegionDidChange treats as the tap's own.
    map->setCenterCoordinate(target, true);
}

void PXAMapLocationViewController::followUserLocation() {
    if (auto h = holder()) h->qvMapView()->setUserTrackingMode(kit::UserTrackingMode::Follow);
}

void PXAMapLocationViewController::requestPlacesAround(const Place& place) {
    if (!place || !locationManager()) return;
    // Missing coordinates are passed on as empty strings.
    locationManager()->getLactionInfo(place->latitude.value_or(""), place->longitude.value_or(""));
}

void PXAMapLocationViewController::moveMapToPickedPlace(const Place&) {
    auto h = holder();
    if (!h) return;
    h->qvMapView()->setZoomLevel(kResultZoomLevel, false);
    h->qvMapView()->setCenterCoordinate(locationCoordinate2D(), false);
}

std::string PXAMapLocationViewController::deniedAlertMessage() const { return kDeniedMessage; }

void PXAMapLocationViewController::detachMap() {
    auto& owner = holderOwner();
    auto current = owner.lock();
    // Only the picker whose blocks the holder carries clears them; a newer
    // picker keeps its own.
    if (current.get() != this) return;
    if (auto h = holder()) {
        h->setLocationBtnClicked({});
        h->setRegionWillChangeAnimated({});
        h->setRegionDidChangeAnimated({});
        // The anchor goes back to the middle for the holder's next user.
        h->qvMapView()->setScreenAnchor(kit::Point{0.5, 0.5});
    }
    owner.reset();
}
