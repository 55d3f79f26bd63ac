/*
 * Drives the multi-photo picker end to end in a test window. The fixture writes numbered JPEGs
 * into a temporary folder named by the photoLibrary setting, presents the picker over a home
 * controller, and waits for thumbnails before UIDriver taps tiles and bar buttons. Each result
 * block call increments results and overwrites result, while refusals at the limit increment
 * limitCalls. The paths map links photo numbers to files, so a test can find a photo's grid item
 * wherever it sits. Cases cover ordering, the selection limit and its message, preselection, the
 * camera tile, albums, permission alerts, bad files, tile reuse and cancelled decodes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "PickerTestSupport.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/device/Device.h"
#include "kit/display/InputRouter.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/ThreadReaper.h"
#include "kit/photos/AssetsGroupsViewController.h"
#include "kit/photos/AssetsViewController.h"
#include "kit/photos/MultiPhotoPickerController.h"
#include "kit/photos/PhotoLibrary.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/Window.h"
#include "support/HostilePhotos.h"
#include "support/TestEnvironment.h"

namespace {

using kit::AssetsViewController;
using kit::MultiPhotoPickerController;
using kit::PhotoAsset;
using kit::PickerItem;

// Pads to four digits, so 7 becomes IMG_0007.JPG. Thirty-two bytes hold any int with the prefix
// and suffix.
std::string photoName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", n);
    return name;
}

class MultiPhotoPickerControllerTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The setting must exist before any picker is made, because the picker's library is read
        // from it.
        settings().set("photoLibrary", library.path());
        home = std::make_shared<kit::ViewController>();
        window = kit::Window::create();
        window->setRootViewController(home);
        window->makeKeyAndVisible();
        runUntilIdle();
    }
    void TearDown() override {
        // The picker's decoding threads end before the run loop is replaced.
        picker.reset();
        home.reset();
        window.reset();
        KitTest::TearDown();
    }

    // Photos IMG_0001 ... IMG_000n, each newer than the one before.
    void addPhotos(int n) {
        // The JPEG is encoded only once, so a test that assigns a smaller jpeg before calling
        // keeps its own.
        if (jpeg.empty()) jpeg = phototest::makeJpeg(640, 480);
        for (int i = 1; i <= n; ++i) path(i, pickertest::writePhoto(library.path(), photoName(i), jpeg, 1000 + i));
    }
    // Works as a setter when given a non-empty path and as a getter otherwise. Because operator[]
    // is used, asking for an unknown number inserts and returns an empty string.
    std::string path(int n, std::string set = "") {
        if (!set.empty()) paths[n] = set;
        return paths[n];
    }

    // Replaces any earlier picker. Each call of the result block bumps the count and overwrites
    // result, so result holds the latest handover.
    std::shared_ptr<MultiPhotoPickerController> makePicker() {
        picker = MultiPhotoPickerController::create();
        picker->setResultBlock([this](const std::vector<PickerItem>& items) {
            ++results;
            result = items;
        });
        picker->setLimitHandler([this] { ++limitCalls; });
        return picker;
    }
    // Shows the picker and waits until the first screen of thumbnails is in.
    void open() {
        // Tests that need to configure the picker call makePicker first; otherwise a default one
        // is made here.
        if (!picker) makePicker();
        picker->show(*home, true);
        advance(kit::kTransitionDuration);
        // The grid is absent when the picker stops on the album list, as with a missing default
        // album or denied access, and then there are no thumbnails to wait for.
        if (auto grid = picker->assetsViewController()) {
            ASSERT_TRUE(loop().runUntil([&] {
                return grid->visibleThumbnailsShown() && grid->pendingThumbnails() == 0;
            }));
            driver.settle();
        }
    }
    std::shared_ptr<AssetsViewController> grid() { return picker->assetsViewController(); }
    // The grid item showing photo n.
    std::size_t itemOf(int n) {
        auto g = grid();
        for (std::size_t item = 0; item < g->gridView()->itemCount(); ++item)
            if (auto asset = g->assetForItem(item); asset && asset->path() == path(n)) return item;
        ADD_FAILURE() << "photo " << n << " not in the grid";
        // Returning item 0 after recording the failure lets the rest of the test run on.
        return 0;
    }
    void tapPhoto(int n) {
        // tileForItem only finds tiles that are laid out, so the photo must be on screen or the
        // assertion stops the test.
        auto tile = grid()->gridView()->tileForItem(itemOf(n));
        ASSERT_TRUE(tile);
        driver.tap(*tile);
    }
    void tapDone() {
        auto done = picker->navigationBar()->rightView();
        ASSERT_TRUE(done);
        EXPECT_TRUE(driver.tap(*done));
        advance(kit::kTransitionDuration);
    }
    std::vector<std::string> resultPaths() const {
        std::vector<std::string> out;
        for (const auto& item : result) {
            // Assets map to their path, and images to "picture:" plus their source path, so one
            // list tells the two kinds apart. std::get throws if an item is neither.
            if (auto* a = std::get_if<std::shared_ptr<PhotoAsset>>(&item)) out.push_back((*a)->path());
            else out.push_back("picture:" + std::get<std::shared_ptr<kit::Image>>(item)->sourcePath());
        }
        return out;
    }

    testsupport::TempDir library;
    kit::Data jpeg;
    std::map<int, std::string> paths;
    std::shared_ptr<kit::ViewController> home;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<MultiPhotoPickerController> picker;
    kit::UIDriver driver;
    int results = 0;
    int limitCalls = 0;
    std::vector<PickerItem> result;
};

TEST_F(MultiPhotoPickerControllerTest, OpensOnTheCameraRollNewestFirstBehindTheCameraTile) {
    addPhotos(6);
    makePicker();
    std::vector<kit::ViewController*> styled;
    // Records each screen the styler is run on. Only the album list is expected, once.
    picker->setBarStyler([&](kit::ViewController& screen) { styled.push_back(&screen); });
    std::vector<std::string> made;
    picker->setBarItemMaker([&](const std::string& title, kit::Color color, kit::Font font,
                                std::function<void()> action) {
        EXPECT_EQ(color, kit::Color::whiteColor());
        EXPECT_EQ(font, kit::Font::boldSystemFont(16));
        made.push_back(title);
        auto button = kit::Button::create();
        button->setTitle(title);
        button->setFrame(kit::Rect(0, 0, 60, 30));
        button->addTarget([action](kit::Control&) { action(); }, kit::ControlEvent::TouchUpInside);
        return kit::BarButtonItem::withCustomView(button);
    });
    open();

    // Presented modally over the home screen, the album list under the grid.
    EXPECT_EQ(home->presentedViewController(), picker);
    ASSERT_TRUE(grid());
    EXPECT_EQ(picker->viewControllers().size(), 2u);
    EXPECT_EQ(grid()->group()->name(), "Camera Roll");
    EXPECT_EQ(grid()->title(), "Camera Roll");
    // The album list's bar look, white tint; the close and done items from the maker.
    ASSERT_EQ(styled.size(), 1u);
    EXPECT_EQ(styled[0], picker->groupsViewController().get());
    EXPECT_EQ(picker->navigationBar()->tintColor(), kit::Color::whiteColor());
    EXPECT_EQ(made, (std::vector<std::string>{"取消", "完成"}));

    // The camera tile first, then the photos newest first.
    auto view = grid()->gridView();
    EXPECT_EQ(view->leadingTile(), grid()->cameraTile());
    EXPECT_EQ(grid()->cameraTile()->frame(), view->frameForItem(0));
    EXPECT_EQ(view->itemCount(), 7u);
    for (int n = 6, item = 1; n >= 1; --n, ++item) {
        EXPECT_EQ(grid()->assetForItem(std::size_t(item))->path(), path(n));
        auto tile = view->tileForItem(std::size_t(item));
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->frame(), view->frameForItem(std::size_t(item)));
        EXPECT_EQ(tile->asset()->path(), path(n));
        // A thumbnail, never the photo itself.
        auto thumb = tile->thumbnailView()->image();
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->pixelWidth(), PhotoAsset::kThumbnailPixels);
        // An empty source path shows the thumbnail was decoded, not loaded from the photo's file.
        EXPECT_EQ(thumb->sourcePath(), "");
    }
    // Four columns.
    EXPECT_EQ(view->frameForItem(4).y(), view->frameForItem(0).maxY() + kit::AssetsGridView::kSpacing);

    // Back on the album list: its close item, from the maker as well.
    picker->popViewControllerAnimated(false);
    runUntilIdle();
    // Still two after the pop: the album list shows the close item already made, rather than
    // asking the maker again.
    EXPECT_EQ(made.size(), 2u);
    EXPECT_EQ(picker->navigationBar()->rightView(),
              picker->groupsViewController()->navigationItem()->rightBarButtonItem()->customView());
}

TEST_F(MultiPhotoPickerControllerTest, TheTenthPhotoIsRefusedAndDoneHandsOverTheSelectionInOrder) {
    addPhotos(12);
    open();
    // Ten taps against the default limit of nine: the tenth, photo 10, is refused and calls the
    // limit handler once.
    const int order[] = {3, 12, 1, 7, 8, 2, 11, 5, 9, 10};
    for (int n : order) tapPhoto(n);
    EXPECT_EQ(picker->selection().count(), 9u);
    EXPECT_EQ(limitCalls, 1);
    EXPECT_FALSE(grid()->gridView()->tileForItem(itemOf(10))->isChecked());
    EXPECT_TRUE(grid()->gridView()->tileForItem(itemOf(9))->isChecked());
    // Un-choosing frees a place for the refused one.
    tapPhoto(7);
    // With photo 7 removed there is room again, and photo 10 joins at the end of the order.
    tapPhoto(10);
    EXPECT_FALSE(grid()->gridView()->tileForItem(itemOf(7))->isChecked());
    // Choosing alone hands nothing over; only Done calls the result block.
    EXPECT_EQ(results, 0);

    tapDone();
    ASSERT_EQ(results, 1);
    std::vector<std::string> want;
    for (int n : {3, 12, 1, 8, 2, 11, 5, 9, 10}) want.push_back(path(n));
    EXPECT_EQ(resultPaths(), want);
    // Each photo came back with its thumbnail, and the picker is gone.
    for (const auto& item : result)
        EXPECT_TRUE(std::get<std::shared_ptr<PhotoAsset>>(item)->cachedThumbnail());
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

TEST_F(MultiPhotoPickerControllerTest, ARefusedTapShowsAShortMessageThatLetsTapsThrough) {
    addPhotos(12);
    open();
    for (int n = 1; n <= 9; ++n) tapPhoto(n);
    // No message while the selection is under the limit.
    EXPECT_EQ(kit::ProgressHUD::HUDForView(*picker->view()), nullptr);

    tapPhoto(10);
    auto message = kit::ProgressHUD::HUDForView(*picker->view());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->labelText(), "最多只能选择9张照片");
    EXPECT_EQ(message->mode(), kit::ProgressHUDMode::Text);
    EXPECT_TRUE(message->indicator()->isHidden());
    EXPECT_FALSE(message->isHidden());
    EXPECT_EQ(message->alpha(), 1.0);
    // It lies over the grid and covers the window, yet a tap on a photo
    // under it reaches the photo: un-choosing makes room at once.
    driver.settle();
    // The panel frame is converted to window coordinates so it can be compared with the window
    // bounds.
    const kit::Rect panel = message->convertRectTo(message->panelFrame(), nullptr);
    EXPECT_GT(panel.width(), 100);
    EXPECT_TRUE(window->bounds().contains(kit::Point{panel.minX(), panel.minY()}));
    EXPECT_TRUE(window->bounds().contains(kit::Point{panel.maxX(), panel.maxY()}));
    // A hit test at the panel's centre lands in the grid, so the message does not swallow touches.
    kit::View* under = driver.hitTest(kit::Point{panel.midX(), panel.midY()});
    ASSERT_TRUE(under);
    EXPECT_TRUE(under->isDescendantOf(grid()->gridView().get()));
    tapPhoto(9);
    EXPECT_EQ(picker->selection().count(), 8u);
    tapPhoto(10);
    EXPECT_EQ(picker->selection().count(), 9u);

    // A second refused tap starts the message afresh rather than stacking it.
    advance(1.0);
    tapPhoto(11);
    EXPECT_EQ(limitCalls, 2);
    EXPECT_EQ(kit::ProgressHUD::allHUDsForView(*picker->view()).size(), 1u);
    auto again = kit::ProgressHUD::HUDForView(*picker->view());
    ASSERT_TRUE(again);
    EXPECT_NE(again, message);
    // The message stays until kLimitMessageDuration has passed, then fades out over the HUD
    // animation, after which the picker drops its reference.
    advance(MultiPhotoPickerController::kLimitMessageDuration - 0.1);
    EXPECT_EQ(kit::ProgressHUD::HUDForView(*picker->view()), again);
    advance(0.1);
    advance(kit::ProgressHUD::kAnimationDuration);
    EXPECT_TRUE(kit::ProgressHUD::allHUDsForView(*picker->view()).empty());
    EXPECT_EQ(picker->limitMessage(), nullptr);

    // The message says the limit the picker was given.
    tapDone();
    picker.reset();
    // A limit of 2 makes the third tap the refused one, and the text shows that limit.
    makePicker()->setMaximumNumberOfSelection(2);
    open();
    for (int n = 1; n <= 3; ++n) tapPhoto(n);
    ASSERT_TRUE(picker->limitMessage());
    EXPECT_EQ(picker->limitMessage()->labelText(), "最多只能选择2张照片");
}

TEST_F(MultiPhotoPickerControllerTest, PreselectionShowsCheckedAndTheResultIsTheWholeNewList) {
    addPhotos(8);
    auto keptAsset = std::make_shared<PhotoAsset>(path(5), kit::Date{0});
    auto shot = kit::Image::fromFile(path(1));
    makePicker();
    // The selection mixes fresh asset objects with an image. Tiles are checked by matching file
    // path, so photos 5 and 2 show checked, while the image from photo 1 checks no tile.
    picker->setSelectedItems(
        {keptAsset, shot, std::make_shared<PhotoAsset>(path(2), kit::Date{0})});
    open();
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(grid()->gridView()->tileForItem(itemOf(n))->isChecked(), n == 5 || n == 2) << n;

    tapPhoto(2);  // un-chosen
    tapPhoto(7);  // added at the end
    tapDone();
    // Un-choosing photo 2 removes it, and photo 7 is appended, so the order is the preselection
    // order minus 2, then 7.
    EXPECT_EQ(resultPaths(),
              (std::vector<std::string>{path(5), "picture:" + path(1), path(7)}));
    // The pre-selected photo comes back as the object handed in.
    EXPECT_EQ(std::get<std::shared_ptr<PhotoAsset>>(result[0]), keptAsset);
    EXPECT_EQ(std::get<std::shared_ptr<kit::Image>>(result[1]), shot);

    // A picked photo's original is its file: the photo writer's copy keeps
    // the picture's bytes as they are.
    auto chosen = std::get<std::shared_ptr<PhotoAsset>>(result[2]);
    auto original = chosen->originalImage();
    ASSERT_TRUE(original);
    EXPECT_EQ(original->sourcePath(), path(7));
    EXPECT_EQ(original->pixelWidth(), 640);
    testsupport::TempDir saved;
    kit::PhotoLibrary writer(saved.path());
    // Written with empty metadata, the copy's image segments match the source JPEG, so the pixel
    // data was not re-encoded.
    auto written = writer.writeImageNow(original, kit::Dictionary{});
    ASSERT_TRUE(written.assetURL) << written.error.value_or("");
    EXPECT_EQ(phototest::imageSegments(phototest::readFile(writer.pathForAssetURL(*written.assetURL))),
              phototest::imageSegments(jpeg));
    // The screen-size image is scaled pixels of the same photo.
    auto screen = chosen->screenSizeImage();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->pixelWidth(), 640);
    // An empty source path shows the screen-size image was decoded and scaled, not read as the
    // file.
    EXPECT_EQ(screen->sourcePath(), "");
}

TEST_F(MultiPhotoPickerControllerTest, TheCameraTileTakesAPictureOnlyWhenTheSettingsGiveACamera) {
    addPhotos(2);
    // The file goes beside the library folder, named after it, so runs do not share it; it is
    // removed after the cases.
    std::string cameraPicture = pickertest::writePhoto(library.path() + "/..",
        "camera-" + std::filesystem::path(library.path()).filename().string() + ".jpg", jpeg, 5);
    struct Case {
        const char* name;
        bool picture;
        bool available;
        bool camera;
    };
    // A camera exists only when a picture is set and the device reports a camera. The tile's title
    // and its tap follow from that.
    const Case cases[] = {
        {"no setting", false, true, false},
        {"picture given", true, true, true},
        {"picture given, camera off", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings().set("device.cameraPicture", c.picture ? cameraPicture : "");
        settings().set("device.cameraAvailable", c.available);
        picker.reset();
        // Cleared so that an empty result after Done cannot be left over from the previous case.
        result.clear();
        open();
        auto tile = grid()->cameraTile();
        EXPECT_EQ(tile->hasCamera(), c.camera);
        EXPECT_EQ(tile->currentTitle(), c.camera ? "拍照" : "此设备没有相机");
        driver.tap(*tile);
        EXPECT_EQ(picker->selection().count(), c.camera ? 1u : 0u);
        tapDone();
        if (c.camera) {
            EXPECT_EQ(resultPaths(), (std::vector<std::string>{"picture:" + cameraPicture}));
        } else {
            EXPECT_TRUE(result.empty());
        }
    }
    std::filesystem::remove(cameraPicture);

    // Turned off: no camera tile, the newest photo in the first cell.
    picker.reset();
    // Without the camera tile, item 0 holds the newest photo and the count is just the two photos.
    makePicker()->setShowsCameraTile(false);
    open();
    EXPECT_EQ(grid()->gridView()->leadingTile(), nullptr);
    EXPECT_EQ(grid()->gridView()->itemCount(), 2u);
    EXPECT_EQ(grid()->assetForItem(0)->path(), path(2));
    EXPECT_EQ(grid()->gridView()->tileForItem(0)->frame(), grid()->gridView()->frameForItem(0));
    tapPhoto(1);
    EXPECT_EQ(picker->selection().count(), 1u);
}

TEST_F(MultiPhotoPickerControllerTest, WithoutTheDefaultAlbumTheListStaysAndCloseGivesNoResult) {
    addPhotos(3);
    // An empty folder in the library shows as a second album with zero photos.
    std::filesystem::create_directory(library.file("Travel"));
    makePicker();
    // No album is named Favourites, so the picker stays on the album list instead of opening a
    // grid.
    picker->setDefaultGroupNames({"Favourites"});
    open();
    EXPECT_EQ(picker->viewControllers().size(), 1u);
    auto list = picker->groupsViewController();
    ASSERT_EQ(picker->topViewController(), list);
    driver.settle();
    auto first = list->tableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textLabel()->text(), "Camera Roll (3)");
    auto second = list->tableView()->cellForRowAtIndexPath(kit::IndexPath::forRow(1, 0));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->textLabel()->text(), "Travel (0)");

    // A row opens its album.
    list->tableView()->userSelectRow(kit::IndexPath::forRow(0, 0));
    advance(kit::kTransitionDuration);
    ASSERT_TRUE(grid());
    // Four items: the camera tile plus three photos.
    EXPECT_EQ(grid()->gridView()->itemCount(), 4u);
    picker->popViewControllerAnimated(false);
    runUntilIdle();

    // Close: dismissed, no result.
    auto close = picker->navigationBar()->rightView();
    ASSERT_TRUE(close);
    EXPECT_TRUE(driver.tap(*close));
    advance(kit::kTransitionDuration);
    EXPECT_EQ(results, 0);
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

TEST_F(MultiPhotoPickerControllerTest, EscapeGoesBackToTheAlbumListThenCancelsAsCloseDoes) {
    addPhotos(3);
    open();
    ASSERT_EQ(picker->viewControllers().size(), 2u) << "opens on the camera roll";
    tapPhoto(1);
    // The first Escape pops back to the album list but keeps the picker presented, so the chosen
    // photo is not handed over.
    EXPECT_TRUE(driver.pressEscape());
    advance(kit::kTransitionDuration);
    EXPECT_EQ(picker->topViewController(), picker->groupsViewController());
    EXPECT_EQ(home->presentedViewController(), picker);
    EXPECT_TRUE(driver.pressEscape());
    advance(kit::kTransitionDuration);
    EXPECT_EQ(results, 0) << "nothing handed over";
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

TEST_F(MultiPhotoPickerControllerTest, AnAlbumsCoverPictureStaysInsideItsRow) {
    addPhotos(2);
    makePicker();
    picker->setDefaultGroupNames({"Favourites"});
    open();
    auto list = picker->groupsViewController();
    ASSERT_EQ(picker->topViewController(), list);
    auto table = list->tableView();
    // Returns the first row only once its thumbnail has arrived, laying the cell out first so the
    // frames below are current.
    auto cover = [&]() -> std::shared_ptr<kit::TableViewCell> {
        driver.settle();
        auto cell = table->cellForRowAtIndexPath(kit::IndexPath::forRow(0, 0));
        if (cell) cell->layoutIfNeeded();
        return cell && cell->imageView()->image() ? cell : nullptr;
    };
    ASSERT_TRUE(loop().runUntil([&] { return cover() != nullptr; })) << "the cover thumbnail arrives";
    auto cell = cover();
    // The thumbnail is larger than the row; it is shown at the row's height.
    ASSERT_GT(cell->imageView()->image()->size().height, kit::AssetsGroupsViewController::kRowHeight);
    const kit::Rect picture = cell->imageView()->convertRectTo(cell->imageView()->bounds(), cell.get());
    EXPECT_GE(picture.minY(), 0);
    EXPECT_LE(picture.maxY(), cell->bounds().height());
    // The thumbnail is taller than the row, so this checks that it is scaled to exactly the row
    // height and not clipped or overflowing.
    EXPECT_DOUBLE_EQ(picture.height(), cell->bounds().height());
    // The row's text starts after the picture.
    EXPECT_GE(cell->textLabel()->frame().minX(), picture.maxX());
}

TEST_F(MultiPhotoPickerControllerTest, DeniedAccessShowsThePermissionAlertThenThePicker) {
    addPhotos(2);
    struct Case {
        const char* status;
        const char* version;
        std::optional<std::string> title;
        std::string message;
        std::vector<std::string> buttons;
        bool opensSettings;
    };
    // Versions 9.3 and 8.0 expect a two-button alert whose last button opens the system settings.
    // Version 7.1 expects a titled alert with a single button that opens nothing.
    const Case cases[] = {
        {"denied", "9.3", std::nullopt, "还没有开启相册权限~请在系统设置中开启",
         {"暂不", "去设置"}, true},
        {"restricted", "8.0", std::nullopt, "还没有开启相册权限~请在系统设置中开启",
         {"暂不", "去设置"}, true},
        {"denied", "7.1", "相册权限未开启", "请在系统设置中开启相机服务\n(设置>隐私>相册>开启)",
         {"知道了"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.version);
        // Resetting shared instances makes the next application and device read the settings just
        // set.
        kit::SharedInstances::resetAll();  // a fresh application and device for each case
        settings().set("device.photoAuthorization", c.status);
        settings().set("device.systemVersion", c.version);
        picker.reset();
        open();
        auto alert = kit::AlertView::topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->buttonTitles(), c.buttons);
        // Presented all the same, with no albums to show.
        EXPECT_EQ(home->presentedViewController(), picker);
        EXPECT_EQ(picker->viewControllers().size(), 1u);
        // The picker is presented with no albums and only the list on its stack.
        EXPECT_TRUE(picker->library()->groups().empty());
        EXPECT_TRUE(driver.tapAlertButton(c.buttons.back()));
        const auto& opened = kit::Application::shared().openedURLs();
        EXPECT_EQ(opened.size(), c.opensSettings ? 1u : 0u);
        if (c.opensSettings) {
            EXPECT_EQ(opened[0], kit::Application::openSettingsURLString);
        }
        // Dismisses the picker so the next case starts from the home screen.
        picker->cancelPicking();
        advance(kit::kTransitionDuration);
    }
}

TEST_F(MultiPhotoPickerControllerTest, AnUndecidedPermissionIsAskedAndTheAlbumOpensOnYes) {
    addPhotos(2);
    settings().set("device.photoAuthorization", "notDetermined");
    // The simulated prompt answers allow, so no alert appears and the camera roll opens with both
    // photos.
    settings().set("device.photoPromptAnswer", "allow");
    open();
    EXPECT_EQ(kit::AlertView::topAlert(), nullptr);
    ASSERT_TRUE(grid());
    EXPECT_EQ(grid()->group()->numberOfAssets(), 2u);
}

TEST_F(MultiPhotoPickerControllerTest, ACorruptPhotoIsDroppedWithALogLineAndTheRestStay) {
    addPhotos(3);
    // Newest: a photo whose file ends half way (an interrupted copy).
    kit::Data half(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2));
    // The bad files are given later times than the good ones (1001 to 1003), so they would take
    // the first tiles.
    std::string broken = pickertest::writePhoto(library.path(), "IMG_0100.JPG", half, 5000);
    std::string text = "garbage";
    std::string garbage = pickertest::writePhoto(library.path(), "IMG_0101.JPG",
                                                 kit::Data(text.begin(), text.end()), 6000);
    // Photos that would cost the decoder gigabytes or minutes.
    std::string textBomb = pickertest::writePhoto(
        library.path(), "IMG_0102.PNG",
        hostile::withChunks(hostile::png(phototest::noisePixels(40, 30)), {hostile::textChunkClaiming2GB("zTXt")}),
        7000);
    std::string scanBomb = pickertest::writePhoto(
        library.path(), "IMG_0103.JPG",
        hostile::withEmptyScans(hostile::progressiveJpeg(phototest::noisePixels(64, 48)), 5000), 8000);
    kit::LogCapture log;
    open();
    // Listing reads names and dates only: all are listed, and all leave
    // the album once their tiles are decoded, each with the reason.
    ASSERT_TRUE(loop().runUntil([&] { return grid()->group()->numberOfAssets() == 3; }));
    EXPECT_TRUE(log.contains("Skipping photo " + garbage));
    EXPECT_TRUE(log.contains("Skipping photo " + broken));
    EXPECT_TRUE(log.contains("Skipping photo " + textBomb + ": its zTXt chunk claims 2146435072 bytes"));
    EXPECT_TRUE(log.contains("Skipping photo " + scanBomb + ": it has more than 256 scans"));
    // The camera tile plus three photos. Item 1 is photo 3, the newest good one.
    EXPECT_EQ(grid()->gridView()->itemCount(), 4u);
    EXPECT_EQ(grid()->assetForItem(1)->path(), path(3));
    ASSERT_TRUE(loop().runUntil([&] { return grid()->visibleThumbnailsShown(); }));
}

TEST_F(MultiPhotoPickerControllerTest, OnlyTheVisibleRowsHaveTilesAndScrollingLoadsTheRest) {
    // Small photos keep the decoding quick; 120 of them are many screens.
    jpeg = phototest::makeJpeg(64, 48);
    addPhotos(120);
    open();
    auto view = grid()->gridView();
    const std::size_t perScreen = view->itemsPerScreen();
    // Fewer than 40 per screen, so 120 photos span several screens.
    EXPECT_LT(perScreen, 40u);
    EXPECT_LE(view->visibleTiles().size(), perScreen);
    // The newest photos are on the first screen and the next screenful was
    // decoded ahead once it was in; the oldest are not asked for yet.
    EXPECT_TRUE(view->tileForItem(1));
    EXPECT_FALSE(view->tileForItem(120));
    // The end of the visible range the grid reports. The screenful starting there is expected to
    // be cached, the item after it not.
    const std::size_t below = view->visibleItems().second;
    EXPECT_TRUE(picker->thumbnailer()->cached(*grid()->assetForItem(below)));
    EXPECT_TRUE(picker->thumbnailer()->cached(*grid()->assetForItem(below + perScreen - 1)));
    EXPECT_EQ(picker->thumbnailer()->cached(*grid()->assetForItem(below + perScreen)), nullptr);
    EXPECT_EQ(picker->thumbnailer()->cached(*grid()->assetForItem(120)), nullptr);

    const std::size_t tilesBefore = view->subviews().size();
    driver.scroll(*view, kit::Point{0, view->contentSize().height - view->bounds().height()});
    ASSERT_TRUE(loop().runUntil([&] {
        return grid()->visibleThumbnailsShown() && grid()->pendingThumbnails() == 0;
    }));
    auto last = view->tileForItem(120);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->asset()->path(), path(1));
    EXPECT_TRUE(last->thumbnailView()->image());
    EXPECT_FALSE(view->tileForItem(1));
    // Tiles were reused, not added per row scrolled past.
    EXPECT_LE(view->subviews().size(), tilesBefore + 4);

    // A choice made far down survives scrolling back to the top and is handed over.
    driver.tap(*last);
    driver.scroll(*view, kit::Point{0, 0});
    runUntilIdle();
    // The checked state comes from the selection, not the tile, so photo 1 is still chosen after
    // its tile is recycled.
    EXPECT_FALSE(view->tileForItem(1)->isChecked());
    driver.scroll(*view, kit::Point{0, view->contentSize().height - view->bounds().height()});
    EXPECT_TRUE(view->tileForItem(120)->isChecked());
    tapDone();
    EXPECT_EQ(resultPaths(), (std::vector<std::string>{path(1)}));
}

TEST_F(MultiPhotoPickerControllerTest, EscapeTwiceDuringADecodeClosesAtOnceAndCancelsIt) {
    addPhotos(3);
    makePicker();
    // The newest photo's decode is held at its start as a slow one would be.
    pickertest::DecodeLatch hold(path(3));
    picker->thumbnailer()->setDecodeHook(hold.hook());
    picker->show(*home, true);
    advance(kit::kTransitionDuration);
    ASSERT_TRUE(grid());
    // Waits until the decode thread is actually inside the hook before pressing Escape.
    ASSERT_TRUE(hold.waitEntered());

    // Escape twice on the window's keyboard: back to the album list, closed.
    kit::InputRouter router(window);
    router.escape();
    advance(0.5);
    router.escape();
    advance(kit::kTransitionDuration);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    std::weak_ptr<MultiPhotoPickerController> closed = picker;
    picker.reset();
    runUntilIdle();
    // The picker must be freed while its decode thread is still blocked, so closing does not join
    // or wait on it.
    EXPECT_TRUE(closed.expired()) << "the picker and its thumbnailer are gone";
    // All of that while the decode was still held: nothing waited for it.
    EXPECT_EQ(hold.left(), 0);

    hold.release();
    // After release, the reaper joins the leftover thread. The decode leaves once, reports itself
    // cancelled, and no thread is left pending.
    kit::ThreadReaper::shared().joinAll();
    EXPECT_EQ(hold.left(), 1);
    EXPECT_EQ(hold.cancelled(), 1) << "closing cancelled the decode";
    EXPECT_EQ(kit::ThreadReaper::shared().pending(), 0u);
}

TEST_F(MultiPhotoPickerControllerTest, ATileThatLeavesAndComesBackDuringItsDecodeCostsOneDecode) {
    jpeg = phototest::makeJpeg(64, 48);
    addPhotos(120);
    makePicker();
    // The newest photo, the first tile, decodes slowly.
    pickertest::DecodeLatch hold(path(120));
    picker->thumbnailer()->setDecodeHook(hold.hook());
    picker->show(*home, true);
    advance(kit::kTransitionDuration);
    ASSERT_TRUE(grid());
    ASSERT_TRUE(hold.waitEntered());
    auto view = grid()->gridView();
    const std::size_t first = itemOf(120);
    ASSERT_TRUE(view->tileForItem(first));
    // The rest of the first screen is in.
    ASSERT_TRUE(loop().runUntil([&] { return grid()->pendingThumbnails() == 1; }));

    // The hand turns the wheel over the grid, to its end and back.
    kit::InputRouter router(window);
    // Turns the wheel at the view's visible centre, converted to window coordinates, then lets a
    // second of animation run.
    auto turn = [&](double steps) {
        const kit::Point middle = view->convertPointTo(
            kit::Point{view->bounds().width() / 2, view->contentOffset().y + view->bounds().height() / 2}, nullptr);
        router.wheel(middle, 0, steps);
        advance(1.0);
    };
    turn(-200);
    ASSERT_FALSE(view->tileForItem(first)) << "the first tile left";
    // The last screen is in, and nothing is asked for the first tile any more.
    ASSERT_TRUE(loop().runUntil([&] {
        return grid()->visibleThumbnailsShown() && grid()->pendingThumbnails() == 0;
    }));
    turn(200);
    auto tile = view->tileForItem(first);
    ASSERT_TRUE(tile) << "it came back";
    EXPECT_FALSE(tile->thumbnailView()->image());
    // The returning tile has no image and is waiting again, yet the held decode is still the only
    // one.
    EXPECT_EQ(grid()->pendingThumbnails(), 1u) << "asked for again";

    hold.release();
    ASSERT_TRUE(loop().runUntil([&] {
        return grid()->visibleThumbnailsShown() && grid()->pendingThumbnails() == 0;
    }));
    EXPECT_TRUE(view->tileForItem(first)->thumbnailView()->image());
    EXPECT_EQ(hold.entered(), 1) << "the photo was decoded once";
    auto thumbnailer = picker->thumbnailer();
    // Equal counts mean each cached thumbnail cost one decode: the returning tile joined the held
    // decode instead of starting a second.
    EXPECT_EQ(thumbnailer->decodeCount(), thumbnailer->cacheSize()) << "no photo decoded twice";
}

}  // namespace
