#pragma once
// The flow both place pickers share (the AMap picker and the Google picker
// derive from this class): the screen with a map in the upper half, a fixed
// centre pin, a search bar over the map's top edge and the list of nearby
// places below; the position attempts with their 20-second time-outs; the
// empty state, the alerts and the failure answers; the hand-off to the search
// overlay; and leaving with or without a chosen place.
//
// What differs per map is a virtual hook (see "Map hooks" below). A
// subclass makes its map in initMapView(), hands it to setMapDisplayView()
// and ends with initCenterBtn(map height).
//
// Attempts. locationCheckStart() starts one: the spinner turns, the shared
// LocationManager starts a fix and the time-out is armed for 20 seconds. The
// first and the second time-out retry (retryAttempt()), the third shows the
// "定位超时！" alert (tag 3). A result, a failure callback or the third
// time-out ends the attempt; each end stops the spinner.
//
// Lookups (a map-centre lookup, a search pick, a subclass's own): while one
// is pending, map moves start nothing. Its result ends it, with places or
// with none (locationFoundNothing); so do a failure callback and, for an
// answer that never comes, a guard that ends it kLookupGuardSeconds after it
// began.
//
// Leaving (finish, cancel, the pop by the back swipe or by anyone else, and
// release) is final: the time-out and the lookup guard are cancelled, the
// picker's visible alerts are closed, the map detaches (detachMap()), and
// the shared position service is closed and detached only while the picker
// is still its delegate, so a picker opened since keeps its attempt. A picker
// that has left answers nothing more.
//
// The picker is a shared object: the position service, the table, the search
// bar and overlay, the empty-state view and the alerts know it weakly.
// Main thread only; every delay runs on the main run loop's clock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Cancellable.h"
#include "kit/location/AMapSearchClient.h"
#include "kit/location/GeoLocation.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/View.h"
#include "location/LocationManager.h"
#include "location/LocationManagerDelegate.h"
#include "location/PickerState.h"
#include "location/QVSearchView.h"
#include "location/QVSearchViewDelegate.h"
#include "shell/QVCustomerSettingAreaItem.h"
#include "shell/QVDefaultView.h"
#include "shell/QVMainViewController.h"

