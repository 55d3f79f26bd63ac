/*
 * Runs the home screen: a grid of picked photos, a strip naming the place they will get, and a
 * finish button that writes every photo with that place's coordinate. The place comes either from
 * the shared location service's answer (didGetAddress, as an address dictionary or the fallback's
 * place record) or from a chooser pushed on the navigation stack (didChoosePlace). Once the user
 * has chosen, later service answers are ignored. Finishing turns the place into a WGS-84
 * coordinate (photoCoordinate), starts one write per photo, and counts the answers in a shared
 * SaveRun; when the last one answers, saveFinished drops the written photos and reports failures.
 * applyFinishButtonRule runs after each change so the button is live only with photos and no save
 * running.
 */
#include "location/PXHomeViewController.h"

#include <algorithm>

#include "kit/foundation/Format.h"
#include "kit/location/CoordinateConverter.h"
#include "kit/photos/MultiPhotoPickerController.h"
#include "kit/ui/Font.h"
#include "kit/ui/Image.h"
#include "kit/ui/LocalizedStrings.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "location/Location.h"
#include "location/PXImageManager.h"
#include "location/PXPlaceChoosers.h"
#include "shell/BarButtonItemExtension.h"
#include "shell/GWGlobalInfo.h"
#include "shell/MessageHUD.h"
#include "shell/QVNavigationOperate.h"

namespace {

// Top of the grid, and of the place strip laid over its first row.
constexpr double kGridTop = 64;
// The strip starts 15 points below the grid's top, so it lies over the upper part of the first row
// of tiles; its height is also the locate button's side.
constexpr double kStripTop = 79;
constexpr double kStripHeight = 44;

// The finish button's colour while it can be pressed; applyFinishButtonRule swaps it for grey
// otherwise.
kit::Color enabledFinishColor() {
    return kit::Color::rgba(249 / 255.0f, 7 / 255.0f, 0.0f, 1.0f);
}

// Null when the key is absent; textValue and coordinateValue both read null as missing.
const kit::Value* entry(const kit::Dictionary& dict, const char* key) { return dict.find(key); }

// A coordinate text taken unchanged from an answer: the text itself, or a
// number's shortest text.
std::optional<std::string> coordinateValue(const kit::Value* value) {
    if (!value) return std::nullopt;
    if (const std::string* s = value->asString()) return *s;
    // A numeric answer such as 31.5 is stored as the text the number formats to, so text and
    // number answers both reach the place item as text, read back later by degreesOf.
    if (value->isInteger() || value->isReal()) return kit::fmt::number(value->toDouble().value_or(0));
    return std::nullopt;
}

// Whether the service's answer is its fallback's place record (keys named
// after the record's properties) rather than an address dictionary.
bool isPlaceRecord(const kit::Dictionary& dict) { return dict.find("isRoadAddress") != nullptr; }

// Whether the service's answer holds GCJ-02 coordinates. Its own geocode
// answers at the converted (GCJ-02) position; its fallback answers with the
// place-picker service's default place, GCJ-02 on the AMap road and WGS-84
// on the Google road. An answer that says so itself wins.
bool answerIsGCJ02(const kit::Dictionary& dict) {
    // An explicit boolean flag decides first; a flag of another type is ignored and the rules
    // below apply.
    if (const kit::Value* flag = dict.find("isGCJ02"); flag && flag->isBool()) return flag->boolValue();
    // E.g. a fallback record on the Google road gives false here, so photoCoordinate writes its
    // coordinate without conversion.
    if (isPlaceRecord(dict)) return PXPlaceChoosers::currentRoad() == PXPlaceChoosers::Road::AMap;
    return true;
}

// A missing asset gives a tile without an image; a cached thumbnail is used before a new one is
// made.
std::shared_ptr<kit::Image> tileImage(const PXHomeViewController::Photo& photo) {
    if (auto asset = std::get_if<std::shared_ptr<kit::PhotoAsset>>(&photo)) {
        if (!*asset) return nullptr;
        if (auto cached = (*asset)->cachedThumbnail()) return cached;
        return (*asset)->thumbnail();
    }
    return std::get<std::shared_ptr<kit::Image>>(photo);
}

// The picture that is stored: a library photo's own file (full size, its
// metadata kept), else its screen-size image; a plain image as it is.
std::shared_ptr<kit::Image> imageToSave(const PXHomeViewController::Photo& photo) {
    if (auto asset = std::get_if<std::shared_ptr<kit::PhotoAsset>>(&photo)) {
        if (!*asset) return nullptr;
        if (auto original = (*asset)->originalImage()) return original;
        return (*asset)->screenSizeImage();
    }
    return std::get<std::shared_ptr<kit::Image>>(photo);
}

// Decides which photos saveFinished removes. Assets match by pointer or by identifier, so a
// different object for the same library photo still counts as the same; plain images match only by
// pointer.
bool samePhoto(const PXHomeViewController::Photo& a, const PXHomeViewController::Photo& b) {
    if (a.index() != b.index()) return false;
    if (auto asset = std::get_if<std::shared_ptr<kit::PhotoAsset>>(&a)) {
        auto other = std::get<std::shared_ptr<kit::PhotoAsset>>(b);
        return *asset == other || (*asset && other && (*asset)->identifier() == other->identifier());
    }
    return std::get<std::shared_ptr<kit::Image>>(a) == std::get<std::shared_ptr<kit::Image>>(b);
}

}  // namespace

