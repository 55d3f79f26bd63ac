#pragma once
// The customer map: the customers of one city on the shared AMap map holder
// (upper part) and in a two-section list (lower half): customers whose
// address lies in the city, then customers whose mobile number belongs to
// it. No screen of the application opens it; a caller makes it, sets
// addressDict to the current place ("City", "latitude", "longitude") and
// pushes it.
//
// Layout (W, H: the main screen's size): the holder at (0, 64, W,
// H/2 - 64.5), the list at (0, H/2 + 0.5, W, H/2). Scrolling the list up by
// more than 35 points slides the map up by 75 points once and lets the list
// grow; pulling it down below its top, by more than 35 points, puts both
// back. Both are measured from the offset the last slide began at, brought
// within the list's content once the list comes to rest (a spring back
// ends, or a hand catches the list in one), so a short list flicked up or
// back is measured from the top it rests at.
//
// The list comes from the customer-list request (QVCommonRequest) with the
// given place, or with the position service's place when none was given,
// and from the cache "customerMapList" of the file store, which follows the
// last successful result of a request with a place (written when it has
// customers, removed when it has none). Section entries are dictionaries:
// {"Cell": "CustomerCell", "customerDataArray": [...], "isAddress": bool};
// the address section, when present, comes first. Null values are dropped
// from every answer (a null element is no customer) and so from the cached
// copy, which a property list could not hold otherwise.
//
// A failed request keeps the list on show (rows, headers, pins and the
// count in the title, which always counts the rows on show); with nothing
// on show the empty state offers to try again instead of saying that there
// are no customers.
//
// Selecting a customer opens an action row ("AttachedCell" entry) under it;
// one is open at a time; selecting the same customer closes it. Opening an
// address customer highlights and centres its pin; tapping a pin opens its
// customer's row 0.25 s later.
//
// Delayed work (the map fill 0.5 s after set-up and after each result, the
// selection after a pin tap, the hiding of overlays), the holder's blocks,
// the position service's callback and the notifications hold the screen
// weakly; the map fill acts only while the screen still holds the shared
// holder, so customer pins never land on another screen's map. The
// destructor removes the observers and cancels the screen's delayed work.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "customermap/QVCityCustomerListTableViewCell.h"
#include "customermap/QVCommonRequest.h"
#include "customermap/QVCustomerCityBottomCell.h"
#include "customermap/QVCustomerCityBottomCellDelegate.h"
#include "customermap/QVMapViewButton.h"
#include "kit/foundation/Cancellable.h"
#include "kit/foundation/Value.h"
#include "kit/location/AMapSearchClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/TableView.h"
#include "location/QVCustomerCellDelegate.h"
#include "location/QVMapDisplayView.h"
#include "shell/QVDefaultView.h"
#include "shell/QVMainViewController.h"