class PXLocationBaseViewController : public QVMainViewController,
                                     public LocationManagerDelegate,
                                     public kit::TableViewDataSource,
                                     public kit::TableViewDelegate,
                                     public kit::AlertViewDelegate,
                                     public kit::SearchBarDelegate,
                                     public QVSearchViewDelegate,
                                     public QVDefaultViewDelegate {
public:
    using Place = std::shared_ptr<QVCustomerSettingAreaItem>;

    // Seconds from a start or retry to the time-out; attempts get three.
    static constexpr double kTimeOutSeconds = 20;
    static constexpr int kMaxRetries = 2;
    // A lookup with no answer for this long ends (map moves work again).
    static constexpr double kLookupGuardSeconds = 20;
    // Row height of the place list and the pin's size.
    static constexpr double kRowHeight = 72;
    static constexpr double kPinWidth = 44;
    static constexpr double kPinHeight = 72;
    // The pin image ("redPin") points at its place with its tip, at this
    // height from its top (the middle: the head stands above the place).
    static constexpr double kPinTipY = 36;
    // The list slides when dragged by more than this many points.
    static constexpr double kSlideThreshold = 25;
    static constexpr double kSlideDistance = 100;
    // Alert tags.
    static constexpr int kTimeOutAlertTag = 3;
    static constexpr int kDeniedAlertTag = 5;
    static constexpr int kServicesOffAlertTag = 6;

    ~PXLocationBaseViewController() override;

    // ---- Properties ----
    bool isCellSelected() const { return isCellSelected_; }
    void setIsCellSelected(bool on) { isCellSelected_ = on; }
    bool isMapMoveFinish() const { return isMapMoveFinish_; }
    void setIsMapMoveFinish(bool on) { isMapMoveFinish_ = on; }
    double lastPosition() const { return lastPosition_; }
    const std::shared_ptr<kit::SearchBar>& commonSearchBar() const { return commonSearchBar_; }
    // The rows of the list.
    const std::vector<Place>& customerList() const { return customerList_; }
    const Place& preAreItem() const { return preAreItem_; }
    // The place the user chose (row tap or search pick); nullptr when none.
    const Place& selectLCModel() const { return selectLCModel_; }
    void setSelectLCModel(Place place) { selectLCModel_ = std::move(place); }
    // The strip behind the search overlay, made on first use.
    std::shared_ptr<kit::View> topView();
    const std::shared_ptr<kit::View>& upLineView() const { return upLineView_; }
    void setUpLineView(std::shared_ptr<kit::View> view) { upLineView_ = std::move(view); }
    const std::shared_ptr<kit::Button>& centerBtn() const { return centerBtn_; }
    // Where the pin's tip points, at rest (not bouncing), in the screen
    // view's coordinates: the place looked up, marked and handed over is the
    // one under it, not the one at the map's centre.
    kit::Point pinTipPoint() const;
    const std::shared_ptr<kit::TableView>& tableView() const { return tableView_; }
    // The spinner, made on first use.
    std::shared_ptr<kit::ActivityIndicatorView> indicatorView();
    const std::shared_ptr<QVSearchView>& qvSearchView() const { return qvSearchView_; }
    // The screen's map view (set by the subclass's initMapView).
    const std::shared_ptr<kit::View>& mapDisplayView() const { return mapDisplayView_; }
    bool isSchdule() const { return isSchdule_; }
    void setIsSchdule(bool on) { isSchdule_ = on; }
    const std::optional<std::string>& currLocation() const { return currLocation_; }
    void setCurrLocation(std::optional<std::string> text) { currLocation_ = std::move(text); }
    const UpdateLocationBlock& updateLocationBlock() const { return updateLocationBlock_; }
    void setUpdateLocationBlock(UpdateLocationBlock block) { updateLocationBlock_ = std::move(block); }
    bool isPush() const { return isPush_; }
    void setIsPush(bool on) { isPush_ = on; }
    kit::LocationCoordinate2D locationCoordinate2D() const { return locationCoordinate2D_; }
    void setLocationCoordinate2D(kit::LocationCoordinate2D c) { locationCoordinate2D_ = c; }

    // State without a property of its own, readable for the subclasses and
    // tests.
    const std::shared_ptr<LocationManager>& locationManager() const { return locationManager_; }
    const std::shared_ptr<QVDefaultView>& defaultView() const { return defaultView_; }
    // The attempt, the lookup and leaving (PickerState).
    const PickerState& state() const { return state_; }
    // Time-outs counted in the current (or last) attempt.
    int nTryTime() const { return state_.timeOuts(); }
    // No attempt or search pick waits for its first result.
    bool isStopLocation() const { return !state_.awaitsFirstResult(); }
    bool isSearching() const { return isSearching_; }
    bool isOnTop() const { return isOnTop_; }
    // A search pick's lookup is pending (its result keeps the picked place).
    bool isSearchPickPending() const { return state_.isSearchPickPending(); }
    // A lookup is pending (see the top of this file).
    bool isLookupPending() const { return state_.isLookupPending(); }
    // The rows are about an earlier place than the one under the pin: the
    // map was moved, the place it shows now is being looked up and nothing
    // has answered that lookup yet. Confirming hands nothing over meanwhile.
    bool rowsBehindMap() const { return rowsBehindMap_; }
    bool hasLeft() const { return state_.hasLeft(); }
    // The attempt's time-out is scheduled.
    bool isTimeOutArmed() const { return timeOut_.isPending(); }

    // ---- Screen ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void initVc();
    void initSearchBar();
    // Makes the pin for a map of that height.
    void initCenterBtn(double mapHeight);
    void setupTableView();
    void setupIndicatorView();

    // ---- Empty state ----
    void setupDefaultView();
    void setupImageName(const std::string& imageName, const std::string& title,
                        const std::string& buttonTitle);
    // QVDefaultViewDelegate
    void defaultViewCommitBtnDidClicked(QVDefaultView& view) override;

    // ---- Leaving ----
    // Hands the chosen place (or row 0's) to updateLocationBlock, then cancel.
    // While the rows are behind the map it stays: a short note says the
    // places are loading, and nothing is handed over.
    void finish();
    // Leaves: pops (isPush) or dismisses, animated.
    void cancel();

    // ---- Attempts and results ----
    void initLocationManager();
    void locationCheckStart();
    void locationManagerTimeoOut();
    void showGoogleMapView();
    void changeCurrLocationPosition();
    void LocationCheckMapBack();
    // Start from locationCoordinate2D, or from currLocation (the AMap
    // geocode of an address text): either place becomes a search pick, so
    // the map centres on it and the places around it fill the list.
    void searchCity();
    // The answer to searchCity's address geocode: the first geocode with a
    // city becomes a search pick (once per picker).
    void searchCityGeocodeDone(const kit::AMapGeocodeSearchResponse& response);
    // Map-centre lookup around centre (nullopt: only the pin bounces); after
    // a row tap it only clears isCellSelected.
    void centerBtnClick(std::optional<kit::LocationCoordinate2D> centre);
    // The location button: back to the first place and a new fix.
    void locationBtnClick(kit::Button* button);

    // LocationManagerDelegate
    void locationFinished() override;
    // A lookup found no place: it ends at once (map moves work again, the
    // time-out is cancelled, the spinner stops) and the list empties, except
    // after a search pick, whose picked place stays the chosen one.
    void locationFoundNothing() override;
    void locationFailed() override;
    void locationDenied() override;
    void locationServerDisibled() override;
    void locationMapABCFailed(const std::string& message) override;

    // The log line of an AMap failure: "高德数据请求失败:" and the message of
    // the failure, found by the service's info text ("INVALID_USER_KEY") or
    // info code ("10001") as the search client reports them (nothing for a
    // text the table does not hold, such as a transport failure's).
    static std::string amapFailureLogLine(const std::string& code);

    // ---- List ----
    long numberOfRowsInSection(kit::TableView& table, long section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table,
                                                              const kit::IndexPath& path) override;
    void didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) override;
    // The list slide, and where the list rests between slides.
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

    // ---- Alerts ----
    void alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) override;

    // ---- Search ----
    bool searchBarShouldBeginEditing(kit::SearchBar& bar) override;
    void searchBarTextDidBeginEditing(kit::SearchBar& bar) override;
    bool searchBarShouldEndEditing(kit::SearchBar& bar) override;
    void searchViewCancelButtonClicked(kit::SearchBar& bar) override;
    // Closes the overlay (the same as its cancel button).
    void closeSearchView();
    void searchviewDidSelect(kit::TableView& table, const kit::IndexPath& indexPath,
                             const QVSearchDataModel& dataModel) override;

    // The texts the pickers show.
    static constexpr const char* kTimeOutAlertTitle = "定位";
    static constexpr const char* kTimeOutAlertMessage = "定位超时！";
    // The tag-3 alert's message when the attempt failed rather than timed out.
    static constexpr const char* kFailedAlertMessage = "定位失败请重新定位";
    static constexpr const char* kServicesOffMessage = "定位服务尚未开启，请您开启定位服务才可以定位";
    static constexpr const char* kServicesOffAlertMessage = "定位服务尚未开启，请您开启定位服务才可以定位！";
    static constexpr const char* kLoadingText = "正在加载...";
    static constexpr const char* kNetworkTitle = "当前网络不佳";
    static constexpr const char* kLocationOffTitle = "无法获取你的位置";
    static constexpr const char* kRetryTitle = "重试";
    static constexpr const char* kSettingsTitle = "去设置";
    static constexpr const char* kUseAddressPrefix = "使用地址:";

