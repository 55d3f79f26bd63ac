/*
 * Box-averages a clamped region to any output size while source rows arrive top to bottom. The box
 * edges of the output columns are computed once, and only one row of sums is kept. addRow() adds
 * each source row to the output row whose box holds it; emitRow() then divides, writes that output
 * row and clears the sums. When the output is larger than the region, boxes are widened to one
 * pixel, so a source row or column feeds several output pixels.
 */
#include "kit/photos/BoxResampler.h"

#include <algorithm>

namespace kit {

BoxResampler::BoxResampler(int sourceWidth, int sourceHeight, int x, int y, int width, int height,
                           int outWidth, int outHeight) {
    x_ = std::clamp(x, 0, std::max(0, sourceWidth - 1));
    y_ = std::clamp(y, 0, std::max(0, sourceHeight - 1));
    width_ = std::clamp(width, 0, sourceWidth - x_);
    height_ = std::clamp(height, 0, sourceHeight - y_);
    if (width_ <= 0 || height_ <= 0 || outWidth <= 0 || outHeight <= 0) return;
    empty_ = false;
    out_.width = outWidth;
    out_.height = outHeight;
    out_.stride = outWidth * 4;
    out_.data.resize(std::size_t(out_.stride) * std::size_t(outHeight));
    columns_.resize(std::size_t(outWidth) + 1);
    // For a region 10 wide starting at x 2 and 4 output columns, the edges are 2, 4, 7, 9 and 12.
    for (int i = 0; i <= outWidth; ++i) columns_[std::size_t(i)] = x_ + int(long(i) * width_ / outWidth);
    sums_.assign(std::size_t(outWidth) * 4, 0u);
}

void BoxResampler::addRow(int sy, const std::uint8_t* row) {
    if (empty_) return;
    // Output rows whose box holds sy (one when shrinking; several, each of
    // this row alone, when growing).
    while (row_ < out_.height) {
        // Each pass recomputes the current output row's box. For rows 0 to 9 into 4 output rows,
        // row 1's box is [2,5).
        const int sy0 = y_ + int(long(row_) * height_ / out_.height);
        const int sy1 = std::max(sy0 + 1, y_ + int(long(row_ + 1) * height_ / out_.height));
        // A row above the current box, outside the region or already passed, is ignored.
        if (sy < sy0) return;
        if (sy < sy1) {
            for (int ox = 0; ox < out_.width; ++ox) {
                const int sx0 = columns_[std::size_t(ox)];
                const int sx1 = std::max(sx0 + 1, columns_[std::size_t(ox) + 1]);
                std::uint32_t* s = &sums_[std::size_t(ox) * 4];
                for (int sx = sx0; sx < sx1; ++sx) {
                    const std::uint8_t* p = row + std::size_t(sx) * 4;
                    s[0] += p[0];
                    s[1] += p[1];
                    s[2] += p[2];
                    s[3] += p[3];
                }
            }
            if (sy + 1 < sy1) return;  // more rows for this box
        }
        // The finished box is written out and the loop tries the next output row with the same sy.
        // When growing, that next row holds sy again. When rows were skipped, the box is written
        // out with the sums it has.
        emitRow();
    }
}

void BoxResampler::emitRow() {
    const int sy0 = y_ + int(long(row_) * height_ / out_.height);
    const int sy1 = std::max(sy0 + 1, y_ + int(long(row_ + 1) * height_ / out_.height));
    std::uint8_t* dst = out_.data.data() + std::size_t(row_) * std::size_t(out_.stride);
    for (int ox = 0; ox < out_.width; ++ox) {
        const int sx0 = columns_[std::size_t(ox)];
        const int sx1 = std::max(sx0 + 1, columns_[std::size_t(ox) + 1]);
        // The count uses the widened box, the same columns and rows that were summed.
        const std::uint32_t count = std::uint32_t(sx1 - sx0) * std::uint32_t(sy1 - sy0);
        std::uint32_t* s = &sums_[std::size_t(ox) * 4];
        for (int c = 0; c < 4; ++c) {
            dst[std::size_t(ox) * 4 + std::size_t(c)] = std::uint8_t((s[c] + count / 2) / count);
            s[c] = 0;
        }
    }
    ++row_;
}

Pixels BoxResampler::finish() {
    if (empty_) return Pixels{};
    // Output rows that were never written out stay zero.
    return std::move(out_);
}

}  // namespace kit
