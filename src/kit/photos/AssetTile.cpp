/*
 * Builds the picker's grid cell as a custom button with three subviews stacked in order: the
 * thumbnail, the veil and the check badge. setChecked shows or hides the veil and the badge
 * together, and adds the mark picture to the badge only once. layoutSubviews sizes all three to
 * the tile's bounds.
 */
#include "kit/photos/AssetTile.h"

namespace kit {

std::shared_ptr<AssetTile> AssetTile::create(Rect frame) {
    return std::make_shared<AssetTile>(frame);
}

AssetTile::AssetTile(Rect frame)
    : Button(ButtonType::Custom, frame),
      thumbnailView_(ImageView::create(Rect(0, 0, frame.width(), frame.height()))),
      veil_(View::create(Rect(0, 0, frame.width(), frame.height()))),
      checkView_(View::create(Rect())) {
    setClipsToBounds(true);
    setBackgroundColor(Color::white(0.9f));
    thumbnailView_->setContentMode(ContentMode::ScaleAspectFill);
    thumbnailView_->setClipsToBounds(true);
    thumbnailView_->setUserInteractionEnabled(false);
    veil_->setBackgroundColor(Color::white(1.0f, 0.3f));
    veil_->setUserInteractionEnabled(false);
    veil_->setHidden(true);
    // A round green badge with a white ring, drawn by the view itself.
    checkView_->setBackgroundColor(Color::rgba(0.05f, 0.72f, 0.25f));
    checkView_->setCornerRadius(kCheckSize / 2);
    checkView_->setBorderWidth(1.5);
    checkView_->setBorderColor(Color::whiteColor());
    checkView_->setUserInteractionEnabled(false);
    checkView_->setHidden(true);
    addSubview(thumbnailView_);
    addSubview(veil_);
    addSubview(checkView_);
}

void AssetTile::setAsset(std::shared_ptr<PhotoAsset> asset) {
    // Passing the same pointer keeps the current thumbnail. A different asset, including nullptr
    // from the grid's reuse pool, clears it so a reused tile never shows the previous photo.
    if (asset == asset_) return;
    asset_ = std::move(asset);
    thumbnailView_->setImage(nullptr);
}

void AssetTile::setThumbnail(std::shared_ptr<Image> thumbnail) {
    thumbnailView_->setImage(std::move(thumbnail));
}

void AssetTile::setChecked(bool checked) {
    checked_ = checked;
    // The mark is drawn from its picture when a tile is first checked, not
    // for every tile of the first screen.
    if (checked && !markLoaded_) {
        // This is set before the lookup, so a missing "checkMark" picture is looked up only once;
        // the badge then shows without a mark.
        markLoaded_ = true;
        if (auto mark = Image::named("checkMark")) {
            // The inset is 4 on each side: with kCheckSize 24 the mark is 16 by 16 at (4, 4).
            auto markView = ImageView::create(Rect(4, 4, kCheckSize - 8, kCheckSize - 8));
            markView->setImage(mark);
            markView->setContentMode(ContentMode::ScaleAspectFit);
            markView->setUserInteractionEnabled(false);
            checkView_->addSubview(markView);
        }
    }
    veil_->setHidden(!checked);
    checkView_->setHidden(!checked);
}

void AssetTile::layoutSubviews() {
    Button::layoutSubviews();
    const Rect b = bounds();
    thumbnailView_->setFrame(Rect(0, 0, b.width(), b.height()));
    veil_->setFrame(Rect(0, 0, b.width(), b.height()));
    // The badge sits 4 in from the top and right edges: on a 78-wide tile its x is 78 - 24 - 4 =
    // 50.
    checkView_->setFrame(Rect(b.width() - kCheckSize - 4, 4, kCheckSize, kCheckSize));
    // Bringing the veil and then the badge to the front keeps them above the thumbnail in that
    // order, whatever subviews were added since.
    bringSubviewToFront(veil_.get());
    bringSubviewToFront(checkView_.get());
}

}  // namespace kit
