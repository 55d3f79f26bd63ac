/*
 * Shows a map holder on the upper half of the screen and a customer list of up to two sections
 * below it. The list is first filled from a cached copy of its sections. It is then replaced by a
 * customer-list reply for a known place, for a place found by a location lookup, or for a city the
 * user chose. Every reply goes through setCityCustomerDict, which splits the "address" and
 * "mobile" arrays and rebuilds dataArray_; then the table reloads, the title counts the customers,
 * and the holder gets its pins after kMapFillDelay. Selecting a customer inserts an action row
 * right after it, and lastIndexPath_ marks the open row. Another screen can take the holder, so
 * each map change first checks holdsMapHolder, and callbacks capture weak references so that they
 * do nothing once the screen is gone.
 */
#include "customermap/PXQVNearbyMapViewController.h"

#include <algorithm>
#include <cmath>

#include "customermap/QVLocationCustomerManager.h"
#include "kit/foundation/AppHome.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Font.h"
#include "kit/ui/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/Screen.h"
#include "location/Location.h"
#include "shell/BarButtonItemExtension.h"
#include "shell/GWGlobalInfo.h"
#include "shell/MessageHUD.h"
#include "shell/QVCommonFunction.h"
#include "shell/QVFileManager.h"
#include "shell/QVNavigationOperate.h"
#include "shell/QVSystemInfo.h"
#include "shell/StringExtension.h"

namespace {

// Removed wherever it occurs from every city name the screen shows, including the title, the
// headers and the name the map holder gets.
constexpr const char* kDistrictSuffix = "市辖区";
constexpr const char* kCustomerCell = "CustomerCell";
// Also serves as a marker: isActionEntry treats a dictionary holding any string value equal to
// this as the inserted action row, whatever its key.
constexpr const char* kAttachedCell = "AttachedCell";

kit::Size screenSize() { return kit::Screen::main().bounds().size; }

// Starts below a 64-point bar and ends half a point above the middle of the screen. For example, a
// height of 667 gives y 64 and height 333.5 - 0.5 - 64 = 269, while the table starts at 334.
kit::Rect defaultHolderFrame() {
    kit::Size s = screenSize();
    return kit::Rect(0, 64, s.width, s.height / 2 - 0.5 - 64);
}

// "City" of a place as the screen shows it: a text without "市辖区"; a
// missing value or one that is not a text counts as "".
std::string placeCityName(const std::optional<kit::Dictionary>& place) {
    if (!place) return "";
    const kit::Value* city = place->find("City");
    const std::string* text = city ? city->asString() : nullptr;
    return text ? PXQVNearbyMapViewController::withoutDistrictSuffix(*text) : "";
}

// "city" of a chosen city when it is present and not null.
bool hasChosenCity(const kit::Value& dict) {
    const kit::Value* city = dict.get("city");
    return city && !city->isNull();
}

// Non-dictionary entries are never action rows. Customer rows are told apart only by the absence
// of a value equal to "AttachedCell".
bool isActionEntry(const kit::Value& entry) {
    const kit::Dictionary* d = entry.asDictionary();
    if (!d) return false;
    for (const auto& [key, value] : *d) {
        if (const std::string* text = value.asString(); text && *text == kAttachedCell) return true;
    }
    return false;
}

// For example, city "X" with 12 customers gives "X12人". With no city name and no customers the
// result is "0人", which initNav treats as no title.
std::string topTitleText(const std::string& city, std::size_t count) {
    return city + std::to_string(count) + "人";
}

// rfind anchored at position 0 matches only a prefix; an empty head always matches.
bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

}  // namespace

// Detaches the table's delegate and data source so that the table no longer calls back into this
// object while it is being destroyed.
PXQVNearbyMapViewController::~PXQVNearbyMapViewController() {
    if (mainTableView_) {
        mainTableView_->setDelegate({});
        mainTableView_->setDataSource({});
    }
}

// shared_from_this needs the controller to already be owned by a shared_ptr; called before that,
// it throws std::bad_weak_ptr.
std::weak_ptr<PXQVNearbyMapViewController> PXQVNearbyMapViewController::weakSelf() {
    return std::static_pointer_cast<PXQVNearbyMapViewController>(shared_from_this());
}

std::string PXQVNearbyMapViewController::withoutDistrictSuffix(std::string text) {
    const std::string suffix = kDistrictSuffix;
    // The search resumes at the erase position, so adjacent and repeated copies all go. For
    // example, "A市辖区市辖区" becomes "A".
    for (auto at = text.find(suffix); at != std::string::npos; at = text.find(suffix, at)) text.erase(at, suffix.size());
    return text;
}

// Gives an empty array when there is no reply, no such key, or a value that is not an array.
kit::Array PXQVNearbyMapViewController::repliedArray(const std::optional<kit::Dictionary>& reply,
                                                     const std::string& key) {
    if (!reply) return {};
    const kit::Value* v = reply->find(key);
    if (!v || !v->asArray()) return {};
    // Without nulls, as the cache keeps them: a null element is no customer.
    return *droppingNulls(*v).asArray();
}

// A location that is absent or not a dictionary becomes a null value, and that null is what the
// map holder receives.
kit::Value PXQVNearbyMapViewController::repliedLocation(const std::optional<kit::Dictionary>& reply) {
    if (!reply) return kit::Value();
    const kit::Value* v = reply->find("location");
    return v && v->isDictionary() ? *v : kit::Value();
}

// Recurses through dictionaries and arrays at any depth and returns other values unchanged. For
// example, [1, null, {"a": null, "b": 2}] becomes [1, {"b": 2}].
kit::Value PXQVNearbyMapViewController::droppingNulls(const kit::Value& value) {
    if (const kit::Dictionary* d = value.asDictionary()) {
        kit::Dictionary out;
        for (const auto& [key, v] : *d) {
            if (!v.isNull()) out.set(key, droppingNulls(v));
        }
        return out;
    }
    if (const kit::Array* a = value.asArray()) {
        kit::Array out;
        for (const auto& v : *a) {
            if (!v.isNull()) out.push_back(droppingNulls(v));
        }
        return out;
    }
    return value;
}

// ---------------------------------------------------------------------------
// Set-up and layout

void PXQVNearbyMapViewController::viewDidLoad() {
    // The order matters. initData reads addressDict_ for the city name, and setUpContentView
    // creates the table that loadLocalData and refreshView reload. initMapDisplayView schedules
    // the first pin fill, and the observers come last.
    QVMainViewController::viewDidLoad();
    initVC();
    initData();
    setUpContentView();
    initMapDisplayView();
    loadLocalData();
    refreshView();
    addNotification();
}

void PXQVNearbyMapViewController::initVC() {
    // Address rows are shown as in the current city until didClickedCity picks a city other than
    // the place's.
    isCurrentCity_ = true;
    view()->setBackgroundColor(kit::Color::whiteColor());
    setAutomaticallyAdjustsScrollViewInsets(false);
    initNav();
}

