#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "kit/ui/Image.h"
#include "shell/ImageExtension.h"
#include "support/TestEnvironment.h"

namespace {

using IE = ImageExtension;

constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

std::uint32_t alphaOf(std::uint32_t argb) { return argb >> 24; }

class ImageExtensionTest : public testsupport::KitTest {};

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

TEST_F(ImageExtensionTest, NamedImagesInTheirOwnColours) {
    auto original = IE::imageOriginalName("back");
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(original->renderingMode(), kit::RenderingMode::AlwaysOriginal);
    EXPECT_EQ(IE::imageOriginalName("no_such_image"), nullptr);
    EXPECT_EQ(IE::imageOriginalName("../CMakeLists"), nullptr);
}

TEST_F(ImageExtensionTest, StretchableCapsAreWholeNumbers) {
    auto plain = kit::Image::named("back");
    ASSERT_NE(plain, nullptr);
    const kit::Size size = plain->size();

    const auto stretched = IE::resizableImageWithNameLeftRatio("back", 0.3, 0.7, true);
    ASSERT_NE(stretched.image, nullptr);
    EXPECT_EQ(stretched.image->renderingMode(), plain->renderingMode());
    EXPECT_EQ(stretched.capInsets.left, std::trunc(size.width * 0.3));
    EXPECT_EQ(stretched.capInsets.top, std::trunc(size.height * 0.7));
    EXPECT_EQ(stretched.capInsets.left + stretched.capInsets.right + 1, size.width);

    const auto original = IE::resizableImageWithName("back", false);
    EXPECT_EQ(original.image->renderingMode(), kit::RenderingMode::AlwaysOriginal);
    EXPECT_EQ(original.capInsets.left, std::trunc(size.width / 2));

    const auto half = IE::imageResizableWithName("back");
    EXPECT_EQ(half.capInsets, original.capInsets);

    EXPECT_EQ(IE::imageResizableWithName("no_such_image").image, nullptr);
}

TEST_F(ImageExtensionTest, CircleWithBorderRingsTheImage) {
    auto square = kit::Image::withColor(kit::Color::rgba(1, 0, 0, 1), kit::Size{10, 10});
    auto circle = IE::circleImageWithImage(square, 2, kit::Color::rgba(0, 0, 1, 1));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->size(), (kit::Size{14, 14}));
    EXPECT_EQ(circle->scale(), IE::kDeviceScale);
    auto px = circle->pixels();
    ASSERT_NE(px, nullptr);
    auto at = [&](double x, double y) {
        return px->at(static_cast<int>(x * IE::kDeviceScale), static_cast<int>(y * IE::kDeviceScale));
    };
    EXPECT_EQ(at(7, 7), kRed);        // inside the inner circle
    EXPECT_EQ(at(7.25, 1.25), kBlue);  // in the ring
    EXPECT_EQ(at(1.25, 7.25), kBlue);
    EXPECT_EQ(alphaOf(at(0, 0)), 0u);  // outside the circle
    EXPECT_EQ(alphaOf(at(13.5, 13.5)), 0u);
    // The square's own corner lies outside the inner circle: border colour or
    // clear, never the image.
    EXPECT_NE(at(2.5, 2.5), kRed);

    EXPECT_EQ(IE::circleImageWithImage(nullptr, 2, kit::Color::black()), nullptr);
}

TEST_F(ImageExtensionTest, NamedCircles) {
    auto plain = kit::Image::named("back");
    ASSERT_NE(plain, nullptr);
    auto clipped = IE::circleImageWithName("back");
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(clipped->size(), plain->size());
    EXPECT_EQ(alphaOf(clipped->pixels()->at(0, 0)), 0u);

    auto ringed = IE::circleImageWithNameBorderWidth("back", 3, kit::Color::black());
    auto same = IE::circleWithImage("back", 3, kit::Color::black());
    ASSERT_NE(ringed, nullptr);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(ringed->size(), (kit::Size{plain->size().width + 6, plain->size().height + 6}));
    EXPECT_EQ(ringed->pixels()->data, same->pixels()->data);
    EXPECT_EQ(IE::circleImageWithName("no_such_image"), nullptr);
}

}  // namespace
