/*
 * A full-screen search overlay with a bar, a result table and a dimming background. create builds
 * the content first and the dim view second. getDisplay resets the state and then sets the bar's
 * look for searchType_. Typed text flows from searchBarTextDidChange through
 * searchActionWithKeyWords into searchArray_, and reloadTableViewData chooses between rows, an
 * empty-result view and a full reset. The place search is answered later through the
 * LocationManager callbacks, and textGeneration_ and requestGeneration_ make sure only the answer
 * for the current text is shown. The table's data source and delegate methods read searchArray_,
 * and taps are passed on to the delegate.
 */
#include "location/QVSearchView.h"

#include <glib.h>

#include <algorithm>

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Image.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "location/QVCustomerCell.h"
#include "location/QVCustomerGeneralCell.h"
#include "location/QVSearchContactCell.h"
#include "shell/GWGlobalInfo.h"
#include "shell/ImageExtension.h"
#include "shell/StringExtension.h"

namespace {

constexpr const char* kSearchCellIdentifier = "SearchCell";

kit::Color systemRed() { return kit::Color::rgba(249.0f / 255.0f, 7.0f / 255.0f, 0.0f, 1.0f); }

double screenWidth() { return kit::Screen::main().bounds().size.width; }
double screenHeight() { return kit::Screen::main().bounds().size.height; }


// Monostate and null pointers count as nil. The std::string alternative (the typed-text row) is
// never nil.
bool isNil(const QVSearchDataModel& model) {
    if (std::holds_alternative<std::monostate>(model)) return true;
    if (auto p = std::get_if<std::shared_ptr<QVCustomerSettingAreaItem>>(&model)) return !*p;
    if (auto c = std::get_if<std::shared_ptr<QVCustomerDAOModel>>(&model)) return !*c;
    return false;
}

// The list's first customer record whose UUID is the given one.
std::shared_ptr<QVCustomerDAOModel> firstCustomerWithUUID(const std::vector<QVSearchDataModel>& list,
                                                          const std::optional<std::string>& uuid) {
    // This is a linear scan in which the first match wins and null records are skipped. Two UUIDs
    // that are both nullopt compare equal, so a record with no UUID matches the first other record
    // with no UUID.
    for (const auto& model : list) {
        const auto* customer = std::get_if<std::shared_ptr<QVCustomerDAOModel>>(&model);
        if (customer && *customer && (*customer)->UUID() == uuid) return *customer;
    }
    return nullptr;
}

bool containsIgnoringCase(const std::optional<std::string>& receiver, const std::string& text) {
    // Empty text returns false. Without this, find would report a match at position 0 and every
    // record would match.
    if (!receiver || text.empty()) return false;
    return QVSearchView::lowercased(*receiver).find(QVSearchView::lowercased(text)) != std::string::npos;
}

}  // namespace

// The order matters. setUpContentView calls setupDefaultValue while bgView_ is still null, and
// bgView_ is added last so it lies above the table.
std::shared_ptr<QVSearchView> QVSearchView::create(kit::Rect frame) {
    auto view = std::make_shared<QVSearchView>(frame);
    view->setUpContentView();
    view->setUpBackGroundView();
    return view;
}

QVSearchView::QVSearchView(kit::Rect frame) : kit::View(frame) {}

QVSearchView::~QVSearchView() = default;

// Only the ASCII space is removed; tabs, newlines and other spaces stay.
std::string QVSearchView::removingSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out.push_back(c);
    return out;
}

std::string QVSearchView::lowercased(const std::string& text) {
    // Text that is not UTF-8 has its bad bytes replaced first (U+FFFD), so
    // the mapping never reads past a broken sequence.
    const bool valid = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
    // g_free(nullptr) does nothing, so the free below is fine when the text was already valid.
    gchar* repaired = valid ? nullptr : g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    const gchar* source = valid ? text.data() : repaired;
    // A length of -1 makes strdown read up to the terminating NUL of the repaired copy.
    const gssize length = valid ? static_cast<gssize>(text.size()) : -1;
    gchar* lower = g_utf8_strdown(source, length);
    // The result is copied into a std::string, and both glib buffers are freed before returning.
    std::string out(lower);
    g_free(lower);
    g_free(repaired);
    return out;
}

