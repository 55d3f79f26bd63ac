/*
 * Drives the picker's navigation stack: create() puts the album list at its root, and show() reads
 * the photo-library authorisation, then shows the permission alert, asks for access, or pushes the
 * default album's grid before presenting itself modally. Access granted later arrives through
 * authorizationAnswered(), which reloads the albums and opens the default one.
 * prefetchDefaultGroup() and openDefaultGroup() do nothing once a grid is pushed (a stack deeper
 * than one), so a repeated show() never stacks a second grid. Finishing and cancelling both cancel
 * all thumbnail work before the picker dismisses itself.
 */
#include "kit/photos/MultiPhotoPickerController.h"

#include <cstdint>
#include <cstdlib>

#include "kit/device/Device.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Settings.h"
#include "kit/photos/AssetsGroupsViewController.h"
#include "kit/photos/AssetsViewController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"

namespace kit {

// Built in two steps because the album list is handed the picker's shared_ptr, which does not
// exist until make_shared returns; the root is set without animation.
std::shared_ptr<MultiPhotoPickerController> MultiPhotoPickerController::create(
    std::shared_ptr<AssetsLibrary> library) {
    auto picker = std::make_shared<MultiPhotoPickerController>(std::move(library));
    picker->setViewControllers({std::make_shared<AssetsGroupsViewController>(picker)}, false);
    return picker;
}

// A null library is replaced by a fresh AssetsLibrary, so library_ is never null afterwards;
// camera_ starts as the settings camera until setCameraSource() replaces it.
MultiPhotoPickerController::MultiPhotoPickerController(std::shared_ptr<AssetsLibrary> library)
    : library_(library ? std::move(library) : std::make_shared<AssetsLibrary>()), camera_(settingsCamera()) {
    // The album that opens first is listed from here on, while the
    // thumbnail workers start and the screens are built.
    prefetchDefaultGroup();
    thumbnailer_ = Thumbnailer::create(0, Thumbnailer::kDefaultCacheLimit,
                                       std::make_shared<DesktopThumbnailStore>(DesktopThumbnailStore::defaultRoot()));
}

MultiPhotoPickerController::~MultiPhotoPickerController() {
    // Clears the alert's delegate, so an alert that outlives the picker holds no delegate once the
    // picker is gone.
    if (alert_) alert_->setDelegate({});
}

// An empty setting or a device without a camera gives an empty source, which hasCamera() reads as
// false. Otherwise each call reads the named file afresh and logs and returns nullptr when it
// cannot be read, which takePicture() turns into false.
MultiPhotoPickerController::CameraSource MultiPhotoPickerController::settingsCamera() {
    const std::string picture = Settings::shared().string("device.cameraPicture");
    if (picture.empty() || !Device::current().cameraAvailable()) return {};
    return [picture]() -> std::shared_ptr<Image> {
        auto image = Image::fromFile(picture);
        if (!image) Log::line("The camera's picture " + picture + " is not a readable photo");
        return image;
    };
}

// nullptr when the stack is empty or its root is another kind of screen.
std::shared_ptr<AssetsGroupsViewController> MultiPhotoPickerController::groupsViewController()
    const {
    const auto& stack = viewControllers();
    return stack.empty() ? nullptr
                         : std::dynamic_pointer_cast<AssetsGroupsViewController>(stack.front());
}

std::shared_ptr<AssetsViewController> MultiPhotoPickerController::assetsViewController() const {
    return std::dynamic_pointer_cast<AssetsViewController>(topViewController());
}

void MultiPhotoPickerController::show(ViewController& presenter, bool animated) {
    const AuthorizationStatus status = AssetsLibrary::authorizationStatus();
    // The album that opens first is listed while the screens are built (a
    // listing begun when the picker was made goes on).
    prefetchDefaultGroup();
    if (auto groups = groupsViewController()) groups->applyConfiguration();
    // Denied or restricted shows the alert and still presents the picker; NotDetermined asks the
    // device and goes on in authorizationAnswered(); any other status pushes the default album's
    // grid now, before presenting.
    if (AssetsLibrary::isAccessDenied(status)) {
        showPermissionAlert();
    } else if (status == AuthorizationStatus::NotDetermined) {
        // Held weakly, so a picker released before the answer arrives is not kept alive by the
        // request; the answer is then dropped.
        std::weak_ptr<MultiPhotoPickerController> weak =
            std::static_pointer_cast<MultiPhotoPickerController>(shared_from_this());
        Device::current().requestPhotoAuthorization([weak](AuthorizationStatus answer) {
            if (auto self = weak.lock()) self->authorizationAnswered(answer);
        });
    } else {
        openDefaultGroup();
    }
    // Only the root screen, the album list, is styled here.
    if (auto groups = groupsViewController()) styleBar(*groups);
    presenter.presentViewController(shared_from_this(), animated);
}

// Skips while access is not granted or a grid is already pushed; in the constructor the stack is
// empty, so only the authorisation decides. No album with one of the default names means no
// prefetch.
void MultiPhotoPickerController::prefetchDefaultGroup() {
    const AuthorizationStatus status = AssetsLibrary::authorizationStatus();
    if (AssetsLibrary::isAccessDenied(status) || status == AuthorizationStatus::NotDetermined ||
        viewControllers().size() > 1)
        return;
    if (auto group = library_->groupNamed(defaultGroupNames_)) group->prefetch();
}

// The albums are reloaded whatever the answer, so a denial leaves an empty list; only a granted
// answer opens the default album.
void MultiPhotoPickerController::authorizationAnswered(AuthorizationStatus status) {
    library_->reloadGroups();
    if (auto groups = groupsViewController()) groups->reload();
    if (!AssetsLibrary::isAccessDenied(status) && status != AuthorizationStatus::NotDetermined)
        openDefaultGroup();
}

void MultiPhotoPickerController::openDefaultGroup() {
    // Keeps a second grid from being pushed when an album is already open, for instance when the
    // authorisation answer comes after the user opened one.
    if (viewControllers().size() > 1) return;
    if (auto group = library_->groupNamed(defaultGroupNames_)) openGroup(group, false);
}

void MultiPhotoPickerController::openGroup(const std::shared_ptr<AssetsGroup>& group,
                                           bool animated) {
    // A null group is ignored; the grid gets the picker as a shared_ptr, so the picker must be
    // owned by one.
    if (!group) return;
    auto self = std::static_pointer_cast<MultiPhotoPickerController>(shared_from_this());
    pushViewController(std::make_shared<AssetsViewController>(self, group), animated);
}

void MultiPhotoPickerController::showPermissionAlert() {
    // Read as the platform reads its version: a single-precision number.
    const float version = std::strtof(Device::current().systemVersion().c_str(), nullptr);
    std::weak_ptr<AlertViewDelegate> delegate =
        std::static_pointer_cast<MultiPhotoPickerController>(shared_from_this());
    if (version >= 8.0f) {
        alert_ = AlertView::create(alertTexts_.title, alertTexts_.message, delegate,
                                   alertTexts_.cancelButton, {alertTexts_.settingsButton});
    } else {
        // The legacy alert has no delegate and a single button, so alertViewClickedButtonAtIndex()
        // never hears from it.
        alert_ = AlertView::create(alertTexts_.legacyTitle, alertTexts_.legacyMessage,
                                   std::weak_ptr<AlertViewDelegate>(), alertTexts_.legacyButton);
    }
    alert_->show();
}

void MultiPhotoPickerController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Taps from any other alert and the cancel button are ignored; the other button opens the
    // Settings page only when the system says it can.
    if (&alert != alert_.get() || index == alert.cancelButtonIndex()) return;
    Application& app = Application::shared();
    if (app.canOpenURL(Application::openSettingsURLString))
        app.openURL(Application::openSettingsURLString);
}