void PXQVNearbyMapViewController::initData() {
    // A customer ID of 0 means no customer to getCurrIndexPath and isAddAddressSuccess.
    QVLocationCustomerManager::shareInstance()->setCustomerID(0);
    customerMobileArray_ = kit::Array();
    customerAddressArray_ = kit::Array();
    currentChooseCityDict_ = kit::Dictionary();
    cityNameStr_ = placeCityName(addressDict_);
    countCustomersInTitle();
    // Also called from initVC and after each reply; the button is built only on the first call, so
    // later calls just update the title.
    initNav();
}

void PXQVNearbyMapViewController::initNav() {
    if (!titleButton_) {
        titleButton_ = std::make_shared<QVMapViewButton>(kit::Rect(0, 0, 200, 44), true);
        titleButton_->titleLabel()->setFont(kit::Font::boldSystemFont(18));
        titleButton_->setTitleColor(GWGlobalInfo::getColorAlpha("5e636d", 1));
        titleButton_->setImage(kit::Image::named("open_city_arrow"));
        // Weak captures keep the button and bar item from holding the controller alive.
        std::weak_ptr<PXQVNearbyMapViewController> weak = weakSelf();
        titleButton_->addTarget(
            [weak](kit::Control&) {
                if (auto self = weak.lock()) self->chooseCityButtonAction();
            },
            kit::ControlEvent::TouchUpInside);
        navigationItem()->setTitleView(titleButton_);
        navigationItem()->setLeftBarButtonItem(
            BarButtonItemExtension::itemWithBgHighBg(std::string("white_arrow"), std::nullopt, [weak] {
                if (auto self = weak.lock()) self->cancel();
            }));
    }
    const std::string title = topTitle_.value_or("");
    // Falls back to kEmptyTitle when the title is empty, when there are no sections, or when the
    // title starts with "(null)" or "0". An unknown city with no customers gives "0人", which falls
    // back.
    bool useTop = !title.empty() && !dataArray_.empty() && !startsWith(title, "(null)") && !startsWith(title, "0");
    titleButton_->setTitle(useTop ? title : std::string(kEmptyTitle));
    titleButton_->setNeedsLayout();
}

void PXQVNearbyMapViewController::setUpContentView() {
    kit::Size s = screenSize();
    // Covers the lower half. For a height of 667 it starts at y 334 and is 333.5 high, leaving a
    // one-point gap below the holder.
    mainTableView_ = kit::TableView::create(kit::Rect(0, s.height / 2 + 0.5, s.width, s.height / 2),
                                            kit::TableViewStyle::Plain);
    mainTableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    mainTableView_->setBackgroundColor(kit::Color::clear());
    // The controller acts as both the table's delegate and its data source.
    auto self = std::static_pointer_cast<PXQVNearbyMapViewController>(shared_from_this());
    mainTableView_->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
    mainTableView_->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
    view()->addSubview(mainTableView_);
    // Run before the cache is read, so the footer shows the empty-list view until sections arrive.
    setupDefaultView();
}

bool PXQVNearbyMapViewController::holdsMapHolder() const {
    auto v = viewIfLoaded();
    // True only when the holder exists, this view is loaded, and the holder is a direct subview of
    // it. viewIfLoaded avoids loading the view just to ask.
    return qvMapDisplayView_ && v && qvMapDisplayView_->superview() == v.get();
}

void PXQVNearbyMapViewController::initMapDisplayView() {
    // On system version 7 or later an existing holder is dropped and a new one made on every call;
    // below that, an existing holder is reused.
    if (QVCommonFunction::systemVersionNumber() >= 7.0f && qvMapDisplayView_) {
        // Only from this screen's view: another screen may hold it by now.
        if (holdsMapHolder()) qvMapDisplayView_->removeFromSuperview();
        qvMapDisplayView_.reset();
    }
    if (!qvMapDisplayView_) {
        qvMapDisplayView_ = QVMapDisplayView::mapDisplayView();
        // Tracking stays off until the location button turns on Follow in locationBtnClick.
        qvMapDisplayView_->qvMapView()->setUserTrackingMode(kit::UserTrackingMode::None);
        view()->addSubview(qvMapDisplayView_);
    }
    qvMapDisplayView_->setFrame(defaultHolderFrame());
    std::weak_ptr<PXQVNearbyMapViewController> weak = weakSelf();
    // Both callbacks are set anew on each call, so a rebuilt holder reports to this screen too.
    qvMapDisplayView_->setDidSelectCustomerIndexOnMap([weak](long index) {
        if (auto self = weak.lock()) self->didSelectCustomerIndexOnMap(index);
    });
    qvMapDisplayView_->setLocationBtnClicked([weak](const std::shared_ptr<kit::Button>& button) {
        if (auto self = weak.lock()) self->locationBtnClick(button);
    });
    displayCustomerMap();
}

void PXQVNearbyMapViewController::locationBtnClick(const std::shared_ptr<kit::Button>& button) {
    if (button) button->setSelected(true);
    if (qvMapDisplayView_) qvMapDisplayView_->qvMapView()->setUserTrackingMode(kit::UserTrackingMode::Follow);
}

void PXQVNearbyMapViewController::displayCustomerMap() {
    std::weak_ptr<PXQVNearbyMapViewController> weak = weakSelf();
    // The token goes into timers_. The fill runs after kMapFillDelay and reads the controller's
    // state at that moment, not at scheduling time.
    timers_ += kit::RunLoop::main().after(kMapFillDelay, [weak] {
        auto self = weak.lock();
        // Gone, or the holder went to another screen (a place picker): its
        // map must not get customer pins.
        if (!self || !self->holdsMapHolder()) return;
        auto holder = self->qvMapDisplayView_;
        const kit::Value& chosen = self->currentChooseCityDict_;
        // A chosen city with a non-null "city" wins as the holder's address; the current location
        // is always the place.
        if (chosen.isDictionary() && hasChosenCity(chosen)) {
            holder->setAddressDict(chosen);
        } else {
            holder->setAddressDict(self->addressDict_ ? kit::Value(*self->addressDict_) : kit::Value());
        }
        holder->setCurrentLocationDictionary(self->addressDict_ ? kit::Value(*self->addressDict_) : kit::Value());
        holder->setCustomerAddressArray(self->customerAddressArray_.value_or(kit::Array()));
        holder->setCityLocation(repliedLocation(self->cityCustomerDict_));
        // Set only when the place has a non-null "City"; a City that is not text then gives ""
        // rather than no name.
        std::optional<std::string> cityName;
        if (self->addressDict_) {
            const kit::Value* city = self->addressDict_->find("City");
            if (city && !city->isNull()) cityName = placeCityName(self->addressDict_);
        }
        holder->setLocationCityName(cityName);
        holder->setUpViewContent(kit::Value());
        // Each fill also starts a district search for the chosen city.
        self->searchCity(self->currentChooseCityDict_);
    });
}

