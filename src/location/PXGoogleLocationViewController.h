#pragma once
// The place picker on the Google map (every language but the Chinese road).
//
// It carries the shared picker flow on a Google map view of its own, a square
// as wide as the screen from the top of the screen's view. The map shows the
// device's position with its my-location layer; the camera goes to the first
// position the layer reports, at zoom 14, unless the user (or a search pick)
// has moved the map before; afterwards only the user, a search pick or the
// map's my-location button move it. That button, too, puts the device's
// position under the pin's tip.
//
// The pin points with its tip, well below the middle of the map. The map's
// camera anchor lies under the tip, so the camera target is the place the
// pin points at: the device's first position and a picked place are put
// there, a lookup asks about it, and the zoom keys zoom about it. The list
// slide moves the pin over the map and the anchor with it: the map moves
// along, the camera stays, and nothing is looked up again.
//
// The list follows the map: each time the map reports a finished snapshot,
// the place under the pin's tip is reverse-geocoded with the Google geocoder and the
// position service is asked for the Google Places around the geocoded
// place (its last address line as the name, without sending the name).
// - The map's first camera, set before anything is known, is never looked
//   up, so the list never shows the places around it. Every other camera
//   is, with or without a device position (location denied, services off,
//   no fix): the user can always choose by dragging the map.
// - Only the newest lookup counts. Camera lookups, search picks and time-out
//   retries are numbered as they start; a geocode answer for an older one is
//   dropped, and so is a nearby answer older than the newest camera move.
// - While a camera the rows are not about is looked up, the rows are behind
//   the map and confirming waits for its answer (rowsBehindMap). Rows found
//   for that very camera, and the empty list where the device's first
//   position put the map, keep confirming as it was; a search pick's camera
//   shows the picked place.
// - The picker's own nearby searches go through a position service of its
//   own, so the shared service's search for the device's first fix (its
//   Google road) can neither cancel them nor pass for their answer. The
//   picker's answers are handed to the shared service's list, from which the
//   shared flow shows every result.
// - The shared service's list is about the device's first fix. It is shown
//   while the picker has started no lookup, or while the map stays where
//   that position put it and no lookup of the picker (all newer) has
//   answered, also when the picker's own lookup of that place failed;
//   otherwise it is dropped.
// - A list that a camera move brings clears a place tapped earlier; the list
//   of a search pick (and of the map settling where the pick put it) keeps
//   the picked place.
// - A lookup that fails (geocoder or Places refused, server error, no
//   connection) tells the user as a failed AMap lookup does. The rows of an
//   earlier place go, so confirming never hands over a place that was not
//   found where the pin points; rows about the same place stay. After a
//   search pick the list and the picked place stay. While the attempt for
//   the device's first position runs, a failed lookup of that place waits
//   for the position service's answer, and a retry's failure for the next
//   time-out.
// A search pick zooms the camera as fitting the picked place with a margin
// of 50 points would, with the place under the pin's tip. The time-out retries go the Google road: the system geocoder turns
// the last device fix into a name, and the position service searches the
// places around that fix.
//
// Leaving detaches the map (observation, delegate, pending geocodes); the
// map, the observation and every geocoder hold the picker weakly.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/location/GeoLocation.h"
#include "kit/location/GoogleGeocoder.h"
#include "kit/location/Placemark.h"
#include "kit/location/ReverseGeocoder.h"
#include "kit/maps/GoogleMapView.h"
#include "kit/net/HttpTask.h"
#include "location/PXLocationBaseViewController.h"

class PXGoogleLocationViewController : public PXLocationBaseViewController, public kit::GoogleMapViewDelegate {
    struct Token {};

public:
    // The map's first camera, before the device reports a position.
    static constexpr double kFirstCameraLatitude = -33.868;
    static constexpr double kFirstCameraLongitude = 151.2086;
    static constexpr float kFirstCameraZoom = 12;
    // The camera's zoom on the device's first position.
    static constexpr float kFirstLocationZoom = 14;
    static constexpr float kMinZoom = 5;
    static constexpr float kMaxZoom = 18;
    // Margin around a picked place when the camera fits it.
    static constexpr double kPickPadding = 50;
    static constexpr const char* kDeniedMessage = "定位服务未开启，请在通用隐私定位服务里边开启定位的定位服务！";

    static std::shared_ptr<PXGoogleLocationViewController> create();
    explicit PXGoogleLocationViewController(Token) {}
    ~PXGoogleLocationViewController() override;

    // The picker's Google map, once the screen is loaded.
    std::shared_ptr<kit::GoogleMapView> googleMap() const;
    // Whether the camera has gone to the device's first position.
    bool firstLocationUpdate() const { return firstLocationUpdate_; }

    // The pin's tip in the map's own coordinates, and the place under it.
    kit::Point pinTipInMap() const;
    kit::LocationCoordinate2D coordinateUnderPin() const;
    // The camera at that zoom (within the map's limits) that puts the place
    // under the pin's tip (with the camera anchor there, its target).
    kit::CameraPosition cameraWithPlaceUnderPin(kit::LocationCoordinate2D place, float zoom) const;

    // The map's "myLocation" changed (the observation's callback): the first
    // reported position moves the camera to it at zoom 14; later positions
    // and a switched-off layer (nullopt) change nothing.
    void observeMyLocation(const std::optional<kit::GeoLocation>& location);

