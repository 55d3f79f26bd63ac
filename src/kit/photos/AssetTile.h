#pragma once
// A cell of the picker's photo grid: the photo's thumbnail filling the
// square tile (aspect fill), and, when the photo is chosen, a light veil
// with a check mark in the top right corner. A tap sends touch-up-inside.

#include <memory>

#include "kit/photos/PhotoAsset.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"

namespace kit {

class AssetTile : public Button {
public:
    static constexpr double kCheckSize = 24;

    static std::shared_ptr<AssetTile> create(Rect frame = Rect());
    explicit AssetTile(Rect frame = Rect());

    const std::shared_ptr<PhotoAsset>& asset() const { return asset_; }
    // A new asset clears the thumbnail until one is given.
    void setAsset(std::shared_ptr<PhotoAsset> asset);
    const std::shared_ptr<ImageView>& thumbnailView() const { return thumbnailView_; }
    void setThumbnail(std::shared_ptr<Image> thumbnail);
    bool isChecked() const { return checked_; }
    void setChecked(bool checked);
    const std::shared_ptr<View>& checkView() const { return checkView_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<PhotoAsset> asset_;
    std::shared_ptr<ImageView> thumbnailView_;
    std::shared_ptr<View> veil_;
    std::shared_ptr<View> checkView_;
    bool checked_ = false;
    bool markLoaded_ = false;
};

}  // namespace kit
