#pragma once
// The multi-photo picker: a navigation controller, presented modally, with
// the album list at its root and, pushed over it, the photo grid of the
// album the user opens (or of the default album, opened at once).
//
// What the picker does, as its users configure it:
// - at most maximumNumberOfSelection photos in one selection (9 unless
//   set); a tap that would choose one more is refused: the selection stays
//   as it is, a short message over the picker says how many is the most
//   (it lets taps through, so a photo can be un-chosen meanwhile), and the
//   limit handler is told;
// - it opens straight on the first album named one of defaultGroupNames
//   (the camera roll: "Camera Roll" or "相机胶卷"); when no album has such
//   a name its album list stays on screen;
// - photos only, newest first, the camera tile as the first cell; a
//   picture taken there joins the selection as a plain image; on a device
//   without a camera (the setting "device.cameraPicture" names the picture
//   the simulated camera takes; without it there is no camera) the tile
//   says so;
// - the items handed in with setSelectedItems() are the pre-selection;
// - confirming calls the result block with the whole selection in the
//   order chosen, then the picker dismisses itself, animated; closing it
//   from the album list dismisses it without calling the block;
// - closing it (or confirming) cancels the thumbnail decodes under way and
//   never waits for one; while it stays open, a decode for a tile that
//   scrolled away finishes, and a tile that asks for the same photo joins it;
// - show() presents it modally over the given screen; while the
//   photo-library authorisation is restricted or denied it first shows the
//   permission alert, then presents itself all the same (with no albums);
// - its bar is styled by the bar styler with a white tint, and its close
//   and done items come from the bar item maker (white, bold 16).
//
// The bar styler and the item maker are hooks: the application gives its
// own navigation-bar look and bar items; without them the bar keeps the
// kit's look and the items are plain text buttons.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/photos/AssetsLibrary.h"
#include "kit/photos/PickerSelection.h"
#include "kit/photos/Thumbnailer.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Font.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressHUD.h"

namespace kit {

class AssetsGroupsViewController;
class AssetsViewController;

// The picker's own texts.
struct PhotoPickerTexts {
    std::string albumsTitle = "照片";
    std::string closeTitle = "取消";
    std::string doneTitle = "完成";
    std::string cameraTitle = "拍照";
    std::string noCameraTitle = "此设备没有相机";
    // The message on a refused tap; "%d" stands for the limit.
    std::string limitMessage = "最多只能选择%d张照片";
};

// The alert shown when the photo-library authorisation is restricted or
// denied: one form for system version 8 or later, one for older systems.
struct PhotoPermissionAlertTexts {
    std::optional<std::string> title;  // no title
    std::string message = "还没有开启相册权限~请在系统设置中开启";
    std::string cancelButton = "暂不";
    // Opens the application's Settings page when the system can open it.
    std::string settingsButton = "去设置";
    std::string legacyTitle = "相册权限未开启";
    std::string legacyMessage = "请在系统设置中开启相机服务\n(设置>隐私>相册>开启)";
    std::string legacyButton = "知道了";
};

class MultiPhotoPickerController : public NavigationController, public AlertViewDelegate {
public:
    // How long the message on a refused tap stays, before it fades.
    static constexpr double kLimitMessageDuration = 1.5;

    using ResultBlock = std::function<void(const std::vector<PickerItem>& selection)>;
    using BarStyler = std::function<void(ViewController& screen)>;
    using BarItemMaker = std::function<std::shared_ptr<BarButtonItem>(
        const std::string& title, Color color, Font font, std::function<void()> action)>;
    // Takes a picture; nullptr when none was taken.
    using CameraSource = std::function<std::shared_ptr<Image>()>;

    // library nullptr: the library folder from the settings.
    static std::shared_ptr<MultiPhotoPickerController> create(
        std::shared_ptr<AssetsLibrary> library = nullptr);
    explicit MultiPhotoPickerController(std::shared_ptr<AssetsLibrary> library);
    ~MultiPhotoPickerController() override;

