/*
 * Implements the hot-places screen. Loading the view builds the table, its picture header and the
 * search bar, then asks for the hot list. Each search-text change sends a name request. Every
 * request gets a fresh number, and only the reply carrying the newest number replaces the list of
 * place records. A tap on a new place marks it as the only selected one, hands it to
 * updateLocationBlock_ and pops the screen. The table's scroll offset drives the navigation bar's
 * slide and fade, and the bar is reset whenever the screen leaves.
 */
#include "location/PXHotViewController.h"

#include <algorithm>

#include "kit/foundation/Log.h"
#include "kit/foundation/Settings.h"
#include "kit/location/GeoLocation.h"
#include "kit/ui/Image.h"
#include "kit/ui/Label.h"
#include "kit/ui/LocalizedStrings.h"
#include "kit/ui/NavigationBarTranslation.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "location/PXNearbyMapViewControlle.h"
#include "location/QVCustomerGeneralCell.h"
#include "shell/BarButtonItemExtension.h"
#include "shell/PXHTTPRequestManager.h"
#include "shell/StringExtension.h"

namespace {

// An image of no size: the back indicator then shows nothing.
const std::shared_ptr<kit::Image>& emptyImage() {
    // Built once and shared by every caller, so each use sets the same image object.
    static const std::shared_ptr<kit::Image> empty = kit::Image::fromPixels(kit::Pixels{});
    return empty;
}

}  // namespace

PXHotViewController::~PXHotViewController() = default;

// ---- Life cycle ----

void PXHotViewController::viewDidLoad() {
    QVMainViewController::viewDidLoad();
    // The content view is built before the request goes out; applyReply still checks for the
    // table, so a reply is stored even without one.
    setUpContentView();
    getHotLocation();
}

void PXHotViewController::viewWillAppear(bool animated) {
    QVMainViewController::viewWillAppear(animated);
    // The bar is remembered while the screen is still in a navigation controller, so
    // resetNavigationBar can reach it after a pop.
    if (auto nav = navigationController()) styledBar_ = nav->navigationBar();
    setBackItem();
    // Coming back to a list that was scrolled: the bar follows the list.
    if (mainTableView_) scrollViewDidScroll(*mainTableView_);
}

void PXHotViewController::viewDidAppear(bool animated) {
    // The blur is refreshed first, then the header is laid out for the table's current offset.
    if (headerView_) headerView_->refreshBlurViewForNewImage();
    if (headerView_ && mainTableView_)
        headerView_->layoutHeaderViewForScrollViewOffset(mainTableView_->contentOffset());
    QVMainViewController::viewDidAppear(animated);
    setBackItem();
}

void PXHotViewController::viewWillDisappear(bool animated) {
    QVMainViewController::viewWillDisappear(animated);
    // The bar is reset here and again in viewDidDisappear; a second reset leaves it in the same
    // state.
    resetNavigationBar();
}

void PXHotViewController::viewDidDisappear(bool animated) {
    QVMainViewController::viewDidDisappear(animated);
    resetNavigationBar();
}

void PXHotViewController::didReceiveMemoryWarning() { QVMainViewController::didReceiveMemoryWarning(); }

void PXHotViewController::setBackItem() {
    // The item holds the screen weakly, so the bar item does not keep it alive; the cast is needed
    // because weak_from_this is typed as kit::ViewController.
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    navigationItem()->setLeftBarButtonItem(
        BarButtonItemExtension::itemWithBgHighBg(std::string("white_arrow"), std::nullopt, [weak] {
            if (auto self = std::dynamic_pointer_cast<PXHotViewController>(weak.lock())) self->cancel();
        }));
}

void PXHotViewController::setUpContentView() {
    const kit::Rect screen = kit::Screen::main().bounds();
    const double W = screen.size.width;
    const double H = screen.size.height;
    // shared_from_this requires the controller to already be owned by a shared_ptr; the table and
    // search bar take it as their delegates.
    auto self = std::dynamic_pointer_cast<PXHotViewController>(shared_from_this());

    mainTableView_ = kit::TableView::create(kit::Rect(0, 0, W, H), kit::TableViewStyle::Plain);
    mainTableView_->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
    mainTableView_->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));

    headerView_ = kit::ParallaxHeader::parallaxHeaderViewWithImage(kit::Image::named("friendsbackground"),
                                                                   kit::Size{W, 200});
    headerView_->headerTitleLabel()->setText(kit::localizedString("morvadelwithfriends"));
    mainTableView_->setTableHeaderView(headerView_);
    view()->addSubview(mainTableView_);

    // The search bar is placed at the header title's y, inside the header, so it scrolls with it.
    const double y = headerView_->headerTitleLabel()->frame().origin.y;
    mainSearchBar_ = kit::SearchBar::create(kit::Rect(0, y, W, 44));
    mainSearchBar_->setDelegate(std::static_pointer_cast<kit::SearchBarDelegate>(self));
    mainSearchBar_->setAlpha(0.6);
    headerView_->addSubview(mainSearchBar_);
}

