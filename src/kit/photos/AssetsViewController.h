#pragma once
// The picker's photo grid of one album: the camera tile first (unless the
// picker turns it off), then the album's photos newest first. A tap on a
// photo chooses it or un-chooses it (a tap that would go beyond the
// selection limit is refused); the camera tile takes a picture into the
// selection. The right bar item confirms the selection.
//
// Thumbnails are decoded off the main thread: the visible tiles first, the
// next screenful once those are in, and requests for tiles that scrolled
// away are cancelled. A photo whose decode fails is dropped from the album
// with a log line.

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "kit/photos/AssetsGridView.h"
#include "kit/photos/AssetsGroup.h"
#include "kit/photos/CameraTile.h"
#include "kit/photos/Thumbnailer.h"
#include "kit/ui/ViewController.h"

namespace kit {

class MultiPhotoPickerController;

class AssetsViewController : public ViewController {
public:
    AssetsViewController(std::weak_ptr<MultiPhotoPickerController> picker,
                         std::shared_ptr<AssetsGroup> group);
    ~AssetsViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<AssetsGroup>& group() const { return group_; }
    const std::shared_ptr<AssetsGridView>& gridView() const { return grid_; }
    const std::shared_ptr<CameraTile>& cameraTile() const { return cameraTile_; }
    // The photo of a grid item, nullptr for the camera tile and beyond the end.
    std::shared_ptr<PhotoAsset> assetForItem(std::size_t item) const;
    // Thumbnail requests not yet answered.
    std::size_t pendingThumbnails() const { return pending_.size(); }
    // True when every visible photo tile shows its thumbnail.
    bool visibleThumbnailsShown() const;

private:
    void configureTile(AssetTile& tile, std::size_t item);
    void loadThumbnails();
    void thumbnailArrived(const std::shared_ptr<PhotoAsset>& asset, std::shared_ptr<Image> image,
                          const std::string& error);
    void tileTapped(AssetTile& tile);
    void cameraTapped();
    void refreshChecks();

    std::weak_ptr<MultiPhotoPickerController> picker_;
    std::shared_ptr<AssetsGroup> group_;
    std::shared_ptr<AssetsGridView> grid_;
    std::shared_ptr<CameraTile> cameraTile_;
    struct Pending {
        Thumbnailer::Ticket ticket;
        int priority;
    };
    std::unordered_map<std::string, Pending> pending_;  // by asset identifier
};

}  // namespace kit
