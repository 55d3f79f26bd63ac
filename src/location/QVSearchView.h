#pragma once
// The search overlay: a full-screen view that a screen lays over itself to
// search while the user types. From the top: a grey strip behind the status
// bar, a search bar with a cancel button, a hair line, the result table and
// a dimming view over the table (a tap on it cancels).
//
// The search type decides what a text change does. Type 8, the place search
// of the place pickers: every change sends the typed text, in lower case, as
// a keyword search to a private LocationManager; its answer is filtered by
// the typed text and shown as place rows. The filter compares without any
// spaces and in lower case on both sides, so "opera house" finds "Sydney
// Opera House"; a record is kept when its address or its name contains the
// text. Only the answer to the newest text is shown: an answer that arrives
// after the text changed again, was cleared or the overlay was reset is
// dropped.
//
// Types 0 to 7 and 9 to 11 search customers, contacts, users, companies and
// services; the system sets none of them. Type 9 filters filteredDataList by
// the customers' name spelling and full name; the others keep no rows. Their
// rows are swipeable customer rows (QVCustomerCell, layout 8 for type 5, 0
// otherwise; the overlay is their delegate and answers none of its
// messages), which show empty texts; type 3 has its contact cell.
//
// A tap on a row tells the delegate (searchviewDidClicked, then
// searchviewDidSelect); a tap between a keystroke and its answer, on a row
// that is no longer in the list, is ignored. A search that finds nothing
// shows the empty-result view with the typed text; a search that fails shows
// it with a failure text instead, and no rows.
//
// Usage: create(frame), set the delegate, add the overlay to a view, set the
// search type, then getDisplay() each time it is to be shown. Cancel hides
// it; it is never removed by itself. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/View.h"
#include "location/LocationManager.h"
#include "location/LocationManagerDelegate.h"
#include "location/QVCustomerCellDelegate.h"
#include "location/QVSearchViewDelegate.h"
#include "shell/QVDefaultView.h"