    // A Google Places text search for the keyword whose answer is read and
    // not used (nothing on the screen sends it).
    void getTheLocationList(const std::string& keyword);

    // kit::GoogleMapViewDelegate: the snapshot-ready report starts the lookup
    // of the camera target; the my-location button puts the device's
    // position under the pin's tip; the user's move holds confirming back;
    // the other reports do nothing.
    void mapViewSnapshotReady(kit::GoogleMapView& mapView) override;
    // The user starts moving the map: the rows are behind it until the
    // place where it settles is looked up (or the rows are found to be
    // about it).
    void mapViewWillMove(kit::GoogleMapView& mapView, bool gesture) override;
    bool didTapMyLocationButtonForMapView(kit::GoogleMapView& mapView) override;

    // LocationManagerDelegate: shows the service's own first-fix list only
    // while it is about the place under the pin (see the top of this file).
    void locationFinished() override;
    // The same for the shared service's empty answer.
    void locationFoundNothing() override;

    // The shared flow's loading and list slide, after which the map's own
    // buttons are kept above the part of the map the list lies over.
    void viewDidLoad() override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;

protected:
    void initMapView() override;
    void requestPlacesAround(const Place& place) override;
    void moveMapToPickedPlace(const Place& place) override;
    void retryAttempt() override;
    std::string deniedAlertMessage() const override;
    void detachMap() override;
    void willShowResult() override;
    bool answersSearchPick() const override { return lastOrigin_ == Origin::SearchPick; }
    void pinDidMove() override;

private:
    // Where the last nearby search this picker asked for came from.
    enum class Origin { None, CameraMove, SearchPick, Retry };

    std::shared_ptr<PXGoogleLocationViewController> googleSelf();
    // The map's first camera, before anything is known.
    static kit::CameraPosition firstCamera();
    void keepMapButtonsInSight();
    // Puts the map's camera anchor under the pin's tip.
    void anchorCameraAtPin();
    void cameraGeocodeDone(std::uint64_t lookup, kit::LocationCoordinate2D target, const kit::CameraPosition& camera,
                           bool forPick, const std::optional<kit::GoogleReverseGeocodeResponse>& response,
                           const std::optional<kit::LocationError>& error);
    void retryGeocodeDone(std::uint64_t lookup, const std::string& latitude, const std::string& longitude,
                          const std::vector<kit::Placemark>& placemarks);
    // A nearby search of the picker's own, about the place the camera shows
    // (nullopt: not known yet, or a retry's).
    void searchNearby(const std::string& name, const std::string& location, bool isKeyUseful, Origin origin,
                      std::optional<kit::CameraPosition> camera);
    // The picker's own nearby search answered (with a non-empty list, with
    // none, or failed).
    // Whether the answer of the nearby search in flight is for an older
    // lookup than the newest camera move (then it is dropped).
    bool ownAnswerIsOlder(const char* what) const;
    void ownSearchFinished();
    void ownSearchFoundNothing();
    void ownSearchFailed(const std::string& message);
    // A lookup about that camera failed (see the top of this file).
    void cameraLookupFailed(const std::optional<kit::CameraPosition>& camera, bool forPick,
                            const std::string& message);
    // The map is where the device's first position put it.
    bool atFirstPosition() const;
    // Whether the shared service's first-fix answer may be shown now.
    bool acceptsServiceList() const;
    void stopObserving();

    bool firstLocationUpdate_ = false;
    kit::Cancellable observation_;
    kit::Cancellable myLocationOn_;
    // The camera lookups' geocoders in flight, by lookup number; only the
    // newest lookup's answer is used.
    std::map<std::uint64_t, std::shared_ptr<kit::GoogleGeocoder>> geocoders_;
    // The newest lookup's number (camera move, search pick or retry); 0
    // while the picker has started none.
    std::uint64_t lookupNumber_ = 0;
    // The number of the newest lookup a camera move started (not a search
    // pick's camera), and of the lookup the nearby search in flight is for.
    std::uint64_t movedLookup_ = 0;
    std::uint64_t awaitedLookup_ = 0;
    // The position service of the picker's own nearby searches; it answers
    // only the newest one, through the receiver.
    class NearbyReceiver;
    std::shared_ptr<LocationManager> nearbyService_;
    std::shared_ptr<NearbyReceiver> nearbyReceiver_;
    // The geocoder of a time-out retry.
    std::shared_ptr<kit::ReverseGeocoder> retryGeocoder_;
    kit::HttpTask textSearchTask_;
    // The camera a search pick set; the lookup the map makes once it
    // settles there belongs to the pick.
    std::optional<kit::CameraPosition> pickCamera_;
    // Where the picker's newest nearby search came from, and the camera it
    // is about.
    Origin awaitedOrigin_ = Origin::None;
    std::optional<kit::CameraPosition> awaitedCamera_;
    // The camera the device's first position set (nullopt when the map had
    // been moved before, or no position came yet).
    std::optional<kit::CameraPosition> firstPositionCamera_;
    // The camera the rows on screen are about, when known.
    std::optional<kit::CameraPosition> listCamera_;
    // A nearby search of the picker's own has answered.
    bool ownAnswered_ = false;
    // Where the list about to be shown came from (read by willShowResult).
    Origin lastOrigin_ = Origin::None;
    bool detached_ = false;
};
