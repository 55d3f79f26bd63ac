/*
 * Runs a place picker: a map under a fixed pin, a search bar, and a list of nearby places in the
 * lower half. It starts in one of two ways. It may locate the device through the shared
 * LocationManager, with a repeating time-out that retries reverse lookups up to a limit. Or it may
 * start from a given coordinate or address, which becomes a search pick. Results arrive as
 * delegate callbacks that refill customerList_, and finish hands the chosen place to
 * updateLocationBlock_. state_ tracks the attempt, the lookups and leaving; once leavePicker runs,
 * callbacks return early and timers, alerts, the service delegate and search requests are let go.
 */
#include "location/PXLocationBaseViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Image.h"
#include "kit/ui/LocalizedStrings.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "location/QVCustomerGeneralCell.h"
#include "shell/BarButtonItemExtension.h"
#include "shell/GWGlobalInfo.h"
#include "shell/ImageExtension.h"
#include "shell/MessageHUD.h"
#include "shell/QVCommonFunction.h"
#include "shell/QVNavigationOperate.h"
#include "shell/QVSystemInfo.h"
#include "shell/StringExtension.h"

using kit::fmt::format;

namespace {

kit::Size screenSize() { return kit::Screen::main().bounds().size; }

// A coordinate text read as the platform reads it into a float.
double floatValue(const std::optional<std::string>& text) {
    // Missing text reads as 0. strtof also gives 0 for text with no leading number, and it stops
    // at the first character that can't belong to a float, so "39.9abc" reads as 39.9f.
    if (!text) return 0;
    return static_cast<double>(std::strtof(text->c_str(), nullptr));
}

bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// The text from UTF-16 unit `units` on (whole code points only).
std::string dropUtf16Units(const std::string& text, std::size_t units) {
    // Steps over UTF-8 lead bytes: one byte below 0x80, then two, three or four bytes. A four-byte
    // sequence counts as two UTF-16 units. For example, dropping 5 units from five three-byte
    // characters followed by "X" skips 15 bytes and returns "X".
    std::size_t i = 0;
    while (units > 0 && i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::size_t count = len == 4 ? 2 : 1;  // astral code points take two units
        // The step is clamped, so a sequence cut short at the end can't move past the text.
        i = std::min(text.size(), i + len);
        // A four-byte character still counts in full when only one unit is left, so it is never
        // split in half.
        units = units > count ? units - count : 0;
    }
    return text.substr(i);
}

// The AMap web service's failures, as the search client and the position
// service report them: the service's own "info" text ("INVALID_USER_KEY") or
// its "infocode" ("10001"), with the service's explanation. The codes of the
// earlier mobile kit ("000001", ...) are kept.
struct AMapFailure {
    const char* infocode;
    // Null for the older numeric codes, which have no text name.
    const char* info;
    const char* message;
};

const AMapFailure kAMapFailures[] = {
    {"10001", "INVALID_USER_KEY", "key不正确或过期"},
    {"10002", "SERVICE_NOT_AVAILABLE", "没有权限使用相应的服务或者请求接口的路径拼写错误"},
    {"10003", "DAILY_QUERY_OVER_LIMIT", "访问已超出日访问量"},
    {"10004", "ACCESS_TOO_FREQUENT", "单位时间内访问过于频繁"},
    {"10005", "INVALID_USER_IP", "IP白名单出错，发送请求的服务器IP不在IP白名单内"},
    {"10006", "INVALID_USER_DOMAIN", "绑定域名无效"},
    {"10007", "INVALID_USER_SIGNATURE", "数字签名未通过验证"},
    {"10008", "INVALID_USER_SCODE", "MD5安全码未通过验证"},
    {"10009", "USERKEY_PLAT_NOMATCH", "请求key与绑定平台不符"},
    {"10010", "IP_QUERY_OVER_LIMIT", "IP访问超限"},
    {"10011", "NOT_SUPPORT_HTTPS", "服务不支持https请求"},
    {"10012", "INSUFFICIENT_PRIVILEGES", "权限不足，服务请求被拒绝"},
    {"10013", "USER_KEY_RECYCLED", "Key被删除"},
    {"10044", "USER_DAILY_QUERY_OVER_LIMIT", "账号维度日调用量超出限制"},
    {"20000", "INVALID_PARAMS", "请求参数非法"},
    {"20001", "MISSING_REQUIRED_PARAMS", "缺少必填参数"},
    {"20002", "ILLEGAL_REQUEST", "请求协议非法"},
    {"20003", "UNKNOWN_ERROR", "其他未知错误"},
    {"20011", "INSUFFICIENT_ABROAD_PRIVILEGES", "查询坐标或规划点在海外，但没有海外地图权限"},
    {"20012", "ILLEGAL_CONTENT", "查询信息存在非法内容"},
    {"000001", nullptr, "无查询结果"},
    {"000002", nullptr, "调用服务发生异常"},
    {"010001", nullptr, "非法坐标格式"},
    {"010002", nullptr, "字符集编码错误"},
    {"010003", nullptr, "Apikey为空"},
    {"020001", nullptr, "Api帐号不存在"},
    {"020003", nullptr, "没有服务访问权限"},
    {"040001", nullptr, "查询服务连接异常"},
    {"040002", nullptr, "查询服务返回格式解析异常"},
    {"050001", nullptr, "当前请求数据格式不支持"},
};

const char* amapFailureMessage(const std::string& code) {
    for (const AMapFailure& f : kAMapFailures) {
        // Comparing std::string with a const char* compares contents. The null check keeps entries
        // without a text name out of the second comparison. An unknown code gives an empty
        // message.
        if (code == f.infocode || (f.info && code == f.info)) return f.message;
    }
    return "";
}

}  // namespace

// Receives the address geocode of searchCity for the picker, weakly.
class PXLocationBaseViewController::GeocodeReceiver : public kit::AMapSearchDelegate {
public:
    explicit GeocodeReceiver(std::weak_ptr<PXLocationBaseViewController> picker)
        : picker_(std::move(picker)) {}
    void onGeocodeSearchDone(const std::shared_ptr<kit::AMapGeocodeSearchRequest>&,
                             const kit::AMapGeocodeSearchResponse& response) override {
        // The receiver holds the picker weakly, so a response that arrives after the picker is
        // gone is dropped.
        if (auto picker = picker_.lock()) picker->searchCityGeocodeDone(response);
    }
    void searchRequestDidFail(const std::shared_ptr<kit::AMapSearchRequest>&,
                              const kit::LocationError& error) override {
        kit::Log::line(format("geocode failed %@", {error.description()}));
        if (auto picker = picker_.lock()) {
            // A failure only hides the HUD. The list, the state and any attempt are left as they
            // were.
            if (auto view = picker->viewIfLoaded()) MessageHUD::hideHUDForView(view.get());
        }
    }

private:
    std::weak_ptr<PXLocationBaseViewController> picker_;
};

