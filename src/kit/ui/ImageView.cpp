/*
 * Implements a view that shows one of two shared images. Each setter stores its value and calls
 * noteChange. currentImage chooses the highlighted image only while highlighted and one is set,
 * otherwise the plain image, and sizeThatFits reports that image's size.
 */
#include "kit/ui/ImageView.h"

namespace kit {

std::shared_ptr<ImageView> ImageView::create(std::shared_ptr<Image> image) {
    auto v = std::make_shared<ImageView>(Rect());
    if (image) {
        v->setFrame(Rect(Point{}, image->size()));
        v->setImage(std::move(image));
    }
    return v;
}

std::shared_ptr<ImageView> ImageView::create(Rect frame) {
    return std::make_shared<ImageView>(frame);
}

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void ImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    noteChange();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
    highlightedImage_ = std::move(image);
    noteChange();
}

void ImageView::setHighlighted(bool on) {
    highlighted_ = on;
    noteChange();
}

std::shared_ptr<Image> ImageView::currentImage() const {
    // Highlighted without a highlighted image falls back to the plain image, which may itself be
    // null.
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

Size ImageView::sizeThatFits(Size) const {
    auto img = currentImage();
    return img ? img->size() : Size{0, 0};
}

}  // namespace kit