void PXQVNearbyMapViewController::searchCity(const kit::Value& cityDict) {
    // A dictionary without a text "city" and a non-dictionary value both end up as empty keywords
    // in the request.
    std::optional<std::string> keyword;
    if (cityDict.isDictionary()) {
        if (const std::string* city = cityDict.getString("city")) keyword = *city;
    } else {
        keyword = "";
    }
    auto self = std::static_pointer_cast<PXQVNearbyMapViewController>(shared_from_this());
    // Each search replaces searchAPI_ with a new client. Its answer arrives in
    // onDistrictSearchDone, since the controller is the delegate.
    searchAPI_ = kit::AMapSearchClient::create(std::static_pointer_cast<kit::AMapSearchDelegate>(self));
    auto request = std::make_shared<kit::AMapDistrictSearchRequest>();
    request->keywords = keyword.value_or("");
    request->requireExtension = true;
    searchAPI_->searchDistrict(request);
}

void PXQVNearbyMapViewController::onDistrictSearchDone(const std::shared_ptr<kit::AMapDistrictSearchRequest>&,
                                                       const kit::AMapDistrictSearchResponse& response) {
    handleDistrictResponse(response);
}

void PXQVNearbyMapViewController::handleDistrictResponse(const kit::AMapDistrictSearchResponse&) {}

void PXQVNearbyMapViewController::viewWillAppear(bool animated) {
    QVMainViewController::viewWillAppear(animated);
    // isNeedRefreshMapView_ is set by viewWillDisappear and didClickedCity, so every appearance
    // after either of them rebuilds the holder.
    if (isNeedRefreshMapView_) initMapDisplayView();
    // Tag 0 marks the first appearance, which keeps the default frame. Later appearances set the y
    // so that a holder of its current height ends at the table's top, with the default size. For
    // example, with the table at 334 and a height of 269, y becomes 65.
    if (view()->tag() == 0) {
        view()->setTag(1);
    } else if (qvMapDisplayView_) {
        kit::Rect f = defaultHolderFrame();
        double holderHeight = qvMapDisplayView_->frame().height();
        qvMapDisplayView_->setFrame(kit::Rect(0, mainTableView_->frame().minY() - holderHeight, f.width(), f.height()));
    }
    QVNavigationOperate::showNavBottomBarLine(this);
    QVNavigationOperate::setNavBarBackgroundNoTransparent(this);
    // Only a last index path stored in the manager overwrites lastIndexPath_; an empty one leaves
    // it as it is.
    if (auto last = QVLocationCustomerManager::shareInstance()->lastIndexPath()) lastIndexPath_ = last;
}

void PXQVNearbyMapViewController::viewDidAppear(bool animated) {
    QVMainViewController::viewDidAppear(animated);
    initNav();
}

void PXQVNearbyMapViewController::viewWillDisappear(bool animated) {
    QVMainViewController::viewWillDisappear(animated);
    isNeedRefreshMapView_ = true;
    // A screen pushed over this one may have taken the holder already; its
    // pins and place are its own.
    if (holdsMapHolder()) {
        qvMapDisplayView_->clearAnnotationsAndOverlays();
        if (QVCommonFunction::systemVersionNumber() >= 9.0f) qvMapDisplayView_->removeFromSuperview();
    }
    // The reference is dropped on 9.0 and later even when another screen now shows the holder.
    // Only the removal from a superview is limited to this screen's own view.
    if (QVCommonFunction::systemVersionNumber() >= 9.0f) qvMapDisplayView_.reset();
}

void PXQVNearbyMapViewController::didReceiveMemoryWarning() { QVMainViewController::didReceiveMemoryWarning(); }

void PXQVNearbyMapViewController::cancel() {
    // The strong reference keeps the controller alive through the pop, so the manager's last index
    // path is still cleared afterwards.
    auto keep = shared_from_this();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    QVLocationCustomerManager::shareInstance()->setLastIndexPath(std::nullopt);
}

void PXQVNearbyMapViewController::chooseCityButtonAction() {
    // Lets refreshView request the list for the chosen city; without this flag it returns early
    // for a chosen city.
    isClickedCity_ = true;
    if (lastIndexPath_) {
        auto cell = std::dynamic_pointer_cast<QVCityCustomerListTableViewCell>(
            mainTableView_->cellForRowAtIndexPath(*lastIndexPath_));
        if (cell) cell->setIsAttached(false);
        // Removes the action row after the open customer before the open mark is forgotten.
        closedAttachedCell(cell, *lastIndexPath_);
    }
    lastIndexPath_.reset();
    QVLocationCustomerManager::shareInstance()->setLastIndexPath(std::nullopt);
}

void PXQVNearbyMapViewController::addNotification() {
    auto& centre = kit::NotificationCenter::defaultCenter();
    std::weak_ptr<PXQVNearbyMapViewController> weak = weakSelf();
    // A sync notification always refreshes the list. Becoming active refreshes only after the
    // settings button has set isCanRefresh_.
    observers_ += centre.addObserver(kSyncNotification, [weak](const kit::Notification&) {
        if (auto self = weak.lock()) self->refreshView();
    });
    observers_ += centre.addObserver(kit::Application::didBecomeActiveNotification, [weak](const kit::Notification&) {
        if (auto self = weak.lock()) self->applicationDidBecomeActive();
    });
}

void PXQVNearbyMapViewController::removeNotification() { observers_.cancelAll(); }

void PXQVNearbyMapViewController::applicationDidBecomeActive() {
    // One refresh per trip to the settings: the flag is cleared before refreshing.
    if (!isCanRefresh_) return;
    isCanRefresh_ = false;
    refreshView();
}

void PXQVNearbyMapViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    // Only the main table moves the map, and only while it has sections.
    if (dataArray_.empty() || &scrollView != mainTableView_.get()) return;
    const double H = screenSize().height;
    // Offsets are truncated to whole points before being compared with lastPosition_.
    const double y = std::trunc(scrollView.contentOffset().y);
    std::weak_ptr<PXQVNearbyMapViewController> weak = weakSelf();
    // A push up of more than kSlideDistance past the reference, while the map is down, slides the
    // map up by kSlideUp and stretches the list. isOnTop_ is set before the animation, so later
    // scroll events do not start it again.
    if (y - lastPosition_ > kSlideDistance && !isOnTop_) {
        isOnTop_ = true;
        kit::View::animate(
            0.25,
            [weak, H] {
                auto self = weak.lock();
                if (!self) return;
                // Without a holder the default frame is used, so the list still moves up by
                // kSlideUp.
                kit::Rect map = self->qvMapDisplayView_ ? self->qvMapDisplayView_->frame() : defaultHolderFrame();
                map = kit::Rect(map.x(), map.y() - kSlideUp, map.width(), map.height());
                if (self->holdsMapHolder()) self->qvMapDisplayView_->setFrame(map);
                kit::Rect list = self->mainTableView_->frame();
                double top = map.maxY();
                // The list runs from the map's new bottom to half a point above the screen's
                // bottom. For example, H 667 and a map bottom of 200 give a height of 466.5.
                self->mainTableView_->setFrame(kit::Rect(list.x(), top, list.width(), H - top - 0.5));
            },
            [weak, y, rests = listRests_](bool) {
                auto self = weak.lock();
                if (!self) return;
                self->lastPosition_ = y;
                if (self->listRests_ != rests) self->listComesToRest();
            });
    } else if (y < 0 && lastPosition_ - y > kSlideDistance) {
        if (isOnTop_) {
            isOnTop_ = false;
            kit::View::animate(
                0.3,
                [weak] {
                    if (auto self = weak.lock()) self->layoutContentViewFrame();
                },
                [weak, y, rests = listRests_](bool) {
                    auto self = weak.lock();
                    if (!self) return;
                    // Capped at -kSlideDistance so that a deep pull does not leave the reference
                    // far below the top.
                    self->lastPosition_ = std::max(y, -kSlideDistance);
                    if (self->listRests_ != rests) self->listComesToRest();
                });
        } else {
            // A pull down while the map is already down just resets the reference to the top.
            lastPosition_ = 0;
        }
    }
}

