#pragma once
// The nearby-merchants map: a full-screen AMap map of group-buying offers
// and catering places. No screen of the application opens it (the hot list
// has nearbyMessageMap for it).
//
// When its view loads it asks the deals service, through NetworkSingleton,
// for the offers of one fixed, pre-signed request (the setting
//   services.deals.aroundURL   the whole address, with its escapes
// ; without it the request fails at once and only a log line says so) and
// shows each offer's merchant as a pin at its first place ("25元" as the
// subtitle). A reply that is not an object, or whose "data" is no array or
// an empty one, changes nothing; an offer whose first place has no usable
// position stands at the fixed default position.
//
// The location button makes the map follow the device and replaces the
// pins with the catering places ("餐饮") that the AMap search finds around
// the device's last position (GCJ-02, as the map reports it). Tapping a pin
// opens its bubble (CustomAnnotationView); when the bubble would come
// closer than 8 points to the map's edge the map moves so that it lies
// inside. Tapping the device's own dot reverse-geocodes its position and
// shows the city (or the province) and the address in the map's own
// callout.
//
// Everything that answers later (the deals reply, searches, the map's
// callbacks) holds the screen weakly: after the screen is gone it does
// nothing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/location/AMapSearchClient.h"
#include "kit/location/GeoLocation.h"
#include "kit/maps/AMapView.h"
#include "kit/maps/PointAnnotation.h"
#include "kit/ui/Button.h"
#include "kit/ui/ViewController.h"
#include "location/XWMAAroundAnnotation.h"

class PXNearbyMapViewControlle : public kit::ViewController,
                                 public kit::AMapViewDelegate,
                                 public kit::AMapSearchDelegate {
public:
    static constexpr const char* kAroundURLSetting = "services.deals.aroundURL";
    static constexpr const char* kReuseIdentifier = "annotationReuseIndetifier";
    static constexpr const char* kPinImage = "icon_map_cateid_1";
    static constexpr const char* kCateringKeywords = "餐饮";
    // Where an offer without a usable place stands.
    static constexpr kit::LocationCoordinate2D kDefaultPosition{39.983497, 116.318042};
    // The margin the open bubble keeps from the map's edges.
    static constexpr double kCalloutMargin = 8;

    PXNearbyMapViewControlle();
    ~PXNearbyMapViewControlle() override;

    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;

    void setNav();
    void initMapView();
    void initControls();
    void initSearch();
    void initAttributes();
    // Does nothing.
    void getGroupData();
    void getAroundMerchantData();
    // Puts the pins of annotations on the map.
    void updateUI();
    void OnBackBtn();
    void locateAction();
    void reGeoAction();
    void searchAction();
    // How far rect must move to lie inside container (QVMapDisplayView's).
    static kit::Size offsetToContainRect(kit::Rect rect, kit::Rect container);

    // The merchant pins of a deals reply, in order; nullopt when the reply
    // holds no offers (not an object, "data" missing, not an array, empty).
    static std::optional<std::vector<std::shared_ptr<XWMAAroundAnnotation>>> pinsFromReply(const kit::Value& reply);

    const std::shared_ptr<kit::AMapView>& mapView() const { return mapView_; }
    const std::shared_ptr<kit::Button>& locationBtn() const { return locationBtn_; }
    const std::shared_ptr<kit::Button>& backBtn() const { return backBtn_; }
    const std::shared_ptr<kit::AMapSearchClient>& search() const { return search_; }
    const std::optional<kit::GeoLocation>& currentLocation() const { return currentLocation_; }
    const std::vector<kit::AMapPOI>& pois() const { return pois_; }
    const std::vector<std::shared_ptr<kit::PointAnnotation>>& annotations() const { return annotations_; }

    // kit::AMapViewDelegate
    void mapViewDidUpdateUserLocation(kit::AMapView& mapView, kit::AMapUserLocation& userLocation,
                                      bool updatingLocation) override;
    void mapViewDidChangeUserTrackingMode(kit::AMapView& mapView, kit::UserTrackingMode mode, bool animated) override;
    void mapViewDidSelectAnnotationView(kit::AMapView& mapView, kit::AnnotationView& view) override;
    std::shared_ptr<kit::AnnotationView> mapViewViewForAnnotation(
        kit::AMapView& mapView, const std::shared_ptr<kit::Annotation>& annotation) override;
    // kit::AMapSearchDelegate
    void searchRequestDidFail(const std::shared_ptr<kit::AMapSearchRequest>& request,
                              const kit::LocationError& error) override;
    void onReGeocodeSearchDone(const std::shared_ptr<kit::AMapReGeocodeSearchRequest>& request,
                               const kit::AMapReGeocodeSearchResponse& response) override;
    void onPlaceSearchDone(const std::shared_ptr<kit::AMapPlaceSearchRequest>& request,
                           const kit::AMapPlaceSearchResponse& response) override;

private:
    std::shared_ptr<PXNearbyMapViewControlle> self();
    void removePins();

    std::shared_ptr<kit::AMapView> mapView_;
    std::shared_ptr<kit::Button> locationBtn_;
    std::shared_ptr<kit::Button> backBtn_;
    std::shared_ptr<kit::AMapSearchClient> search_;
    std::optional<kit::GeoLocation> currentLocation_;
    std::vector<kit::AMapPOI> pois_;
    std::vector<std::shared_ptr<kit::PointAnnotation>> annotations_;
};
