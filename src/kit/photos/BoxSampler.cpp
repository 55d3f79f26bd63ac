/*
 * Shrinks or enlarges a region of a picture by averaging, for each output pixel, at most samples
 * by samples source pixels spread evenly over its box. The constructor fixes each output column's
 * box and lists the source columns to read. Rows then arrive in order through addRow, and needs
 * tells a decoder which rows to convert. Sums for the current output row build up in sums_ until
 * the last row of its box arrives; emitRow then divides them into out_ and clears them.
 */
#include "kit/photos/BoxSampler.h"

#include <algorithm>
#include <cmath>

namespace kit {

// Output cell i covers source cells [start + i*length/size, start + (i+1)*length/size), widened to
// one cell when that range is empty. E.g. length 10, size 4, i 1 gives from 2, to 5, count
// min(samples, 3); length 2, size 4 gives boxes 0 and 1 both [0, 1).
BoxSampler::Box BoxSampler::box(int start, int length, int size, int i, int samples) {
    Box b;
    b.from = start + int(long(i) * length / size);
    b.to = std::max(b.from + 1, start + int(long(i + 1) * length / size));
    b.count = std::min(samples, b.to - b.from);
    return b;
}

// Cell k of the box's `count` samples is from + (2k + 1) * length / (2 count).
bool BoxSampler::sampled(const Box& b, int cell) {
    const int length = b.to - b.from;
    // With a sample for each cell, every cell of the box counts.
    if (b.count >= length) return cell >= b.from && cell < b.to;
    const long offset = cell - b.from;
    if (offset < 0 || offset >= length) return false;
    // The sample whose position is nearest below or at the cell.
    const long k = (offset * 2 * b.count) / (2L * length);
    // Integer rounding can put the true sample one to either side of the estimate, so three
    // candidates are tried. E.g. length 10, count 3 samples offsets 1, 5 and 8; offset 5 gives k
    // 1, and j 1 gives 30/6 = 5.
    for (long j = std::max(0L, k - 1); j <= std::min<long>(b.count - 1, k + 1); ++j)
        if ((2 * j + 1) * length / (2L * b.count) == offset) return true;
    return false;
}

int BoxSampler::samplesFor(long long budget, int outWidth, int outHeight) {
    const double cells = double(std::max(1, outWidth)) * double(std::max(1, outHeight));
    // E.g. a budget of 1,000,000 for a 100 x 100 output gives sqrt(100) = 10 samples a side, and
    // never fewer than 1.
    return std::max(1, int(std::sqrt(double(budget) / cells)));
}

BoxSampler::BoxSampler(int sourceWidth, int sourceHeight, int x, int y, int width, int height, int outWidth,
                       int outHeight, int samples) {
    const int x0 = std::clamp(x, 0, std::max(0, sourceWidth - 1));
    y_ = std::clamp(y, 0, std::max(0, sourceHeight - 1));
    const int w = std::clamp(width, 0, sourceWidth - x0);
    height_ = std::clamp(height, 0, sourceHeight - y_);
    samples_ = std::max(1, samples);
    // An empty region or output leaves empty_ set, so needs and addRow do nothing and finish gives
    // an empty picture.
    if (w <= 0 || height_ <= 0 || outWidth <= 0 || outHeight <= 0) return;
    empty_ = false;
    out_.width = outWidth;
    out_.height = outHeight;
    out_.stride = outWidth * 4;
    out_.data.resize(std::size_t(out_.stride) * std::size_t(outHeight));
    columnCount_.resize(std::size_t(outWidth));
    for (int ox = 0; ox < outWidth; ++ox) {
        const Box b = box(x0, w, outWidth, ox, samples_);
        const int length = b.to - b.from;
        // These are the same positions sampled() picks for rows, so columns and rows are spread
        // alike.
        for (int k = 0; k < b.count; ++k)
            columns_.push_back(b.count >= length ? b.from + k : b.from + int((2L * k + 1) * length / (2L * b.count)));
        columnCount_[std::size_t(ox)] = b.count;
    }
    sums_.assign(std::size_t(outWidth) * 4, 0u);
}

bool BoxSampler::needs(int sy) const {
    if (empty_) return false;
    // When enlarging, several output rows share source rows; the first box still ahead that
    // reaches sy decides.
    for (int r = row_; r < out_.height; ++r) {
        const Box b = box(y_, height_, out_.height, r, samples_);
        if (sy < b.from) return false;
        if (sy < b.to) return sampled(b, sy);
    }
    return false;
}

void BoxSampler::addRow(int sy, const std::uint8_t* pixels) {
    if (empty_) return;
    while (row_ < out_.height) {
        const Box b = box(y_, height_, out_.height, row_, samples_);
        // A row before the current box, such as one above the region, changes nothing.
        if (sy < b.from) return;
        if (sy < b.to) {
            if (pixels && sampled(b, sy)) {
                const std::uint8_t* p = pixels;
                for (int ox = 0; ox < out_.width; ++ox) {
                    std::uint32_t* s = &sums_[std::size_t(ox) * 4];
                    // pixels holds columns() in order, so each output column takes its
                    // columnCount_ pixels from where the previous one stopped.
                    for (int k = 0; k < columnCount_[std::size_t(ox)]; ++k, p += 4) {
                        s[0] += p[0];
                        s[1] += p[1];
                        s[2] += p[2];
                        s[3] += p[3];
                    }
                }
                ++rowsSampled_;
            }
            if (sy + 1 < b.to) return;  // more rows for this box
        }
        // The box is complete, so its row is written and the loop tries the next box, which may
        // start at this same row when enlarging.
        emitRow();
    }
}

void BoxSampler::emitRow() {
    std::uint8_t* dst = out_.data.data() + std::size_t(row_) * std::size_t(out_.stride);
    for (int ox = 0; ox < out_.width; ++ox) {
        const std::uint32_t count = std::uint32_t(columnCount_[std::size_t(ox)]) * std::uint32_t(rowsSampled_);
        std::uint32_t* s = &sums_[std::size_t(ox) * 4];
        for (int c = 0; c < 4; ++c) {
            // Rounded average over columns times rows sampled; a box that got no sampled row gives
            // zero bytes. E.g. a sum of 1000 over 3 gives (1000 + 1) / 3 = 333.
            dst[std::size_t(ox) * 4 + std::size_t(c)] = count ? std::uint8_t((s[c] + count / 2) / count) : 0;
            s[c] = 0;
        }
    }
    rowsSampled_ = 0;
    ++row_;
}

Pixels BoxSampler::finish() {
    if (empty_) return Pixels{};
    return std::move(out_);
}

}  // namespace kit
