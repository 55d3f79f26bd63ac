/*
 * Builds the header from a picture view, a blurred copy over it and a title label, and lays them
 * out for the table's scroll offset. The copy comes from a separable box blur over 32-bit pixels:
 * three row passes and three column passes of the same radius.
 */
#include "kit/ui/ParallaxHeader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace kit {

namespace {

// One box-blur pass along rows (step 1) or columns (step = width) of the
// four channels, edges extended.
void boxPass(std::vector<std::uint32_t>& px, int width, int height, int radius, bool rows) {
    // For rows each line is one row of width pixels; for columns each line is one column of height
    // pixels.
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    std::vector<std::uint32_t> line(static_cast<std::size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> std::uint32_t& {
            i = std::clamp(i, 0, length - 1);
            return rows ? px[static_cast<std::size_t>(l) * width + i] : px[static_cast<std::size_t>(i) * width + l];
        };
        // The line is copied first because the pass writes back into px while the running sum
        // still needs the original values.
        for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = at(i);
        auto get = [&](int i) { return line[static_cast<std::size_t>(std::clamp(i, 0, length - 1))]; };
        std::uint32_t sum[4] = {0, 0, 0, 0};
        // The first window is centred on index 0 with clamped edges. For radius 2 it holds line[0]
        // three times, then line[1] and line[2].
        for (int i = -radius; i <= radius; ++i)
            for (int c = 0; c < 4; ++c) sum[c] += (get(i) >> (8 * c)) & 0xff;
        for (int i = 0; i < length; ++i) {
            std::uint32_t word = 0;
            for (int c = 0; c < 4; ++c)
                word |= ((sum[c] + static_cast<std::uint32_t>(window / 2)) / static_cast<std::uint32_t>(window)) << (8 * c);
            at(i) = word;
            // The window slides by one pixel: the entering pixel is added and the leaving one
            // subtracted. Each channel's sum stays at most 255 times the window.
            for (int c = 0; c < 4; ++c) {
                sum[c] += (get(i + radius + 1) >> (8 * c)) & 0xff;
                sum[c] -= (get(i - radius) >> (8 * c)) & 0xff;
            }
        }
    }
}

}  // namespace

std::shared_ptr<Image> ParallaxHeader::blurredImage(const Image& image, double radius) {
    auto source = image.pixels();
    // No pixels or an empty size gives nullptr.
    if (!source || source->width <= 0 || source->height <= 0) return nullptr;
    const int w = source->width, h = source->height;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    // Rows are copied one at a time because the source stride may be wider than w * 4 bytes.
    for (int y = 0; y < h; ++y)
        std::memcpy(&px[static_cast<std::size_t>(y) * w], source->data.data() + static_cast<std::size_t>(y) * source->stride,
                    static_cast<std::size_t>(w) * 4);
    // The pixels' own scale: a file's picture may be decoded smaller than
    // its pixel size, and the blurred copy keeps the picture's size in points.
    const double scale = image.size().width > 0 ? w / image.size().width : image.scale();
    // Rounding never lets the radius fall below one pixel.
    const int r = std::max(1, static_cast<int>(std::lround(radius * scale)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(px, w, h, r, true);
        boxPass(px, w, h, r, false);
    }
    Pixels out;
    out.width = w;
    out.height = h;
    // The output is tightly packed, four bytes per pixel.
    out.stride = w * 4;
    out.data.resize(px.size() * 4);
    std::memcpy(out.data.data(), px.data(), out.data.size());
    return Image::fromPixels(std::move(out), scale);
}

std::shared_ptr<ParallaxHeader> ParallaxHeader::parallaxHeaderViewWithImage(std::shared_ptr<Image> image,
                                                                            Size size) {
    return std::make_shared<ParallaxHeader>(std::move(image), size);
}

ParallaxHeader::ParallaxHeader(std::shared_ptr<Image> image, Size size)
    : View(Rect(0, 0, size.width, size.height)), size_(size) {
    // Clipping keeps the moved or stretched picture inside the header.
    setClipsToBounds(true);
    imageView_ = std::make_shared<ImageView>(Rect(0, 0, size.width, size.height));
    imageView_->setContentMode(ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->setImage(std::move(image));
    addSubview(imageView_);
    blurredImageView_ = std::make_shared<ImageView>(Rect(0, 0, size.width, size.height));
    blurredImageView_->setContentMode(ContentMode::ScaleAspectFill);
    blurredImageView_->setClipsToBounds(true);
    // The blurred copy starts fully clear, matching a table at its top.
    blurredImageView_->setAlpha(0);
    addSubview(blurredImageView_);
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
    // For a 320 by 200 header the label is 200 - 64 - 8 = 128 high at top 64; pulled down by 50,
    // the frame is 250 high and the top becomes 114.
    const double top = frame().height() - kTitleMargin - height;
    titleLabel_->setFrame(Rect(10, top, std::max(0.0, size_.width - 20), height));
}

std::shared_ptr<Image> ParallaxHeader::headerImage() const { return imageView_->image(); }

void ParallaxHeader::setHeaderImage(std::shared_ptr<Image> image) { imageView_->setImage(std::move(image)); }

void ParallaxHeader::refreshBlurViewForNewImage() {
    auto image = imageView_->image();
    // Without a picture the blurred copy is cleared.
    blurredImageView_->setImage(image ? blurredImage(*image, kBlurRadius) : nullptr);
}

void ParallaxHeader::layoutHeaderViewForScrollViewOffset(Point offset) {
    double y = offset.y;
    if (y > 0) {
        setFrame(Rect(0, 0, size_.width, size_.height));
        imageView_->setFrame(Rect(0, y / 2, size_.width, size_.height));
        // Scrolled up 40 on a 200-point header, the picture moves down 20 and the copy shows at
        // alpha 0.4, reaching 1 at 100. A zero height gives 1 directly instead of dividing by
        // zero.
        blurredImageView_->setAlpha(size_.height > 0 ? std::min(1.0, y * 2 / size_.height) : 1.0);
    } else {
        // Pulled down 50, the header starts at y -50 and is 250 high.
        setFrame(Rect(0, y, size_.width, size_.height - y));
        imageView_->setFrame(Rect(0, 0, size_.width, size_.height - y));
        blurredImageView_->setAlpha(0);
    }
    // The blurred copy always takes the picture's frame so the two stay aligned.
    blurredImageView_->setFrame(imageView_->frame());
    placeTitleLabel();
}

}  // namespace kit