void PXHotViewController::cancel() {
    // Keeps the screen alive until cancel returns, since the pop can drop the last other owner.
    auto keep = shared_from_this();
    resetNavigationBar();
    if (auto bar = navigationBar()) bar->setBackIndicatorImage(emptyImage());
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void PXHotViewController::nearbyMessageMap() {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<PXNearbyMapViewControlle>(), true);
}

// ---- Requests ----

void PXHotViewController::getHotLocation() {
    const kit::Settings& settings = kit::Settings::shared();
    const std::string user = settings.string("server.user");
    const std::string token = settings.string("server.token");
    // The token is registered as a log secret before any request that carries it is sent; an empty
    // token is not registered.
    if (!token.empty()) kit::Log::addSecret(token);
    send(kHotListPath, kit::Dictionary{{"user", kit::Value(user)}, {"token", kit::Value(token)}});
}

void PXHotViewController::searchLocation(const std::optional<std::string>& text) {
    // With no text, the request asks with an empty name.
    send(kListPath, kit::Dictionary{{"name", kit::Value(text.value_or(""))}});
}

void PXHotViewController::send(const std::string& path, const kit::Dictionary& parameters) {
    // Example: the hot list is request 1 and typing "a" sends request 2; if 1's reply comes after
    // 2 was sent, applyReply drops it. The failure handler does nothing, so a failed request
    // leaves the list as it was.
    const std::uint64_t number = ++requestNumber_;
    std::weak_ptr<kit::ViewController> weak = weak_from_this();
    requests_ += PXHTTPRequestManager::getInstance()->POST(
        path, parameters,
        [weak, number](const kit::Value& reply) {
            if (auto self = std::dynamic_pointer_cast<PXHotViewController>(weak.lock()))
                self->applyReply(number, reply);
        },
        [](const kit::HttpError&) {});
}

void PXHotViewController::applyReply(std::uint64_t request, const kit::Value& reply) {
    if (request != requestNumber_) {
        kit::Log::line("PXHotViewController: reply to an older request dropped");
        return;
    }
    // The whole list is replaced by new records.
    locationsArray_ = placesFromReply(reply);
    if (mainTableView_) mainTableView_->reloadData();
}

std::vector<std::shared_ptr<QVCustomerSettingAreaItem>> PXHotViewController::placesFromReply(
    const kit::Value& reply) {
    std::vector<std::shared_ptr<QVCustomerSettingAreaItem>> places;
    // Each step checks its type; any mismatch along result -> list yields an empty list.
    const kit::Value* result = reply.isDictionary() ? reply.get("result") : nullptr;
    const kit::Value* list = result && result->isDictionary() ? result->get("list") : nullptr;
    if (!list || !list->isArray()) return places;
    for (const PXLocationModel& model : PXLocationModel::mapper().array(*list))
        if (auto place = placeFromModel(model)) places.push_back(std::move(place));
    return places;
}

std::shared_ptr<QVCustomerSettingAreaItem> PXHotViewController::placeFromModel(const PXLocationModel& model) {
    // Read as the home screen reads them when it saves.
    auto latitude = QVCustomerSettingAreaItem::degreesOf(model.latitude);
    auto longitude = QVCustomerSettingAreaItem::degreesOf(model.longitude);
    if (!latitude || !longitude) return nullptr;
    if (!kit::LocationCoordinate2D{*latitude, *longitude}.isValid()) return nullptr;
    // A valid 0,0 is still treated as "no position". Example: latitude "0", longitude "0" gives
    // nullptr.
    if (*latitude == 0 && *longitude == 0) return nullptr;  // a place the server has no position for
    auto place = std::make_shared<QVCustomerSettingAreaItem>();
    // The trimmed texts are stored, not the parsed numbers; later readers parse these same texts.
    place->longitude = StringExtension::trimmingWhiteSpace(*model.longitude);
    place->latitude = StringExtension::trimmingWhiteSpace(*model.latitude);
    // An empty or missing nameCn falls back to nameEn, which is also shown as the address line.
    place->poiName = model.nameCn && !model.nameCn->empty() ? model.nameCn : model.nameEn;
    place->poiAddress = model.nameEn;
    // With isGCJ02 false, the home screen writes these coordinates without datum conversion.
    place->isGCJ02 = false;
    return place;
}