bool QVSearchView::placeMatches(const QVCustomerSettingAreaItem& place, const std::string& text) {
    // The needle and each field have spaces removed and are lowercased, so "Nan Jing" can match a
    // poiName of "nanjing road".
    const std::string needle = lowercased(removingSpaces(text));
    // Text made only of spaces ends up empty here and matches nothing.
    if (needle.empty()) return false;
    auto matches = [&](const std::optional<std::string>& field) {
        return field && StringExtension::rangeOfWithString(lowercased(removingSpaces(*field)),
                                                           std::string_view(needle));
    };
    // poiAddress is tried first and poiName second. A place with neither field never matches.
    return matches(place.poiAddress) || matches(place.poiName);
}

// ---- Construction ----

void QVSearchView::setUpContentView() {
    const double W = screenWidth();
    const double H = screenHeight();
    // Layout from the top: a 20-point strip, the 44-point bar at y 20, a 0.5 line at y 64.5, and
    // the table from y 64 down to the screen's bottom.
    statusStrip_ = kit::View::create(kit::Rect(0, 0, W, 20));
    statusStrip_->setBackgroundColor(GWGlobalInfo::getColor("eaeaea"));

    qvSearchBar_ = kit::SearchBar::create(kit::Rect(0, 20, W, 44));
    qvSearchBar_->setTintColor(systemRed());
    qvSearchBar_->setAlpha(1);
    qvSearchBar_->setBackgroundImage(ImageExtension::imageWithColor(GWGlobalInfo::getColor("eaeaea")));
    qvSearchBar_->setShowsCancelButton(true, true);
    qvSearchBar_->setDelegate(self<kit::SearchBarDelegate>());

    const kit::Rect barFrame = qvSearchBar_->frame();
    lineView_ = kit::View::create(kit::Rect(0, barFrame.origin.y + barFrame.size.height + 0.5, W, 0.5));
    lineView_->setBackgroundColor(GWGlobalInfo::getColor("dfdfdf"));

    mainTableView_ = kit::TableView::create(kit::Rect(0, 64, W, H - 64));
    mainTableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    mainTableView_->setDelegate(self<kit::TableViewDelegate>());
    mainTableView_->setDataSource(self<kit::TableViewDataSource>());
    // After this registration, dequeueReusableCell for "filterContactCell" returns a
    // QVSearchContactCell.
    mainTableView_->registerCellFactory(QVSearchContactCell::kReuseIdentifier,
                                        [] { return QVSearchContactCell::create(); });

    addSubview(statusStrip_);
    addSubview(qvSearchBar_);
    addSubview(lineView_);
    addSubview(mainTableView_);
    setupDefaultValue();
}

void QVSearchView::setUpBackGroundView() {
    // The dim view starts at y 64 but is a full screen height tall, so it reaches 64 points below
    // the screen's bottom.
    bgView_ = kit::View::create(kit::Rect(0, 64, screenWidth(), screenHeight()));
    bgView_->setBackgroundColor(kit::Color::black());
    bgView_->setAlpha(0.4);
    addSubview(bgView_);
    // Weak capture: the view owns bgView_, which owns the recognizer, which owns this block, so a
    // strong capture would keep the view alive through that chain.
    std::weak_ptr<QVSearchView> weak = self<QVSearchView>();
    auto tap = kit::TapGestureRecognizer::create([weak](kit::GestureRecognizer&) {
        if (auto view = weak.lock()) view->tapClick();
    });
    // The delegate filters touches, so a tap that lands on a Button does not reach tapClick.
    tap->setDelegate(self<kit::GestureRecognizerDelegate>());
    bgView_->addGestureRecognizer(tap);
}

void QVSearchView::setupDefaultValue() {
    ++textGeneration_;  // an answer still on its way belongs to the text just dropped
    mainTableView_->setTableFooterView(kit::View::create());
    mainTableView_->setBackgroundColor(kit::Color::clear());
    // This is null during the first call from setUpContentView, because the dim view is made
    // afterwards.
    if (bgView_) bgView_->setHidden(false);
    setHidden(false);
    isTagSearch_ = false;
    isCategorySearch_ = false;
    isNoMoreData_ = false;
    qvSearchBar_->setText("");
    // The table is reloaded only when there were rows to drop.
    if (!searchArray_.empty()) {
        searchArray_.clear();
        mainTableView_->reloadData();
    }
    // The selected rows are emptied on every reset. This is the only place in this file that
    // empties them.
    selectedContacts_.clear();
}

// ---- Showing ----

