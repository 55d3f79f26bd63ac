#pragma once
// The picker's photo grid: square tiles in four columns with thin gaps, in a
// scroll view. With a leading tile (the camera tile) item 0 is that tile and
// the photos start at item 1; without one they start at item 0. Photo tiles
// are made only for the rows that cross the visible area and
// reused as the grid scrolls, so a library of thousands of photos costs a
// screenful of views.
//
// After every change of the visible rows the grid calls its visibility
// handler, which loads what the new tiles show.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "kit/photos/AssetTile.h"
#include "kit/ui/ScrollView.h"

namespace kit {

class AssetsGridView : public ScrollView {
public:
    static constexpr int kColumns = 4;
    static constexpr double kSpacing = 2;

    // Fills a tile for a photo item.
    using Configure = std::function<void(AssetTile& tile, std::size_t item)>;
    using VisibilityHandler = std::function<void()>;

    static std::shared_ptr<AssetsGridView> create(Rect frame = Rect());
    explicit AssetsGridView(Rect frame = Rect());

    void setConfigure(Configure configure) { configure_ = std::move(configure); }
    void setVisibilityHandler(VisibilityHandler handler) { visibility_ = std::move(handler); }
    void setLeadingTile(std::shared_ptr<View> tile);
    const std::shared_ptr<View>& leadingTile() const { return leading_; }
    // The first photo item: 1 after a leading tile, else 0.
    std::size_t firstPhotoItem() const { return leading_ ? 1 : 0; }

    // Items, the leading tile included.
    std::size_t itemCount() const { return count_; }
    void setItemCount(std::size_t count);
    // Forgets every photo tile's content and fills the visible ones again.
    void reloadData();

    double tileSide() const;
    Rect frameForItem(std::size_t item) const;
    // The items whose rows cross the visible area: [first, last).
    std::pair<std::size_t, std::size_t> visibleItems() const;
    // Items of one screenful (the visible rows' worth).
    std::size_t itemsPerScreen() const;
    // The photo tile showing an item, nullptr when it is not on screen.
    std::shared_ptr<AssetTile> tileForItem(std::size_t item) const;
    std::vector<std::shared_ptr<AssetTile>> visibleTiles() const;

    void layoutSubviews() override;

protected:
    void contentOffsetDidChange() override;

private:
    void updateTiles(bool reconfigure);
    Configure configure_;
    VisibilityHandler visibility_;
    std::shared_ptr<View> leading_;
    std::size_t count_ = 0;
    double laidOutWidth_ = -1;
    std::pair<std::size_t, std::size_t> shown_{0, 0};
    std::map<std::size_t, std::shared_ptr<AssetTile>> tiles_;
    std::vector<std::shared_ptr<AssetTile>> reuse_;
};

}  // namespace kit