// ---- Table ----

long PXHotViewController::numberOfRowsInSection(kit::TableView& table, long section) {
    (void)table;
    (void)section;
    return static_cast<long>(locationsArray_.size());
}

std::shared_ptr<kit::TableViewCell> PXHotViewController::cellForRowAtIndexPath(kit::TableView& table,
                                                                               const kit::IndexPath& path) {
    auto cell = QVCustomerGeneralCell::cellWithTableView(table, kit::TableViewCellStyle::Default, 5);
    // A row outside the list returns a cell that is left unfilled.
    if (path.row >= 0 && static_cast<std::size_t>(path.row) < locationsArray_.size())
        cell->setupDataWithAreaItem(locationsArray_[static_cast<std::size_t>(path.row)], path);
    return cell;
}

std::optional<double> PXHotViewController::heightForRowAtIndexPath(kit::TableView& table,
                                                                   const kit::IndexPath& path) {
    (void)table;
    (void)path;
    return kRowHeight;
}

void PXHotViewController::didSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    auto keep = shared_from_this();
    // This flag is set even when the tap is then ignored as out of range or already selected.
    isCellSelected_ = true;
    const bool inList = path.row >= 0 && static_cast<std::size_t>(path.row) < locationsArray_.size();
    if (!inList) return;
    auto place = locationsArray_[static_cast<std::size_t>(path.row)];
    // Tapping the already selected place only deselects the row: there is no callback, and the
    // screen stays.
    if (place->selected) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    // Clearing every flag first keeps at most one place selected.
    for (auto& other : locationsArray_) other->selected = false;
    selectLCModel_ = place;
    place->selected = true;
    table.reloadData();
    table.deselectRowAtIndexPath(path, true);
    // The callback runs before cancel pops the screen.
    if (updateLocationBlock_) updateLocationBlock_(selectLCModel_);
    cancel();
}

// ---- Scrolling and the navigation bar ----

void PXHotViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    // Only the hand's scrolling (a drag, a wheel step) takes the keyboard,
    // not the list's spring back after a pull: a bar tapped meanwhile keeps it.
    if (scrollView.isDragging() && mainSearchBar_ && mainSearchBar_->isFirstResponder())
        mainSearchBar_->resignFirstResponder();
    // Only the table's own scroll lays out the header, but any scroll view calling this moves the
    // bar.
    if (&scrollView == mainTableView_.get() && headerView_)
        headerView_->layoutHeaderViewForScrollViewOffset(scrollView.contentOffset());
    const double y = scrollView.contentOffset().y;
    // Example: y = 22 gives progress 0.5, so the bar moves up 22 points at alpha 0.5; y = 88 is
    // capped at 1. Zero or negative offsets reset the bar.
    if (y > 0) {
        setNavigationBarTransformProgress(std::min(y / kBarHeight, 1.0));
    } else {
        setNavigationBarTransformProgress(0);
        if (auto bar = navigationBar()) bar->setBackIndicatorImage(emptyImage());
    }
}

void PXHotViewController::setNavigationBarTransformProgress(double progress) {
    auto bar = navigationBar();
    if (!bar) return;
    // A negative translation moves the bar upward, off the top.
    kit::NavigationBarTranslation::setTranslationY(*bar, -kBarHeight * progress);
    kit::NavigationBarTranslation::setElementsAlpha(*bar, 1 - progress);
}

std::shared_ptr<kit::NavigationBar> PXHotViewController::navigationBar() {
    // Once the screen is popped, navigationController is null and the remembered weak bar is
    // returned if it still exists.
    if (auto nav = navigationController()) styledBar_ = nav->navigationBar();
    return styledBar_.lock();
}

void PXHotViewController::resetNavigationBar() {
    if (auto bar = navigationBar()) kit::NavigationBarTranslation::reset(*bar);
}

// ---- Search bar ----

void PXHotViewController::searchBarTextDidChange(kit::SearchBar& bar, const std::string& text) {
    (void)bar;
    // Every keystroke sends a request; the numbering drops replies to older requests.
    searchLocation(StringExtension::trimmingWhiteSpace(text));
}

void PXHotViewController::searchBarCancelButtonClicked(kit::SearchBar& bar) {
    // Only acts while the bar is editing; otherwise the text stays.
    if (!bar.isFirstResponder()) return;
    bar.resignFirstResponder();
    bar.setText("");
}
