#pragma once
// The home screen, root of the application's navigation controller: the
// photos the user chose in a three-column grid, the place line with the place
// that will be written into them, the place choosers (strip, locate button,
// "hot" item), "clean", and the finish button that stores a copy of every
// photo with the place's coordinates in the photo library.
//
// The place: an empty record made when the screen loads, filled by the answer
// of the home-screen position service (Location) until the user chooses a
// place in a picker or the hot list; from then on the chosen place stays and
// later answers of the service are ignored.
//
// The place line: the answer's first address line (or its parts), the
// fallback place's names as for a chosen place, or, when the service gives
// up before any place was found, its failure text.
//
// Saving: every photo is handed to the photo writer with the place's
// coordinates read at single precision (as the place texts are always read);
// coordinates in the GCJ-02 map datum are first converted back to WGS-84,
// the datum photo metadata is read in. A place made from the device's own
// fix is written at that fix, with no conversion at all. The outcome waits for every write:
// the photos written leave the grid; when all succeeded the success overlay
// "修改图片已保存到相册" shows, otherwise the error overlay says how many
// photos could not be saved and those stay in the grid. A place without
// usable coordinates shows "未选择地址" and writes nothing. The finish button
// stays disabled while writes are outstanding.
//
// Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/location/GeoLocation.h"
#include "kit/photos/PickerSelection.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "shell/QVCustomerSettingAreaItem.h"

class Location;

class PXHomeViewController : public kit::ViewController {
public:
    // One chosen photo, as the multi-photo picker returns it: a library
    // asset or a plain image from the picker's camera tile.
    using Photo = kit::PickerItem;

    static constexpr std::size_t kMaxPhotos = 9;
    static constexpr const char* kSavedText = "修改图片已保存到相册";
    static constexpr const char* kNoPlaceText = "未选择地址";
    // The error overlay's text for n photos that could not be saved.
    static std::string failedText(std::size_t count);

    PXHomeViewController() = default;

    // The chosen photos in grid order.
    std::vector<Photo>& assets() { return assets_; }
    const std::vector<Photo>& assets() const { return assets_; }
    void setAssets(std::vector<Photo> assets) { assets_ = std::move(assets); }
    // The grid container; made and added to the screen's view on first ask.
    std::shared_ptr<kit::ScrollView> scrollView();
    void setScrollView(const std::shared_ptr<kit::ScrollView>& scrollView) { scrollView_ = scrollView; }

    const std::shared_ptr<kit::Label>& locationLabel() const { return locationLabel_; }
    const std::shared_ptr<kit::Button>& chooseButton() const { return chooseButton_; }
    const std::shared_ptr<kit::Button>& locateButton() const { return locateButton_; }
    const std::shared_ptr<kit::Button>& finishButton() const { return finishButton_; }
    const std::shared_ptr<kit::TableView>& mainTableView() const { return mainTableView_; }

    // The place that will be written.
    const std::shared_ptr<QVCustomerSettingAreaItem>& selectedAreaItem() const { return selectedAreaItem_; }
    void setSelectedAreaItem(std::shared_ptr<QVCustomerSettingAreaItem> item) {
        selectedAreaItem_ = std::move(item);
    }

    // The position service asked when the screen loads; the shared one
    // unless another is given before the view loads. Held weakly: the
    // service outlives the screen.
    void setLocationService(const std::shared_ptr<Location>& service) { locationService_ = service; }

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLoad() override;
    // A table of the main screen's size; nothing calls it.
    void setUpTableView();
    // Does nothing.
    void setUpLocationView() {}
    // Rebuilds the grid: a tile per photo and the add tile after them.
    void reloadScrollView();
    // Passes the warning on; the photos and the place are kept.
    void didReceiveMemoryWarning() override;
    // Opens the multi-photo picker with the current photos pre-selected.
    void photoSelectet();
    // The hot-places list.
    void rightBarButtonAction();
    // The place picker of the preferred language's map road.
    void gotoLocationMapAction();
    // "clean": no photos any more; the place stays.
    void leftBarButtonAction();
    void finishButtonAction();

    // The picker's answer: the whole new selection.
    void didPickPhotos(const std::vector<Photo>& photos);
    // The position service's answer: an address dictionary, the fallback's
    // place record, or nil with the failure text.
    void didGetAddress(const std::optional<kit::Dictionary>& addressDict,
                       const std::optional<std::string>& error = std::nullopt);
    // The place callback handed to the choosers.
    UpdateLocationBlock placeCallback();
    void didChoosePlace(const std::shared_ptr<QVCustomerSettingAreaItem>& place);

    // True once the user chose a place; the service's answers are ignored then.
    bool hasChosenPlace() const { return placeChosen_; }
    // True while writes of a save are outstanding.
    bool isSaving() const { return saving_; }

    // The WGS-84 coordinate to write: the device fix the place was made
    // from, else what the place's texts give; nullopt when the place has no
    // usable coordinates.
    static std::optional<kit::LocationCoordinate2D> photoCoordinate(const QVCustomerSettingAreaItem& place);
    // The place line of a chosen place: its detail, or five parts joined by
    // blanks.
    static std::string placeLineForPlace(const QVCustomerSettingAreaItem& place);
    // The text of one address value: a non-empty text, else "".
    static std::string textValue(const kit::Value* value);

private:
    struct SaveRun;
    // Enabled red with photos, disabled grey without (and while saving).
    void applyFinishButtonRule();
    void setBarItems(bool left);
    void saveFinished(const std::shared_ptr<SaveRun>& run);
    void didGetPlaceRecord(const kit::Dictionary& dict);
    void didFailToGetAddress(const std::optional<std::string>& error);

    std::vector<Photo> assets_;
    std::weak_ptr<kit::ScrollView> scrollView_;
    std::shared_ptr<kit::Label> locationLabel_;
    std::shared_ptr<kit::Button> chooseButton_;
    std::shared_ptr<kit::Button> locateButton_;
    std::shared_ptr<kit::Button> finishButton_;
    std::shared_ptr<QVCustomerSettingAreaItem> selectedAreaItem_;
    std::shared_ptr<kit::TableView> mainTableView_;
    std::shared_ptr<kit::View> locationView_;
    std::weak_ptr<Location> locationService_;
    bool placeChosen_ = false;
    bool saving_ = false;
};