// One press of the finish button: the writes still outstanding, the photos
// written, and how many failed.
struct PXHomeViewController::SaveRun {
    // Counts down once per write answer; the answer that brings it to zero ends the run.
    std::size_t pending = 0;
    std::size_t failed = 0;
    std::vector<Photo> saved;
};

// E.g. 2 gives the text "2" followed by the failure words.
std::string PXHomeViewController::failedText(std::size_t count) {
    return kit::fmt::integer(static_cast<std::int64_t>(count)) + "张图片保存失败";
}

// Made on first use and held weakly; the view keeps it alive as a subview, and a new one is made
// if it was removed.
std::shared_ptr<kit::ScrollView> PXHomeViewController::scrollView() {
    if (auto existing = scrollView_.lock()) return existing;
    auto made = kit::ScrollView::create();
    view()->addSubview(made);
    scrollView_ = made;
    return made;
}

void PXHomeViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    // Both bar items are set before the screen shows; once shown only the right one is made again
    // and the left one stays.
    QVNavigationOperate::showNavBarBackground(this);
    setBarItems(true);
    applyFinishButtonRule();
}

void PXHomeViewController::viewDidAppear(bool animated) {
    kit::ViewController::viewDidAppear(animated);
    setBarItems(false);
}

void PXHomeViewController::setBarItems(bool left) {
    // The bar items hold the screen weakly, so they never keep it alive.
    std::weak_ptr<PXHomeViewController> weak =
        std::static_pointer_cast<PXHomeViewController>(shared_from_this());
    const kit::Font font = kit::Font::boldSystemFont(16);
    navigationItem()->setRightBarButtonItem(BarButtonItemExtension::itemWithTitleColorFont(
        kit::localizedString("hot"), kit::Color::whiteColor(), font, [weak] {
            if (auto self = weak.lock()) self->rightBarButtonAction();
        }));
    if (!left) return;
    navigationItem()->setLeftBarButtonItem(BarButtonItemExtension::itemWithTitleColorFont(
        kit::localizedString("clean"), kit::Color::whiteColor(), font, [weak] {
            if (auto self = weak.lock()) self->leftBarButtonAction();
        }));
}

void PXHomeViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    setTitle(kit::localizedString("home_title"));
    view()->setBackgroundColor(kit::Color::whiteColor());

    // An empty place item, so the finish button and didGetAddress have an object to read and fill
    // before any answer arrives.
    selectedAreaItem_ = std::make_shared<QVCustomerSettingAreaItem>();

    const kit::Rect screen = kit::Screen::main().bounds();
    const double W = screen.size.width;
    const double H = screen.size.height;
    const kit::Rect frame = view()->frame();

    auto grid = scrollView();
    // The grid fills the view below its first 64 points and follows the view's size.
    grid->setFrame(kit::Rect{{0, kGridTop}, {frame.size.width, frame.size.height - kGridTop}});
    grid->setShowsHorizontalScrollIndicator(false);
    grid->setShowsVerticalScrollIndicator(false);
    grid->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    reloadScrollView();

    std::weak_ptr<PXHomeViewController> weak =
        std::static_pointer_cast<PXHomeViewController>(shared_from_this());
    auto choose = [weak](kit::Control&) {
        if (auto self = weak.lock()) self->gotoLocationMapAction();
    };

    locationLabel_ = kit::Label::create(kit::Rect{{20, kStripTop}, {W - 40, kStripHeight}});
    locationLabel_->setText(kit::localizedString("locate"));
    view()->addSubview(locationLabel_);

    // The translucent button covers the whole strip, over the label, so a tap anywhere on the
    // strip opens the place picker; the locate button, added after it, lies on top at the right
    // with the same action.
    chooseButton_ = kit::Button::create(kit::Rect{{0, kStripTop}, {W, kStripHeight}});
    chooseButton_->setBackgroundColor(kit::Color::rgba(1, 0, 0, 0.3f));
    chooseButton_->addTarget(choose, kit::ControlEvent::TouchUpInside);
    view()->addSubview(chooseButton_);

    locateButton_ = kit::Button::create(kit::Rect{{W - 55, kStripTop}, {kStripHeight, kStripHeight}});
    locateButton_->setImage(kit::Image::named("locate_button"));
    locateButton_->addTarget(choose, kit::ControlEvent::TouchUpInside);
    view()->addSubview(locateButton_);

    // Placed 80 points above the screen's bottom, 20 points in from each side.
    finishButton_ = kit::Button::create(kit::Rect{{20, H - 80}, {W - 40, 44}});
    finishButton_->setTitle(kit::localizedString("done"));
    finishButton_->setCornerRadius(4);
    finishButton_->setClipsToBounds(true);
    finishButton_->setBackgroundColor(enabledFinishColor());
    finishButton_->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock()) self->finishButtonAction();
        },
        kit::ControlEvent::TouchUpInside);
    view()->addSubview(finishButton_);

    // The screen's own service if one was set and still alive, else the shared one. The address
    // callback is set before the service opens, so an answer given as soon as it opens reaches
    // didGetAddress.
    std::shared_ptr<Location> service = locationService_.lock();
    if (!service) service = Location::shareInstance();
    service->setGetAddress(
        [weak](const std::optional<kit::Dictionary>& dict, const std::optional<std::string>& error) {
            if (auto self = weak.lock()) self->didGetAddress(dict, error);
        });
    service->openLocation();
}

void PXHomeViewController::setUpTableView() {
    mainTableView_ = kit::TableView::create(kit::Rect{{0, 0}, kit::Screen::main().bounds().size});
}

void PXHomeViewController::reloadScrollView() {
    auto grid = scrollView();
    while (!grid->subviews().empty()) grid->subviews().back()->removeFromSuperview();

    // Three square tiles per row.
    const double side = view()->frame().size.width / 3;
    std::weak_ptr<PXHomeViewController> weak =
        std::static_pointer_cast<PXHomeViewController>(shared_from_this());
    const std::size_t n = assets_.size();
    // One tile more than there are photos: the last is the add tile. E.g. 4 photos: tiles 0 to 3
    // show them (tagged with their index), tile 4 goes to column 1 of row 1 and opens the photo
    // picker.
    for (std::size_t i = 0; i <= n; ++i) {
        auto tile = kit::Button::create(kit::ButtonType::Custom);
        tile->setFrame(kit::Rect{{side * static_cast<double>(i % 3), side * static_cast<double>(i / 3)},
                                 {side, side}});
        tile->imageView()->setContentMode(kit::ContentMode::ScaleAspectFill);
        if (i < n) {
            tile->setImage(tileImage(assets_[i]));
            tile->setTag(static_cast<int>(i));
        } else {
            tile->setImage(kit::Image::named("iconfont-tianjia"));
            tile->addTarget(
                [weak](kit::Control&) {
                    if (auto self = weak.lock()) self->photoSelectet();
                },
                kit::ControlEvent::TouchUpInside);
        }
        grid->addSubview(tile);
    }
    // The add tile always exists, so there is a last tile; e.g. 4 photos with a side of 125 give a
    // content height of 125 + 125 = 250.
    const kit::Rect last = grid->subviews().back()->frame();
    grid->setContentSize(kit::Size{view()->frame().size.width, last.origin.y + last.size.height});
}

