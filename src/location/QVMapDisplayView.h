#pragma once
// The holder of the application's only AMap map view, shared by every
// screen that shows the AMap map for the life of the process.
//
// A screen adds the holder to its own view (which takes it from the screen
// before), sets its frame and its blocks (which replace the earlier
// screen's) and reaches the map through qvMapView(). The map covers the
// holder whatever frame it gets; the location button sits 10 points from
// the map's bottom and right edges.
//
// Customer pins (the customer map): setUpViewContent() makes one pin per
// entry of customerAddressArray whose "coordinates" holds exactly two values
// (longitude, latitude); a pin's tag is its entry's position. One pin is
// the current one ("current_annotation"), the others show
// "normal_annotation"; selecting a pin reports its tag through
// didSelectCustomerIndexOnMap and makes it the current one.
//
// Blocks are called on the main thread; the map's delegate is the holder
// (held weakly by the map) until clearMapView().

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/location/AMapSearchClient.h"
#include "kit/maps/AMapView.h"
#include "kit/ui/Button.h"
#include "kit/ui/View.h"
#include "location/QVAnnotationView.h"
#include "location/QVPointAnnotation.h"

class QVMapDisplayView : public kit::View,
                         public kit::AMapViewDelegate,
                         public kit::AMapSearchDelegate,
                         public QVAnnotationDelegate {
    struct Token {};

public:
    using SelectIndexBlock = std::function<void(long index)>;
    using ButtonBlock = std::function<void(const std::shared_ptr<kit::Button>& button)>;
    using MapViewBlock = std::function<void(kit::AMapView& mapView)>;

    static constexpr const char* kReuseIdentifier = "customReuseIndetifier";
    static constexpr const char* kCurrentPinImage = "current_annotation";
    static constexpr const char* kNormalPinImage = "normal_annotation";

    // The shared holder, made on first use with an empty frame.
    static std::shared_ptr<QVMapDisplayView> mapDisplayView();
    // A holder of its own (initWithFrame:): the map and the location button.
    static std::shared_ptr<QVMapDisplayView> create(kit::Rect frame = kit::Rect());

    QVMapDisplayView(Token, kit::Rect frame);
    ~QVMapDisplayView() override;

    // Blocks.
    const SelectIndexBlock& didSelectCustomerIndexOnMap() const { return didSelectCustomerIndexOnMap_; }
    void setDidSelectCustomerIndexOnMap(SelectIndexBlock block) { didSelectCustomerIndexOnMap_ = std::move(block); }
    const ButtonBlock& locationBtnClicked() const { return locationBtnClicked_; }
    void setLocationBtnClicked(ButtonBlock block) { locationBtnClicked_ = std::move(block); }
    const MapViewBlock& regionWillChangeAnimated() const { return regionWillChangeAnimated_; }
    void setRegionWillChangeAnimated(MapViewBlock block) { regionWillChangeAnimated_ = std::move(block); }
    const MapViewBlock& regionDidChangeAnimated() const { return regionDidChangeAnimated_; }
    void setRegionDidChangeAnimated(MapViewBlock block) { regionDidChangeAnimated_ = std::move(block); }

    // The held map and the rest of the properties.
    const std::shared_ptr<kit::AMapView>& qvMapView() const { return qvMapView_; }
    const std::shared_ptr<kit::AMapSearchClient>& search() const { return search_; }
    void setSearch(std::shared_ptr<kit::AMapSearchClient> search) { search_ = std::move(search); }
    const std::optional<std::string>& locationCityName() const { return locationCityName_; }
    void setLocationCityName(std::optional<std::string> name) { locationCityName_ = std::move(name); }
    const kit::Value& addressDict() const { return addressDict_; }
    void setAddressDict(kit::Value dict) { addressDict_ = std::move(dict); }
    const kit::Array& customerAddressArray() const { return customerAddressArray_; }
    void setCustomerAddressArray(kit::Array entries) { customerAddressArray_ = std::move(entries); }
    const kit::Value& cityLocation() const { return cityLocation_; }
    void setCityLocation(kit::Value location) { cityLocation_ = std::move(location); }
    const std::shared_ptr<kit::Button>& locationBtn() const { return locationBtn_; }
    const kit::Value& currentLocationDictionary() const { return currentLocationDictionary_; }
    void setCurrentLocationDictionary(kit::Value dict) { currentLocationDictionary_ = std::move(dict); }

    // Pin state.
    long currentSelectedIndex() const { return currentSelectedIndex_; }
    const std::shared_ptr<QVAnnotationView>& lastAnnotationView() const { return lastAnnotationView_; }
    const std::vector<std::shared_ptr<QVAnnotationView>>& annotationArray() const { return annotationArray_; }
    const std::vector<std::shared_ptr<QVPointAnnotation>>& allAnnotationsArray() const {
        return allAnnotationsArray_;
    }
    const std::vector<std::shared_ptr<kit::View>>& annotationsArray() const { return annotationsArray_; }

    void locationBtnClick(const std::shared_ptr<kit::Button>& button);
    // Rebuilds the customer pins from customerAddressArray (the argument is
    // not read), zooms to 13.5 and centres on cityLocation when it is a
    // dictionary.
    void setUpViewContent(const kit::Value& sender = kit::Value());
    void addAnnotationArray(const kit::Array& entries);
    // How far rect must move to lie inside container; an overflow on the
    // right wins over one on the left, one at the top over one at the bottom.
    static kit::Size offsetToContainRect(kit::Rect rect, kit::Rect container);
    // Highlights the pin of the entry at index (the pin tagged with it) and
    // centres the map on it; the current index stays. An entry without a
    // pin only takes the highlight off the current one.
    void focusCurrentCustomerOnMap(long index);
    void removeCurrentCustomerOnMap();
    void clearAnnotationsAndOverlays();
    void clearMapView();
    void clearSearch();
    void clearMapDisplayView();
    void initMapView();
    void initMapBottomView();
    void initSearch();

    // kit::AMapViewDelegate
    void mapViewRegionWillChangeAnimated(kit::AMapView& mapView, bool animated) override;
    void mapViewRegionDidChangeAnimated(kit::AMapView& mapView, bool animated) override;
    std::shared_ptr<kit::AnnotationView> mapViewViewForAnnotation(
        kit::AMapView& mapView, const std::shared_ptr<kit::Annotation>& annotation) override;
    void mapViewDidSelectAnnotationView(kit::AMapView& mapView, kit::AnnotationView& view) override;
    void mapViewDidDeselectAnnotationView(kit::AMapView& mapView, kit::AnnotationView& view) override;

private:
    std::shared_ptr<QVMapDisplayView> self();
    // The (latitude, longitude) of an entry with exactly two coordinates.
    static std::optional<kit::LocationCoordinate2D> entryCoordinate(const kit::Value& entry);
    static void bringToFront(const std::shared_ptr<QVAnnotationView>& view);

    SelectIndexBlock didSelectCustomerIndexOnMap_;
    ButtonBlock locationBtnClicked_;
    MapViewBlock regionWillChangeAnimated_;
    MapViewBlock regionDidChangeAnimated_;
    std::shared_ptr<kit::AMapView> qvMapView_;
    std::shared_ptr<kit::AMapSearchClient> search_;
    std::optional<std::string> locationCityName_;
    kit::Value addressDict_;
    kit::Array customerAddressArray_;
    kit::Value cityLocation_;
    std::shared_ptr<kit::Button> locationBtn_;
    kit::Value currentLocationDictionary_;

    long currentSelectedIndex_ = 0;
    std::shared_ptr<QVAnnotationView> lastAnnotationView_;
    std::vector<std::shared_ptr<QVAnnotationView>> annotationArray_;
    std::vector<std::shared_ptr<QVPointAnnotation>> allAnnotationsArray_;
    std::vector<std::shared_ptr<kit::View>> annotationsArray_;
};
