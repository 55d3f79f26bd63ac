#pragma once
// Box-averages a region of a picture to another size as its rows arrive,
// top to bottom, from a few evenly spread pixels of each box instead of all
// of them: at most `samples` columns and rows of a box (all of a box no
// larger). A decoder converts only the pixels asked for (columns()) of the
// rows asked for (needs()), so a picture of many pixels in few bytes (a
// 1-bit PNG holds eight a byte) costs what its output does.

#include <cstdint>
#include <vector>

#include "kit/ui/Image.h"

namespace kit {

class BoxSampler {
public:
    // The region (x, y, width, height) of a sourceWidth x sourceHeight
    // picture, clamped to it, to outWidth x outHeight, from at most
    // `samples` (at least 1) columns and rows of each box.
    BoxSampler(int sourceWidth, int sourceHeight, int x, int y, int width, int height, int outWidth,
               int outHeight, int samples);

    // The source columns whose pixels addRow takes, in order.
    const std::vector<int>& columns() const { return columns_; }
    // Whether source row sy (the next to come) is one of the rows sampled.
    bool needs(int sy) const;
    // Source row sy: the 4-byte pixels of columns() when needs(sy), else
    // nullptr. Every row comes, in order.
    void addRow(int sy, const std::uint8_t* pixels);
    // The output; an empty picture when the region or the size is empty.
    Pixels finish();

    // The samples a side of `count` cells takes so that an output of
    // outWidth x outHeight takes about `budget` pixels in all.
    static int samplesFor(long long budget, int outWidth, int outHeight);

private:
    struct Box {
        int from, to;  // source cells [from, to)
        int count;     // cells sampled
    };
    static Box box(int start, int length, int size, int i, int samples);
    static bool sampled(const Box& b, int cell);
    void emitRow();
    int y_ = 0, height_ = 0, samples_ = 1;
    Pixels out_;
    std::vector<int> columns_;      // the sampled source columns, box by box
    std::vector<int> columnCount_;  // sampled columns of each output column
    std::vector<std::uint32_t> sums_;
    int row_ = 0;
    int rowsSampled_ = 0;  // rows of the current box added
    bool empty_ = true;
};

}  // namespace kit
