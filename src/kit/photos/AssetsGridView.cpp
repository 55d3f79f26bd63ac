/*
 * Lays out items in rows of kColumns square tiles, with all geometry derived from the view's
 * width. AssetTiles exist only for the photo items in the visible rows: updateTiles recycles tiles
 * that left the range into reuse_, fills new items through configure_, and then calls the
 * visibility handler. It runs on every scroll and, with reconfigure, on every reload, which
 * setItemCount and width changes trigger.
 */
#include "kit/photos/AssetsGridView.h"

#include <algorithm>
#include <cmath>

namespace kit {

std::shared_ptr<AssetsGridView> AssetsGridView::create(Rect frame) {
    return std::make_shared<AssetsGridView>(frame);
}

AssetsGridView::AssetsGridView(Rect frame) : ScrollView(frame) {
    setBackgroundColor(Color::whiteColor());
    setShowsHorizontalScrollIndicator(false);
}

void AssetsGridView::setLeadingTile(std::shared_ptr<View> tile) {
    if (leading_) leading_->removeFromSuperview();
    leading_ = std::move(tile);
    if (leading_) {
        // The leading tile is not in tiles_ and is never recycled. It is placed again in
        // layoutSubviews when the width changes.
        leading_->setFrame(frameForItem(0));
        addSubview(leading_);
    }
}

void AssetsGridView::setItemCount(std::size_t count) {
    count_ = count;
    reloadData();
}

void AssetsGridView::reloadData() {
    const double side = tileSide();
    // This is a ceiling division: 9 items make 3 rows. With side 78 the content height is 2 + 3 *
    // 80 = 242.
    const std::size_t rows = (count_ + kColumns - 1) / kColumns;
    setContentSize(Size{bounds().width(), kSpacing + double(rows) * (side + kSpacing)});
    updateTiles(true);
}

double AssetsGridView::tileSide() const {
    // The floor of 1 keeps the pitch positive when the width is 10 or less, for example 0 before
    // layout, so the divisions in visibleItems stay finite.
    return std::max(1.0, (bounds().width() - kSpacing * (kColumns + 1)) / kColumns);
}

Rect AssetsGridView::frameForItem(std::size_t item) const {
    const double side = tileSide();
    // For item 5 this gives column 1 and row 1, so the origin is (82, 82) when side is 78.
    const double column = double(item % kColumns), row = double(item / kColumns);
    return Rect(kSpacing + column * (side + kSpacing), kSpacing + row * (side + kSpacing), side,
                side);
}

std::pair<std::size_t, std::size_t> AssetsGridView::visibleItems() const {
    const double pitch = tileSide() + kSpacing;
    // The clamps keep a bounce above the content from making the row numbers negative.
    const double top = std::max(0.0, contentOffset().y);
    const double bottom = std::max(top, contentOffset().y + bounds().height());
    const std::size_t firstRow = std::size_t(std::floor(top / pitch));
    // With offset 100, height 200 and pitch 80, firstRow is 1 and endRow is ceil(300 / 80) = 4, so
    // the items are [4, 16), cut to count_.
    const std::size_t endRow = std::size_t(std::ceil(bottom / pitch));
    const std::size_t first = std::min(count_, firstRow * kColumns);
    const std::size_t last = std::min(count_, endRow * kColumns);
    return {first, std::max(first, last)};
}

std::size_t AssetsGridView::itemsPerScreen() const {
    const double pitch = tileSide() + kSpacing;
    // The extra row covers a row cut at each edge: height 200 with pitch 80 gives (3 + 1) * 4 =
    // 16.
    return std::size_t(std::ceil(bounds().height() / pitch) + 1) * kColumns;
}

std::shared_ptr<AssetTile> AssetsGridView::tileForItem(std::size_t item) const {
    auto it = tiles_.find(item);
    return it == tiles_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<AssetTile>> AssetsGridView::visibleTiles() const {
    std::vector<std::shared_ptr<AssetTile>> out;
    // Tiles come in item order because tiles_ is ordered by item.
    for (const auto& [item, tile] : tiles_) out.push_back(tile);
    return out;
}

void AssetsGridView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The tile side depends only on the width, so height changes need no reload. laidOutWidth_
    // starts at -1, so the first layout always reloads.
    if (bounds().width() != laidOutWidth_) {
        laidOutWidth_ = bounds().width();
        if (leading_) leading_->setFrame(frameForItem(0));
        reloadData();
    }
}

void AssetsGridView::contentOffsetDidChange() { updateTiles(false); }

void AssetsGridView::updateTiles(bool reconfigure) {
    const auto range = visibleItems();
    // The leading item never gets an AssetTile.
    const std::size_t first = std::max(firstPhotoItem(), range.first);
    const std::size_t last = std::max(first, range.second);
    // Tiles that left the visible rows (or all, on reload) go to the reuse pool.
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        // On reload every tile is recycled, so configure_ runs again for every visible item.
        if (reconfigure || it->first < first || it->first >= last) {
            it->second->setHidden(true);
            it->second->setAsset(nullptr);
            reuse_.push_back(it->second);
            it = tiles_.erase(it);
        } else {
            ++it;
        }
    }
    for (std::size_t item = first; item < last; ++item) {
        if (tiles_.count(item)) continue;
        std::shared_ptr<AssetTile> tile;
        if (!reuse_.empty()) {
            tile = reuse_.back();
            reuse_.pop_back();
        } else {
            tile = AssetTile::create(frameForItem(item));
            // A new tile is added as a subview only once; recycled tiles stay subviews and are
            // only hidden.
            addSubview(tile);
        }
        tile->setFrame(frameForItem(item));
        tile->setTag(int(item));
        tile->setHidden(false);
        // The checked state is cleared, so configure_ must set it again for chosen items.
        tile->setChecked(false);
        tiles_[item] = tile;
        if (configure_) configure_(*tile, item);
    }
    // This compares the unclamped range, so the handler runs only on reloads and when the visible
    // rows actually change.
    const bool changed = reconfigure || range != shown_;
    shown_ = range;
    if (changed && visibility_) visibility_();
}

}  // namespace kit