void PXHomeViewController::didReceiveMemoryWarning() { kit::ViewController::didReceiveMemoryWarning(); }

void PXHomeViewController::didPickPhotos(const std::vector<Photo>& photos) {
    // The picker was seeded with the current photos, so its result replaces the whole list.
    assets_ = photos;
    reloadScrollView();
    applyFinishButtonRule();
}

void PXHomeViewController::rightBarButtonAction() {
    // A chooser that cannot be made pushes nothing.
    auto list = PXPlaceChoosers::makeHotList(placeCallback());
    if (!list) return;
    if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

void PXHomeViewController::gotoLocationMapAction() {
    auto picker = PXPlaceChoosers::makePlacePicker(PXPlaceChoosers::currentRoad(), placeCallback());
    if (!picker) return;
    if (auto navigation = navigationController()) navigation->pushViewController(picker, true);
}

void PXHomeViewController::leftBarButtonAction() {
    assets_.clear();
    reloadScrollView();
    applyFinishButtonRule();
}

UpdateLocationBlock PXHomeViewController::placeCallback() {
    // The chooser lives on the navigation stack above this screen; the
    // callback keeps this screen alive while it is held.
    auto self = std::static_pointer_cast<PXHomeViewController>(shared_from_this());
    return [self](std::shared_ptr<QVCustomerSettingAreaItem> place) { self->didChoosePlace(place); };
}

void PXHomeViewController::didChoosePlace(const std::shared_ptr<QVCustomerSettingAreaItem>& place) {
    // A null place changes nothing. placeChosen_ makes didGetAddress ignore every later service
    // answer.
    if (!place) return;
    selectedAreaItem_ = place;
    placeChosen_ = true;
    if (locationLabel_) locationLabel_->setText(placeLineForPlace(*place));
}

// A detail text wins; otherwise five fields are joined by spaces, missing ones as empty text, e.g.
// only city "Paris" gives "Paris" followed by four spaces.
std::string PXHomeViewController::placeLineForPlace(const QVCustomerSettingAreaItem& place) {
    auto text = [](const std::optional<std::string>& value) { return value.value_or(""); };
    std::string detail = text(place.detail);
    if (!detail.empty()) return detail;
    return kit::fmt::format("%@ %@ %@ %@ %@", {text(place.city), text(place.poiName), text(place.street),
                                              text(place.street2), text(place.poiAddress)});
}

// A value that is not text, such as a number, also reads as empty.
std::string PXHomeViewController::textValue(const kit::Value* value) {
    if (!value) return "";
    const std::string* s = value->asString();
    return s ? *s : "";
}

void PXHomeViewController::didGetAddress(const std::optional<kit::Dictionary>& addressDict,
                                         const std::optional<std::string>& error) {
    // The user's own choice outlives any later answer of the service.
    if (placeChosen_) return;
    // No dictionary means the service failed.
    if (!addressDict) {
        didFailToGetAddress(error);
        return;
    }
    if (!selectedAreaItem_) selectedAreaItem_ = std::make_shared<QVCustomerSettingAreaItem>();
    const kit::Dictionary& dict = *addressDict;
    // The fallback's record names its keys after the record's properties, in lower case, so it is
    // read separately.
    if (isPlaceRecord(dict)) {
        didGetPlaceRecord(dict);
        return;
    }
    const std::string city = textValue(entry(dict, "City"));
    const std::string name = textValue(entry(dict, "Name"));
    const std::string state = textValue(entry(dict, "State"));
    const std::string street = textValue(entry(dict, "Street"));
    const std::string subLocality = textValue(entry(dict, "SubLocality"));
    const std::string thoroughfare = textValue(entry(dict, "Thoroughfare"));
    std::string firstLine;
    // Only the first formatted address line is used, as the place's address and as the strip's
    // text.
    if (const kit::Value* lines = entry(dict, "FormattedAddressLines"); lines && lines->asArray() &&
                                                                          !lines->asArray()->empty())
        firstLine = textValue(&lines->asArray()->front());

    QVCustomerSettingAreaItem& place = *selectedAreaItem_;
    place.city = city;
    place.poiName = name;
    place.state = state;
    place.street = street;
    place.street2 = subLocality;
    place.poiAddress = firstLine;
    // The coordinates stay as the service's texts; isGCJ02 decides later whether they are
    // converted before writing.
    place.latitude = coordinateValue(entry(dict, "latitude"));
    place.longitude = coordinateValue(entry(dict, "longitude"));
    place.isGCJ02 = answerIsGCJ02(dict);
    place.deviceFix = Location::fixOf(dict);

    if (!locationLabel_) return;
    // Without a formatted line the strip shows the five fields comma-joined, e.g. "Paris,,,," when
    // only the city is known.
    if (!firstLine.empty())
        locationLabel_->setText(firstLine);
    else
        locationLabel_->setText(
            kit::fmt::format("%@,%@,%@,%@,%@", {city, name, street, subLocality, thoroughfare}));
}

// Unlike the address path, this fills detail too, and the strip shows the same line as for a
// chosen place.
void PXHomeViewController::didGetPlaceRecord(const kit::Dictionary& dict) {
    // The fallback's place: it is what the photos get, so its names are
    // what the line shows, as for a place the user chose.
    QVCustomerSettingAreaItem& place = *selectedAreaItem_;
    auto text = [&dict](const char* key) -> std::optional<std::string> {
        const kit::Value* value = entry(dict, key);
        const std::string* s = value ? value->asString() : nullptr;
        if (!s) return std::nullopt;
        return *s;
    };
    place.city = text("city");
    place.poiName = text("poiName");
    place.state = text("state");
    place.street = text("street");
    place.street2 = text("street2");
    place.poiAddress = text("poiAddress");
    place.detail = text("detail");
    place.latitude = coordinateValue(entry(dict, "latitude"));
    place.longitude = coordinateValue(entry(dict, "longitude"));
    place.isGCJ02 = answerIsGCJ02(dict);
    place.deviceFix = Location::fixOf(dict);
    if (locationLabel_) locationLabel_->setText(placeLineForPlace(place));
}

void PXHomeViewController::didFailToGetAddress(const std::optional<std::string>& error) {
    // A place found before stays; otherwise the line says that finding one
    // failed, in the service's own words, rather than that it is still
    // looking.
    if (selectedAreaItem_ && photoCoordinate(*selectedAreaItem_)) return;
    if (!locationLabel_) return;
    locationLabel_->setText(error && !error->empty() ? *error : std::string(Location::kFailedText));
}

// The device's fix wins; otherwise both texts must parse to a valid coordinate, and GCJ-02 texts
// are turned into WGS-84. Null means nothing can be written.
std::optional<kit::LocationCoordinate2D> PXHomeViewController::photoCoordinate(
    const QVCustomerSettingAreaItem& place) {
    // The device's own fix is written as it is.
    if (place.deviceFix && place.deviceFix->isValid()) return place.deviceFix;
    auto latitude = QVCustomerSettingAreaItem::degreesOf(place.latitude);
    auto longitude = QVCustomerSettingAreaItem::degreesOf(place.longitude);
    if (!latitude || !longitude) return std::nullopt;
    // Read at single precision, then widened, as every reader of the texts.
    kit::LocationCoordinate2D coordinate{static_cast<double>(*latitude), static_cast<double>(*longitude)};
    if (!coordinate.isValid()) return std::nullopt;
    if (place.isGCJ02) coordinate = kit::CoordinateConverter::gcj02ToWgs84(coordinate);
    return coordinate;
}

void PXHomeViewController::finishButtonAction() {
    // A second press while writes run does nothing.
    if (saving_) return;
    // With no photos nothing is written; the button is only brought back in line.
    if (assets_.empty()) {
        applyFinishButtonRule();
        return;
    }
    std::optional<kit::LocationCoordinate2D> coordinate;
    if (selectedAreaItem_) coordinate = photoCoordinate(*selectedAreaItem_);
    // No usable place: an error is shown, nothing is written, and saving_ stays false.
    if (!coordinate) {
        MessageHUD::showError(kNoPlaceText);
        return;
    }

    auto writer = PXImageManager::getInstance();
    auto run = std::make_shared<SaveRun>();
    // The full count is set before any write starts, so a write that answers at once cannot bring
    // it to zero while others are still to be started.
    run->pending = assets_.size();
    saving_ = true;
    applyFinishButtonRule();
    std::weak_ptr<PXHomeViewController> weak =
        std::static_pointer_cast<PXHomeViewController>(shared_from_this());
    // A copy: the grid may change while the writes run.
    const std::vector<Photo> photos = assets_;
    for (const Photo& photo : photos) {
        // Every photo gets the same coordinate.
        kit::GeoLocation location = writer->createCLLocationLatitude(coordinate->latitude, coordinate->longitude);
        writer->saveImage(imageToSave(photo), location,
                          [weak, run, photo](std::optional<std::string>, std::optional<std::string> error) {
                              if (error)
                                  ++run->failed;
                              else
                                  run->saved.push_back(photo);
                              // E.g. 3 photos, one failing: pending goes 3, 2, 1, 0, and the last
                              // answer ends the run with 2 saved and 1 failed.
                              if (--run->pending > 0) return;
                              // If the screen is gone, the run's results are dropped.
                              if (auto self = weak.lock()) self->saveFinished(run);
                          });
    }
}

void PXHomeViewController::saveFinished(const std::shared_ptr<SaveRun>& run) {
    saving_ = false;
    // Only written photos leave the grid; failed ones stay for another press.
    std::erase_if(assets_, [&](const Photo& photo) {
        return std::any_of(run->saved.begin(), run->saved.end(),
                           [&](const Photo& saved) { return samePhoto(photo, saved); });
    });
    reloadScrollView();
    applyFinishButtonRule();
    if (run->failed == 0)
        MessageHUD::showSuccess(kSavedText);
    else
        MessageHUD::showError(failedText(run->failed));
}

void PXHomeViewController::applyFinishButtonRule() {
    if (!finishButton_) return;
    // Live only with photos and no save running; otherwise grey and disabled.
    if (!assets_.empty() && !saving_) {
        finishButton_->setEnabled(true);
        finishButton_->setBackgroundColor(enabledFinishColor());
    } else {
        finishButton_->setEnabled(false);
        finishButton_->setBackgroundColor(GWGlobalInfo::getColorAlpha("cacaca", 1));
    }
}

void PXHomeViewController::photoSelectet() {
    auto picker = kit::MultiPhotoPickerController::create();
    // The picker starts from the current photos and may select at most kMaxPhotos.
    picker->setMaximumNumberOfSelection(kMaxPhotos);
    picker->setDefaultGroupNames({kit::AssetsLibrary::kCameraRollName, kit::AssetsLibrary::kCameraRollNameChinese});
    picker->setShowsCameraTile(true);
    picker->setSelectedItems(assets_);
    picker->setBarStyler([](kit::ViewController& screen) { QVNavigationOperate::showNavBarBackground(&screen); });
    picker->setBarItemMaker([](const std::string& title, kit::Color color, kit::Font font,
                               std::function<void()> action) {
        return BarButtonItemExtension::itemWithTitleColorFont(title, color, font, std::move(action));
    });
    std::weak_ptr<PXHomeViewController> weak =
        std::static_pointer_cast<PXHomeViewController>(shared_from_this());
    picker->setResultBlock([weak](const std::vector<kit::PickerItem>& selection) {
        if (auto self = weak.lock()) self->didPickPhotos(selection);
    });
    picker->show(*this, true);
}