void QVSearchView::getDisplay() {
    // Every showing starts from the reset state and then applies the type's look. Types 0 to 3, 7
    // and 11 make the dim view opaque.
    setupDefaultValue();
    if (qvSearchBar_->canBecomeFirstResponder()) qvSearchBar_->becomeFirstResponder();
    switch (searchType_) {
    case 6:
        qvSearchBar_->setPlaceholder(std::string(kMobilePlaceholder));
        break;
    case 9:
        // Type 9 restores the half-transparent black, because an earlier showing of another type
        // may have left the same bgView_ opaque.
        bgView_->setBackgroundColor(kit::Color::black());
        bgView_->setAlpha(0.4);
        break;
    case 0:
    case 1:
    case 2:
    case 3:
    case 7:
        bgView_->setAlpha(1);
        qvSearchBar_->setPlaceholder(std::string(kPlaceholder));
        setupTagView();
        break;
    case 11:
        bgView_->setAlpha(1);
        qvSearchBar_->setPlaceholder(std::string(kCoworkPlaceholder));
        setupBottomView(true);
        break;
    default:
        qvSearchBar_->setPlaceholder(std::string(kPlaceholder));
        break;
    }
    const double W = screenWidth();
    const double H = screenHeight();
    auto bar = qvSearchBar_;
    auto dim = bgView_;
    // The block captures copies of the shared pointers and the sizes, not this.
    kit::View::animate(0.5, [bar, dim, W, H] {
        bar->setFrame(kit::Rect(0, 20, W, 44));
        dim->setFrame(kit::Rect(0, 64, W, H));
    });
}

void QVSearchView::tapClick() {
    // A tap on the dim area resets the view and then takes the same path as the cancel button, so
    // the delegate hears of it.
    setupDefaultValue();
    searchBarCancelButtonClicked(*qvSearchBar_);
}

void QVSearchView::reloadTableViewData() {
    // There are three outcomes: rows to show, text with no rows, and no text at all (a full
    // reset).
    if (!searchArray_.empty()) {
        bgView_->setHidden(true);
        mainTableView_->setBackgroundColor(kit::Color::whiteColor());
        // With no place answers the footer is a blank view. Otherwise, types other than the place
        // search get the selection count, which is null when nothing is selected.
        if (filteredDataList_.empty())
            mainTableView_->setTableFooterView(kit::View::create());
        else if (searchType_ != kPlaceSearch)
            mainTableView_->setTableFooterView(footerView());
        else
            mainTableView_->setTableFooterView(nullptr);
    } else if (searchText_ && !searchText_->empty()) {
        // The friend types 4 and 6 show no empty view unless isSearchFriendLoacl_ is set.
        if ((searchType_ == 4 || searchType_ == 6) && !isSearchFriendLoacl_)
            mainTableView_->setTableFooterView(nullptr);
        else
            mainTableView_->setTableFooterView(setupDefaultView());
        mainTableView_->setBackgroundColor(kit::Color::whiteColor());
        bgView_->setHidden(true);
    } else {
        setupDefaultValue();
    }
    mainTableView_->reloadData();
}

namespace {

// The empty-result view's frame and looks, for both of its texts.
kit::Rect emptyResultFrame() {
    // For example, a 667-point-high screen that is not a large phone gives an empty view 503
    // points tall.
    const double m = kit::Screen::main().isLargePhone() ? 170 : 164;
    return kit::Rect(0, 0, screenWidth(), screenHeight() - m);
}

// Both empty views get type 4 and the middle display, so they differ only in their text.
std::shared_ptr<QVDefaultView> styledAsEmptyResult(std::shared_ptr<QVDefaultView> view) {
    view->setType(4);
    view->setIsNeedDisplay_Middle(true);
    return view;
}

}  // namespace

std::shared_ptr<QVDefaultView> QVSearchView::setupDefaultView() {
    return styledAsEmptyResult(QVDefaultView::initWithFrameImageSearchText(
        emptyResultFrame(), kit::Image::named("search"), qvSearchBar_->text()));
}

std::shared_ptr<QVDefaultView> QVSearchView::setupFailureView() {
    return styledAsEmptyResult(QVDefaultView::initWithFrameImageTitle(emptyResultFrame(), kit::Image::named("search"),
                                                                      std::string(kSearchFailedText)));
}

std::shared_ptr<kit::View> QVSearchView::footerView() {
    // A null footer removes any count footer. Three selected gives "已选中 3 位联系人".
    if (selectedContacts_.empty()) return nullptr;
    auto label = kit::Label::create(kit::Rect(0, 0, screenWidth(), 44));
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setTextColor(GWGlobalInfo::getColor("5e636d"));
    label->setText(kit::fmt::format(
        "已选中 %zd 位联系人", {kit::fmt::integer(static_cast<std::int64_t>(selectedContacts_.size()))}));
    return label;
}

// ---- Searching ----