PXLocationBaseViewController::PXLocationBaseViewController() = default;

PXLocationBaseViewController::~PXLocationBaseViewController() {
    // The time-out, the lookup guard and the overlay's hiding end with their
    // handles. A picker released without leaving is still the service's delegate (now
    // expired); a newer picker would have made itself the delegate.
    if (locationManager_ && !state_.hasLeft() && !locationManager_->delegate()) {
        locationManager_->closeLocationManager();
        locationManager_->setDelegate({});
    }
    // The list's delegate and data source are cleared, so the table keeps no link back to this
    // picker.
    if (tableView_) {
        tableView_->setDelegate({});
        tableView_->setDataSource({});
    }
}

// ---- Lazy views ----

std::shared_ptr<kit::View> PXLocationBaseViewController::topView() {
    if (!topView_) {
        // Built once on first use: full width, 44 points tall, just below the top 20 points.
        // searchBarShouldBeginEditing shows it under the search view.
        topView_ = kit::View::create(kit::Rect(0, 20, screenSize().width, 44));
        topView_->setBackgroundColor(kit::Color::rgba(198 / 255.0f, 198 / 255.0f, 203 / 255.0f, 1));
    }
    return topView_;
}

std::shared_ptr<kit::ActivityIndicatorView> PXLocationBaseViewController::indicatorView() {
    if (!indicatorView_) {
        indicatorView_ = kit::ActivityIndicatorView::create(kit::ActivityIndicatorViewStyle::Gray);
        indicatorView_->setHidesWhenStopped(true);
        // Over the first row, in the middle of the list.
        indicatorView_->setFrame(kit::Rect((screenSize().width - 20) / 2, (kRowHeight - 20) / 2, 20, 20));
    }
    return indicatorView_;
}

// ---- Screen ----

void PXLocationBaseViewController::viewDidLoad() {
    // The order matters. setupIndicatorView needs tableView_ from setupTableView, and
    // setupDefaultView sizes its footer from the table's height.
    QVMainViewController::viewDidLoad();
    initVc();
    initMapView();
    initSearchBar();
    setupTableView();
    setupIndicatorView();
    setupDefaultView();
    // With no address text and a coordinate of exactly 0, 0, there is nothing to search from, so
    // the device is located. Any other coordinate, or any address text, goes to searchCity.
    bool noPlace = !nonEmpty(currLocation_) && locationCoordinate2D_.latitude == 0 &&
                   locationCoordinate2D_.longitude == 0;
    if (noPlace) {
        locationCheckStart();
    } else {
        searchCity();
    }
}

namespace {

std::shared_ptr<kit::BarButtonItem> textItem(const std::string& key, std::function<void()> action) {
    return BarButtonItemExtension::itemWithTitleColorFont(
        kit::localizedString(key), kit::Color::whiteColor(), kit::Font::boldSystemFont(16),
        std::move(action));
}

}  // namespace

void PXLocationBaseViewController::initVc() {
    setTitle(std::string("位置"));
    view()->setBackgroundColor(kit::Color::whiteColor());
    // The bar actions capture the picker weakly, so the buttons don't keep it alive.
    std::weak_ptr<PXLocationBaseViewController> weak = weakSelf<PXLocationBaseViewController>();
    auto cancelAction = [weak] {
        if (auto self = weak.lock()) self->cancel();
    };
    auto finishAction = [weak] {
        if (auto self = weak.lock()) self->finish();
    };
    // A pushed picker gets a back arrow, and a presented one gets a text cancel item. Both call
    // cancel.
    navigationItem()->setLeftBarButtonItem(
        isPush_ ? BarButtonItemExtension::itemWithBgHighBg(std::string("white_arrow"), std::nullopt,
                                                           cancelAction)
                : textItem("cancel", cancelAction));
    navigationItem()->setRightBarButtonItem(textItem("done", finishAction));
}

namespace {

// Replaces both bar items each time the screen appears: always a back arrow, and "confirm" in
// place of "done", whatever isPush_ is.
void setLeavingItems(PXLocationBaseViewController& picker,
                     const std::weak_ptr<PXLocationBaseViewController>& weak) {
    picker.navigationItem()->setLeftBarButtonItem(BarButtonItemExtension::itemWithBgHighBg(
        std::string("white_arrow"), std::nullopt, [weak] {
            if (auto self = weak.lock()) self->cancel();
        }));
    picker.navigationItem()->setRightBarButtonItem(textItem("confirm", [weak] {
        if (auto self = weak.lock()) self->finish();
    }));
}

}  // namespace

void PXLocationBaseViewController::viewWillAppear(bool animated) {
    QVMainViewController::viewWillAppear(animated);
    QVNavigationOperate::setNavBarTitleColor(this);
    setLeavingItems(*this, weakSelf<PXLocationBaseViewController>());
}

void PXLocationBaseViewController::viewDidAppear(bool animated) {
    // The base screen's swipe-back handling is left out on purpose.
    (void)animated;
    setTitle(std::string("选择位置"));
    setLeavingItems(*this, weakSelf<PXLocationBaseViewController>());
}

namespace {

// Whether the picker has been taken off its navigation stack, or dismissed.
bool isGone(PXLocationBaseViewController& picker) {
    // A pushed picker is gone when it has no navigation controller or is no longer on the stack. A
    // presented one is gone when nothing presents it. Both disappear calls check this, and the
    // hasLeft guard makes the first one that sees it gone the only one that leaves.
    if (picker.isPush()) {
        auto nav = picker.navigationController();
        if (!nav) return true;
        const auto& stack = nav->viewControllers();
        return std::none_of(stack.begin(), stack.end(),
                            [&](const auto& c) { return c.get() == &picker; });
    }
    return !picker.presentingViewController();
}

}  // namespace

void PXLocationBaseViewController::viewWillDisappear(bool animated) {
    QVMainViewController::viewWillDisappear(animated);
    if (!state_.hasLeft() && isGone(*this)) leavePicker();
}

void PXLocationBaseViewController::viewDidDisappear(bool animated) {
    QVMainViewController::viewDidDisappear(animated);
    if (!state_.hasLeft() && isGone(*this)) leavePicker();
}

void PXLocationBaseViewController::initSearchBar() {
    // Built only once; later calls return at once.
    if (commonSearchBar_) return;
    commonSearchBar_ = kit::SearchBar::create(kit::Rect(0, 64, screenSize().width, 44));
    commonSearchBar_->setDelegate(weakSelf<kit::SearchBarDelegate>());
    commonSearchBar_->setBackgroundImage(
        ImageExtension::imageWithColor(GWGlobalInfo::getColorAlpha("eaeaea", 1)));
    commonSearchBar_->setPlaceholder(kit::localizedString("search_location"));
    view()->addSubview(commonSearchBar_);
}

