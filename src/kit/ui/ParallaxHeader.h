#pragma once
// A table header with a picture that moves at half speed while the table
// scrolls up and stretches while it is pulled down, with a title label over
// the picture's lower part. The table's scroll handler calls
// layoutHeaderViewForScrollViewOffset with the content offset.
//
// The header lies under the status bar and the navigation bar (kBarsHeight
// points) when the table fills its screen, so the title label starts just
// below them and reaches to kTitleMargin above the header's bottom; its text
// is centred in it. A field of kTitleHeight placed at the label's top (the
// screens put their search bar there) stays clear of the title's text: the
// label is tall enough for the text to sit below such a field, and a pull
// only moves the label further down.
//
// Over the picture lies a blurred copy of it (blurredImageView), clear
// while the table is at its top and fading in as it scrolls up: fully there
// after half the header's height. refreshBlurViewForNewImage makes that copy
// from the picture shown now (a screen calls it when it appears and after
// changing the picture).

#include <memory>

#include "kit/ui/Image.h"
#include "kit/ui/View.h"

namespace kit {

class ImageView;
class Label;

class ParallaxHeader : public View {
public:
    // The height of the field that may sit at the title label's top.
    static constexpr double kTitleHeight = 44;
    // The status bar and the navigation bar above the header.
    static constexpr double kBarsHeight = 64;
    // The gap between the title label and the header's bottom.
    static constexpr double kTitleMargin = 8;

    static std::shared_ptr<ParallaxHeader> parallaxHeaderViewWithImage(std::shared_ptr<Image> image, Size size);
    ParallaxHeader(std::shared_ptr<Image> image, Size size);

    // A box blur's radius, in points, of the blurred copy.
    static constexpr double kBlurRadius = 5;

    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ImageView>& blurredImageView() const { return blurredImageView_; }
    void refreshBlurViewForNewImage();
    // The picture blurred (three box-blur passes of radius points each way,
    // edges extended); nullptr when it has no pixels.
    static std::shared_ptr<Image> blurredImage(const Image& image, double radius);
    const std::shared_ptr<Label>& headerTitleLabel() const { return titleLabel_; }
    std::shared_ptr<Image> headerImage() const;
    void setHeaderImage(std::shared_ptr<Image> image);
    Size defaultSize() const { return size_; }

    // Scrolled up (y > 0): the header keeps its frame and the picture moves
    // down inside it by y / 2, so it leaves at half speed. Pulled down
    // (y < 0): the header grows upwards by -y and the picture fills it; the
    // title label keeps its distance to the header's bottom.
    void layoutHeaderViewForScrollViewOffset(Point offset);

private:
    void placeTitleLabel();

    Size size_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<ImageView> blurredImageView_;
    std::shared_ptr<Label> titleLabel_;
};

}  // namespace kit
