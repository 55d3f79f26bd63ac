#pragma once
// The place picker on the AMap map (the Chinese-language road).
//
// It carries the shared picker flow and shows the process's shared AMap map
// holder in the upper half of the screen. The first result of an attempt
// (and the result after a search pick) zooms the map to 16 on the place; a
// row tap centres the map on the row's place, animated; a map move that
// follows a result asks for the places around the new map centre (the
// centre pin bounces).
//
// The pin points with its tip, which is not at the middle of the map: while
// the picker shows the map, the map's screen anchor lies under the pin's
// tip, so the map's "centre" coordinate (the one looked up, centred on and
// handed over) is the place under the tip. The list slide moves the pin over
// the map and the anchor with it; leaving puts the anchor back in the
// middle for the holder's next user. The holder's location button makes the map follow
// the device, chooses the first result's first place again and starts a
// new fix.
//
// Once a map move has sent the place under the pin to be looked up, the
// rows describe an earlier place until an answer replaces them. When that
// lookup fails (server error, the service's refusal, no connection), also
// after the lookup's guard has given up on it, the user is told and the
// rows go with any place tapped among them. Until an answer comes,
// confirming waits (rowsBehindMap): it never hands over a place that was
// not found where the pin points.
//
// The holder's blocks hold the picker weakly; leaving the picker clears
// them unless a newer picker has set its own since.
//
// Main thread only.

#include <memory>
#include <string>

#include "kit/maps/AMapView.h"
#include "location/PXLocationBaseViewController.h"
#include "location/QVMapDisplayView.h"

class PXAMapLocationViewController : public PXLocationBaseViewController {
    struct Token {};

public:
    static constexpr double kResultZoomLevel = 16;
    static constexpr const char* kDeniedMessage = "定位服务未开启，请在通用隐私定位服务里边开启Quvel的定位服务！";

    static std::shared_ptr<PXAMapLocationViewController> create();
    explicit PXAMapLocationViewController(Token) {}
    ~PXAMapLocationViewController() override;

    // The shared holder, once the screen is loaded.
    std::shared_ptr<QVMapDisplayView> holder() const;

    // The map's screen anchor that puts its centre coordinate under the
    // pin's tip (fractions of the holder's size).
    kit::Point pinAnchor() const;

    // The holder's region blocks.
    void mapRegionWillChange(kit::AMapView& mapView);
    void mapRegionDidChange(kit::AMapView& mapView);

    // LocationManagerDelegate: the failure of a map move's lookup empties
    // the list (see the top of this file); any other failure is the shared
    // flow's.
    void locationMapABCFailed(const std::string& message) override;

protected:
    void initMapView() override;
    void firstCentring() override;
    void willSelectRow(const kit::IndexPath& path) override;
    void didChooseRow(const Place& place) override;
    void followUserLocation() override;
    void requestPlacesAround(const Place& place) override;
    void moveMapToPickedPlace(const Place& place) override;
    std::string deniedAlertMessage() const override;
    void detachMap() override;
    void pinDidMove() override;

private:
    std::shared_ptr<PXAMapLocationViewController> amapSelf();
};