double PXLocationBaseViewController::pinTop(double mapHeight) {
    // The map's top is at y 64. For example, a 300-point map with a pin 40 points tall and 30 wide
    // gives 64 + (300 - 40 + 30) / 2 = 209.
    return 64 + (mapHeight - kPinHeight + kPinWidth) / 2;
}

kit::Point PXLocationBaseViewController::pinTipPoint() const {
    // Before the pin exists, the tip is reported at the top centre of the screen. Afterwards
    // pinRestTop_ is used, not the live frame, so the bounce in centerBtnClick doesn't shift the
    // tip.
    if (!centerBtn_) return kit::Point{screenSize().width / 2, 0};
    return kit::Point{centerBtn_->frame().midX(), pinRestTop_ + kPinTipY};
}

void PXLocationBaseViewController::initCenterBtn(double mapHeight) {
    if (centerBtn_) return;
    // The rest top is stored here, and each list slide updates it.
    pinRestTop_ = pinTop(mapHeight);
    centerBtn_ = kit::Button::create(
        kit::Rect((screenSize().width - kPinWidth) / 2, pinRestTop_, kPinWidth, kPinHeight));
    auto pin = kit::Image::named("redPin");
    centerBtn_->setBackgroundImage(pin, kit::ControlState::Normal);
    centerBtn_->setBackgroundImage(pin, kit::ControlState::Selected);
    // The pin is a picture over the map: the wheel, taps and drags on it
    // reach the map, as anywhere else over it.
    centerBtn_->setUserInteractionEnabled(false);
    view()->addSubview(centerBtn_);
}

void PXLocationBaseViewController::setupTableView() {
    if (tableView_) return;
    kit::Size size = screenSize();
    // The list fills the lower half of the screen, starting half a point below the middle and half
    // a point shorter than half the height.
    tableView_ = kit::TableView::create(kit::Rect(0, size.height / 2 + 0.5, size.width, size.height / 2 - 0.5));
    tableView_->setDataSource(weakSelf<kit::TableViewDataSource>());
    tableView_->setDelegate(weakSelf<kit::TableViewDelegate>());
    tableView_->setRowHeight(kRowHeight);
    tableView_->setTableFooterView(kit::View::create());
    view()->addSubview(tableView_);
}

void PXLocationBaseViewController::setupIndicatorView() {
    auto spinner = indicatorView();
    // The spinner is added only once; a repeat call just restarts it.
    if (tableView_ && spinner->superview() != tableView_.get()) tableView_->addSubview(spinner);
    spinner->startAnimating();
}

// ---- Empty state ----

void PXLocationBaseViewController::setupDefaultView() {
    // Any HUD is hidden first. With places in the list, an empty footer replaces the empty state.
    // Without places, no network comes before no location permission. With both fine, the footer
    // is left as it was.
    MessageHUD::hideHUDForView(view().get());
    if (!customerList_.empty()) {
        if (tableView_) tableView_->setTableFooterView(kit::View::create());
        return;
    }
    if (!QVSystemInfo::getNetWorkStatesFlag()) {
        setupImageName("network_default_bg", kNetworkTitle, kRetryTitle);
    } else if (!QVCommonFunction::isAuthorizeLocation()) {
        setupImageName("location_failed_bg", kLocationOffTitle, kSettingsTitle);
    }
}

void PXLocationBaseViewController::setupImageName(const std::string& imageName, const std::string& title,
                                                  const std::string& buttonTitle) {
    auto image = kit::Image::named(imageName);
    // An existing view is reused with the new image and texts, and keeps the size it was built
    // with.
    if (defaultView_) {
        defaultView_->setupWithImage(image, title, buttonTitle);
    } else {
        double tableHeight = tableView_ ? tableView_->frame().height() : 0;
        defaultView_ = QVDefaultView::initWithFrameImageTitleButtonTitle(
            kit::Rect(0, 0, screenSize().width, 0.8 * tableHeight), image, title, buttonTitle);
        defaultView_->setDelegate(weakSelf<QVDefaultViewDelegate>());
        defaultView_->setIsNeedDisplay_Middle(true);
    }
    // Shown again when a list was shown in between.
    if (tableView_ && tableView_->tableFooterView() != defaultView_) tableView_->setTableFooterView(defaultView_);
}

void PXLocationBaseViewController::defaultViewCommitBtnDidClicked(QVDefaultView& view) {
    (void)view;
    if (state_.hasLeft()) return;
    MessageHUD::showMessageToView(kLoadingText, this->view().get());
    // Each call replaces hudHide_, so only the latest scheduled hide stays. The timer captures
    // this raw, and it ends with its handle when the picker goes.
    auto hideLater = [this](double seconds) {
        hudHide_ = kit::RunLoop::main().after(seconds, [this] { MessageHUD::hideHUDForView(this->view().get()); });
    };
    // With no network, the HUD shows briefly. With location permission, the address is searched
    // again, or the device is located when there is none. Without permission, the user is sent
    // toward settings.
    if (!QVSystemInfo::getNetWorkStatesFlag()) {
        hideLater(1.5);
        return;
    }
    if (QVCommonFunction::isAuthorizeLocation()) {
        if (nonEmpty(currLocation_)) {
            searchCity();
        } else {
            locationCheckStart();
        }
        return;
    }
    hideLater(0.25);
    // From system version 8.0 the settings screen opens directly. Earlier versions only get an
    // alert that explains where to allow it.
    if (QVCommonFunction::systemVersionNumber() >= 8.0f) {
        QVCommonFunction::goSetting();
    } else {
        showAlert(format("\"定位\"没有访问%@的权限", {"位置"}),
                  format("请在系统\"设置\"->\"隐私\"->\"%@\"中开启\"定位\"访问%@的权限", {"位置", "位置"}),
                  std::string("知道了"), {}, 0);
    }
}

// ---- Leaving ----

void PXLocationBaseViewController::finish() {
    if (state_.hasLeft()) return;
    if (rowsBehindMap_) {
        // Every row is about where the pin pointed before the map moved; the
        // places where it points now are on their way.
        MessageHUD::showNote(kLoadingText, std::string(), view().get());
        return;
    }
    // With places and a handler, the selected place is handed over. If no place with a name is
    // selected, the first row is used. With no places or no handler, the picker just leaves.
    if (!customerList_.empty() && updateLocationBlock_) {
        if (!selectLCModel_ || !nonEmpty(selectLCModel_->poiName)) selectLCModel_ = customerList_.front();
        // The handler is copied before the call, so it stays valid even if the call replaces or
        // clears updateLocationBlock_.
        UpdateLocationBlock block = updateLocationBlock_;
        block(selectLCModel_);
    }
    cancel();
}