// Each slide ends with lastPosition_ at the offset it began at. Where the
// hand lets the list go past its edge, that offset is not where the list
// stays: a flick carries a short list far past its top (the slide sees one
// large move) and a pull back far below it, and the list springs back to
// 0. Measured from the offset the slide began at, a small pull down would
// bring the map back, or a small push up slide it up again. So once the
// list comes to rest (a spring back ends, or a hand, a drag or a wheel step,
// catches it on the way) the reference is brought within the list's
// content, where the list can rest: a short list's is its top. An offset
// already within it stays.
void PXQVNearbyMapViewController::listComesToRest() {
    if (mainTableView_) {
        kit::Point reference{mainTableView_->contentOffset().x, lastPosition_};
        lastPosition_ = std::trunc(mainTableView_->clampedOffset(reference).y);
    }
    // Counts each rest so that a slide's completion can tell whether one happened while it ran.
    ++listRests_;
}

void PXQVNearbyMapViewController::scrollViewWillBeginDragging(kit::ScrollView& scrollView) {
    // A drag that catches a list still moving after release counts as a rest. listSprings_ is true
    // only from such a release until the motion ends or the next drag begins.
    if (&scrollView != mainTableView_.get() || !listSprings_) return;
    listSprings_ = false;
    listComesToRest();
}

void PXQVNearbyMapViewController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool decelerate) {
    // decelerate means the list keeps moving after the finger lifts.
    if (&scrollView == mainTableView_.get()) listSprings_ = decelerate;
}

void PXQVNearbyMapViewController::scrollViewDidEndDecelerating(kit::ScrollView& scrollView) {
    if (&scrollView != mainTableView_.get()) return;
    listSprings_ = false;
    listComesToRest();
}

// Restores both halves: for H 667 the list sits at y 334 and is 333 high, and the holder goes back
// to y 64 with its height kept.
void PXQVNearbyMapViewController::layoutContentViewFrame() {
    isOnTop_ = false;
    const double H = screenSize().height;
    kit::Rect list = mainTableView_->frame();
    mainTableView_->setFrame(kit::Rect(list.x(), H / 2 + 0.5, list.width(), H / 2 - 0.5));
    if (holdsMapHolder()) {
        kit::Rect map = qvMapDisplayView_->frame();
        qvMapDisplayView_->setFrame(kit::Rect(map.x(), 64, map.width(), map.height()));
    }
}

// ---------------------------------------------------------------------------
// Where the list comes from

void PXQVNearbyMapViewController::refreshView(const kit::Value&) {
    // Off a navigation stack nothing is requested, and no overlay timer is scheduled.
    if (!navigationController()) return;
    std::weak_ptr<PXQVNearbyMapViewController> weak = weakSelf();
    // There are three sources: a chosen city (only after the title button was tapped), a known
    // place, or a location lookup whose address becomes the place.
    if (currentChooseCityDict_.isDictionary() && hasChosenCity(currentChooseCityDict_)) {
        if (!isClickedCity_) return;
        // The callback only clears the loading state and hides the message; handleResultC updates
        // the list.
        didClickedCity(currentChooseCityDict_, [weak](bool, const std::optional<kit::Dictionary>&) {
            auto self = weak.lock();
            if (!self) return;
            self->isLoading_ = false;
            MessageHUD::hideHUDForView(self->view().get());
        });
    } else if (addressDict_) {
        cityNameStr_ = placeCityName(addressDict_);
        QVCommonRequest::getInstance()->getCustomerList(
            addressDict_, [weak](bool success, const std::optional<kit::Dictionary>& reply) {
                if (auto self = weak.lock()) self->handleResultA(success, reply);
            });
    } else {
        auto location = Location::shareInstance();
        // The address callback is stored on the shared location object before openLocation starts
        // the lookup. The list for that address then goes to handleResultB.
        location->setGetAddress([weak](const std::optional<kit::Dictionary>& address, const std::optional<std::string>&) {
            auto self = weak.lock();
            if (!self) return;
            self->addressDict_ = address;
            self->cityNameStr_ = placeCityName(address);
            QVCommonRequest::getInstance()->getCustomerList(
                address, [weak](bool success, const std::optional<kit::Dictionary>& reply) {
                    if (auto s = weak.lock()) s->handleResultB(success, reply);
                });
        });
        location->openLocation();
    }
    // Each refresh schedules hiding every progress HUD on this view after kOverlayTimeout, so a
    // request that never answers does not leave one showing.
    timers_ += kit::RunLoop::main().after(kOverlayTimeout, [weak] {
        auto self = weak.lock();
        if (!self) return;
        for (auto& hud : kit::ProgressHUD::allHUDsForView(*self->view())) hud->hide(true);
    });
}

void PXQVNearbyMapViewController::takeCustomerList(const std::optional<kit::Dictionary>& reply) {
    setCityCustomerDict(reply);
    countCustomersInTitle();
}

void PXQVNearbyMapViewController::countCustomersInTitle() {
    // Counts both arrays together. For example, 3 address and 2 mobile customers give 5.
    std::size_t count = (customerAddressArray_ ? customerAddressArray_->size() : 0) +
                        (customerMobileArray_ ? customerMobileArray_->size() : 0);
    topTitle_ = topTitleText(cityNameStr_.value_or(""), count);
}

void PXQVNearbyMapViewController::keepCustomerList() {
    auto files = QVFileManager::sharedInstance();
    // An empty list deletes the cache so that old sections do not return on the next load.
    if (dataArray_.empty()) {
        files->deleteFileWithFileName(kCacheName);
        return;
    }
    auto manager = QVLocationCustomerManager::shareInstance();
    manager->setCustomerID(0);
    manager->setLastIndexPath(std::nullopt);
    // Written from sections rebuilt by setupAddressAndMobileData, so no action row is in them, and
    // nulls are dropped before writing.
    files->writeToFileWithArray(droppingNulls(kit::Value(dataArray_)), kCacheName, nullptr);
}

