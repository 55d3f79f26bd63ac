/*
 * Keeps the picker's choices as an ordered vector of variant items, searched linearly: library
 * assets are matched by identifier, while camera images are only appended and never looked up.
 */
#include "kit/photos/PickerSelection.h"

namespace kit {

// Returns the first asset whose identifier matches; image items and null asset pointers never
// match.
std::optional<std::size_t> PickerSelection::indexOf(const PhotoAsset& asset) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const auto* chosen = std::get_if<std::shared_ptr<PhotoAsset>>(&items_[i]);
        if (chosen && *chosen && (*chosen)->identifier() == asset.identifier()) return i;
    }
    return std::nullopt;
}

void PickerSelection::setItems(std::vector<PickerItem> items) {
    // Clearing first lets contains() below see only the items kept so far, so a later repeat of a
    // photo is dropped and the first one's position is kept.
    items_.clear();
    for (auto& item : items) {
        if (auto* asset = std::get_if<std::shared_ptr<PhotoAsset>>(&item)) {
            if (!*asset || contains(**asset)) continue;
        } else if (!std::get<std::shared_ptr<Image>>(item)) {
            continue;
        }
        items_.push_back(std::move(item));
    }
}

PickerSelection::Change PickerSelection::toggle(const std::shared_ptr<PhotoAsset>& asset) {
    if (!asset) return Change::Refused;
    // Removal comes before the isFull() check, so a full selection can still un-choose.
    if (auto index = indexOf(*asset)) {
        items_.erase(items_.begin() + std::ptrdiff_t(*index));
        return Change::Removed;
    }
    if (isFull()) return Change::Refused;
    items_.push_back(asset);
    return Change::Added;
}

PickerSelection::Change PickerSelection::addImage(const std::shared_ptr<Image>& image) {
    // Images are not checked for repeats, so adding the same pointer twice gives two entries.
    if (!image || isFull()) return Change::Refused;
    items_.push_back(image);
    return Change::Added;
}

bool PickerSelection::remove(const PhotoAsset& asset) {
    auto index = indexOf(asset);
    if (!index) return false;
    items_.erase(items_.begin() + std::ptrdiff_t(*index));
    return true;
}

}  // namespace kit
