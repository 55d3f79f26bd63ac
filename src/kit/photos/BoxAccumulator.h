#pragma once
// Box-averages a region of a picture to a smaller size as its pixels arrive
// in any order: an interlaced PNG hands over its rows pass by pass, each
// row every few columns. Each output pixel is the mean of the source pixels
// of its box, the same boxes BoxResampler makes; every source pixel of the
// region must be handed over once before finish().
//
// Its memory is that of the output (the sums: 16 bytes a pixel) and a table
// of the source's columns and rows, whatever the source's size.

#include <cstdint>
#include <vector>

#include "kit/ui/Image.h"

namespace kit {

class BoxAccumulator {
public:
    // The region (x, y, width, height) of a sourceWidth x sourceHeight
    // picture, clamped to it, to outWidth x outHeight (at most the region's
    // size: a larger output is made the region's size).
    BoxAccumulator(int sourceWidth, int sourceHeight, int x, int y, int width, int height,
                   int outWidth, int outHeight);

    // `count` 4-byte pixels of source row sy, the i-th at column
    // firstColumn + i * step. Pixels outside the region are ignored.
    void add(int sy, const std::uint8_t* pixels, int firstColumn, int step, int count);
    // The output; an empty picture when the region or the size is empty.
    Pixels finish();

    // The bytes it keeps for a region of that source to that output.
    static long long bytesFor(int sourceWidth, int sourceHeight, int outWidth, int outHeight);

private:
    int outWidth_ = 0, outHeight_ = 0;
    std::vector<int> columnBox_;  // output column of each source column, -1 outside the region
    std::vector<int> rowBox_;     // output row of each source row, -1 outside
    std::vector<int> boxWidths_, boxHeights_;
    std::vector<std::uint32_t> sums_;
    bool empty_ = true;
};

}  // namespace kit