void PXLocationBaseViewController::cancel() {
    if (state_.hasLeft()) return;
    // Keeps the picker alive through leavePicker and the dismissal or pop, which may drop every
    // other reference to it.
    auto keep = shared_from_this();
    leavePicker();
    if (!isPush_) {
        dismissViewController(true);
    } else if (auto nav = navigationController()) {
        nav->popViewControllerAnimated(true);
    }
}

bool PXLocationBaseViewController::isServiceDelegate() const {
    if (!locationManager_) return false;
    // The shared service may answer to another picker, so this compares its current delegate with
    // this picker.
    return locationManager_->delegate().get() == static_cast<const LocationManagerDelegate*>(this);
}

void PXLocationBaseViewController::closeOwnAlerts() {
    const auto* me = static_cast<const kit::AlertViewDelegate*>(this);
    for (const auto& alert : kit::AlertView::visibleAlerts()) {
        // Only alerts whose delegate is this picker are closed, through their cancel index and
        // without animation.
        if (alert->delegate().get() == me) alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    }
}

void PXLocationBaseViewController::leavePicker() {
    if (state_.hasLeft()) return;
    // The picker is marked as left first, so every callback during the teardown, and any later
    // one, returns early.
    state_.leave();
    syncTimeOut();
    lookupGuard_.cancel();
    closeOwnAlerts();
    if (indicatorView_) indicatorView_->stopAnimating();
    detachMap();
    // The shared service is closed only while it still answers to this picker, so another picker's
    // session is left alone.
    if (isServiceDelegate()) {
        locationManager_->closeLocationManager();
        locationManager_->setDelegate({});
    }
    if (searchAPI_) {
        // Pending geocode requests are cancelled and the client is dropped. Its receiver holds the
        // picker only weakly.
        searchAPI_->cancelAllRequests();
        searchAPI_.reset();
    }
}

// ---- Attempts ----

void PXLocationBaseViewController::initLocationManager() {
    // Only the first call binds the shared instance and sets this picker as its delegate.
    // locationCheckStart claims the delegate again in case another picker took it.
    if (locationManager_) return;
    locationManager_ = LocationManager::sharedInstance();
    locationManager_->setDelegate(weakSelf<LocationManagerDelegate>());
    locationManager_->initLocationManager();
}

void PXLocationBaseViewController::armTimeOut() {
    // Each call replaces timeOut_, so only one time-out is pending at a time. The raw this in the
    // timer is safe only because the handle ends with the picker.
    timeOut_ = kit::RunLoop::main().after(kTimeOutSeconds, [this] { locationManagerTimeoOut(); });
}

void PXLocationBaseViewController::syncTimeOut() {
    // The time-out is kept only while the attempt is in the locating stage. Every other stage
    // cancels it.
    if (state_.attempt() != PickerState::Attempt::Locating) timeOut_.cancel();
}

void PXLocationBaseViewController::endAttempt() {
    state_.stopAttempt();
    syncTimeOut();
    if (indicatorView_) indicatorView_->stopAnimating();
}

void PXLocationBaseViewController::locationCheckStart() {
    if (state_.hasLeft()) return;
    initLocationManager();
    if (locationManager_->isLocationServerEnable()) {
        // The visible picker owns the shared service's answers.
        if (!isServiceDelegate()) locationManager_->setDelegate(weakSelf<LocationManagerDelegate>());
        // The attempt is marked before the timer is armed and the service starts, so a result that
        // arrives at once finds an attempt to end.
        state_.startAttempt();
        armTimeOut();
        indicatorView()->startAnimating();
        locationManager_->startLocationManager();
        return;
    }
    // No attempt: nothing for the spinner to wait for.
    if (indicatorView_) indicatorView_->stopAnimating();
    if (QVCommonFunction::systemVersionNumber() >= 8.0f) {
        QVCommonFunction::AuthorizeAlert(QVCommonFunction::kAuthorizeLocation, weakSelf<kit::AlertViewDelegate>());
    } else {
        showAlert(std::nullopt, std::string(kServicesOffMessage), std::string("知道了"), {}, 0);
    }
}

void PXLocationBaseViewController::locationManagerTimeoOut() {
    if (state_.hasLeft()) return;
    setupDefaultView();
    // The empty state is refreshed on every firing, even if the service was never set up.
    if (!locationManager_) return;
    if (locationManager_->isLocationFinished()) {
        // The service ended the attempt without a word to the picker.
        endAttempt();
        return;
    }
    // state_ counts the time-outs. Past kMaxRetries the attempt ends and a retry alert is shown.
    // Before that, a new time-out is armed, the search manager is closed and a reverse lookup is
    // tried again.
    if (state_.timeOut(kMaxRetries) == PickerState::AfterTimeOut::GiveUp) {
        endAttempt();
        showAlert(std::string(kTimeOutAlertTitle), std::string(kTimeOutAlertMessage), std::string("取消"),
                  {"重试"}, kTimeOutAlertTag);
        return;
    }
    armTimeOut();
    locationManager_->closeMapABCSearchManager();
    retryAttempt();
}

void PXLocationBaseViewController::retryAttempt() {
    // With an offset position, that coordinate is stored and looked up by its formatted text.
    // Otherwise the last raw latitude and longitude are reverse geocoded. If either is missing,
    // nothing is retried until the next time-out.
    if (locationManager_->isMapABCReverseOffset()) {
        locationCoordinate2D_ = locationManager_->getLocationOffsetCoordinate();
        locationManager_->getLactionInfo(kit::fmt::f(locationCoordinate2D_.latitude),
                                         kit::fmt::f(locationCoordinate2D_.longitude));
        return;
    }
    auto latitude = locationManager_->getLastLatitude();
    auto longitude = locationManager_->getLastLongtitude();
    if (nonEmpty(latitude) && nonEmpty(longitude)) {
        locationManager_->startedReverseGeoderBylatitude(floatValue(latitude), floatValue(longitude));
    }
}

// ---- Results ----

void PXLocationBaseViewController::locationFinished() {
    if (state_.hasLeft() || !locationManager_) return;
    willShowResult();
    rowsBehindMap_ = false;
    MessageHUD::hideHUDForView(view().get());
    lookupGuard_.cancel();
    // The service's coordinate is taken first. Then each part is replaced by the selected place's
    // own coordinate when it has one, so a search pick keeps the map on the picked place.
    locationCoordinate2D_ = locationManager_->getLocationCoordinate();
    showGoogleMapView();
    if (selectLCModel_) {
        if (nonEmpty(selectLCModel_->longitude)) locationCoordinate2D_.longitude = floatValue(selectLCModel_->longitude);
        if (nonEmpty(selectLCModel_->latitude)) locationCoordinate2D_.latitude = floatValue(selectLCModel_->latitude);
    }
    isMapMoveFinish_ = true;
    // Must follow showGoogleMapView, which refills the list that this reorders and marks.
    changeCurrLocationPosition();
    setupDefaultView();
    if (indicatorView_) indicatorView_->stopAnimating();
    if (tableView_) tableView_->reloadData();
    // The attempt (or search pick) keeps waiting while the map centres, so
    // the move this causes starts no lookup.
    if (state_.awaitsFirstResult()) firstCentring();
    // The lookup is closed, then endAttempt also stops the time-out and the spinner. The service
    // is stopped last.
    state_.lookupAnswered();
    endAttempt();
    locationManager_->stopLocationManager();
}