class QVSearchView : public kit::View,
                     public kit::GestureRecognizerDelegate,
                     public LocationManagerDelegate,
                     public kit::TableViewDataSource,
                     public kit::TableViewDelegate,
                     public kit::SearchBarDelegate,
                     public QVCustomerCellDelegate {
public:
    // The search types.
    static constexpr int kPlaceSearch = 8;

    // The overlay with its subviews (the constructor alone makes none).
    static std::shared_ptr<QVSearchView> create(kit::Rect frame);
    explicit QVSearchView(kit::Rect frame);
    ~QVSearchView() override;

    // Resets the overlay (empty text, no rows, dimming view shown), gives the
    // bar the keyboard and sets the placeholder and dimming of the type.
    void getDisplay();
    // A tap on the dimming view: reset, then cancel.
    void tapClick();
    // Shows searchArray (see the top of this file for the empty cases).
    void reloadTableViewData();
    // The place search's keyword request (type 8).
    void filterLocationDataWithSearchText(const std::string& keywords);
    // Runs the type's search for the keywords with the text without spaces;
    // an empty text resets the overlay.
    void searchActionWithKeyWords(const std::string& keywords, const std::string& text);
    // Empty footer, clear table, dimming view and overlay shown, flags off,
    // empty bar, no rows, no selected records.
    void setupDefaultValue();
    // The empty-result view for the bar's current text.
    std::shared_ptr<QVDefaultView> setupDefaultView();
    // The empty-result view of a failed search: the same view with
    // kSearchFailedText in place of the "not found" sentence.
    std::shared_ptr<QVDefaultView> setupFailureView();
    // The cancel button's title: "取消" (true), or "完成"/"取消" by the batch
    // list (false).
    void checkCancelButtonText(bool flag);
    // Puts the object in the row's place and reloads that row.
    void openHomeVCWithCustomer(const QVSearchDataModel& dataModel, const kit::IndexPath& indexPath);
    // "已选中 %zd 位联系人" for the selected records, or nullptr when none
    // (the customer types).
    std::shared_ptr<kit::View> footerView();
    // The customer types' selection marks carried over to another list:
    // every record of the list is unmarked, then, for each selected customer
    // of filteredDataList, the list's first customer with the same UUID is
    // marked. Nothing sends it.
    void searchModelArrayStatus(const std::vector<QVSearchDataModel>& list);
    // The searches of the other types. Each answers the rows it found, or
    // nullopt when it has no list to search in this system (the rows are
    // then emptied):
    // type 9: filteredDataList's customers whose name spelling or full
    // name contains the keywords (either case);
    std::optional<std::vector<QVSearchDataModel>> filterAllCustomerWithSearchText(const std::string& keywords);
    // contacts (no type sends it);
    std::optional<std::vector<QVSearchDataModel>> filterContactsDataWithSearchText(const std::string& keywords);
    // type 5;
    std::optional<std::vector<QVSearchDataModel>> filterScopeDataWithSearchText(const std::string& keywords);
    // type 10;
    std::optional<std::vector<QVSearchDataModel>> filterGroupDataWithSearchText(const std::string& keywords);
    // types 4 and 6.
    std::optional<std::vector<QVSearchDataModel>> allFriendDataWithSearchText(const std::string& keywords);
    // Type 11: does nothing (the cowork list is searched on the server).
    void filterCoworkListDataWithSearchText(const std::string& keywords) { (void)keywords; }
    // Shows rows a search loaded (nullopt: none) as searchArray.
    void loadTableViewData(const std::optional<std::vector<QVSearchDataModel>>& rows);
    void scrollViewDidDragging();
    void networkChanged();
    void initNotification() {}
    void footerRefreshAction() {}
    void setupTagView() {}
    // The colour-category row of types 3 and 7: a "分类" label, five colour
    // buttons (tags 1 to 5) and a hair line. Built once and kept; nothing
    // puts it on screen.
    void setupCategoryView();
    // A colour button (types 3 and 7): searches for the colour's number with
    // its name in the bar.
    void categoryBtnClick(int tag);
    // Type 11: the "搜索更多内容" panel inside the dimming view, with the
    // user, company and service icons (cowork) or customer and company.
    void setupBottomView(bool cowork);
    void allTagViewClick() {}
    void requestWithMobile(const std::string& mobile) { (void)mobile; }

    // The search type; 11 also installs the load-more footer.
    int searchType() const { return searchType_; }
    void setSearchType(int type);
    bool isAddDefaultAddress() const { return isAddDefaultAddress_; }
    void setIsAddDefaultAddress(bool on) { isAddDefaultAddress_ = on; }
    bool isSearchFriendLoacl() const { return isSearchFriendLoacl_; }
    void setIsSearchFriendLoacl(bool on) { isSearchFriendLoacl_ = on; }
    bool isHideQuickSelect() const { return isHideQuickSelect_; }
    void setIsHideQuickSelect(bool on) { isHideQuickSelect_ = on; }

    std::shared_ptr<QVSearchViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QVSearchViewDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<kit::SearchBar>& qvSearchBar() const { return qvSearchBar_; }
    const std::shared_ptr<kit::View>& bgView() const { return bgView_; }
    const std::shared_ptr<kit::TableView>& mainTableView() const { return mainTableView_; }
    const std::shared_ptr<kit::View>& statusStrip() const { return statusStrip_; }
    const std::shared_ptr<kit::View>& lineView() const { return lineView_; }
    const std::optional<std::string>& realSearchText() const { return realSearchText_; }
    const std::optional<std::string>& searchBarText() const { return searchBarText_; }
    const std::optional<std::string>& searchText() const { return searchText_; }
    const std::vector<QVSearchDataModel>& filteredDataList() const { return filteredDataList_; }
    void setFilteredDataList(std::vector<QVSearchDataModel> list) { filteredDataList_ = std::move(list); }
    const std::vector<QVSearchDataModel>& selectedContacts() const { return selectedContacts_; }
    const std::vector<QVSearchDataModel>& searchArray() const { return searchArray_; }
    const std::vector<QVSearchDataModel>& batchArray() const { return batchArray_; }
    void setBatchArray(std::vector<QVSearchDataModel> list) { batchArray_ = std::move(list); }
    // The private position service (nullptr before the first place search).
    const std::shared_ptr<LocationManager>& locationManager() const { return locationManager_; }
    const std::shared_ptr<kit::LoadMoreFooter>& footer() const { return footer_; }
    const std::shared_ptr<kit::View>& categoryView() const { return categoryView_; }
    const std::shared_ptr<kit::Label>& categoryLabel() const { return categoryLabel_; }
    const std::shared_ptr<kit::View>& upLineView() const { return upLineView_; }
    const std::shared_ptr<kit::View>& bottomView() const { return bottomView_; }
    bool isCategorySearch() const { return isCategorySearch_; }

    const std::optional<std::string>& currValue() const { return currValue_; }
    void setCurrValue(std::optional<std::string> value) { currValue_ = std::move(value); }
    const std::optional<std::string>& companyName() const { return companyName_; }
    void setCompanyName(std::optional<std::string> value) { companyName_ = std::move(value); }
    long init_time() const { return initTime_; }
    void setInit_time(long value) { initTime_ = value; }

    // The texts the overlay shows.
    static constexpr const char* kPlaceholder = "搜索";
    static constexpr const char* kMobilePlaceholder = "请输入手机号";
    static constexpr const char* kCoworkPlaceholder = "搜索用户、公司、产品和服务";
    static constexpr const char* kCancelTitle = "取消";
    static constexpr const char* kDoneTitle = "完成";
    static constexpr const char* kSearchFailedText = "搜索失败，请稍后重试";

    // The text without any U+0020 space.
    static std::string removingSpaces(const std::string& text);
    // The text in lower case by full Unicode case mapping, as the platform
    // lower-cases ("Москва-Сити" -> "москва-сити", "École" -> "école").
    static std::string lowercased(const std::string& text);
    // Whether the place's address or name contains the text, both without
    // spaces and in lower case; an empty text matches nothing.
    static bool placeMatches(const QVCustomerSettingAreaItem& place, const std::string& text);

    // LocationManagerDelegate
    void locationSearchPoiFinished() override;
    // The newest place search failed: its rows (none yet) and the failure
    // view replace the earlier rows, so nothing stays on screen that a tap
    // would not pick.
    void locationSearchPoiFailed(const std::string& message) override;

    // kit::GestureRecognizerDelegate: buttons keep their touches.
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer& recognizer,
                                             kit::View& touchedView) override;

    // kit::SearchBarDelegate
    void searchBarCancelButtonClicked(kit::SearchBar& bar) override;
    void searchBarSearchButtonClicked(kit::SearchBar& bar) override { (void)bar; }
    void searchBarTextDidChange(kit::SearchBar& bar, const std::string& text) override;
    bool searchBarShouldEndEditing(kit::SearchBar& bar) override {
        (void)bar;
        return true;
    }

    // kit::TableViewDataSource
    long numberOfRowsInSection(kit::TableView& table, long section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table,
                                                              const kit::IndexPath& path) override;

    // kit::TableViewDelegate
    std::optional<double> heightForRowAtIndexPath(kit::TableView& table,
                                                  const kit::IndexPath& path) override;
    void didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) override;
    // The hand scrolling the list (not its spring back) takes the keyboard.
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;

