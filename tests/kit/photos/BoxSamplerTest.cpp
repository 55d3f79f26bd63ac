// The sampling box filter: every pixel of a box no larger than its samples,
// as BoxResampler averages them, and evenly spread samples of a larger one,
// the only pixels a decoder converts. An interlaced PNG's boxes are filled
// in any order (BoxAccumulator) and must average as BoxResampler does too.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kit/photos/BoxAccumulator.h"
#include "kit/photos/BoxResampler.h"
#include "kit/photos/BoxSampler.h"

namespace {

using kit::Pixels;

Pixels picture(int width, int height, std::uint8_t (*value)(int x, int y, int channel)) {
    Pixels p;
    p.width = width, p.height = height, p.stride = width * 4;
    p.data.resize(std::size_t(p.stride) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                p.data[std::size_t(y) * std::size_t(p.stride) + std::size_t(x) * 4 + std::size_t(c)] = value(x, y, c);
    return p;
}

// Feeds the sampler as a decoder does: the sampled columns of the rows it
// needs, nothing of the others. Answers the rows it needed.
int feed(kit::BoxSampler& sampler, const Pixels& source) {
    std::vector<std::uint8_t> row(sampler.columns().size() * 4);
    int needed = 0;
    for (int y = 0; y < source.height; ++y) {
        if (!sampler.needs(y)) {
            sampler.addRow(y, nullptr);
            continue;
        }
        ++needed;
        for (std::size_t k = 0; k < sampler.columns().size(); ++k)
            for (int c = 0; c < 4; ++c)
                row[k * 4 + std::size_t(c)] = source.data[std::size_t(y) * std::size_t(source.stride) +
                                                          std::size_t(sampler.columns()[k]) * 4 + std::size_t(c)];
        sampler.addRow(y, row.data());
    }
    return needed;
}

TEST(BoxSamplerTest, BoxesNoLargerThanTheSamplesAverageEveryPixelAsBoxResamplerDoes) {
    const Pixels source = picture(97, 61, [](int x, int y, int c) { return std::uint8_t((x * 31 + y * 17 + c * 7) % 256); });
    struct Case {
        int x, y, width, height, outWidth, outHeight;
    };
    const Case cases[] = {{5, 3, 80, 50, 23, 17}, {0, 0, 97, 61, 97, 61}, {10, 10, 40, 40, 40, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outWidth << "x" << c.outHeight);
        kit::BoxSampler sampler(97, 61, c.x, c.y, c.width, c.height, c.outWidth, c.outHeight, 8);
        EXPECT_EQ(int(sampler.columns().size()), c.width);
        EXPECT_EQ(feed(sampler, source), c.height);
        kit::BoxResampler box(97, 61, c.x, c.y, c.width, c.height, c.outWidth, c.outHeight);
        kit::BoxAccumulator scattered(97, 61, c.x, c.y, c.width, c.height, c.outWidth, c.outHeight);
        // The accumulator's pixels come as Adam7's passes bring them: odd
        // rows first, each even row in two halves of alternate columns.
        for (int y = 0; y < source.height; ++y) box.addRow(y, source.data.data() + std::size_t(y) * std::size_t(source.stride));
        for (int parity : {1, 0})
            for (int y = parity; y < source.height; y += 2) {
                const std::uint8_t* row = source.data.data() + std::size_t(y) * std::size_t(source.stride);
                if (parity) {
                    scattered.add(y, row, 0, 1, source.width);
                    continue;
                }
                std::vector<std::uint8_t> odd, even;
                for (int x = 0; x < source.width; ++x)
                    (x % 2 ? odd : even).insert((x % 2 ? odd : even).end(), row + x * 4, row + x * 4 + 4);
                scattered.add(y, odd.data(), 1, 2, source.width / 2);
                scattered.add(y, even.data(), 0, 2, (source.width + 1) / 2);
            }
        const Pixels expected = box.finish();
        EXPECT_EQ(sampler.finish().data, expected.data);
        EXPECT_EQ(scattered.finish().data, expected.data);
    }
}

TEST(BoxSamplerTest, LargerBoxesAreAveragedFromEvenlySpreadSamplesOnly) {
    // Dots every 25 pixels, on the samples of 100-pixel boxes taken 4 a
    // side (12, 37, 62, 87): the samples see only dots, the whole box
    // hardly any.
    const Pixels source = picture(1000, 800, [](int x, int y, int) {
        return std::uint8_t(x % 25 == 12 && y % 25 == 12 ? 255 : 0);
    });
    kit::BoxSampler sampler(1000, 800, 0, 0, 1000, 800, 10, 8, 4);
    ASSERT_EQ(sampler.columns().size(), 40u);
    EXPECT_EQ(sampler.columns()[0], 12);
    EXPECT_EQ(sampler.columns()[3], 87);
    EXPECT_EQ(sampler.columns()[4], 112);
    EXPECT_EQ(feed(sampler, source), 32);
    const Pixels out = sampler.finish();
    ASSERT_EQ(out.width, 10);
    ASSERT_EQ(out.height, 8);
    for (std::uint8_t v : out.data) EXPECT_EQ(v, 255);
    // Samples a side for an output to take about this many pixels in all.
    EXPECT_EQ(kit::BoxSampler::samplesFor(64ll << 20, 1024, 1024), 8);
    EXPECT_EQ(kit::BoxSampler::samplesFor(100, 1000, 1000), 1);
}

}  // namespace
