/*
 * Shows one album as a grid of tiles and drives its thumbnails and selection. The grid calls
 * configureTile() for each tile and loadThumbnails() whenever visibility changes. loadThumbnails()
 * sends requests to the picker's thumbnailer and records them in pending_ by asset identifier.
 * thumbnailArrived() clears that record, puts the image on visible tiles and, once the screen is
 * filled, calls loadThumbnails() again for the next screenful. Callbacks hold the controller and
 * picker weakly, so an answer or tap after either is gone does nothing. The destructor cancels
 * whatever is still pending.
 */
#include "kit/photos/AssetsViewController.h"

#include <algorithm>
#include <unordered_set>

#include "kit/foundation/Log.h"
#include "kit/photos/MultiPhotoPickerController.h"

namespace kit {

namespace {
// A lower number is more urgent: tiles on screen use 0, and the screenful below them uses 1.
constexpr int kVisiblePriority = 0;
constexpr int kAheadPriority = 1;
}  // namespace

AssetsViewController::AssetsViewController(std::weak_ptr<MultiPhotoPickerController> picker,
                                           std::shared_ptr<AssetsGroup> group)
    : picker_(std::move(picker)), group_(std::move(group)) {}

AssetsViewController::~AssetsViewController() {
    // Requests still outstanding are cancelled so the thumbnailer does no decoding for a grid that
    // is gone.
    if (auto picker = picker_.lock())
        for (const auto& [id, pending] : pending_) picker->thumbnailer()->cancel(pending.ticket);
}

void AssetsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto picker = picker_.lock();
    setTitle(group_->name());
    view()->setBackgroundColor(Color::whiteColor());
    const Rect b = view()->bounds();
    grid_ = AssetsGridView::create(Rect(0, 64, b.width(), b.height() - 64));
    grid_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    view()->addSubview(grid_);

    std::weak_ptr<AssetsViewController> weak =
        std::static_pointer_cast<AssetsViewController>(shared_from_this());
    // The camera tile takes the frame of grid item 0.
    cameraTile_ = CameraTile::create(grid_->frameForItem(0));
    if (picker)
        cameraTile_->configure(picker->hasCamera(), picker->texts().cameraTitle,
                               picker->texts().noCameraTitle);
    cameraTile_->addTarget(
        [weak](Control&) {
            if (auto self = weak.lock()) self->cameraTapped();
        },
        ControlEvent::TouchUpInside);
    // With no picker, the tile is still added as the leading tile.
    if (!picker || picker->showsCameraTile()) grid_->setLeadingTile(cameraTile_);

    grid_->setConfigure([weak](AssetTile& tile, std::size_t item) {
        if (auto self = weak.lock()) self->configureTile(tile, item);
    });
    grid_->setVisibilityHandler([weak] {
        if (auto self = weak.lock()) self->loadThumbnails();
    });
    // Lists the album (names and dates only) and asks for the first screen.
    grid_->setItemCount(grid_->firstPhotoItem() + group_->numberOfAssets());

    if (picker) {
        std::weak_ptr<MultiPhotoPickerController> weakPicker = picker;
        navigationItem()->setRightBarButtonItem(
            picker->makeBarItem(picker->texts().doneTitle, [weakPicker] {
                if (auto p = weakPicker.lock()) p->finishPicking();
            }));
    }
}

void AssetsViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    refreshChecks();
}

std::shared_ptr<PhotoAsset> AssetsViewController::assetForItem(std::size_t item) const {
    // Before viewDidLoad there is no grid, and item 0 is taken as the camera tile. With the camera
    // tile shown, item 5 is the album's photo at index 4.
    const std::size_t first = grid_ ? grid_->firstPhotoItem() : 1;
    return item < first ? nullptr : group_->assetAt(item - first);
}

bool AssetsViewController::visibleThumbnailsShown() const {
    if (!grid_) return false;
    // A visible tile with no asset, such as the camera tile, does not count.
    for (const auto& tile : grid_->visibleTiles())
        if (tile->asset() && !tile->thumbnailView()->image()) return false;
    return true;
}

void AssetsViewController::configureTile(AssetTile& tile, std::size_t item) {
    auto asset = assetForItem(item);
    tile.setAsset(asset);
    // Tiles are reused, so the tap action is added only to a tile that has none yet; adding one on
    // every configure would stack actions.
    if (tile.actionCount(ControlEvent::TouchUpInside) == 0) {
        std::weak_ptr<AssetsViewController> weak =
            std::static_pointer_cast<AssetsViewController>(shared_from_this());
        tile.addTarget(
            [weak](Control& sender) {
                if (auto self = weak.lock()) self->tileTapped(static_cast<AssetTile&>(sender));
            },
            ControlEvent::TouchUpInside);
    }
    auto picker = picker_.lock();
    if (!asset || !picker) return;
    // The thumbnailer's cache comes first, then any thumbnail the asset adopted when chosen. A
    // null leaves the tile to be filled when its request answers.
    auto thumbnail = picker->thumbnailer()->cached(*asset);
    if (!thumbnail) thumbnail = asset->cachedThumbnail();
    tile.setThumbnail(thumbnail);
    tile.setChecked(picker->selection().contains(*asset));
}