void PXLocationBaseViewController::locationFoundNothing() {
    if (state_.hasLeft() || !locationManager_) return;
    // Read before willShowResult and lookupAnswered change the state below.
    bool forPick = state_.isSearchPickPending() || answersSearchPick();
    willShowResult();
    rowsBehindMap_ = false;
    MessageHUD::hideHUDForView(view().get());
    lookupGuard_.cancel();
    state_.lookupAnswered();
    // The list shows the places around the pin: there are none, so the
    // places of the earlier position go (confirming must not hand one of
    // them over). A search pick keeps the list, and the picked place stays
    // the one confirming hands over.
    if (!forPick) customerList_.clear();
    isMapMoveFinish_ = true;
    setupDefaultView();
    if (indicatorView_) indicatorView_->stopAnimating();
    if (tableView_) tableView_->reloadData();
    if (state_.awaitsFirstResult()) {
        // Only a plain attempt centres on the service's coordinate. A search pick keeps the
        // coordinate set in searchviewDidSelect.
        if (!forPick) locationCoordinate2D_ = locationManager_->getLocationCoordinate();
        firstCentring();
    }
    endAttempt();
    locationManager_->stopLocationManager();
}

void PXLocationBaseViewController::showGoogleMapView() {
    // The list is rebuilt from scratch each time, and null entries are skipped. preAreItem_ is set
    // only once, from the first place of the first non-empty answer, and locationBtnClick returns
    // to it.
    customerList_.clear();
    auto places = locationManager_->getLocationPoiArray();
    if (places) {
        if (!preAreItem_ && !places->empty()) preAreItem_ = places->front();
        for (const auto& place : *places) {
            if (place) customerList_.push_back(place);
        }
    }
    locationManager_->closeMapABCSearchManager();
}

void PXLocationBaseViewController::changeCurrLocationPosition() {
    if (customerList_.empty()) return;
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < customerList_.size(); ++i) {
        const auto& place = customerList_[i];
        // Only the first place whose city, address and name joined together contain currLocation_
        // is selected, and the rest are unselected. A match in the third row swaps rows 0 and 2,
        // so the match comes first.
        std::string text = place->city.value_or("") + place->poiAddress.value_or("") + place->poiName.value_or("");
        bool hit = !match && StringExtension::rangeOfWithString(
                                 text, currLocation_ ? std::optional<std::string_view>(*currLocation_)
                                                     : std::nullopt);
        if (hit) match = i;
        place->selected = hit;
    }
    if (!match) {
        // With no match the first row is selected. The loop has already unselected every other
        // row.
        customerList_.front()->selected = true;
    } else if (*match != 0) {
        std::swap(customerList_[0], customerList_[*match]);
    }
}

// Runs from the retry alert's index 0 button. The service is stopped and closed only while it
// answers to this picker.
void PXLocationBaseViewController::LocationCheckMapBack() {
    endAttempt();
    if (isServiceDelegate()) {
        locationManager_->stopLocationManager();
        locationManager_->closeLocationManager();
    }
}

// ---- Failures ----

void PXLocationBaseViewController::answerFailure() {
    // With no places and either no network or no permission, the empty state already says why, so
    // no alert is shown.
    bool emptyStateShown = customerList_.empty() &&
                           (!QVSystemInfo::getNetWorkStatesFlag() || !QVCommonFunction::isAuthorizeLocation());
    if (emptyStateShown) return;  // the empty state and its button explain it
    showFailureAlert();
}

void PXLocationBaseViewController::showFailureAlert() {
    const auto* me = static_cast<const kit::AlertViewDelegate*>(this);
    for (const auto& alert : kit::AlertView::visibleAlerts()) {
        // Only one retry alert from this picker is shown at a time. One already on screen, from a
        // time-out or a failure, blocks another.
        if (alert->delegate().get() == me && alert->tag() == kTimeOutAlertTag) return;
    }
    // The same alert as the time-out's (its "重试" starts a new attempt),
    // saying what happened: nothing timed out.
    showAlert(std::string(kTimeOutAlertTitle), std::string(kFailedAlertMessage), std::string("取消"), {"重试"},
              kTimeOutAlertTag);
}

void PXLocationBaseViewController::locationDenied() {
    if (state_.hasLeft()) return;
    setupDefaultView();
    endAttempt();
    endLookup();
    // Both the attempt and the lookup end. Then the user is sent toward settings from version 8.0,
    // or sees an older alert tagged kDeniedAlertTag.
    if (QVCommonFunction::systemVersionNumber() >= 8.0f) {
        QVCommonFunction::AuthorizeAlert(QVCommonFunction::kAuthorizeLocation, weakSelf<kit::AlertViewDelegate>());
    } else {
        showAlert(std::string("定位"), deniedAlertMessage(), std::string("确定"), {}, kDeniedAlertTag);
    }
}

void PXLocationBaseViewController::locationServerDisibled() {
    if (state_.hasLeft()) return;
    setupDefaultView();
    endAttempt();
    endLookup();
    // The same path as a denial, with the older alert tagged kServicesOffAlertTag.
    if (QVCommonFunction::systemVersionNumber() >= 8.0f) {
        QVCommonFunction::AuthorizeAlert(QVCommonFunction::kAuthorizeLocation, weakSelf<kit::AlertViewDelegate>());
    } else {
        showAlert(std::string("定位"), std::string(kServicesOffAlertMessage), std::string("确定"), {},
                  kServicesOffAlertTag);
    }
}

std::string PXLocationBaseViewController::amapFailureLogLine(const std::string& code) {
    // The table's message follows a fixed prefix. An unknown code leaves only the prefix.
    return format("%@%@", {"高德数据请求失败:", amapFailureMessage(code)});
}

void PXLocationBaseViewController::locationMapABCFailed(const std::string& message) {
    if (state_.hasLeft()) return;
    setupDefaultView();
    kit::Log::line("MessageLocation locationFailed");
    endAttempt();
    endLookup();
    // The message is matched against the failure table as either a numeric code or a text name.
    kit::Log::line(format("%@", {amapFailureLogLine(message)}));
    answerFailure();
}