void QVSearchView::searchBarTextDidChange(kit::SearchBar& bar, const std::string& text) {
    (void)text;
    // The generation is bumped before searching, so a place answer still pending for the earlier
    // text is dropped. A new place search copies this value into requestGeneration_.
    ++textGeneration_;
    const std::string typed = bar.text();
    // The space-free text decides emptiness and becomes searchText_, while the keywords keep their
    // spaces. Typing only spaces therefore resets the view.
    realSearchText_ = removingSpaces(typed);
    searchBarText_ = typed;
    searchActionWithKeyWords(typed, *realSearchText_);
    if (typed.empty()) {
        // The delegate hears of a clear only when the bar is truly empty, not when it holds only
        // spaces.
        if (auto d = delegate()) d->searchViewDidClearText();
    }
}

void QVSearchView::searchActionWithKeyWords(const std::string& keywords, const std::string& text) {
    if (text.empty()) {
        // setupDefaultValue also bumps the generation, so clearing the text drops any pending
        // place answer too.
        setupDefaultValue();
        return;
    }
    searchText_ = text;
    switch (searchType_) {
    case kPlaceSearch:
        filterLocationDataWithSearchText(keywords);
        // The rows of the previous text stay on screen until the answer;
        // a tap on one of them finds no element and is ignored.
        searchArray_.clear();
        return;
    case 4:
    case 6:
        // Nullopt from a filter becomes no rows. The shown filters for types 4, 5, 6 and 10 return
        // nullopt, so those types end in the empty-result view.
        searchArray_ = allFriendDataWithSearchText(keywords).value_or(std::vector<QVSearchDataModel>{});
        break;
    case 5:
        searchArray_ = filterScopeDataWithSearchText(keywords).value_or(std::vector<QVSearchDataModel>{});
        break;
    case 9:
        searchArray_ = filterAllCustomerWithSearchText(keywords).value_or(std::vector<QVSearchDataModel>{});
        break;
    case 10:
        searchArray_ = filterGroupDataWithSearchText(keywords).value_or(std::vector<QVSearchDataModel>{});
        break;
    case 11:
        // Type 11's rows are cleared here, so reloadTableViewData sees none at first.
        initTime_ = 0;
        filterCoworkListDataWithSearchText(keywords);
        searchArray_.clear();
        break;
    default:
        // Types 0 to 3 and 7: no search, no rows.
        searchArray_.clear();
        break;
    }
    reloadTableViewData();
}

std::optional<std::vector<QVSearchDataModel>> QVSearchView::filterContactsDataWithSearchText(
    const std::string& keywords) {
    (void)keywords;  // no contact list in this system
    return std::nullopt;
}

std::optional<std::vector<QVSearchDataModel>> QVSearchView::filterScopeDataWithSearchText(
    const std::string& keywords) {
    (void)keywords;  // no scope list in this system
    return std::nullopt;
}

std::optional<std::vector<QVSearchDataModel>> QVSearchView::filterGroupDataWithSearchText(
    const std::string& keywords) {
    (void)keywords;  // no group list in this system
    return std::nullopt;
}

std::optional<std::vector<QVSearchDataModel>> QVSearchView::allFriendDataWithSearchText(
    const std::string& keywords) {
    (void)keywords;  // no friend list in this system
    return std::nullopt;
}

void QVSearchView::loadTableViewData(const std::optional<std::vector<QVSearchDataModel>>& rows) {
    // Nullopt is treated as an empty result and shown the same way.
    searchArray_ = rows.value_or(std::vector<QVSearchDataModel>{});
    reloadTableViewData();
}

void QVSearchView::filterLocationDataWithSearchText(const std::string& keywords) {
    // The manager is made once, on the first place search, and its delegate is set before it is
    // initialised.
    if (!locationManager_) {
        locationManager_ = LocationManager::create();
        locationManager_->setDelegate(self<LocationManagerDelegate>());
        locationManager_->initLocationManager();
    }
    // The request is stamped with the current text's generation. Both callbacks compare the stamp
    // with textGeneration_ before touching the view.
    requestGeneration_ = textGeneration_;
    // Only lowercased, so spaces stay. The answer is filtered again locally by placeMatches
    // against searchText_.
    locationManager_->searchPoiByKeyword(lowercased(keywords));
}

