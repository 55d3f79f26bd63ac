#pragma once
// A PNG decoded row by row into the scaled pictures its caller wants: each
// row, once libpng hands it over as stored, is added to those pictures' box
// averages and forgotten, so a decode holds one row and its outputs
// whatever the picture's size. Only the pixels the averages take are
// converted: every pixel of a box up to a budget of 16 million an output,
// evenly spread samples of larger boxes (BoxSampler), so its time follows
// the rows its data holds (a zlib stream unpacks to at most about a
// thousand bytes a byte) and not the pixels they claim (a 1-bit row holds
// eight a byte).
//
// An interlaced picture comes pass by pass. Its first passes together are
// the picture on a coarser grid (every 8th, 4th or 2nd pixel both ways), so
// when the outputs are small a decode reads only those passes, like a
// scaled JPEG decode: the coarsest grid that is still twice each output's
// size. Its pixels are added wherever they fall (BoxAccumulator).
//
// Every bit depth and colour type is read (palette, grey, alpha, 16-bit,
// transparency chunks); the outputs are premultiplied native ARGB words, as
// cairo draws them. Ancillary chunks are skipped unread. The decode's
// memory is reserved from the shared DecodeBudget; a PNG is never refused
// for memory. A decode cancelled through DecodeCancel stops within a row.
//
// Safe to call from any thread; the file is untrusted input.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kit/ui/Image.h"

namespace kit {

class PngDecoder {
public:
    // A region of the stored picture and the size it is averaged down to
    // (at most the region's size).
    struct Output {
        int x = 0, y = 0, width = 0, height = 0;
        int outWidth = 0, outHeight = 0;
    };
    // Told the stored picture's size, answers the outputs to make.
    using Plan = std::function<std::vector<Output>(int width, int height)>;

    struct Result {
        std::vector<Pixels> pictures;  // one per output, in the plan's order
        int width = 0;                 // the stored picture's size
        int height = 0;
        int decodedWidth = 0;          // the grid its rows were read on
        int decodedHeight = 0;
        int rowsFromData = 0;          // rows of that grid read before the decode ended
    };

    // Decodes the PNG read from file (at its start). false with the reason
    // in *error (libpng's text, or DecodeCancel::message()); *result still
    // tells the sizes and rows read when the header was read.
    static bool decode(std::FILE* file, const Plan& plan, Result* result, std::string* error);
};

}  // namespace kit