void PXLocationBaseViewController::lookupFailed(const std::string& message) {
    if (state_.hasLeft()) return;
    // Read before the state changes below.
    bool forPick = state_.isSearchPickPending() || answersSearchPick();
    kit::Log::line(format("lookup failed: %@", {message}));
    rowsBehindMap_ = false;
    // A failed lookup that wasn't for a search pick empties the list and drops the selection, so
    // confirming can't hand over a place from the earlier position.
    if (!forPick) {
        customerList_.clear();
        selectLCModel_.reset();
        if (tableView_) tableView_->reloadData();
    }
    setupDefaultView();
    endAttempt();
    endLookup();
    // A lookup needs no device position: only the network's empty state
    // explains its failure.
    if (customerList_.empty() && !QVSystemInfo::getNetWorkStatesFlag()) return;
    showFailureAlert();
}

void PXLocationBaseViewController::locationFailed() {
    if (state_.hasLeft()) return;
    setupDefaultView();
    kit::Log::line("MessageLocation locationFailed");
    endAttempt();
    endLookup();
    answerFailure();
}

// ---- Lookups ----

void PXLocationBaseViewController::beginLookup() {
    // Opens a lookup along with a guard timer. If no answer comes within kLookupGuardSeconds,
    // endLookup closes the lookup as if it had been answered. isMapMoveFinish_ stays false until
    // then.
    state_.beginLookup();
    isMapMoveFinish_ = false;
    lookupGuard_ = kit::RunLoop::main().after(kLookupGuardSeconds, [this] { endLookup(); });
}

void PXLocationBaseViewController::endLookup() {
    lookupGuard_.cancel();
    // The map move is marked finished only when state_.endLookup reports true. Otherwise
    // isMapMoveFinish_ keeps its value.
    if (!state_.endLookup()) return;
    isMapMoveFinish_ = true;
}

void PXLocationBaseViewController::centerBtnClick(std::optional<kit::LocationCoordinate2D> centre) {
    if (state_.hasLeft()) return;
    // A map move caused by choosing a row is skipped once. The flag from didSelectRowAtIndexPath
    // is cleared and no lookup starts.
    if (isCellSelected_) {
        isCellSelected_ = false;
        isMapMoveFinish_ = true;
        return;
    }
    // The address text is cleared to an empty string once the map has moved, because it no longer
    // describes the pin's place.
    currLocation_ = std::string();
    if (centre) {
        initLocationManager();
        beginLookup();
        // Coordinates here are formatted with kit::fmt::number, while the other lookups use
        // kit::fmt::f.
        locationManager_->getLactionInfo(kit::fmt::number(centre->latitude), kit::fmt::number(centre->longitude));
    }
    if (!centerBtn_) return;
    std::weak_ptr<kit::Button> pin = centerBtn_;
    // The pin bounces: the first block raises it 20 points, and the completion lowers it by 20
    // again. Both blocks hold the pin weakly.
    kit::View::animate(
        0.25, 0, 1.0, 0.5,
        [pin] {
            if (auto p = pin.lock()) p->setCenter(kit::Point{p->center().x, p->center().y - 20});
        },
        [pin](bool) {
            if (auto p = pin.lock()) p->setCenter(kit::Point{p->center().x, p->center().y + 20});
        });
}

void PXLocationBaseViewController::locationBtnClick(kit::Button* button) {
    // With an empty list there is no place to return to.
    if (state_.hasLeft() || customerList_.empty()) return;
    if (button) button->setSelected(true);
    followUserLocation();
    // Returns to the first place of the first answer, or to the current first row when none was
    // kept. Row 0 is then chosen as if it were tapped.
    selectLCModel_ = preAreItem_ ? preAreItem_ : customerList_.front();
    initLocationManager();
    locationManager_->startLocationManager();
    if (tableView_) didSelectRowAtIndexPath(*tableView_, kit::IndexPath{0, 0});
}

// ---- Start from a given place ----

void PXLocationBaseViewController::searchCity() {
    if (state_.hasLeft()) return;
    initLocationManager();
    if (locationCoordinate2D_.latitude != 0 && locationCoordinate2D_.longitude != 0) {
        // The given coordinate is picked as a geocoded address is: the map
        // goes there and the places around it fill the list. (Asked for the
        // places alone, the picker waits for nothing, so the map would
        // never be centred.)
        auto place = std::make_shared<QVCustomerSettingAreaItem>();
        place->latitude = kit::fmt::f(locationCoordinate2D_.latitude);
        place->longitude = kit::fmt::f(locationCoordinate2D_.longitude);
        // searchviewDidSelect ignores the empty index path.
        if (tableView_) searchviewDidSelect(*tableView_, kit::IndexPath{}, QVSearchDataModel(place));
        return;
    }
    // With neither a coordinate nor address text, there is nothing to start from.
    if (!nonEmpty(currLocation_)) return;
    // The receiver is built once and reused. The client is rebuilt on each call and replaces any
    // earlier one.
    if (!geocodeReceiver_) geocodeReceiver_ = std::make_shared<GeocodeReceiver>(weakSelf<PXLocationBaseViewController>());
    searchAPI_ = kit::AMapSearchClient::create(geocodeReceiver_);
    std::string address = *currLocation_;
    const std::string country = "中国";
    // Every occurrence of the country string is erased. The shortened address is stored back in
    // currLocation_, where changeCurrLocationPosition later matches rows against it.
    for (auto at = address.find(country); at != std::string::npos; at = address.find(country))
        address.erase(at, country.size());
    currLocation_ = address;
    auto request = std::make_shared<kit::AMapGeocodeSearchRequest>();
    request->address = address;
    searchAPI_->searchGeocode(request);
}

void PXLocationBaseViewController::searchCityGeocodeDone(const kit::AMapGeocodeSearchResponse& response) {
    if (state_.hasLeft()) return;
    MessageHUD::hideHUDForView(view().get());
    if (response.geocodes.empty()) {
        // When the geocode finds nothing, an error HUD shows if there is no address text. With
        // address text, the device is located instead.
        if (!nonEmpty(currLocation_)) {
            MessageHUD::showErrorToView("定位失败！", view().get(), false);
        } else {
            locationCheckStart();
        }
        return;  // no place to pick: a pick at 0, 0 would be a wrong place
    }
    std::string city;
    std::optional<kit::AMapGeoPoint> location;
    // Takes the first geocode with a non-empty city, along with its location. If no geocode has a
    // city, the last geocode's location is used.
    for (const auto& geocode : response.geocodes) {
        if (!city.empty()) break;
        city = geocode.city;
        location = geocode.location;
    }
    // isRefreshMap_ lets only the first usable geocode answer move the map, and later answers are
    // ignored.
    if (isRefreshMap_ || !location || !tableView_) return;
    isRefreshMap_ = true;
    auto place = std::make_shared<QVCustomerSettingAreaItem>();
    place->latitude = kit::fmt::f(location->latitude);
    place->longitude = kit::fmt::f(location->longitude);
    searchviewDidSelect(*tableView_, kit::IndexPath{}, QVSearchDataModel(place));
}