void AssetsViewController::loadThumbnails() {
    auto picker = picker_.lock();
    if (!picker || !grid_) return;
    Thumbnailer& thumbnailer = *picker->thumbnailer();
    // The batch lives until the method returns, spanning every cancel and request below.
    Thumbnailer::Batch batch(thumbnailer);
    auto [first, last] = grid_->visibleItems();
    // The camera tile is never requested, and last is kept at or above first so neither range is
    // reversed. Say items 0 to 12 are visible, 12 fit on a screen and there are 100 items. Then
    // items 1 to 11 are asked at once and items 12 to 23 ahead.
    first = std::max(grid_->firstPhotoItem(), first);
    last = std::max(first, last);
    const std::size_t ahead = grid_->itemsPerScreen();
    const std::size_t end = std::min(grid_->itemCount(), last + ahead);

    // Requests outside the visible rows and the screenful below them go.
    std::unordered_set<std::string> wanted;
    for (std::size_t item = first; item < end; ++item)
        if (auto asset = assetForItem(item)) wanted.insert(asset->identifier());
    // Requests for photos that left both ranges are cancelled and forgotten, so a fast scroll does
    // not queue decodes for tiles long gone.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!wanted.count(it->first)) {
            thumbnailer.cancel(it->second.ticket);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }

    std::weak_ptr<AssetsViewController> weak =
        std::static_pointer_cast<AssetsViewController>(shared_from_this());
    // ask() skips any photo that already has an image somewhere: an adopted thumbnail, a filled
    // tile or the cache.
    auto ask = [&](std::size_t item, int priority) {
        auto asset = assetForItem(item);
        if (!asset || asset->cachedThumbnail()) return;
        if (auto tile = grid_->tileForItem(item); tile && tile->thumbnailView()->image()) return;
        if (thumbnailer.cached(*asset)) return;
        auto found = pending_.find(asset->identifier());
        if (found != pending_.end()) {
            // An existing request at the same or a more urgent priority is kept; a less urgent one
            // is replaced.
            if (found->second.priority <= priority) return;
            // A photo asked for ahead is now on screen: it goes first.
            thumbnailer.cancel(found->second.ticket);
            pending_.erase(found);
        }
        auto ticket = thumbnailer.request(
            asset, priority, [weak, asset](std::shared_ptr<Image> image, const std::string& error) {
                if (auto self = weak.lock()) self->thumbnailArrived(asset, std::move(image), error);
            });
        pending_[asset->identifier()] = Pending{ticket, priority};
    };
    for (std::size_t item = first; item < last; ++item) ask(item, kVisiblePriority);
    // The next screenful only once this one is in: decoding ahead must not
    // take processors from the tiles on screen.
    const bool screenPending =
        std::any_of(pending_.begin(), pending_.end(),
                    [](const auto& entry) { return entry.second.priority == kVisiblePriority; });
    // While any visible request is outstanding, nothing is asked ahead; thumbnailArrived calls
    // back in once the screen is filled.
    if (screenPending) return;
    for (std::size_t item = last; item < end; ++item) ask(item, kAheadPriority);
}

void AssetsViewController::thumbnailArrived(const std::shared_ptr<PhotoAsset>& asset,
                                            std::shared_ptr<Image> image,
                                            const std::string& error) {
    // The record is dropped first so that the checks below see this request as answered.
    pending_.erase(asset->identifier());
    auto picker = picker_.lock();
    if (!image) {
        Log::line("Skipping photo " + asset->path() + ": " + error);
        // A failed decode removes the photo from the album and the selection and shrinks the grid,
        // which moves every later photo up one item.
        group_->removeAsset(*asset);
        if (picker) picker->selection().remove(*asset);
        if (grid_) grid_->setItemCount(grid_->firstPhotoItem() + group_->numberOfAssets());
        return;
    }
    if (picker) {
        // The selection entry, when it holds a photo asset, adopts the image as well as the
        // album's asset.
        if (auto index = picker->selection().indexOf(*asset)) {
            // Chosen photos keep their thumbnail beyond the cache's reach.
            asset->adoptThumbnail(image);
            const auto& chosen = picker->selection().items()[*index];
            if (auto* a = std::get_if<std::shared_ptr<PhotoAsset>>(&chosen)) (*a)->adoptThumbnail(image);
        }
    }
    if (!grid_) return;
    for (const auto& tile : grid_->visibleTiles())
        if (tile->asset() == asset) tile->setThumbnail(image);
    // The screen is complete: ask for the next one.
    if (visibleThumbnailsShown() &&
        std::none_of(pending_.begin(), pending_.end(), [](const auto& entry) {
            return entry.second.priority == kAheadPriority;
        }))
        loadThumbnails();
}

void AssetsViewController::tileTapped(AssetTile& tile) {
    auto picker = picker_.lock();
    auto asset = tile.asset();
    if (!picker || !asset) return;
    // toggle reports Refused when adding would go past the selection limit; the picker then tells
    // the user.
    switch (picker->selection().toggle(asset)) {
        case PickerSelection::Change::Refused:
            picker->selectionLimitReached();
            return;
        case PickerSelection::Change::Added:
            // The chosen photo keeps the tile's current thumbnail, so it stays shown after the
            // cache drops it.
            if (auto thumbnail = tile.thumbnailView()->image()) asset->adoptThumbnail(thumbnail);
            tile.setChecked(true);
            return;
        case PickerSelection::Change::Removed:
            tile.setChecked(false);
            return;
    }
}

void AssetsViewController::cameraTapped() {
    auto picker = picker_.lock();
    // A tile set up without a camera does nothing when tapped.
    if (!picker || !cameraTile_->hasCamera()) return;
    picker->takePicture();
}

void AssetsViewController::refreshChecks() {
    auto picker = picker_.lock();
    if (!picker || !grid_) return;
    for (const auto& tile : grid_->visibleTiles())
        if (tile->asset()) tile->setChecked(picker->selection().contains(*tile->asset()));
}

}  // namespace kit
