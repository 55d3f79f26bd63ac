#pragma once
// The picker's selection: library photos and pictures taken with the camera
// tile, in the order they were chosen, at most a given number.
//
// Library photos are told apart by identifier (the file's path), so a photo
// handed in as pre-selection matches the same file listed again. Pictures
// from the camera have no identifier and are only ever added and removed
// as the objects they are.
//
// Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/photos/PhotoAsset.h"
#include "kit/ui/Image.h"

namespace kit {

// One chosen photo: a library asset or a plain image (from the camera).
using PickerItem = std::variant<std::shared_ptr<PhotoAsset>, std::shared_ptr<Image>>;

class PickerSelection {
public:
    static constexpr std::size_t kDefaultLimit = 9;

    enum class Change { Added, Removed, Refused };

    explicit PickerSelection(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    std::size_t limit() const { return limit_; }
    // A limit of 0 means no limit. Lowering the limit keeps what is chosen.
    void setLimit(std::size_t limit) { limit_ = limit; }

    const std::vector<PickerItem>& items() const { return items_; }
    std::size_t count() const { return items_.size(); }
    bool isFull() const { return limit_ != 0 && items_.size() >= limit_; }
    bool contains(const PhotoAsset& asset) const { return indexOf(asset).has_value(); }
    std::optional<std::size_t> indexOf(const PhotoAsset& asset) const;

    // Replaces the selection (pre-selection); empty items are dropped, repeated
    // photos kept once. Everything given is kept, even beyond the limit: what
    // the user chose before is never lost by opening the picker.
    void setItems(std::vector<PickerItem> items);
    // Chooses the asset, or un-chooses it when chosen; Refused when full.
    Change toggle(const std::shared_ptr<PhotoAsset>& asset);
    // Adds a camera picture; Refused when full or null.
    Change addImage(const std::shared_ptr<Image>& image);
    // Forgets an asset that turned out unreadable; answers whether it was chosen.
    bool remove(const PhotoAsset& asset);

private:
    std::size_t limit_;
    std::vector<PickerItem> items_;
};

}  // namespace kit