protected:
    PXLocationBaseViewController();

    // The picker as the shared object of one of its bases.
    template <class T>
    std::shared_ptr<T> self() {
        return std::dynamic_pointer_cast<PXLocationBaseViewController>(shared_from_this());
    }
    template <class T>
    std::weak_ptr<T> weakSelf() {
        return self<T>();
    }

    void setMapDisplayView(std::shared_ptr<kit::View> view) { mapDisplayView_ = std::move(view); }
    // Marks a lookup pending (map moves start nothing) and arms its guard.
    void beginLookup();
    // Ends a pending lookup: map moves work again.
    void endLookup();
    // Ends the current attempt (Stopped): time-out cancelled, spinner stopped.
    void endAttempt();
    // The map has moved: whether the rows are about another place than the
    // one now looked up (see rowsBehindMap). A result that replaces the
    // rows, a failure that clears them and a search pick (the pin goes to
    // the picked place) end it.
    void setRowsBehindMap(bool behind) { rowsBehindMap_ = behind; }
    // A lookup failed (the map's own or a search pick's): it ends at once and
    // the user is told, as for a failed AMap lookup. The rows describe an
    // earlier position, so they go (with a place tapped among them) and
    // confirming hands none of them over; after a search pick the list and
    // the picked place stay, since the pick is where the pin points.
    // isSearchPickPending() or answersSearchPick() tell which.
    void lookupFailed(const std::string& message);
    // Leaves for good (see the top of this file); safe to call twice.
    void leavePicker();
    // Shows an alert of the picker (delegate: the picker); nothing after
    // leaving.
    std::shared_ptr<kit::AlertView> showAlert(std::optional<std::string> title,
                                              std::optional<std::string> message,
                                              std::optional<std::string> cancelTitle,
                                              std::vector<std::string> otherTitles, int tag);

    // ---- Map hooks ----
    // Makes the map, hands it to setMapDisplayView and adds it to the view
    // first; ends with initCenterBtn(map height). Sent once from viewDidLoad.
    virtual void initMapView() = 0;
    // The first result of an attempt, or the result after a search pick:
    // the map goes to locationCoordinate2D (AMap: zoom 16). Default nothing.
    virtual void firstCentring() {}
    // Before a row tap marks the row (AMap: the location button shows row 0).
    virtual void willSelectRow(const kit::IndexPath& path) { (void)path; }
    // After a row tap chose a new place (AMap: the map centres on it).
    // isCellSelected is set, so the map move this causes skips the lookup;
    // a map that does not move (already there) clears it again.
    virtual void didChooseRow(const Place& place) { (void)place; }
    // The location button, before the new fix (AMap: the map follows the
    // device).
    virtual void followUserLocation() {}
    // A search pick: asks the position service for the places around the
    // picked place (the lookup is already marked pending).
    virtual void requestPlacesAround(const Place& place) = 0;
    // A search pick: the map moves to the picked place (locationCoordinate2D
    // is already set).
    virtual void moveMapToPickedPlace(const Place& place) { (void)place; }
    // The first and second time-out of an attempt: the retry. The default is
    // the AMap road: the converted position of the attempt is reverse-
    // geocoded again, or else the raw fix is converted again.
    virtual void retryAttempt();
    // The message of the tag-5 alert (location denied, system below 8).
    virtual std::string deniedAlertMessage() const = 0;
    // Leaving: the map lets go of the picker (blocks, observers). Sent once.
    virtual void detachMap() {}
    // A result is about to replace the list (before the rows change);
    // isSearchPickPending() tells whether it answers a search pick.
    virtual void willShowResult() {}
    // The pin has moved over the map (the list slide); the map keeps its
    // place under the tip.
    virtual void pinDidMove() {}
    // Whether the answer about to be shown is about a searched place (beyond
    // the search pick's own lookup); read before willShowResult.
    virtual bool answersSearchPick() const { return false; }