void QVSearchView::locationSearchPoiFinished() {
    if (!locationManager_) return;
    // Only the answer to the text now in the bar counts.
    if (!requestGeneration_ || *requestGeneration_ != textGeneration_) return;
    // The list is rebuilt from the manager's array on each accepted answer, so earlier answers
    // leave nothing behind.
    filteredDataList_.clear();
    if (auto list = locationManager_->getLocationSearchPoiArray())
        for (const auto& place : *list) filteredDataList_.emplace_back(place);
    const std::string text = searchText_.value_or("");
    std::vector<QVSearchDataModel> rows;
    for (const auto& model : filteredDataList_) {
        const auto* place = std::get_if<std::shared_ptr<QVCustomerSettingAreaItem>>(&model);
        // Places the manager returned but that fail placeMatches against the space-free
        // searchText_ are dropped from the rows.
        if (!place || !*place || !placeMatches(**place, text)) continue;
        rows.push_back(model);
        // Marked places are appended to selectedContacts_, which is only emptied by
        // setupDefaultValue.
        if ((*place)->selected) selectedContacts_.push_back(model);
    }
    // The typed text's own row goes first as a std::string element. cellForRowAtIndexPath draws it
    // as a place named by the text.
    if (isAddDefaultAddress_ && !text.empty()) rows.insert(rows.begin(), QVSearchDataModel(text));
    searchArray_ = std::move(rows);
    reloadTableViewData();
}

void QVSearchView::searchModelArrayStatus(const std::vector<QVSearchDataModel>& list) {
    // The marks are read before any is cleared: the list may hold the very
    // records of filteredDataList.
    std::vector<std::optional<std::string>> selectedUUIDs;
    for (const auto& model : filteredDataList_) {
        const auto* customer = std::get_if<std::shared_ptr<QVCustomerDAOModel>>(&model);
        if (customer && *customer && (*customer)->selected()) selectedUUIDs.push_back((*customer)->UUID());
    }
    // Every customer and place in the list is unmarked first. Places stay unmarked.
    for (const auto& model : list) {
        if (const auto* customer = std::get_if<std::shared_ptr<QVCustomerDAOModel>>(&model); customer && *customer)
            (*customer)->setSelected(false);
        else if (const auto* place = std::get_if<std::shared_ptr<QVCustomerSettingAreaItem>>(&model); place && *place)
            (*place)->selected = false;
    }
    // Marks come back by UUID, and only on the first record in the list with that UUID.
    for (const auto& uuid : selectedUUIDs)
        if (auto match = firstCustomerWithUUID(list, uuid)) match->setSelected(true);
}

void QVSearchView::locationSearchPoiFailed(const std::string& message) {
    if (!locationManager_) return;
    // Only the failure of the search for the text now in the bar counts.
    if (!requestGeneration_ || *requestGeneration_ != textGeneration_) return;
    kit::Log::line(kit::fmt::format("place search failed: %@", {message}));
    searchArray_.clear();
    // On failure the rows are emptied and the failure view becomes the footer, with the dim view
    // hidden so it shows.
    mainTableView_->setTableFooterView(setupFailureView());
    mainTableView_->setBackgroundColor(kit::Color::whiteColor());
    bgView_->setHidden(true);
    mainTableView_->reloadData();
}

std::optional<std::vector<QVSearchDataModel>> QVSearchView::filterAllCustomerWithSearchText(
    const std::string& keywords) {
    std::vector<QVSearchDataModel> rows;
    // A customer matches on NameSpell or FullName, ignoring case, with the keywords' spaces kept.
    // Empty keywords match nothing.
    for (const auto& model : filteredDataList_) {
        const auto* customer = std::get_if<std::shared_ptr<QVCustomerDAOModel>>(&model);
        if (!customer || !*customer) continue;
        if (containsIgnoringCase((*customer)->NameSpell(), keywords) ||
            containsIgnoringCase((*customer)->FullName(), keywords))
            rows.push_back(model);
    }
    return rows;
}

// ---- Categories and the panel of type 11 ----

