#pragma once
// Box-averages a region of a picture to another size as the picture's rows
// arrive, top to bottom: each output pixel is the mean of the source pixels
// of its box (at least one). A decoder that hands over one row at a time
// never needs the whole picture in memory.

#include <cstdint>
#include <vector>

#include "kit/ui/Image.h"

namespace kit {

class BoxResampler {
public:
    // The region (x, y, width, height) of a sourceWidth x sourceHeight
    // picture, clamped to it, to outWidth x outHeight.
    BoxResampler(int sourceWidth, int sourceHeight, int x, int y, int width, int height, int outWidth,
                 int outHeight);

    // Source row sy, sourceWidth 4-byte pixels. Rows come in order; rows
    // outside the region are ignored, and a row never handed over counts
    // as zero.
    void addRow(int sy, const std::uint8_t* row);
    // The output; an empty picture when the region or the size is empty.
    Pixels finish();

private:
    void emitRow();
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    Pixels out_;
    std::vector<int> columns_;  // source column where each output column's box starts
    std::vector<std::uint32_t> sums_;
    int row_ = 0;  // the output row being summed
    bool empty_ = true;
};

}  // namespace kit