// ---- List ----

long PXLocationBaseViewController::numberOfRowsInSection(kit::TableView& table, long section) {
    (void)table;
    (void)section;
    return static_cast<long>(customerList_.size());
}

std::shared_ptr<kit::TableViewCell> PXLocationBaseViewController::cellForRowAtIndexPath(
    kit::TableView& table, const kit::IndexPath& path) {
    auto cell = QVCustomerGeneralCell::cellWithTableView(table, kit::TableViewCellStyle::Default, 5);
    // A row outside the list gets a cell with no place filled in.
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < customerList_.size())
        cell->setupDataWithAreaItem(customerList_[static_cast<std::size_t>(path.row)], path);
    return cell;
}

void PXLocationBaseViewController::didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    if (state_.hasLeft()) return;
    if (path.row < 0 || static_cast<std::size_t>(path.row) >= customerList_.size()) return;
    Place place = customerList_[static_cast<std::size_t>(path.row)];
    willSelectRow(path);
    // Tapping the row that is already selected changes nothing.
    if (place->selected) {
        // Nothing moves, so no map move is to be skipped.
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    // Makes centerBtnClick skip the lookup for the map move this choice causes.
    isCellSelected_ = true;
    for (const auto& row : customerList_) row->selected = false;
    selectLCModel_ = place;
    place->selected = true;
    table.reloadData();
    table.deselectRowAtIndexPath(path, true);
    didChooseRow(place);
}

void PXLocationBaseViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    if (!tableView_ || &scrollView != tableView_.get() || state_.hasLeft()) return;
    // Only the hand slides the list: a drag or a wheel step. The list's own
    // spring back after a pull is not one: it carries the list back within
    // its content, where the slide's reference goes when the spring ends
    // (listComesToRest).
    if (scrollView.isDecelerating()) return;
    // The offset is truncated to whole points. A slide needs a move of more than kSlideThreshold
    // since lastPosition_. Moving up while the list is low raises it, and moving down while it is
    // raised lowers it. With a threshold of 10 and lastPosition_ 0, an offset of 15 raises list,
    // map and pin.
    double y = std::trunc(scrollView.contentOffset().y);
    double screenHeight = screenSize().height;
    std::weak_ptr<PXLocationBaseViewController> weak = weakSelf<PXLocationBaseViewController>();
    auto table = tableView_;
    auto map = mapDisplayView_;
    auto pin = centerBtn_;
    if (y - lastPosition_ > kSlideThreshold && !isOnTop_) {
        isOnTop_ = true;
        kit::View::animate(
            0.25,
            [table, map, pin, screenHeight] {
                kit::Rect frame = table->frame();
                frame.origin.y -= kSlideDistance;
                // The table's top rises by kSlideDistance, and its height grows so it still
                // reaches the bottom of the screen.
                frame.size.height = screenHeight - frame.origin.y;
                table->setFrame(frame);
                double mapHeight = 0;
                if (map) {
                    kit::Rect mapFrame = map->frame();
                    mapFrame.origin.y -= kSlideDistance;
                    // The map moves up by the same distance and keeps its height.
                    map->setFrame(mapFrame);
                    mapHeight = mapFrame.height();
                }
                if (pin) {
                    kit::Rect pinFrame = pin->frame();
                    // The pin is centred on the part of the map still showing. For example, map
                    // height 300, slide 100, pin 40 tall and 30 wide give 64 + (300 - 100 - 40 +
                    // 30) / 2 = 159.
                    pinFrame.origin.y = 64 + (mapHeight - kSlideDistance - kPinHeight + kPinWidth) / 2;
                    pin->setFrame(pinFrame);
                }
            },
            [weak, y, rests = listRests_](bool) {
                auto self = weak.lock();
                if (!self) return;
                self->lastPosition_ = y;
                if (self->listRests_ != rests) self->listComesToRest();
            });
        // pinRestTop_ is read from the pin's frame as soon as the animation starts, and pinDidMove
        // reports the move.
        if (pin) pinRestTop_ = pin->frame().minY();
        pinDidMove();
    } else if (lastPosition_ - y > kSlideThreshold && isOnTop_) {
        isOnTop_ = false;
        kit::View::animate(
            0.25,
            [table, map, pin, screenHeight] {
                kit::Rect frame = table->frame();
                // The list returns exactly to the lower half of the screen, and the map returns to
                // y 64.
                frame.origin.y = screenHeight / 2;
                frame.size.height = screenHeight / 2;
                table->setFrame(frame);
                double mapHeight = 0;
                if (map) {
                    kit::Rect mapFrame = map->frame();
                    mapFrame.origin.y = 64;
                    map->setFrame(mapFrame);
                    mapHeight = mapFrame.height();
                }
                if (pin) {
                    kit::Rect pinFrame = pin->frame();
                    pinFrame.origin.y = pinTop(mapHeight);
                    pin->setFrame(pinFrame);
                }
            },
            [weak, y, rests = listRests_](bool) {
                auto self = weak.lock();
                if (!self) return;
                // A slide down that began past the top stores at most -kSlideThreshold. The next
                // slide up then starts once the offset passes 0, since y - (-T) > T means y > 0.
                self->lastPosition_ = y < -kSlideThreshold ? -kSlideThreshold : y;
                if (self->listRests_ != rests) self->listComesToRest();
            });
        if (pin) pinRestTop_ = pin->frame().minY();
        pinDidMove();
    }
}

// Each slide ends with lastPosition_ at the offset it began at. Where the
// hand lets the list go past its edge, that offset is not where the list
// stays: a flick carries a short list far past its top (the slide sees one
// large move), and the list springs back to 0. Measured from the flick's
// offset, the next hand, whichever way it moved, would read as a pull down.
// So once the list comes to rest (a spring back ends, or a hand, a drag or
// a wheel step, catches it on the way) the reference is brought within the
// list's content, where the list can rest: a short list's is its top. An
// offset already within it stays, so a long list slid up still comes back
// near its top, whether or not it bounced at its end.
void PXLocationBaseViewController::listComesToRest() {
    if (tableView_) {
        kit::Point reference{tableView_->contentOffset().x, lastPosition_};
        // clampedOffset brings the reference within the list's content. The count then tells a
        // running slide's completion that a rest happened during its animation.
        lastPosition_ = std::trunc(tableView_->clampedOffset(reference).y);
    }
    ++listRests_;
}