void QVSearchView::setupCategoryView() {
    // The view is built once; later calls keep the first one.
    if (categoryView_) return;
    const double W = screenWidth();
    categoryView_ = kit::View::create(kit::Rect(0, 0, W, 0));
    // The label is centred on the view's own width, while the strip below uses the screen width.
    categoryLabel_ = kit::Label::create(kit::Rect((bounds().size.width - 100) / 2, 20, 100, 20));
    categoryLabel_->setText(std::string("分类"));
    categoryLabel_->setTextColor(GWGlobalInfo::getColor("323232"));
    categoryLabel_->setFont(kit::Font::systemFont(13));
    categoryLabel_->setTextAlignment(kit::TextAlignment::Center);
    categoryView_->addSubview(categoryLabel_);

    const kit::Rect labelFrame = categoryLabel_->frame();
    auto strip = kit::View::create(kit::Rect(30, labelFrame.origin.y + labelFrame.size.height + 5, W - 60, 30));
    const double buttonWidth = 40;
    // Five 40-point buttons are centred in the strip. For example, with W 375 the strip is 315
    // wide, left is 57.5, and the buttons sit at 57.5, 97.5, and so on.
    const double left = (strip->bounds().size.width - 5 * buttonWidth) / 2;
    std::weak_ptr<QVSearchView> weak = self<QVSearchView>();
    for (int tag = 1; tag <= 5; ++tag) {
        auto button = kit::Button::create(kit::Rect(left + (tag - 1) * buttonWidth, 0, buttonWidth, 30));
        button->setCornerRadius(20);
        button->setImage(kit::Image::named(kit::fmt::format("home_classify_%zd", {kit::fmt::integer(tag)})));
        button->setTag(tag);
        // tag is captured by value and the view weakly, as with the dim view's tap.
        button->addTarget(
            [weak, tag](kit::Control&) {
                if (auto view = weak.lock()) view->categoryBtnClick(tag);
            },
            kit::ControlEvent::TouchUpInside);
        strip->addSubview(button);
    }
    categoryView_->addSubview(strip);

    const kit::Rect stripFrame = strip->frame();
    upLineView_ = kit::View::create(kit::Rect(0, stripFrame.origin.y + stripFrame.size.height + 10, W, 0.5));
    upLineView_->setBackgroundColor(GWGlobalInfo::getColor("dfdfdf"));
    categoryView_->addSubview(upLineView_);
    // The height ends half a point past the line's top, so it includes the line. Label y 20 and
    // height 20 put the strip at y 45 and the line at y 85, giving a height of 85.5.
    categoryView_->setFrame(kit::Rect(0, 0, W, upLineView_->frame().origin.y + 0.5));
}

void QVSearchView::categoryBtnClick(int tag) {
    // Only types 3 and 7 react to a category tap.
    if (searchType_ != 3 && searchType_ != 7) return;
    static const char* const kColours[] = {"红", "黄", "绿", "蓝", "紫"};
    if (tag < 1 || tag > 5) return;
    qvSearchBar_->resignFirstResponder();
    isCategorySearch_ = true;
    qvSearchBar_->setText(kColours[tag - 1]);
    const std::string number = kit::fmt::integer(tag);
    // The bar shows the entry of kColours, while the search runs with the number as both keywords
    // and text. For example, tag 2 shows "黄" and searches "2".
    searchActionWithKeyWords(number, number);
}

void QVSearchView::setupBottomView(bool cowork) {
    // The earlier panel is removed, so repeated showings do not stack panels on bgView_.
    if (bottomView_) bottomView_->removeFromSuperview();
    const double W = screenWidth();
    auto scroll = kit::ScrollView::create(bgView_->bounds());
    scroll->setBackgroundColor(kit::Color::whiteColor());
    auto panel = kit::View::create(kit::Rect(0, 60, W, 120));
    panel->setBackgroundColor(kit::Color::whiteColor());
    auto title = kit::Label::create(kit::Rect(0, 8, W, 20));
    title->setText(std::string("搜索更多内容"));
    title->setFont(kit::Font::systemFont(14));
    title->setTextColor(GWGlobalInfo::getColor("b4b9c1"));
    title->setTextAlignment(kit::TextAlignment::Center);
    panel->addSubview(title);

    struct Entry {
        const char* image;
        const char* title;
    };
    const std::vector<Entry> entries =
        cowork ? std::vector<Entry>{{"search_customer_cowork", "用户"}, {"search_company", "公司"},
                                    {"search_service", "产品和服务"}}
               : std::vector<Entry>{{"search_customer", "客户"}, {"search_company", "公司"}};
    const double icon = 61;
    const double n = static_cast<double>(entries.size());
    // n icons with n + 1 equal gaps. For example, W 375 with 3 entries gives a gap of (375 − 183)
    // / 4 = 48 and icons at x 48, 157 and 266. Each label is 109 wide, starting at x − 24.
    const double gap = (W - n * icon) / (n + 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const double x = gap + static_cast<double>(i) * (icon + gap);
        auto image = kit::ImageView::create(kit::Rect(x, 34, icon, icon));
        image->setImage(kit::Image::named(entries[i].image));
        panel->addSubview(image);
        auto label = kit::Label::create(kit::Rect(x - gap / 2, 34 + icon + 2, icon + gap, 18));
        label->setText(std::string(entries[i].title));
        label->setFont(kit::Font::systemFont(13));
        label->setTextColor(GWGlobalInfo::getColor("8e8e93"));
        label->setTextAlignment(kit::TextAlignment::Center);
        panel->addSubview(label);
    }
    scroll->addSubview(panel);
    bottomView_ = scroll;
    bgView_->addSubview(bottomView_);
}