// This path handles a known place. It selects the row for the manager's customer, and it updates
// the title and footer even on failure.
void PXQVNearbyMapViewController::handleResultA(bool success, const std::optional<kit::Dictionary>& reply) {
    isLoading_ = false;
    MessageHUD::hideHUDForView(view().get());
    listFailed_ = !success;
    if (success) {
        takeCustomerList(reply);
        keepCustomerList();
        displayCustomerMap();
        mainTableView_->reloadData();
        if (!dataArray_.empty()) selectRow(getCurrIndexPath());
    } else {
        // The list on show (the cached one, or an earlier answer) stays
        // whole: its rows, headers, pins and count.
        mainTableView_->reloadData();
    }
    initNav();
    setupDefaultView();
}

// This path handles a place found by location lookup. It selects the first row, and it updates the
// title only on success.
void PXQVNearbyMapViewController::handleResultB(bool success, const std::optional<kit::Dictionary>& reply) {
    listFailed_ = !success;
    if (success) {
        takeCustomerList(reply);
        keepCustomerList();
        displayCustomerMap();
        mainTableView_->reloadData();
        if (!dataArray_.empty()) selectRow(kit::IndexPath{0, 0});
        initNav();
    }
    isLoading_ = false;
    MessageHUD::hideHUDForView(view().get());
    setupDefaultView();
}

void PXQVNearbyMapViewController::didClickedCity(const kit::Value& city, QVCustomerListCallback callback) {
    isNeedRefreshMapView_ = true;
    std::string name;
    if (city.isDictionary()) {
        if (const std::string* text = city.getString("city")) name = *text;
    }
    currentChooseCityDict_ = city;
    cityNameStr_ = name;
    std::optional<std::string> placeCity;
    if (addressDict_) {
        const kit::Value* c = addressDict_->find("City");
        if (c && !c->isNull()) placeCity = placeCityName(addressDict_);
    }
    // When the chosen city is the place's own city, the place's latitude and longitude are copied
    // into the chosen dictionary (missing ones as null), and address rows count as in the current
    // city.
    if (placeCity && name == *placeCity && city.isDictionary()) {
        kit::Dictionary chosen = *city.asDictionary();
        for (const char* key : {"latitude", "longitude"}) {
            const kit::Value* v = addressDict_->find(key);
            chosen.set(key, v ? *v : kit::Value());
        }
        currentChooseCityDict_ = chosen;
        isCurrentCity_ = true;
    } else {
        isCurrentCity_ = false;
    }
    std::optional<kit::Dictionary> request;
    // A chosen value that is not a dictionary sends the request with no parameters.
    if (const kit::Dictionary* d = currentChooseCityDict_.asDictionary()) request = *d;
    std::weak_ptr<PXQVNearbyMapViewController> weak = weakSelf();
    QVCommonRequest::getInstance()->getCustomerList(
        request, [weak, callback, placeCity](bool success, const std::optional<kit::Dictionary>& reply) {
            if (auto self = weak.lock()) self->handleResultC(success, reply, callback, placeCity);
        });
    searchCity(city);
}

void PXQVNearbyMapViewController::handleResultC(bool success, const std::optional<kit::Dictionary>& reply,
                                                const QVCustomerListCallback& callback,
                                                const std::optional<std::string>& placeCity) {
    // On failure only the callback runs; the list and the map stay as they were.
    if (!success) {
        if (callback) callback(false, std::nullopt);
        return;
    }
    // The callback runs before the list is replaced. On the refreshView path it clears isLoading_
    // and hides the message.
    if (callback) callback(true, std::nullopt);
    takeCustomerList(reply);
    mainTableView_->reloadData();
    if (!dataArray_.empty()) {
        // Puts the map and the list back into their halves before the selection opens a row.
        layoutContentViewFrame();
        selectRow(getCurrIndexPath());
    }
    setupDefaultView();
    if (holdsMapHolder()) {
        QVLocationCustomerManager::shareInstance()->setLastIndexPath(std::nullopt);
        qvMapDisplayView_->setAddressDict(currentChooseCityDict_);
        qvMapDisplayView_->setCustomerAddressArray(customerAddressArray_.value_or(kit::Array()));
        qvMapDisplayView_->setCityLocation(repliedLocation(reply));
        qvMapDisplayView_->setLocationCityName(placeCity);
        qvMapDisplayView_->setUpViewContent(kit::Value());
    }
    initNav();
}

void PXQVNearbyMapViewController::setupAddressAndMobileData() {
    // Address customers come first and mobile customers second. A section is left out when its
    // array is empty, so section 0 can be the mobile one.
    dataArray_.clear();
    // The action row went with the old sections.
    lastIndexPath_.reset();
    if (customerAddressArray_ && !customerAddressArray_->empty()) {
        dataArray_.push_back(kit::Dictionary{
            {"Cell", kCustomerCell}, {"customerDataArray", *customerAddressArray_}, {"isAddress", true}});
    }
    if (customerMobileArray_ && !customerMobileArray_->empty()) {
        dataArray_.push_back(kit::Dictionary{
            {"Cell", kCustomerCell}, {"customerDataArray", *customerMobileArray_}, {"isAddress", false}});
    }
    // Counts are recalculated in two cases: when the place's city is known and no city is chosen,
    // or when StringExtension::rangeOfWithString finds the place's city in the chosen city's text.
    std::string c = placeCityName(Location::shareInstance()->lastLocationAddressDict());
    const std::string* d = currentChooseCityDict_.getString("city");
    bool dMissing = !currentChooseCityDict_.get("city") || currentChooseCityDict_.get("city")->isNull();
    if ((!c.empty() && dMissing) || (d && StringExtension::rangeOfWithString(*d, std::string_view(c)))) {
        QVLocationCustomerManager::shareInstance()->calculateCustomerAddressCount(customerAddressArray_,
                                                                                  customerMobileArray_);
    }
}

void PXQVNearbyMapViewController::setCityCustomerDict(const std::optional<kit::Dictionary>& dict) {
    cityCustomerDict_ = dict;
    // After this both arrays are present, and they are empty when the reply lacks them.
    customerAddressArray_ = repliedArray(dict, "address");
    customerMobileArray_ = repliedArray(dict, "mobile");
    setupAddressAndMobileData();
}

