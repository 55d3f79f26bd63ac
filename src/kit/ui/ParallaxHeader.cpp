#include "kit/ui/ParallaxHeader.h"

#include <algorithm>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace kit {

std::shared_ptr<ParallaxHeader> ParallaxHeader::parallaxHeaderViewWithImage(std::shared_ptr<Image> image,
                                                                            Size size) {
    return std::make_shared<ParallaxHeader>(std::move(image), size);
}

ParallaxHeader::ParallaxHeader(std::shared_ptr<Image> image, Size size)
    : View(Rect(0, 0, size.width, size.height)), size_(size) {
    setClipsToBounds(true);
    imageView_ = std::make_shared<ImageView>(Rect(0, 0, size.width, size.height));
    imageView_->setContentMode(ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->setImage(std::move(image));
    addSubview(imageView_);
    titleLabel_ = Label::create(Rect());
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setTextColor(Color::whiteColor());
    titleLabel_->setFont(Font::boldSystemFont(23));
    addSubview(titleLabel_);
    placeTitleLabel();
}

void ParallaxHeader::placeTitleLabel() {
    // At the default size the label runs from below the bars to the margin;
    // a stretched header adds its growth above the label.
    const double height = std::max(0.0, size_.height - kBarsHeight - kTitleMargin);
    const double top = frame().height() - kTitleMargin - height;
    titleLabel_->setFrame(Rect(10, top, std::max(0.0, size_.width - 20), height));
}

std::shared_ptr<Image> ParallaxHeader::headerImage() const { return imageView_->image(); }

void ParallaxHeader::setHeaderImage(std::shared_ptr<Image> image) { imageView_->setImage(std::move(image)); }

void ParallaxHeader::layoutHeaderViewForScrollViewOffset(Point offset) {
    double y = offset.y;
    if (y > 0) {
        setFrame(Rect(0, 0, size_.width, size_.height));
        imageView_->setFrame(Rect(0, y / 2, size_.width, size_.height));
    } else {
        setFrame(Rect(0, y, size_.width, size_.height - y));
        imageView_->setFrame(Rect(0, 0, size_.width, size_.height - y));
    }
    placeTitleLabel();
}

}  // namespace kit