void MultiPhotoPickerController::finishPicking() {
    // Copied first, so the result block gets the items in the order chosen; items that are plain
    // images skip the thumbnail hand-over below.
    std::vector<PickerItem> items = selection_.items();
    // Chosen photos take their grid thumbnail along.
    for (const auto& item : items)
        if (const auto* asset = std::get_if<std::shared_ptr<PhotoAsset>>(&item); asset && *asset)
            (*asset)->adoptThumbnail(thumbnailer_->cached(**asset));
    // Cancelled only after the cached thumbnails are taken, and without waiting for decodes still
    // running.
    thumbnailer_->cancelAll();
    // Without a result block, confirming only dismisses.
    if (result_) result_(items);
    dismissViewController(true);
}

void MultiPhotoPickerController::cancelPicking() {
    thumbnailer_->cancelAll();
    dismissViewController(true);
}

bool MultiPhotoPickerController::takePicture() {
    // With no camera source the tap is refused quietly; a full selection shows the limit message
    // first.
    if (!camera_) return false;
    if (selection_.isFull()) {
        selectionLimitReached();
        return false;
    }
    auto picture = camera_();
    // Only Change::Added counts as a picture taken; any other outcome gives false.
    return selection_.addImage(picture) == PickerSelection::Change::Added;
}

void MultiPhotoPickerController::selectionLimitReached() {
    // One message at a time: a tap while it shows starts it afresh.
    if (auto shown = limitMessage_.lock()) shown->hide(false);
    auto hud = ProgressHUD::showHUDAddedTo(*view(), true);
    hud->setMode(ProgressHUDMode::Text);
    // The limit fills the single integer slot, so a limit of 9 gives "最多只能选择9张照片".
    hud->setLabelText(fmt::format(texts_.limitMessage, {fmt::integer(std::int64_t(selection_.limit()))}));
    // The grid stays usable under it: un-choosing a photo makes room.
    hud->setUserInteractionEnabled(false);
    hud->setRemoveFromSuperViewOnHide(true);
    // Fades after kLimitMessageDuration (1.5 s) and leaves its superview; as limitMessage_ is
    // weak, it then expires.
    hud->hide(true, kLimitMessageDuration);
    limitMessage_ = hud;
    if (limitHandler_) limitHandler_();
}

std::shared_ptr<ProgressHUD> MultiPhotoPickerController::limitMessage() const {
    auto shown = limitMessage_.lock();
    // A message already removed or fading out counts as gone, so callers get nullptr as soon as
    // hiding starts.
    return shown && shown->superview() && !shown->isHiding() ? shown : nullptr;
}

std::shared_ptr<BarButtonItem> MultiPhotoPickerController::makeBarItem(
    const std::string& title, std::function<void()> action) const {
    const Color white = Color::whiteColor();
    const Font font = Font::boldSystemFont(16);
    // A set item maker makes every item; otherwise a custom button sized to its title runs the
    // action on touch-up inside, and an empty action leaves the button without a target.
    if (itemMaker_) return itemMaker_(title, white, font, std::move(action));
    auto button = Button::create(ButtonType::Custom);
    button->setTitle(title);
    button->setTitleColor(white);
    button->titleLabel()->setFont(font);
    button->sizeToFit();
    if (action) button->addTarget([action](Control&) { action(); }, ControlEvent::TouchUpInside);
    return BarButtonItem::withCustomView(button);
}

void MultiPhotoPickerController::styleBar(ViewController& screen) {
    // The tint comes before the styler, so a styler may override it.
    navigationBar()->setTintColor(Color::whiteColor());
    if (styler_) styler_(screen);
}

}  // namespace kit