void PXQVNearbyMapViewController::loadLocalData() {
    // Read from the documents folder, where keepCustomerList's writes are expected to land.
    auto cached = QVFileManager::sharedInstance()->readFileArray(kCacheName, kit::AppHome::shared().documents());
    if (cached && !cached->empty()) {
        for (const auto& entry : *cached) {
            // Only well-formed sections: a damaged cache shows nothing.
            const kit::Value* rows = entry.get("customerDataArray");
            if (!rows || !rows->asArray() || rows->asArray()->empty()) continue;
            // Entries are kept as stored, with their own "Cell" and "isAddress" values.
            dataArray_.push_back(entry);
        }
        mainTableView_->reloadData();
        for (const auto& entry : dataArray_) {
            const kit::Value* isAddress = entry.get("isAddress");
            // Safe to dereference, because the loop above admits only entries with a non-empty
            // array. If two sections have the same kind, the later one wins, and one without a
            // true "isAddress" counts as mobile.
            kit::Array rows = *entry.get("customerDataArray")->asArray();
            if (isAddress && isAddress->boolValue()) customerAddressArray_ = rows;
            else customerMobileArray_ = rows;
        }
        // The title counts the rows on show until an answer replaces them.
        countCustomersInTitle();
        QVLocationCustomerManager::shareInstance()->calculateCustomerAddressCount(customerAddressArray_,
                                                                                  customerMobileArray_);
    }
    setupDefaultView();
}

kit::IndexPath PXQVNearbyMapViewController::getCurrIndexPath() {
    isAddAddressSuccess();
    long id = QVLocationCustomerManager::shareInstance()->customerID();
    bool hasAddress = customerAddressArray_ && !customerAddressArray_->empty();
    std::optional<kit::IndexPath> candidate;
    // {0, 0} is the default unless a positive customer ID and address rows exist, in which case
    // only a match sets it.
    if (!(id > 0 && hasAddress)) candidate = kit::IndexPath{0, 0};
    if (customerAddressArray_) {
        for (std::size_t i = 0; i < customerAddressArray_->size(); ++i) {
            const kit::Value* sid = (*customerAddressArray_)[i].get("cSid");
            long value = sid ? static_cast<long>(sid->integerValue()) : 0;
            // The last matching row wins, and a missing cSid counts as 0. So with ID 0 and rows
            // whose cSid values are 5, missing, 7, the result is {0, 1}.
            if (value == id) candidate = kit::IndexPath{0, static_cast<long>(i)};
        }
    }
    return candidate.value_or(kit::IndexPath{0, 0});
}

bool PXQVNearbyMapViewController::isAddAddressSuccess() {
    auto manager = QVLocationCustomerManager::shareInstance();
    long id = manager->customerID();
    // An ID of 0 or no address array means no match; otherwise the first row whose cSid equals the
    // ID decides.
    if (id == 0 || !customerAddressArray_) return false;
    for (const auto& entry : *customerAddressArray_) {
        const kit::Value* sid = entry.get("cSid");
        if (sid && sid->integerValue() == id) {
            manager->setCustomerID(id);
            return true;
        }
    }
    return false;
}

bool PXQVNearbyMapViewController::isHasAddress() {
    (void)QVLocationCustomerManager::shareInstance()->customerID();
    return false;
}

void PXQVNearbyMapViewController::setupDefaultView() {
    // A non-empty list replaces the default view with an empty footer.
    if (!dataArray_.empty()) {
        mainTableView_->setTableFooterView(kit::View::create());
        return;
    }
    // No network offers a retry. With location authorised, the view is either the empty-list view
    // or a failure view: a network failure if the place yields request parameters, a location
    // failure if not. Without authorisation the button leads to the settings.
    if (!QVSystemInfo::getNetWorkStatesFlag()) {
        setupImageName("network_default_bg", "当前网络不佳", "重试");
    } else if (QVCommonFunction::isAuthorizeLocation()) {
        // A failed request is no empty list: it offers to try again (the
        // button asks anew while location services are on).
        if (!listFailed_) {
            setupImageName("map_default_bg", "快去拓展客户吧", "");
        } else if (QVCommonRequest::customerListParameters(addressDict_)) {
            setupImageName("network_default_bg", "当前网络不佳", "重试");
        } else {
            setupImageName("location_failed_bg", "无法获取你的位置", "重试");
        }
    } else {
        setupImageName("location_failed_bg", "无法获取你的位置", "去设置");
    }
}

void PXQVNearbyMapViewController::setupImageName(const std::string& imageName, const std::string& title,
                                                 const std::string& buttonTitle) {
    // Created once at 80% of the table's height. Later calls only change the image and the texts,
    // and the frame keeps the first size.
    if (!defaultView_) {
        double width = screenSize().width;
        defaultView_ = QVDefaultView::initWithFrameImageTitleButtonTitle(
            kit::Rect(0, 0, width, mainTableView_->frame().height() * 0.8), kit::Image::named(imageName), title,
            buttonTitle);
        auto self = std::static_pointer_cast<PXQVNearbyMapViewController>(shared_from_this());
        defaultView_->setDelegate(std::static_pointer_cast<QVDefaultViewDelegate>(self));
        defaultView_->setIsNeedDisplay_Middle(true);
    } else {
        defaultView_->setupWithImage(kit::Image::named(imageName), title, buttonTitle);
    }
    mainTableView_->setTableFooterView(defaultView_);
}

void PXQVNearbyMapViewController::defaultViewCommitBtnDidClicked(QVDefaultView&) {
    auto keep = shared_from_this();
    MessageHUD::showMessageToView("正在加载...", view().get());
    isLoading_ = true;
    std::weak_ptr<PXQVNearbyMapViewController> weak = weakSelf();
    // The helper is used only within this method, while this is alive; its timer itself holds only
    // the weak reference.
    auto hideAfter = [this, weak](double seconds) {
        timers_ += kit::RunLoop::main().after(seconds, [weak] {
            if (auto self = weak.lock()) MessageHUD::hideHUDForView(self->view().get());
        });
    };
    if (!QVSystemInfo::getNetWorkStatesFlag()) {
        // Without a network no request is made; the message just goes away after 1.5 seconds.
        hideAfter(1.5);
        return;
    }
    if (QVCommonFunction::isAuthorizeLocation()) {
        auto manager = QVLocationCustomerManager::shareInstance();
        // Missing place and reply data are taken from the manager before refreshing, so
        // refreshView has a place to ask about.
        if (!addressDict_ || addressDict_->empty()) addressDict_ = manager->addressDict();
        if (!cityCustomerDict_ || cityCustomerDict_->empty()) setCityCustomerDict(manager->cityCustomerDict());
        refreshView();
        return;
    }
    hideAfter(0.25);
    if (QVCommonFunction::systemVersionNumber() >= 8.0f) {
        QVCommonFunction::goSetting();
        // The next didBecomeActive notification then refreshes once.
        isCanRefresh_ = true;
    } else {
        auto alert = kit::AlertView::create("\"定位\"没有访问位置的权限",
                                            "请在系统\"设置\"->\"隐私\"->\"位置\"中开启\"定位\"访问位置的权限", {},
                                            std::string("知道了"), {});
        alert->show();
    }
}

void PXQVNearbyMapViewController::checkCustomerIsExist(const std::optional<kit::Array>&, bool) {}