private:
    class GeocodeReceiver;

    // Whether the shared position service's delegate is this picker.
    bool isServiceDelegate() const;
    // (Re)arms the time-out of the locating attempt.
    void armTimeOut();
    // The time-out is armed only while the attempt is Locating: cancels it
    // when the state says otherwise.
    void syncTimeOut();
    // Ends a failed attempt or lookup; shows the empty state, or the tag-3
    // alert with the failure text when no empty state explains the failure.
    void answerFailure();
    // The tag-3 alert, unless the picker shows it already.
    void showFailureAlert();
    void closeOwnAlerts();
    // The pin's top for a map of that height whose top is at 64.
    static double pinTop(double mapHeight);
    // The list has come to rest (a spring back ended or a hand caught it):
    // the slide's reference is brought within the list's content.
    void listComesToRest();

    bool isCellSelected_ = false;
    bool isMapMoveFinish_ = false;
    double lastPosition_ = 0;
    // Counts the times the list came to rest (listComesToRest); a slide
    // that ends after one that came after its start brings its offset
    // within the content at once.
    std::uint64_t listRests_ = 0;
    // The list springs back to its edge after the hand let it go.
    bool listSprings_ = false;
    std::shared_ptr<kit::SearchBar> commonSearchBar_;
    std::vector<Place> customerList_;
    Place preAreItem_;
    Place selectLCModel_;
    std::shared_ptr<kit::View> topView_;
    std::shared_ptr<kit::View> upLineView_;
    std::shared_ptr<kit::Button> centerBtn_;
    double pinRestTop_ = 0;
    std::shared_ptr<kit::TableView> tableView_;
    std::shared_ptr<kit::ActivityIndicatorView> indicatorView_;
    std::shared_ptr<QVSearchView> qvSearchView_;
    std::shared_ptr<kit::View> mapDisplayView_;
    bool isSchdule_ = false;
    std::optional<std::string> currLocation_;
    UpdateLocationBlock updateLocationBlock_;
    bool isPush_ = false;
    kit::LocationCoordinate2D locationCoordinate2D_;

    std::shared_ptr<LocationManager> locationManager_;
    std::shared_ptr<QVDefaultView> defaultView_;
    PickerState state_;
    bool isSearching_ = false;
    bool isOnTop_ = false;
    bool isRefreshMap_ = false;
    bool rowsBehindMap_ = false;
    std::shared_ptr<kit::AMapSearchClient> searchAPI_;
    std::shared_ptr<GeocodeReceiver> geocodeReceiver_;
    // Delayed work, cancelled with its handle (and so with the picker): the
    // attempt's time-out (pending exactly while Locating), the lookup's
    // guard and the loading overlay's hiding.
    kit::Cancellable timeOut_;
    kit::Cancellable lookupGuard_;
    kit::Cancellable hudHide_;
};