// ---- Cancel and scrolling ----

void QVSearchView::searchBarCancelButtonClicked(kit::SearchBar& bar) {
    // keep holds this object alive until the method returns, even if the delegate drops its other
    // references.
    auto keep = self<QVSearchView>();
    // The text is cleared only when the bar had the keyboard.
    if (bar.isFirstResponder()) {
        bar.resignFirstResponder();
        bar.setText("");
        qvSearchBar_->setText("");
    }
    setHidden(true);
    checkCancelButtonText(true);
    if (auto d = delegate()) d->searchViewCancelButtonClicked(bar);
}

void QVSearchView::checkCancelButtonText(bool flag) {
    const auto& button = qvSearchBar_->cancelButton();
    if (!button) return;
    // With flag set only the title is reset. Otherwise the title follows batchArray_, and the
    // button is toggled off and on.
    if (flag) {
        button->setTitle(std::string(kCancelTitle));
        return;
    }
    if (!batchArray_.empty()) {
        button->setEnabled(true);
        button->setTitle(std::string(kDoneTitle));
    } else {
        button->setTitle(std::string(kCancelTitle));
    }
    qvSearchBar_->setShowsCancelButton(false, true);
    qvSearchBar_->setShowsCancelButton(true, true);
}

void QVSearchView::resignBarKeepingCancel() {
    if (!qvSearchBar_->isFirstResponder()) return;
    qvSearchBar_->resignFirstResponder();
    if (const auto& button = qvSearchBar_->cancelButton()) button->setEnabled(true);
}

void QVSearchView::scrollViewDidScroll(kit::ScrollView& scrollView) {
    // Only the hand's scrolling (a drag, a wheel step) takes the keyboard:
    // the spring back after a pull is the list's own, and a bar tapped
    // meanwhile keeps it.
    if (scrollView.isDragging()) resignBarKeepingCancel();
}

// Unlike scrollViewDidScroll, this always resigns and does not touch the cancel button.
void QVSearchView::scrollViewDidDragging() { qvSearchBar_->resignFirstResponder(); }

void QVSearchView::networkChanged() {
    isNoMoreData_ = false;
    // footer_ exists only once type 11 has been set.
    if (footer_) footer_->resetNoMoreData();
}

void QVSearchView::setSearchType(int type) {
    searchType_ = type;
    // The load-more footer is made and installed once, on the first switch to type 11. It stays
    // installed if the type changes later.
    if (type == 11 && !footer_) {
        std::weak_ptr<QVSearchView> weak = self<QVSearchView>();
        footer_ = kit::LoadMoreFooter::footerWithRefreshingBlock([weak] {
            if (auto view = weak.lock()) view->footerRefreshAction();
        });
        footer_->install(*mainTableView_);
    }
}

bool QVSearchView::gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer& recognizer,
                                                       kit::View& touchedView) {
    (void)recognizer;
    // A touch on any Button returns false, so the dim view's tap ignores it.
    return dynamic_cast<kit::Button*>(&touchedView) == nullptr;
}

// ---- Table ----

long QVSearchView::numberOfRowsInSection(kit::TableView& table, long section) {
    (void)table;
    (void)section;
    // There is one section; every row is an element of searchArray_.
    return static_cast<long>(searchArray_.size());
}