    // Configuration, before show().
    std::size_t maximumNumberOfSelection() const { return selection_.limit(); }
    void setMaximumNumberOfSelection(std::size_t limit) { selection_.setLimit(limit); }
    const std::vector<std::string>& defaultGroupNames() const { return defaultGroupNames_; }
    void setDefaultGroupNames(std::vector<std::string> names) { defaultGroupNames_ = std::move(names); }
    // The camera tile as the grid's first cell (on unless turned off).
    bool showsCameraTile() const { return showsCamera_; }
    void setShowsCameraTile(bool on) { showsCamera_ = on; }
    const PhotoPickerTexts& texts() const { return texts_; }
    void setTexts(PhotoPickerTexts texts) { texts_ = std::move(texts); }
    const PhotoPermissionAlertTexts& permissionAlertTexts() const { return alertTexts_; }
    void setPermissionAlertTexts(PhotoPermissionAlertTexts texts) { alertTexts_ = std::move(texts); }
    void setSelectedItems(std::vector<PickerItem> items) { selection_.setItems(std::move(items)); }
    void setResultBlock(ResultBlock block) { result_ = std::move(block); }
    void setBarStyler(BarStyler styler) { styler_ = std::move(styler); }
    void setBarItemMaker(BarItemMaker maker) { itemMaker_ = std::move(maker); }
    // Empty: no camera. Default: settingsCamera().
    void setCameraSource(CameraSource source) { camera_ = std::move(source); }
    void setLimitHandler(std::function<void()> handler) { limitHandler_ = std::move(handler); }

    // The camera the settings give, or an empty source (no camera).
    static CameraSource settingsCamera();

    // Shows the permission alert when access is restricted or denied, then
    // presents the picker modally over presenter.
    void show(ViewController& presenter, bool animated = true);
    // Confirms: the result block gets the selection, then the picker dismisses.
    void finishPicking();
    // Closes without a result.
    void cancelPicking();

    // The parts, for the screens and for tests.
    PickerSelection& selection() { return selection_; }
    const std::shared_ptr<AssetsLibrary>& library() const { return library_; }
    const std::shared_ptr<Thumbnailer>& thumbnailer() const { return thumbnailer_; }
    std::shared_ptr<AssetsGroupsViewController> groupsViewController() const;
    // The photo grid on top, nullptr while the album list is on top.
    std::shared_ptr<AssetsViewController> assetsViewController() const;
    bool hasCamera() const { return static_cast<bool>(camera_); }
    // Takes a picture into the selection; false when refused or none taken.
    bool takePicture();
    // Shows the limit message and tells the limit handler (a refused tap).
    void selectionLimitReached();
    // The limit message while it is on screen, else nullptr.
    std::shared_ptr<ProgressHUD> limitMessage() const;
    // Opens an album's photo grid.
    void openGroup(const std::shared_ptr<AssetsGroup>& group, bool animated);
    // White bold-16 text item through the item maker.
    std::shared_ptr<BarButtonItem> makeBarItem(const std::string& title,
                                               std::function<void()> action) const;
    // White tint, then the bar styler, for a screen of the picker.
    void styleBar(ViewController& screen);

    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

private:
    void showPermissionAlert();
    // Starts listing the album that opens first, when access is granted.
    void prefetchDefaultGroup();
    void openDefaultGroup();
    void authorizationAnswered(AuthorizationStatus status);

    std::shared_ptr<AssetsLibrary> library_;
    std::shared_ptr<Thumbnailer> thumbnailer_;
    PickerSelection selection_;
    std::vector<std::string> defaultGroupNames_{AssetsLibrary::kCameraRollName,
                                                AssetsLibrary::kCameraRollNameChinese};
    bool showsCamera_ = true;
    PhotoPickerTexts texts_;
    PhotoPermissionAlertTexts alertTexts_;
    ResultBlock result_;
    BarStyler styler_;
    BarItemMaker itemMaker_;
    CameraSource camera_;
    std::function<void()> limitHandler_;
    std::shared_ptr<AlertView> alert_;
    std::weak_ptr<ProgressHUD> limitMessage_;
};

}  // namespace kit