void PXLocationBaseViewController::scrollViewWillBeginDragging(kit::ScrollView& scrollView) {
    // A drag that catches the list during a spring back counts as the list coming to rest.
    if (&scrollView != tableView_.get() || !listSprings_) return;
    listSprings_ = false;
    listComesToRest();
}

void PXLocationBaseViewController::scrollViewDidEndDragging(kit::ScrollView& scrollView, bool decelerate) {
    // Records whether the list keeps moving after the finger lifts. The next drag or the end of
    // the deceleration reads it.
    if (&scrollView == tableView_.get()) listSprings_ = decelerate;
}

void PXLocationBaseViewController::scrollViewDidEndDecelerating(kit::ScrollView& scrollView) {
    if (&scrollView != tableView_.get()) return;
    listSprings_ = false;
    listComesToRest();
}

// ---- Alerts ----

std::shared_ptr<kit::AlertView> PXLocationBaseViewController::showAlert(std::optional<std::string> title,
                                                                        std::optional<std::string> message,
                                                                        std::optional<std::string> cancelTitle,
                                                                        std::vector<std::string> otherTitles,
                                                                        int tag) {
    // No alert is shown after leaving, and callers get nullptr.
    if (state_.hasLeft()) return nullptr;
    auto alert = kit::AlertView::create(std::move(title), std::move(message), weakSelf<kit::AlertViewDelegate>(),
                                        std::move(cancelTitle), std::move(otherTitles));
    alert->setTag(tag);
    alert->show();
    return alert;
}

void PXLocationBaseViewController::alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) {
    // Cancel buttons, and any click after leaving, do nothing.
    if (state_.hasLeft() || index == alert.cancelButtonIndex()) return;
    switch (alert.tag()) {
    case QVCommonFunction::kAuthorizeLocation:
        // Sends the user to the system settings screen.
        QVCommonFunction::goSetting();
        break;
    // Tags 1 and 2 are answered like the retry alert. Index 1 starts a new attempt, and index 0
    // ends the attempt and lets the service go.
    case 1:
    case 2:
    case kTimeOutAlertTag:
        if (index == 1) {
            locationCheckStart();
        } else if (index == 0) {
            LocationCheckMapBack();
        }
        break;
    default:
        break;
    }
}

// ---- Search ----

bool PXLocationBaseViewController::searchBarShouldBeginEditing(kit::SearchBar& bar) {
    if (state_.hasLeft()) return false;
    // The bar never edits text itself. It hides, and the full-screen search view takes over.
    // Returning false keeps the bar from becoming the first responder.
    bar.setHidden(true);
    isSearching_ = true;
    if (bar.isFirstResponder()) bar.resignFirstResponder();
    kit::Size size = screenSize();
    if (!qvSearchView_) {
        qvSearchView_ = QVSearchView::create(kit::Rect(0, 0, size.width, size.height));
        qvSearchView_->setDelegate(weakSelf<QVSearchViewDelegate>());
        view()->addSubview(qvSearchView_);
        qvSearchView_->setSearchType(QVSearchView::kPlaceSearch);
        qvSearchView_->setIsAddDefaultAddress(isSchdule_);
    }
    qvSearchView_->setHidden(false);
    qvSearchView_->getDisplay();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, true);
    auto strip = topView();
    // The strip sits just below the search view and shows while the navigation bar is hidden.
    view()->insertSubviewBelow(strip, qvSearchView_.get());
    strip->setHidden(false);
    return false;
}

void PXLocationBaseViewController::searchBarTextDidBeginEditing(kit::SearchBar& bar) {
    bar.setShowsCancelButton(true, true);
    if (const auto& button = bar.cancelButton()) button->setTitle(std::string("确定"), kit::ControlState::Normal);
    bar.setShowsCancelButton(false, true);
    bar.setShowsCancelButton(true, true);
}

bool PXLocationBaseViewController::searchBarShouldEndEditing(kit::SearchBar& bar) {
    (void)bar;
    // Editing never ends from the bar's side. closeSearchView ends it through endEditing.
    return false;
}

void PXLocationBaseViewController::searchViewCancelButtonClicked(kit::SearchBar& bar) {
    (void)bar;
    closeSearchView();
}

void PXLocationBaseViewController::closeSearchView() {
    // Undoes searchBarShouldBeginEditing: the search view and strip are hidden, and the bar and
    // navigation bar come back.
    isSearching_ = false;
    if (qvSearchView_) qvSearchView_->setHidden(true);
    if (commonSearchBar_) commonSearchBar_->setHidden(false);
    if (topView_) topView_->setHidden(true);
    if (auto v = viewIfLoaded()) v->endEditing(true);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, true);
}

void PXLocationBaseViewController::searchviewDidSelect(kit::TableView& table, const kit::IndexPath& indexPath,
                                                       const QVSearchDataModel& dataModel) {
    (void)table;
    (void)indexPath;
    if (state_.hasLeft()) return;
    if (const auto* text = std::get_if<std::string>(&dataModel)) {
        // Typed text that contains the use-address prefix anywhere loses its first 5 UTF-16 units,
        // in whole characters. The rest becomes the chosen place's name, and finish hands it over
        // at once.
        std::size_t units = text->find(kUseAddressPrefix) != std::string::npos ? 5 : 0;
        auto place = std::make_shared<QVCustomerSettingAreaItem>();
        place->poiName = dropUtf16Units(*text, units);
        selectLCModel_ = place;
        rowsBehindMap_ = false;  // the typed text is the choice, not a row
        // Taken before finish, which pops or dismisses the picker, so the navigation bar can still
        // be shown again afterwards.
        auto nav = navigationController();
        finish();
        if (nav) nav->setNavigationBarHidden(false, false);
        return;
    }
    const auto* record = std::get_if<std::shared_ptr<QVCustomerSettingAreaItem>>(&dataModel);
    // A null record is ignored.
    if (!record || !*record) return;
    Place place = *record;
    initLocationManager();
    selectLCModel_ = place;
    // The pin goes to the picked place, which is what confirming hands over.
    rowsBehindMap_ = false;
    place->selected = true;
    locationManager_->setDefaultLCModel(place);
    // The lookup is opened and the search pick marked before the places are requested. An answer
    // then finds the pick pending, and locationFoundNothing and lookupFailed keep the list and the
    // selection.
    beginLookup();
    state_.beginSearchPick();
    requestPlacesAround(place);
    // The coordinate is read from the place's text with strtof, and a missing part gives 0.
    locationCoordinate2D_ = kit::LocationCoordinate2D{floatValue(place->latitude), floatValue(place->longitude)};
    moveMapToPickedPlace(place);
    // The search view closes only when the pick came from it; picks made from searchCity leave it
    // alone.
    if (isSearching_) closeSearchView();
}