std::shared_ptr<kit::TableViewCell> QVSearchView::cellForRowAtIndexPath(kit::TableView& table,
                                                                        const kit::IndexPath& path) {
    const bool inList = path.row >= 0 && static_cast<std::size_t>(path.row) < searchArray_.size();
    // An out-of-range row gets a monostate element, which leaves a place cell unfilled and gives a
    // contact cell no name.
    const QVSearchDataModel element = inList ? searchArray_[static_cast<std::size_t>(path.row)]
                                             : QVSearchDataModel();
    if (searchType_ == kPlaceSearch) {
        auto cell = QVCustomerGeneralCell::cellWithTableView(table, kit::TableViewCellStyle::Default, 5);
        if (auto place = std::get_if<std::shared_ptr<QVCustomerSettingAreaItem>>(&element)) {
            cell->setupDataWithAreaItem(*place, path);
        } else if (auto typed = std::get_if<std::string>(&element)) {
            // The typed text's own row: drawn as a place named by the text.
            auto row = std::make_shared<QVCustomerSettingAreaItem>();
            row->poiName = *typed;
            cell->setupDataWithAreaItem(row, path);
        }
        return cell;
    }
    if (searchType_ == 3) {
        auto cell = std::dynamic_pointer_cast<QVSearchContactCell>(
            table.dequeueReusableCell(QVSearchContactCell::kReuseIdentifier));
        if (!cell) cell = QVSearchContactCell::create();
        // The badge is styled on every call because the cell may be a reused one.
        cell->badgeLabel()->setTextColor(GWGlobalInfo::getColor("55acee"));
        cell->badgeLabel()->setCornerRadius(3);
        cell->badgeLabel()->setBorderWidth(0.5);
        cell->badgeLabel()->setBorderColor(GWGlobalInfo::getColor("55acee"));
        cell->markView()->setHidden(false);
        if (auto customer = std::get_if<std::shared_ptr<QVCustomerDAOModel>>(&element); customer && *customer)
            cell->nameLabel()->setText((*customer)->FullName());
        return cell;
    }
    // The customer rows: the swipeable customer row in the layout of the
    // type (8 for the scope search, 0 otherwise). It fills no texts.
    auto cell = std::dynamic_pointer_cast<QVCustomerCell>(table.dequeueReusableCell(kSearchCellIdentifier));
    if (!cell) {
        cell = std::make_shared<QVCustomerCell>(kit::TableViewCellStyle::Subtitle, std::string(kSearchCellIdentifier));
        // The delegate is set only on a freshly made cell. Reused cells keep the one they already
        // have.
        cell->setDelegate(std::static_pointer_cast<QVSearchView>(shared_from_this()));
    }
    cell->setUpLineHidden(false);
    cell->setupCustomerData(element, path, searchType_ == 5 ? 8 : 0);
    return cell;
}

std::optional<double> QVSearchView::heightForRowAtIndexPath(kit::TableView& table,
                                                            const kit::IndexPath& path) {
    (void)table;
    (void)path;
    // For example, type 11 is 100 high, and type 9 with place answers on a large phone is 66.
    if (searchType_ == 11) return 100;
    if (!filteredDataList_.empty()) {
        if (searchType_ != 9) return 60;
        return kit::Screen::main().isLargePhone() ? 66 : 60;
    }
    if (searchType_ == 4 || searchType_ == 6) return 55;
    return kit::Screen::main().isLargePhone() ? 66 : 60;
}

void QVSearchView::didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    auto keep = self<QVSearchView>();
    resignBarKeepingCancel();
    // The bounds check comes after resigning, so even a stale row still takes the keyboard away.
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= searchArray_.size()) return;
    const QVSearchDataModel dataModel = searchArray_[static_cast<std::size_t>(path.row)];

    if (auto d = delegate()) {
        d->searchviewDidClicked(dataModel, true, path, qvSearchBar_->text());
        // openHomeVCWithCustomer writes the element back to its row and reloads that row. This
        // only happens when a delegate exists and the element is not nil.
        if (!isNil(dataModel)) openHomeVCWithCustomer(dataModel, path);
    }

    if (searchType_ == 3) {
        auto d = delegate();
        if (d) {
            const auto* tapped = std::get_if<std::shared_ptr<QVCustomerDAOModel>>(&dataModel);
            std::shared_ptr<QVCustomerDAOModel> found;
            // The tapped record is found again in filteredDataList_ by UUID. Without a match the
            // method returns before the deselection below.
            if (tapped && *tapped) found = firstCustomerWithUUID(filteredDataList_, (*tapped)->UUID());
            if (!found) return;  // the row stays selected
            // The new mark is the inverse of the tapped record's mark, and both records get the
            // same value.
            const bool selected = !(*tapped)->selected();
            found->setSelected(selected);
            (*tapped)->setSelected(selected);
            d->searchviewDidSelect(table, path, QVSearchDataModel(found));
        }
    } else {
        qvSearchBar_->setText(qvSearchBar_->text());
        if (auto d = delegate()) d->searchviewDidSelect(table, path, dataModel);
    }
    // The animated deselection runs on every path that reaches the end.
    table.deselectRowAtIndexPath(path, true);
}

void QVSearchView::openHomeVCWithCustomer(const QVSearchDataModel& dataModel,
                                          const kit::IndexPath& indexPath) {
    // The same row check guards the write, because this is reached with a row taken from the
    // table.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= searchArray_.size()) return;
    searchArray_[static_cast<std::size_t>(indexPath.row)] = dataModel;
    mainTableView_->reloadRowsAtIndexPaths({indexPath});
}