class PXQVNearbyMapViewController : public QVMainViewController,
                                    public QVCustomerCityBottomCellDelegate,
                                    public QVDefaultViewDelegate,
                                    public kit::TableViewDataSource,
                                    public kit::TableViewDelegate,
                                    public kit::AMapSearchDelegate,
                                    public QVCustomerCellDelegate {  // answers none of it
public:
    static constexpr const char* kCacheName = "customerMapList";
    static constexpr const char* kSyncNotification = "SYNC_DATA_CHANGED";
    static constexpr const char* kEmptyTitle = "客户地图";
    static constexpr double kMapFillDelay = 0.5;
    static constexpr double kPinSelectDelay = 0.25;
    static constexpr double kOverlayTimeout = 30;
    static constexpr double kSlideDistance = 35;
    static constexpr double kSlideUp = 75;
    static constexpr double kActionRowHeight = 44;
    static constexpr double kHeaderHeight = 30;
    static constexpr int kAddressHeaderTag = 100;
    static constexpr int kMobileHeaderTag = 101;

    PXQVNearbyMapViewController() = default;
    ~PXQVNearbyMapViewController() override;

    // Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // Set-up and layout steps.
    void initVC();
    void initNav();
    void initData();
    void setUpContentView();
    void initMapDisplayView();
    // Fills the holder 0.5 s later (see the top of this file).
    void displayCustomerMap();
    // A district search for the dictionary's "city"; the answer is not used.
    void searchCity(const kit::Value& cityDict);
    void layoutContentViewFrame();

    // Actions.
    void locationBtnClick(const std::shared_ptr<kit::Button>& button);
    void chooseCityButtonAction();
    void cancel();
    void addNotification();
    void removeNotification();
    void applicationDidBecomeActive();

    // The list: where it comes from.
    void refreshView(const kit::Value& sender = kit::Value());
    // Asks for the list of a chosen city ("city", and "latitude"/"longitude"
    // taken from the place when it is the place's city).
    void didClickedCity(const kit::Value& city, QVCustomerListCallback callback);
    void loadLocalData();
    void setupAddressAndMobileData();
    void setCityCustomerDict(const std::optional<kit::Dictionary>& dict);
    kit::IndexPath getCurrIndexPath();
    bool isAddAddressSuccess();
    bool isHasAddress();
    void setupDefaultView();
    void setupImageName(const std::string& imageName, const std::string& title, const std::string& buttonTitle);
    void checkCustomerIsExist(const std::optional<kit::Array>& customers, bool isAddress);
    static std::string configureAddressStreet(const std::optional<std::string>& street,
                                              const std::optional<std::string>& street2);
    // The three result handlers (with the given place, with the position
    // service's place, with a chosen city).
    void handleResultA(bool success, const std::optional<kit::Dictionary>& reply);
    void handleResultB(bool success, const std::optional<kit::Dictionary>& reply);
    void handleResultC(bool success, const std::optional<kit::Dictionary>& reply,
                       const QVCustomerListCallback& callback, const std::optional<std::string>& placeCity);

    // The action row.
    void openAttachedCell(const std::shared_ptr<QVCityCustomerListTableViewCell>& cell, const kit::IndexPath& path);
    void closedAttachedCell(const std::shared_ptr<QVCityCustomerListTableViewCell>& cell, const kit::IndexPath& path);
    // The holder's pin selection: opens the row of the address customer at
    // index after scrolling to it.
    void didSelectCustomerIndexOnMap(long index);

    // A reply as the screen reads it: "address" and "mobile" as arrays
    // without nulls (anything else: empty), "location" as a dictionary
    // (anything else: none).
    static kit::Array repliedArray(const std::optional<kit::Dictionary>& reply, const std::string& key);
    static kit::Value repliedLocation(const std::optional<kit::Dictionary>& reply);
    // The value without nulls (dictionary entries and array elements that are
    // null are dropped, at every depth).
    static kit::Value droppingNulls(const kit::Value& value);
    // The text with every "市辖区" removed.
    static std::string withoutDistrictSuffix(std::string text);

    // kit::TableViewDataSource
    long numberOfSectionsInTableView(kit::TableView& table) override;
    long numberOfRowsInSection(kit::TableView& table, long section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table,
                                                              const kit::IndexPath& path) override;
    // kit::TableViewDelegate
    std::optional<double> heightForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) override;
    std::optional<double> heightForHeaderInSection(kit::TableView& table, long section) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView& table, long section) override;
    void didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) override;
    // The map slide, and where the list rests between slides.
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;
    // QVDefaultViewDelegate
    void defaultViewCommitBtnDidClicked(QVDefaultView& view) override;
    // kit::AMapSearchDelegate
    void onDistrictSearchDone(const std::shared_ptr<kit::AMapDistrictSearchRequest>& request,
                              const kit::AMapDistrictSearchResponse& response) override;
    void handleDistrictResponse(const kit::AMapDistrictSearchResponse& response);
    // QVCustomerCityBottomCellDelegate: the three buttons do nothing.
    void customerCityBottomCellHomeBtnClicked(QVCustomerCityBottomCell& cell, long customerID) override;
    void customerCityBottomCellArriveBtnClicked(QVCustomerCityBottomCell& cell, long customerID,
                                                const kit::Value& dataDict) override;
    void customerCityBottomCellAddressBtnClicked(QVCustomerCityBottomCell& cell, long customerID) override;

    // State.
    const std::shared_ptr<kit::TableView>& mainTableView() const { return mainTableView_; }
    const std::optional<kit::Array>& customerAddressArray() const { return customerAddressArray_; }
    const std::optional<kit::Array>& customerMobileArray() const { return customerMobileArray_; }
    const kit::Value& currentChooseCityDict() const { return currentChooseCityDict_; }
    bool isCurrentCity() const { return isCurrentCity_; }
    const std::shared_ptr<QVMapDisplayView>& qvMapDisplayView() const { return qvMapDisplayView_; }
    const std::shared_ptr<kit::AMapSearchClient>& searchAPI() const { return searchAPI_; }
    const std::optional<kit::Dictionary>& addressDict() const { return addressDict_; }
    void setAddressDict(std::optional<kit::Dictionary> dict) { addressDict_ = std::move(dict); }
    const std::optional<std::string>& cityNameStr() const { return cityNameStr_; }
    const std::optional<kit::Dictionary>& cityCustomerDict() const { return cityCustomerDict_; }
    const std::shared_ptr<QVMapViewButton>& titleButton() const { return titleButton_; }
    const std::optional<std::string>& topTitle() const { return topTitle_; }
    bool isOnTop() const { return isOnTop_; }
    bool isCanRefresh() const { return isCanRefresh_; }
    bool isLoading() const { return isLoading_; }
    bool isClickedCity() const { return isClickedCity_; }
    void setIsClickedCity(bool on) { isClickedCity_ = on; }
    bool isAddressClicked() const { return isAddressClicked_; }
    bool isNeedCloseCell() const { return isNeedCloseCell_; }
    bool isNeedRefreshMapView() const { return isNeedRefreshMapView_; }
    double lastPosition() const { return lastPosition_; }
    const kit::Array& dataArray() const { return dataArray_; }
    const std::optional<kit::IndexPath>& lastIndexPath() const { return lastIndexPath_; }
    const std::optional<kit::IndexPath>& currIndexPath() const { return currIndexPath_; }
    const std::optional<std::string>& currCustomerID() const { return currCustomerID_; }
    const std::shared_ptr<QVDefaultView>& defaultView() const { return defaultView_; }

