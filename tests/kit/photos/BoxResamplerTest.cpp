// The streaming box filter against a plain one computed pixel by pixel,
// and the whole-picture resample built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "PhotoTestSupport.h"
#include "kit/photos/BoxResampler.h"
#include "kit/photos/PhotoDecoder.h"

namespace {

using kit::BoxResampler;
using kit::Pixels;

// Each output pixel: the rounded mean of its box of source pixels (at least
// one), the boxes splitting the clamped region evenly.
Pixels reference(const Pixels& source, int x, int y, int width, int height, int outWidth, int outHeight) {
    Pixels out;
    // The origin is clamped into the picture first and the size then to what is left from that
    // origin, so a region reaching past an edge keeps only its overlap: (x 15, y -4, 30 x 30) on a
    // 20 x 10 picture becomes x 15, y 0, 5 x 10.
    x = std::clamp(x, 0, std::max(0, source.width - 1));
    y = std::clamp(y, 0, std::max(0, source.height - 1));
    width = std::clamp(width, 0, source.width - x);
    height = std::clamp(height, 0, source.height - y);
    // An empty region or a zero output size yields a default Pixels; the streamed and whole
    // results must then equal it too.
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return out;
    out.width = outWidth;
    out.height = outHeight;
    out.stride = outWidth * 4;
    out.data.resize(std::size_t(out.stride) * std::size_t(outHeight));
    for (int oy = 0; oy < outHeight; ++oy) {
        // Integer division splits the region's rows evenly into bands: 23 rows into 7 gives band 0
        // rows 0..2 (0 to 23/7 = 3) and band 1 rows 3..5 (to 46/7 = 6). The long product guards
        // the multiplication against int overflow.
        const int sy0 = y + int(long(oy) * height / outHeight);
        // When growing, two bounds can fall on the same row; the max keeps each band at least one
        // row wide, so 2 rows into 5 reads rows 0, 0, 0, 1, 1.
        const int sy1 = std::max(sy0 + 1, y + int(long(oy + 1) * height / outHeight));
        for (int ox = 0; ox < outWidth; ++ox) {
            const int sx0 = x + int(long(ox) * width / outWidth);
            const int sx1 = std::max(sx0 + 1, x + int(long(ox + 1) * width / outWidth));
            for (int c = 0; c < 4; ++c) {
                unsigned sum = 0;
                for (int sy = sy0; sy < sy1; ++sy)
                    for (int sx = sx0; sx < sx1; ++sx)
                        sum += source.data[std::size_t(sy) * std::size_t(source.stride) + std::size_t(sx) * 4 + std::size_t(c)];
                // Both spans are at least 1 through the max above, so count is never zero.
                const unsigned count = unsigned((sx1 - sx0) * (sy1 - sy0));
                out.data[std::size_t(oy) * std::size_t(out.stride) + std::size_t(ox) * 4 + std::size_t(c)] =
                    std::uint8_t((sum + count / 2) / count);
            }
        }
    }
    return out;
}

TEST(BoxResamplerTest, MatchesAPlainBoxFilterRowByRowAndWhole) {
    struct Case {
        const char* what;
        int sourceWidth, sourceHeight, x, y, width, height, outWidth, outHeight;
    };
    const Case cases[] = {
        {"a stored thumbnail's middle square to a tile", 256, 192, 32, 0, 192, 192, 160, 160},
        {"a portrait one's", 96, 128, 0, 16, 96, 96, 80, 80},
        {"uneven shrink", 37, 23, 0, 0, 37, 23, 5, 7},
        {"growing", 3, 2, 0, 0, 3, 2, 7, 5},
        {"a region reaching past the picture", 20, 10, 15, -4, 30, 30, 4, 3},
        {"a single row", 9, 1, 0, 0, 9, 1, 3, 1},
        {"an empty region", 10, 10, 0, 0, 0, 5, 4, 4},
        {"no output", 10, 10, 0, 0, 10, 10, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pixels source = phototest::noisePixels(c.sourceWidth, c.sourceHeight, 11);
        const Pixels expected = reference(source, c.x, c.y, c.width, c.height, c.outWidth, c.outHeight);
        // Every source row is fed in order, the region's and the others alike, as a decoder would
        // pass them.
        BoxResampler box(c.sourceWidth, c.sourceHeight, c.x, c.y, c.width, c.height, c.outWidth, c.outHeight);
        for (int sy = 0; sy < c.sourceHeight; ++sy)
            box.addRow(sy, source.data.data() + std::size_t(sy) * std::size_t(source.stride));
        const Pixels streamed = box.finish();
        EXPECT_EQ(streamed.width, expected.width);
        EXPECT_EQ(streamed.height, expected.height);
        EXPECT_EQ(streamed.data, expected.data);
        // The whole-picture resample must match the same reference, so both paths share one
        // definition of the boxes.
        const Pixels whole =
            kit::PhotoDecoder::resample(source, c.x, c.y, c.width, c.height, c.outWidth, c.outHeight);
        EXPECT_EQ(whole.data, expected.data);
    }
}

}  // namespace
