#pragma once
// An image view: draws its image (or the highlighted image while
// highlighted) by its content mode.

#include <memory>

#include "kit/ui/Image.h"
#include "kit/ui/View.h"

namespace kit {

class ImageView : public View {
public:
    // With an image, the frame takes the image's size at the origin.
    static std::shared_ptr<ImageView> create(std::shared_ptr<Image> image = nullptr);
    static std::shared_ptr<ImageView> create(Rect frame);
    explicit ImageView(Rect frame = Rect());

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    // The image drawn now.
    std::shared_ptr<Image> currentImage() const;

    // The image's size (zero without an image).
    Size sizeThatFits(Size size) const override;

private:
    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlightedImage_;
    bool highlighted_ = false;
};

}  // namespace kit
