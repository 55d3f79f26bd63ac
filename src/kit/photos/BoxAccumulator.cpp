/*
 * Averages a clamped region of a picture into an output no larger than the region, while source
 * pixels arrive in any order. The constructor maps every source column and row to the output
 * column or row whose box holds it, or -1 outside the region, and records each box's size. add()
 * adds each pixel's four channels to its box's running sum. finish() divides each sum by its box's
 * pixel count, rounding to nearest, and frees the sums.
 */
#include "kit/photos/BoxAccumulator.h"

#include <algorithm>

namespace kit {

namespace {

// The boxes of `size` output cells over `length` source cells from `start`
// (as BoxResampler makes them: cell i covers [start + i * length / size,
// start + (i + 1) * length / size), a partition when size <= length):
// each source cell's box in *boxOf, each box's length in *lengths.
void makeBoxes(int sourceLength, int start, int length, int size, std::vector<int>* boxOf,
               std::vector<int>* lengths) {
    boxOf->assign(std::size_t(sourceLength), -1);
    lengths->assign(std::size_t(size), 0);
    for (int i = 0; i < size; ++i) {
        // long keeps the products from overflowing. Take length 10, size 4 and start 2: the boxes
        // are [2,4), [4,7), [7,9) and [9,12), with lengths 2, 3, 2 and 3.
        const int from = start + int(long(i) * length / size);
        const int to = start + int(long(i + 1) * length / size);
        for (int s = from; s < to; ++s) (*boxOf)[std::size_t(s)] = i;
        (*lengths)[std::size_t(i)] = to - from;
    }
}

}  // namespace

BoxAccumulator::BoxAccumulator(int sourceWidth, int sourceHeight, int x, int y, int width, int height,
                               int outWidth, int outHeight) {
    // x and y are clamped to a real pixel, then width and height to what is left, so the region
    // lies inside the picture. An empty source gives an empty region.
    const int x0 = std::clamp(x, 0, std::max(0, sourceWidth - 1));
    const int y0 = std::clamp(y, 0, std::max(0, sourceHeight - 1));
    const int w = std::clamp(width, 0, sourceWidth - x0);
    const int h = std::clamp(height, 0, sourceHeight - y0);
    // The output is shrunk to the region so that every box holds at least one pixel. A 100x50
    // region asked for at 200x20 becomes 100x20.
    outWidth_ = std::min(outWidth, w);
    outHeight_ = std::min(outHeight, h);
    if (w <= 0 || h <= 0 || outWidth_ <= 0 || outHeight_ <= 0) return;
    empty_ = false;
    makeBoxes(sourceWidth, x0, w, outWidth_, &columnBox_, &boxWidths_);
    makeBoxes(sourceHeight, y0, h, outHeight_, &rowBox_, &boxHeights_);
    sums_.assign(std::size_t(outWidth_) * std::size_t(outHeight_) * 4, 0u);
}

// The four tables take one int per entry. Each output pixel costs 16 bytes of sums plus 4 of
// output. With 4-byte int, 4000x3000 to 200x150 is 7350 * 4 + 30000 * 20 = 629,400 bytes.
long long BoxAccumulator::bytesFor(int sourceWidth, int sourceHeight, int outWidth, int outHeight) {
    return (long long)(sourceWidth + sourceHeight + outWidth + outHeight) * (long long)sizeof(int) +
           (long long)outWidth * outHeight * (16 + 4);
}

void BoxAccumulator::add(int sy, const std::uint8_t* pixels, int firstColumn, int step, int count) {
    // Rows outside the source or the region, and a non-positive step, are ignored.
    if (empty_ || sy < 0 || sy >= int(rowBox_.size()) || step <= 0) return;
    const int oy = rowBox_[std::size_t(sy)];
    if (oy < 0) return;
    std::uint32_t* line = &sums_[std::size_t(oy) * std::size_t(outWidth_) * 4];
    const int columns = int(columnBox_.size());
    for (int i = 0; i < count; ++i) {
        // sx is long so that firstColumn + i * step cannot overflow. Because step is positive,
        // once one pixel is past the last column every later one is too.
        const long sx = firstColumn + long(i) * step;
        if (sx < 0) continue;
        if (sx >= columns) break;
        const int ox = columnBox_[std::size_t(sx)];
        if (ox < 0) continue;
        // The pixels are packed: the i-th sits at byte i * 4 whatever its column.
        const std::uint8_t* p = pixels + std::size_t(i) * 4;
        std::uint32_t* s = line + std::size_t(ox) * 4;
        s[0] += p[0];
        s[1] += p[1];
        s[2] += p[2];
        s[3] += p[3];
    }
}

Pixels BoxAccumulator::finish() {
    if (empty_) return Pixels{};
    Pixels out;
    out.width = outWidth_;
    out.height = outHeight_;
    out.stride = outWidth_ * 4;
    out.data.resize(std::size_t(out.stride) * std::size_t(outHeight_));
    for (int oy = 0; oy < outHeight_; ++oy) {
        std::uint8_t* dst = out.data.data() + std::size_t(oy) * std::size_t(out.stride);
        const std::uint32_t* s = &sums_[std::size_t(oy) * std::size_t(outWidth_) * 4];
        for (int ox = 0; ox < outWidth_; ++ox) {
            // A 3x2 box with a channel sum of 1000 gives (1000 + 3) / 6 = 167, the rounded mean.
            const std::uint32_t count =
                std::uint32_t(boxWidths_[std::size_t(ox)]) * std::uint32_t(boxHeights_[std::size_t(oy)]);
            for (int c = 0; c < 4; ++c, ++s, ++dst) *dst = std::uint8_t((*s + count / 2) / count);
        }
    }
    // Swapping with an empty vector releases the sums' memory, which clear() would keep.
    std::vector<std::uint32_t>().swap(sums_);
    return out;
}

}  // namespace kit
