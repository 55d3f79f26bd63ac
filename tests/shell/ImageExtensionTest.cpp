/*
 * Tests the ImageExtension helpers that build solid-colour images, load named images with a set
 * rendering mode, make stretchable images with cap insets, and clip images to circles with an
 * optional ring. Each test runs under the KitTest fixture, asks a helper for an image, and reads
 * back its size, scale, rendering mode, cap insets or single pixel words through pixels()->at(x,
 * y). One test renders a stretchable image through an ImageView and a Button to check nine-slice
 * drawing. The circle test changes the device screen scale setting partway through, so calls after
 * that point see scale 3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kit/render/Renderer.h"
#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "shell/ImageExtension.h"
#include "support/TestEnvironment.h"

namespace {

using IE = ImageExtension;

// Expected pixel words are 32-bit ARGB with alpha in the top byte, so both colours here are fully
// opaque.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// Shifting right by 24 keeps only the alpha byte, e.g. 0x80FF0000 gives 0x80 and a fully
// transparent pixel gives 0.
std::uint32_t alphaOf(std::uint32_t argb) { return argb >> 24; }

class ImageExtensionTest : public testsupport::KitTest {};

// A 1x1 image at scale 1 has exactly one pixel, so at(0, 0) is the whole image; for the 320x64 bar
// the last pixel (319, 63) is read to show the colour reaches the far corner.
TEST_F(ImageExtensionTest, ColourImages) {
    auto pixel = IE::imageWithColor(kit::Color::rgba(1, 0, 0, 1));
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(pixel->size(), (kit::Size{1, 1}));
    EXPECT_EQ(pixel->scale(), 1.0);
    ASSERT_NE(pixel->pixels(), nullptr);
    EXPECT_EQ(pixel->pixels()->at(0, 0), kRed);

    auto bar = IE::imageWithColorSize(kit::Color::rgba(0, 0, 1, 1), kit::Size{320, 64});
    EXPECT_EQ(bar->size(), (kit::Size{320, 64}));
    EXPECT_EQ(bar->pixels()->at(319, 63), kBlue);
}

// An unknown name and a name that walks up a directory must both give null rather than an image.
TEST_F(ImageExtensionTest, NamedImagesInTheirOwnColours) {
    auto original = IE::imageOriginalName("back");
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->renderingMode(), kit::RenderingMode::AlwaysOriginal);
    EXPECT_EQ(IE::imageOriginalName("no_such_image"), nullptr);
    EXPECT_EQ(IE::imageOriginalName("../CMakeLists"), nullptr);
}

// Caps are truncated products: for a 10-point-wide image a ratio of 0.3 gives a left cap of 3, and
// right = 10 - 3 - 1 = 6, leaving exactly one stretchable column; the same holds vertically.
TEST_F(ImageExtensionTest, StretchableCapsAreWholeNumbers) {
    auto plain = kit::Image::named("back");
    ASSERT_NE(plain, nullptr);
    const kit::Size size = plain->size();

    // With true the result keeps the plain image's rendering mode; with false, as below, it
    // becomes AlwaysOriginal.
    const auto stretched = IE::resizableImageWithNameLeftRatio("back", 0.3, 0.7, true);
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(stretched->renderingMode(), plain->renderingMode());
    EXPECT_EQ(stretched->size(), size);
    EXPECT_EQ(stretched->capInsets().left, std::trunc(size.width * 0.3));
    EXPECT_EQ(stretched->capInsets().top, std::trunc(size.height * 0.7));
    EXPECT_EQ(stretched->capInsets().left + stretched->capInsets().right + 1, size.width);
    EXPECT_EQ(stretched->capInsets().top + stretched->capInsets().bottom + 1, size.height);

    const auto original = IE::resizableImageWithName("back", false);
    EXPECT_EQ(original->renderingMode(), kit::RenderingMode::AlwaysOriginal);
    // Without ratios the caps sit at half the size, truncated, e.g. a width of 15 gives a left cap
    // of 7.
    EXPECT_EQ(original->capInsets().left, std::trunc(size.width / 2));
    EXPECT_TRUE(original->isStretchable());

    // Same half caps as the false variant, but the named image's own rendering mode is kept.
    const auto half = IE::imageResizableWithName("back");
    EXPECT_EQ(half->capInsets(), original->capInsets());
    EXPECT_EQ(half->renderingMode(), plain->renderingMode());

    EXPECT_EQ(IE::imageResizableWithName("no_such_image"), nullptr);
    EXPECT_FALSE(plain->isStretchable()) << "the named image itself is untouched";
}

TEST_F(ImageExtensionTest, StretchableImagesAreDrawnNineSliced) {
    // 3 x 3 pixels: red corners, green edges, a blue middle; caps of one
    // point all round.
    constexpr std::uint32_t kGreen = 0xFF00FF00;
    kit::Pixels p;
    p.width = p.height = 3;
    // Stride is 3 pixels times 4 bytes, and 36 bytes holds the 3 rows.
    p.stride = 12;
    p.data.resize(36);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            // A pixel off-centre in both directions is a corner (red), in exactly one direction an
            // edge (green), and (1, 1) is the blue middle.
            const bool edgeX = x != 1, edgeY = y != 1;
            const std::uint32_t word = edgeX && edgeY ? kRed : (edgeX || edgeY ? kGreen : kBlue);
            // Byte offset is y * stride + x * 4, e.g. pixel (2, 1) starts at byte 20.
            std::memcpy(&p.data[static_cast<std::size_t>(y * 12 + x * 4)], &word, 4);
        }
    auto tile = kit::Image::fromPixels(p)->resizableImageWithCapInsets(kit::EdgeInsets{1, 1, 1, 1});
    auto view = kit::ImageView::create(kit::Rect(0, 0, 12, 8));
    view->setImage(tile);
    view->setContentMode(kit::ContentMode::ScaleToFill);
    // At scale 1 the 12x8 view renders to 12x8 pixels; the one-point caps keep corners at one
    // pixel while edges stretch to 10 or 6 pixels and the middle to 10x6, and the samples check
    // both ends of each run.
    const kit::Pixels shot = kit::Renderer::renderView(*view, 1.0);
    ASSERT_EQ(shot.width, 12);
    ASSERT_EQ(shot.height, 8);
    struct Expect {
        int x, y;
        std::uint32_t colour;
    };
    for (Expect e : {Expect{0, 0, kRed}, Expect{11, 0, kRed}, Expect{0, 7, kRed}, Expect{11, 7, kRed},
                     Expect{1, 0, kGreen}, Expect{10, 0, kGreen}, Expect{0, 1, kGreen}, Expect{11, 6, kGreen},
                     Expect{5, 7, kGreen}, Expect{1, 1, kBlue}, Expect{10, 6, kBlue}, Expect{6, 4, kBlue}})
        EXPECT_EQ(shot.at(e.x, e.y), e.colour) << e.x << "," << e.y;

    // Smaller than its caps: the corners shrink together and still fill it.
    view->setFrame(kit::Rect(0, 0, 1, 1));
    // At scale 2 the 1x1 frame is 2x2 pixels, smaller than the two points of caps, yet pixel (0,
    // 0) must still be corner red.
    EXPECT_EQ(kit::Renderer::renderView(*view, 2.0).at(0, 0), kRed);
    // A button's background image is stretched the same way.
    auto button = kit::Button::create(kit::ButtonType::Custom);
    // Same 12x8 frame as the image view, so (1, 1) lies in the stretched middle and (11, 7) in the
    // bottom-right corner.
    button->setFrame(kit::Rect(0, 0, 12, 8));
    button->setBackgroundImage(tile, kit::ControlState::Normal);
    const kit::Pixels pressed = kit::Renderer::renderView(*button, 1.0);
    EXPECT_EQ(pressed.at(1, 1), kBlue);
    EXPECT_EQ(pressed.at(11, 7), kRed);
}

TEST_F(ImageExtensionTest, CircleWithBorderRingsTheImage) {
    auto square = kit::Image::withColor(kit::Color::rgba(1, 0, 0, 1), kit::Size{10, 10});
    auto circle = IE::circleImageWithImage(square, 2, kit::Color::rgba(0, 0, 1, 1));
    ASSERT_NE(circle, nullptr);
    // The 10-point square plus a 2-point ring on each side gives 14 points.
    EXPECT_EQ(circle->size(), (kit::Size{14, 14}));
    EXPECT_EQ(circle->scale(), 2.0) << "the device's screen scale";
    auto px = circle->pixels();
    ASSERT_NE(px, nullptr);
    // Points become pixels by multiplying by the scale and truncating, e.g. (7.25, 1.25) at scale
    // 2 reads pixel (14, 2).
    auto at = [&](double x, double y) {
        return px->at(static_cast<int>(x * circle->scale()), static_cast<int>(y * circle->scale()));
    };
    EXPECT_EQ(at(7, 7), kRed);        // inside the inner circle
    // About 5.75 points from the centre (7, 7): beyond the image's radius of 5 but within the
    // outer radius of 7.
    EXPECT_EQ(at(7.25, 1.25), kBlue);  // in the ring
    EXPECT_EQ(at(1.25, 7.25), kBlue);
    // The corner is about 9.9 points from the centre, past the outer radius, so its alpha is 0.
    EXPECT_EQ(alphaOf(at(0, 0)), 0u);  // outside the circle
    EXPECT_EQ(alphaOf(at(13.5, 13.5)), 0u);
    // The square's own corner lies outside the inner circle: border colour or
    // clear, never the image.
    EXPECT_NE(at(2.5, 2.5), kRed);

    EXPECT_EQ(IE::circleImageWithImage(nullptr, 2, kit::Color::black()), nullptr);

    // On a device with a screen of scale 3 the circle has three pixels a point.
    settings().set("device.screen.scale", kit::Value(3.0));
    auto sharp = IE::circleImageWithImage(square, 2, kit::Color::rgba(0, 0, 1, 1));
    ASSERT_NE(sharp, nullptr);
    EXPECT_EQ(sharp->scale(), 3.0);
    EXPECT_EQ(sharp->size(), (kit::Size{14, 14}));
    EXPECT_EQ(sharp->pixelWidth(), 42);
    EXPECT_EQ(sharp->pixels()->at(21, 21), kRed);
    EXPECT_EQ(IE::circleImageWithName("back")->scale(), 3.0);
}

TEST_F(ImageExtensionTest, NamedCircles) {
    auto plain = kit::Image::named("back");
    ASSERT_NE(plain, nullptr);
    auto clipped = IE::circleImageWithName("back");
    ASSERT_NE(clipped, nullptr);
    // Clipping without a ring keeps the named image's size; only the corners turn transparent.
    EXPECT_EQ(clipped->size(), plain->size());
    EXPECT_EQ(alphaOf(clipped->pixels()->at(0, 0)), 0u);

    auto ringed = IE::circleImageWithNameBorderWidth("back", 3, kit::Color::black());
    auto same = IE::circleWithImage("back", 3, kit::Color::black());
    ASSERT_NE(ringed, nullptr);
    ASSERT_NE(same, nullptr);
    // A 3-point ring on each side adds 6 to both dimensions.
    EXPECT_EQ(ringed->size(), (kit::Size{plain->size().width + 6, plain->size().height + 6}));
    // Both helper names must yield byte-identical pixels for the same arguments.
    EXPECT_EQ(ringed->pixels()->data, same->pixels()->data);
    EXPECT_EQ(IE::circleImageWithName("no_such_image"), nullptr);
}

}  // namespace