private:
    // Delayed steps (map fill, overlay hides, pin selection) and the
    // notification observers: they end with the screen.
    kit::Cancellables timers_;
    kit::Cancellables observers_;

    std::weak_ptr<PXQVNearbyMapViewController> weakSelf();
    // The screen's view holds the shared holder now.
    bool holdsMapHolder() const;
    void selectRow(const kit::IndexPath& path);
    void replaceSection(long section, kit::Array customers);
    const kit::Value* section(long index) const;
    bool sectionIsAddress(long index) const;
    const kit::Array* sectionRows(long index) const;
    bool hasAddressCustomers() const;
    // A reply's two lists into the sections and the title.
    void takeCustomerList(const std::optional<kit::Dictionary>& reply);
    // topTitle: the city name and the number of customers in both lists.
    void countCustomersInTitle();
    // Keeps the sections for the next visit (and forgets the chosen
    // customer); an empty list removes the kept one.
    void keepCustomerList();
    // The list has come to rest (a spring back ended or a hand caught it):
    // the slide's reference is brought within the list's content.
    void listComesToRest();

    std::shared_ptr<kit::TableView> mainTableView_;
    std::optional<kit::Array> customerAddressArray_;
    std::optional<kit::Array> customerMobileArray_;
    kit::Value currentChooseCityDict_;
    bool isCurrentCity_ = false;
    std::shared_ptr<QVMapDisplayView> qvMapDisplayView_;
    std::shared_ptr<kit::AMapSearchClient> searchAPI_;

    std::optional<kit::Dictionary> addressDict_;
    std::optional<std::string> cityNameStr_;
    std::optional<kit::Dictionary> cityCustomerDict_;
    std::shared_ptr<QVMapViewButton> titleButton_;
    std::optional<std::string> topTitle_;
    bool isOnTop_ = false;
    bool isCanRefresh_ = false;
    bool isLoading_ = false;
    bool isClickedCity_ = false;
    bool isAddressClicked_ = false;
    bool isNeedCloseCell_ = false;
    bool isNeedRefreshMapView_ = false;
    // The last request with a place failed (the empty state says so).
    bool listFailed_ = false;
    double lastPosition_ = 0;
    // Counts the times the list came to rest (listComesToRest); a slide
    // that ends after one that came after its start brings its offset
    // within the content at once.
    std::uint64_t listRests_ = 0;
    // The list springs back to its edge after the hand let it go.
    bool listSprings_ = false;
    kit::Array dataArray_;
    std::optional<kit::IndexPath> lastIndexPath_;
    std::shared_ptr<QVCityCustomerListTableViewCell> currCell_;
    std::optional<kit::IndexPath> currIndexPath_;
    std::optional<std::string> currCustomerID_;
    std::shared_ptr<QVDefaultView> defaultView_;
};
