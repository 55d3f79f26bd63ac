#pragma once
// The hot-places list: popular places served by the own server, under a
// large picture header that carries a search bar. The screen asks for the
// hot list when its view loads ("/location/hotlist") and for places by name
// on every change of the search text ("/location/list", the text trimmed of
// white space at both ends; an empty text asks with an empty name). A tap on
// a place hands it to updateLocationBlock and leaves.
//
// Replies: "result" -> "list" holds the place objects (PXLocationModel);
// each reply replaces the whole list. A reply that is not an object, or
// whose "result" or "list" has another type, counts as an empty list. Only
// the reply to the newest request is shown; a failed request changes
// nothing. Places without usable coordinates (missing, not numbers, out of
// range, or 0,0) are left out. A place's row shows "nameCn" as its name
// (or "nameEn" when "nameCn" is missing or empty) and "nameEn" under it.
// The places are the own server's and in WGS-84: their records have
// isGCJ02 false.
//
// While the list scrolls up, the navigation bar slides out of sight and its
// items fade (44 points of scrolling hide it completely). The bar is put
// back whenever the screen disappears, also when the user swipes back.
// Leaving by the back item, and every scroll back to the top, give the bar
// an empty back-indicator image. Each appearance refreshes the header's
// blurred picture.
//
// Settings: "server.user" and "server.token" are the hot-list request's
// "user" and "token" (the token is kept out of the log); the own server's
// address is PXHTTPRequestManager's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/net/HttpTask.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ParallaxHeader.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "location/PXLocationModel.h"
#include "shell/QVCustomerSettingAreaItem.h"
#include "shell/QVMainViewController.h"

class PXHotViewController : public QVMainViewController,
                            public kit::TableViewDataSource,
                            public kit::TableViewDelegate,
                            public kit::SearchBarDelegate {
public:
    static constexpr const char* kHotListPath = "/location/hotlist";
    static constexpr const char* kListPath = "/location/list";
    static constexpr double kRowHeight = 72;
    // Scrolling this far hides the navigation bar completely.
    static constexpr double kBarHeight = 44;

    PXHotViewController() = default;
    ~PXHotViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // Builds the table, its picture header and the search bar.
    void setUpContentView();
    // Puts the navigation bar back and pops the screen.
    void cancel();
    // Pushes the nearby-merchants map (PXNearbyMapViewControlle); nothing
    // calls it.
    void nearbyMessageMap();
    // The two requests.
    void getHotLocation();
    void searchLocation(const std::optional<std::string>& text);
    // Moves the navigation bar up by 44 x progress points and sets its
    // items' alpha to 1 - progress.
    void setNavigationBarTransformProgress(double progress);

    // The record a place of the reply becomes; nullptr when its coordinates
    // are not usable.
    static std::shared_ptr<QVCustomerSettingAreaItem> placeFromModel(const PXLocationModel& model);
    // The places of a reply, in order (see the top of this file).
    static std::vector<std::shared_ptr<QVCustomerSettingAreaItem>> placesFromReply(const kit::Value& reply);

    const UpdateLocationBlock& updateLocationBlock() const { return updateLocationBlock_; }
    void setUpdateLocationBlock(UpdateLocationBlock block) { updateLocationBlock_ = std::move(block); }
    bool isCellSelected() const { return isCellSelected_; }
    void setIsCellSelected(bool on) { isCellSelected_ = on; }
    const std::shared_ptr<QVCustomerSettingAreaItem>& preAreItem() const { return preAreItem_; }
    void setPreAreItem(std::shared_ptr<QVCustomerSettingAreaItem> item) { preAreItem_ = std::move(item); }
    const std::shared_ptr<QVCustomerSettingAreaItem>& selectLCModel() const { return selectLCModel_; }
    void setSelectLCModel(std::shared_ptr<QVCustomerSettingAreaItem> item) { selectLCModel_ = std::move(item); }

    std::vector<std::shared_ptr<QVCustomerSettingAreaItem>>& locationsArray() { return locationsArray_; }
    const std::shared_ptr<kit::TableView>& mainTableView() const { return mainTableView_; }
    const std::shared_ptr<kit::SearchBar>& mainSearchBar() const { return mainSearchBar_; }
    const std::shared_ptr<kit::ParallaxHeader>& headerView() const { return headerView_; }

    // kit::TableViewDataSource
    long numberOfRowsInSection(kit::TableView& table, long section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table,
                                                              const kit::IndexPath& path) override;
    // kit::TableViewDelegate
    std::optional<double> heightForRowAtIndexPath(kit::TableView& table,
                                                  const kit::IndexPath& path) override;
    void didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) override;
    // The bar follows the list; the hand scrolling it (not its spring back)
    // takes the search bar's keyboard.
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    // kit::SearchBarDelegate
    void searchBarTextDidChange(kit::SearchBar& bar, const std::string& text) override;
    void searchBarCancelButtonClicked(kit::SearchBar& bar) override;
    bool searchBarShouldEndEditing(kit::SearchBar& bar) override {
        (void)bar;
        return true;
    }

private:
    void setBackItem();
    void send(const std::string& path, const kit::Dictionary& parameters);
    void applyReply(std::uint64_t request, const kit::Value& reply);
    // The bar the screen styles: its navigation controller's, remembered so
    // that it can be put back after the screen has left the stack.
    std::shared_ptr<kit::NavigationBar> navigationBar();
    void resetNavigationBar();

    UpdateLocationBlock updateLocationBlock_;
    bool isCellSelected_ = false;
    std::shared_ptr<QVCustomerSettingAreaItem> preAreItem_;
    std::shared_ptr<QVCustomerSettingAreaItem> selectLCModel_;
    std::vector<std::shared_ptr<QVCustomerSettingAreaItem>> locationsArray_;
    std::shared_ptr<kit::TableView> mainTableView_;
    std::shared_ptr<kit::SearchBar> mainSearchBar_;
    std::shared_ptr<kit::ParallaxHeader> headerView_;
    std::weak_ptr<kit::NavigationBar> styledBar_;
    // The newest request; replies to older ones are dropped.
    std::uint64_t requestNumber_ = 0;
    kit::Cancellables requests_;  // older requests go on; their replies are dropped by number
};