std::string PXQVNearbyMapViewController::configureAddressStreet(const std::optional<std::string>& street,
                                                                const std::optional<std::string>& street2) {
    // Empty strings count as missing. The two parts are joined with no separator, so "A" and "B"
    // give "AB".
    bool has1 = street && !street->empty();
    bool has2 = street2 && !street2->empty();
    if (has1 && has2) return *street + *street2;
    if (has1) return *street;
    if (has2) return *street2;
    return "";
}

// ---------------------------------------------------------------------------
// The table

const kit::Value* PXQVNearbyMapViewController::section(long index) const {
    // Negative or past-the-end indices give null, so the section helpers below return null or
    // false for them.
    if (index < 0 || index >= static_cast<long>(dataArray_.size())) return nullptr;
    return &dataArray_[static_cast<std::size_t>(index)];
}

bool PXQVNearbyMapViewController::sectionIsAddress(long index) const {
    const kit::Value* s = section(index);
    const kit::Value* v = s ? s->get("isAddress") : nullptr;
    return v && v->boolValue();
}

const kit::Array* PXQVNearbyMapViewController::sectionRows(long index) const {
    const kit::Value* s = section(index);
    const kit::Value* rows = s ? s->get("customerDataArray") : nullptr;
    return rows ? rows->asArray() : nullptr;
}

bool PXQVNearbyMapViewController::hasAddressCustomers() const {
    return customerAddressArray_ && !customerAddressArray_->empty();
}

void PXQVNearbyMapViewController::replaceSection(long index, kit::Array customers) {
    if (!section(index)) return;
    bool isAddress = sectionIsAddress(index);
    // The section keeps its isAddress flag, while "Cell" is set back to the customer cell and the
    // rows are replaced whole.
    dataArray_[static_cast<std::size_t>(index)] = kit::Dictionary{
        {"Cell", kCustomerCell}, {"customerDataArray", std::move(customers)}, {"isAddress", isAddress}};
}

long PXQVNearbyMapViewController::numberOfSectionsInTableView(kit::TableView&) {
    return static_cast<long>(dataArray_.size());
}

long PXQVNearbyMapViewController::numberOfRowsInSection(kit::TableView&, long index) {
    const kit::Array* rows = sectionRows(index);
    return rows ? static_cast<long>(rows->size()) : 0;
}

std::optional<double> PXQVNearbyMapViewController::heightForRowAtIndexPath(kit::TableView&,
                                                                           const kit::IndexPath& path) {
    const kit::Array* rows = sectionRows(path.section);
    // Only an in-range action entry gets kActionRowHeight; anything else, out-of-range rows
    // included, gets the customer row height.
    if (rows && path.row >= 0 && path.row < static_cast<long>(rows->size()) &&
        isActionEntry((*rows)[static_cast<std::size_t>(path.row)])) {
        return kActionRowHeight;
    }
    return QVCityCustomerListTableViewCell::rowHeight();
}

std::optional<double> PXQVNearbyMapViewController::heightForHeaderInSection(kit::TableView&, long) {
    return kHeaderHeight;
}

std::shared_ptr<kit::View> PXQVNearbyMapViewController::viewForHeaderInSection(kit::TableView&, long index) {
    const double W = screenSize().width;
    auto header = kit::View::create(kit::Rect(0, 0, W, kHeaderHeight));
    header->setBackgroundColor(GWGlobalInfo::getColorAlpha("C3C3CD", 1));
    auto label = kit::Label::create(kit::Rect(11, 0, W, kHeaderHeight));
    label->setFont(kit::Font::systemFont(14));
    label->setTextColor(kit::Color::whiteColor());
    // A literal "(null)" city is cleared for good in cityNameStr_, not only in this header.
    if (cityNameStr_ && *cityNameStr_ == "(null)") cityNameStr_ = "";
    const std::string city = cityNameStr_.value_or("");
    // Section 0 is the address section only when address customers exist; otherwise every header
    // reads as mobile.
    if (index == 0 && hasAddressCustomers()) {
        label->setText("地址在" + city + "的客户");
        label->setTag(kAddressHeaderTag);
    } else {
        label->setText("可能在" + city + "的客户");
        label->setTag(kMobileHeaderTag);
    }
    header->addSubview(label);
    return header;
}

std::shared_ptr<kit::TableViewCell> PXQVNearbyMapViewController::cellForRowAtIndexPath(kit::TableView& table,
                                                                                      const kit::IndexPath& path) {
    const kit::Array* rows = sectionRows(path.section);
    if (!rows || path.row < 0 || path.row >= static_cast<long>(rows->size())) return nullptr;
    bool isAddress = sectionIsAddress(path.section);
    const kit::Value& entry = (*rows)[static_cast<std::size_t>(path.row)];
    if (isActionEntry(entry)) {
        auto cell = QVCustomerCityBottomCell::cellWithTableView(table, isAddress);
        auto self = std::static_pointer_cast<PXQVNearbyMapViewController>(shared_from_this());
        cell->setDelegate(std::static_pointer_cast<QVCustomerCityBottomCellDelegate>(self));
        // The action row always follows its customer, so the row above is that customer; row 0
        // would get a null value.
        const kit::Value above = path.row > 0 ? (*rows)[static_cast<std::size_t>(path.row - 1)] : kit::Value();
        cell->initCellData(above, isAddress);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<QVCityCustomerListTableViewCell>(table.dequeueReusableCell(kCustomerCell));
    if (!cell) {
        cell = std::make_shared<QVCityCustomerListTableViewCell>(kit::TableViewCellStyle::Subtitle,
                                                                 std::string(kCustomerCell));
    }
    // A row shows as open only when it is the open row and the manager holds no last index path of
    // its own.
    bool open = lastIndexPath_ && *lastIndexPath_ == path &&
                !QVLocationCustomerManager::shareInstance()->lastIndexPath();
    cell->setIsAttached(open);
    std::optional<kit::Dictionary> locationDict;
    // Only address rows pass their dictionary on as the location.
    if (isAddress && entry.asDictionary()) locationDict = *entry.asDictionary();
    cell->setupCustomerData(entry, locationDict, path, isAddress && isCurrentCity_, isAddress, cityNameStr_);
    return cell;
}

void PXQVNearbyMapViewController::selectRow(const kit::IndexPath& path) {
    didSelectRowAtIndexPath(*mainTableView_, path);
}

void PXQVNearbyMapViewController::didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& selected) {
    auto keep = shared_from_this();
    // Any selection, even one that is then ignored, turns the location button off.
    if (qvMapDisplayView_ && qvMapDisplayView_->locationBtn()) qvMapDisplayView_->locationBtn()->setSelected(false);
    if (dataArray_.empty()) return;
    table.deselectRowAtIndexPath(selected, true);
    const kit::Array* rows = sectionRows(selected.section);
    if (!rows || selected.row < 0 || selected.row >= static_cast<long>(rows->size())) return;
    // Taps on the action row itself change nothing.
    if (isActionEntry((*rows)[static_cast<std::size_t>(selected.row)])) return;
    auto cellAt = [&](const kit::IndexPath& p) {
        return std::dynamic_pointer_cast<QVCityCustomerListTableViewCell>(table.cellForRowAtIndexPath(p));
    };
    auto cell = cellAt(selected);
    // Tapping the open customer again closes its action row, clears its pin focus and forgets the
    // open mark.
    if (lastIndexPath_ && *lastIndexPath_ == selected) {
        if (cell) cell->setIsAttached(false);
        closedAttachedCell(cell, selected);
        if (qvMapDisplayView_) qvMapDisplayView_->removeCurrentCustomerOnMap();
        lastIndexPath_.reset();
        return;
    }
    if (cell) cell->setIsAttached(true);
    kit::IndexPath path = selected;
    if (lastIndexPath_) {
        kit::IndexPath open = *lastIndexPath_;
        auto openCell = cellAt(open);
        if (openCell) openCell->setIsAttached(false);
        closedAttachedCell(openCell, open);
        // Closing an earlier row in the same section removes one row above the new one. For
        // example, with row 2 open (action row at 3), tapping row 5 opens what is now row 4.
        if (open.section == path.section && open.row < path.row) path.row -= 1;
    }
    openAttachedCell(cell, path);
    lastIndexPath_ = path;
}