private:
    void setUpContentView();
    void setUpBackGroundView();
    // The bar gives up the keyboard; its cancel button stays usable.
    void resignBarKeepingCancel();
    // The overlay as a shared object of the given base.
    template <class T>
    std::shared_ptr<T> self() {
        return std::dynamic_pointer_cast<QVSearchView>(shared_from_this());
    }

    std::weak_ptr<QVSearchViewDelegate> delegate_;
    int searchType_ = 0;
    bool isAddDefaultAddress_ = false;
    bool isSearchFriendLoacl_ = false;
    bool isHideQuickSelect_ = false;
    bool isTagSearch_ = false;
    bool isCategorySearch_ = false;
    bool isNoMoreData_ = false;
    std::shared_ptr<kit::View> statusStrip_;
    std::shared_ptr<kit::SearchBar> qvSearchBar_;
    std::shared_ptr<kit::View> lineView_;
    std::shared_ptr<kit::TableView> mainTableView_;
    std::shared_ptr<kit::View> bgView_;
    std::optional<std::string> realSearchText_;
    std::optional<std::string> searchBarText_;
    std::optional<std::string> searchText_;
    std::optional<std::string> currValue_;
    std::optional<std::string> companyName_;
    std::vector<QVSearchDataModel> filteredDataList_;
    std::vector<QVSearchDataModel> selectedContacts_;
    std::vector<QVSearchDataModel> searchArray_;
    std::vector<QVSearchDataModel> batchArray_;
    long initTime_ = 0;
    std::shared_ptr<LocationManager> locationManager_;
    std::shared_ptr<kit::LoadMoreFooter> footer_;
    std::shared_ptr<kit::View> categoryView_;
    std::shared_ptr<kit::Label> categoryLabel_;
    std::shared_ptr<kit::View> upLineView_;
    std::shared_ptr<kit::View> bottomView_;
    // Every text change and reset counts; a place search answer is shown
    // only when no change came after its request.
    std::uint64_t textGeneration_ = 0;
    std::optional<std::uint64_t> requestGeneration_;
};