void PXQVNearbyMapViewController::openAttachedCell(const std::shared_ptr<QVCityCustomerListTableViewCell>& cell,
                                                   const kit::IndexPath& path) {
    const kit::Array* rows = sectionRows(path.section);
    if (!rows || rows->empty() || path.row < 0 || path.row >= static_cast<long>(rows->size())) {
        if (cell) cell->setIsAttached(false);
        return;
    }
    bool isAddress = sectionIsAddress(path.section);
    if (cell) {
        // Label colours: outside section 0 (false, true); a section-0 address row (true, true); a
        // section-0 mobile row (false, false).
        if (path.section != 0) cell->setLocationLabelColor(false, true);
        else if (isAddress) cell->setLocationLabelColor(true, true);
        else cell->setLocationLabelColor(false, false);
    }
    if (qvMapDisplayView_) {
        // Pins exist only for address customers. path.row indexes them directly, because no action
        // row is open at this point.
        if (isAddress) qvMapDisplayView_->focusCurrentCustomerOnMap(path.row);
        else qvMapDisplayView_->removeCurrentCustomerOnMap();
    }
    const kit::Value& customer = (*rows)[static_cast<std::size_t>(path.row)];
    const kit::Value* sid = customer.get("cSid");
    long id = sid ? static_cast<long>(sid->integerValue()) : 0;
    // IDs below 1 are stored as "0", as text.
    if (id < 1) id = 0;
    kit::Array customers = *rows;
    kit::IndexPath actionRow{path.section, path.row + 1};
    customers.insert(customers.begin() + actionRow.row,
                     kit::Value(kit::Dictionary{{"Cell", kAttachedCell}, {"CustomerID", std::to_string(id)}}));
    replaceSection(path.section, std::move(customers));
    mainTableView_->beginUpdates();
    mainTableView_->insertRowsAtIndexPaths({actionRow}, false);
    mainTableView_->endUpdates();
    auto visible = mainTableView_->indexPathsForVisibleRows();
    // Scrolls to the action row when it lies after the first visible row or at or beyond the last
    // one, in their sections. Both checks can scroll.
    if (!visible.empty()) {
        kit::IndexPath first = visible.front(), last = visible.back();
        if (actionRow.section == first.section && actionRow.row > first.row)
            mainTableView_->scrollToRowAtIndexPath(actionRow, kit::TableViewScrollPosition::Middle, true);
        if (actionRow.section == last.section && actionRow.row >= last.row)
            mainTableView_->scrollToRowAtIndexPath(actionRow, kit::TableViewScrollPosition::Middle, true);
    }
    isAddressClicked_ = false;
}

void PXQVNearbyMapViewController::closedAttachedCell(const std::shared_ptr<QVCityCustomerListTableViewCell>& cell,
                                                     const kit::IndexPath& path) {
    if (dataArray_.empty()) return;
    if (cell) cell->setLocationLabelColor(false, false);
    const kit::Array* rows = sectionRows(path.section);
    // There must be a row after the customer; the last row has nothing to close.
    if (!rows || path.row < 0 || path.row + 1 >= static_cast<long>(rows->size())) return;
    // Only an action row goes; a customer that follows stays.
    if (!isActionEntry((*rows)[static_cast<std::size_t>(path.row + 1)])) return;
    kit::Array customers = *rows;
    customers.erase(customers.begin() + path.row + 1);
    replaceSection(path.section, std::move(customers));
    mainTableView_->beginUpdates();
    mainTableView_->deleteRowsAtIndexPaths({kit::IndexPath{path.section, path.row + 1}}, false);
    mainTableView_->endUpdates();
    isAddressClicked_ = false;
}

void PXQVNearbyMapViewController::didSelectCustomerIndexOnMap(long index) {
    long row = index;
    // An open row in section 0 shifts later pin indices by one. For example, with row 2 open
    // (action row at 3), pin 4 maps to row 5, while pin 1 stays row 1.
    if (lastIndexPath_ && lastIndexPath_->section == 0) {
        long open = lastIndexPath_->row;
        if (index == 0) row = 0;
        else if (index >= open) row = index + 1;
        else row = index;
    }
    long addressCount = customerAddressArray_ ? static_cast<long>(customerAddressArray_->size()) : 0;
    // Rows beyond the address count are ignored; the row can equal the count because of the extra
    // action row.
    if (row > addressCount) return;
    currIndexPath_ = kit::IndexPath{0, row};
    mainTableView_->scrollToRowAtIndexPath(*currIndexPath_, kit::TableViewScrollPosition::Middle, true);
    std::weak_ptr<PXQVNearbyMapViewController> weak = weakSelf();
    // Scrolling starts first, and the selection follows after kPinSelectDelay using currIndexPath_
    // as it is then.
    timers_ += kit::RunLoop::main().after(kPinSelectDelay, [weak] {
        auto self = weak.lock();
        if (!self || !self->currIndexPath_) return;
        kit::IndexPath p = *self->currIndexPath_;
        // The list may have changed meanwhile.
        if (p.row < 0 || p.row >= self->numberOfRowsInSection(*self->mainTableView_, p.section)) return;
        self->selectRow(p);
    });
}

void PXQVNearbyMapViewController::customerCityBottomCellHomeBtnClicked(QVCustomerCityBottomCell&, long) {}

void PXQVNearbyMapViewController::customerCityBottomCellArriveBtnClicked(QVCustomerCityBottomCell&, long,
                                                                         const kit::Value&) {}

void PXQVNearbyMapViewController::customerCityBottomCellAddressBtnClicked(QVCustomerCityBottomCell&, long) {}
