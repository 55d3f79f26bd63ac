#pragma once
// Reduced decodes of photo files for the picker: a small square thumbnail and
// an image that fits the screen, never the full image when a smaller one
// will do.
//
// JPEG files are decoded with libjpeg's DCT scaling at the smallest scale
// (n/8) that still covers the requested size, then averaged down to it; a
// 12-megapixel photo gives its thumbnail from a 1/8 decode. PNG files are
// read row by row, each row averaged into the outputs as it comes, never
// held whole (an interlaced one reads only the passes its outputs need:
// PngDecoder). The EXIF orientation of
// a JPEG is applied, so thumbnails and screen images stand upright. A
// thumbnail comes from the camera's embedded EXIF preview instead when the
// preview has the photo's shape and its short side covers at least three
// quarters of the thumbnail's side.
//
// Each decode opens its file once, non-blocking, and reads only a regular
// file (a FIFO or a device named like a photo is refused, never waited on);
// the format comes from the first bytes, and a JPEG's header is parsed once
// for its size, orientation, embedded preview and the scaled decode. Of a
// JPEG's metadata only the EXIF segment is kept (for the orientation and the
// preview); CMYK and YCCK JPEGs are turned into RGB.
//
// A JPEG's decode costs what its data holds: a single scan whose data ends
// early stops there (restart markers aside: only the end of the file, the
// end-of-image marker or another marker end the data); a multi-scan decode
// stops, showing what it read, at a scan that ran out of data before its
// last rows or held none, at a scan that refines what is already refined,
// and when it has walked the blocks its file's size allows
// (DecodeBudget::blockWalks). A decode watched by a cancelled DecodeCancel
// token stops between rows, failing with DecodeCancel::message().
//
// Every function is safe to call from any thread; files are treated as
// untrusted input (bounds-checked parsing, decoder errors reported, never
// fatal).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Image.h"

namespace kit {

class PhotoDecoder {
public:
    enum class Format { Unknown, Jpeg, Png };

    // What a decode did (tests and benchmarks check that no full decode
    // happened).
    struct DecodeInfo {
        int sourceWidth = 0;   // the file's pixel size, as stored
        int sourceHeight = 0;
        int decodedWidth = 0;  // the size the decoder produced before scaling
        int decodedHeight = 0;
        int orientation = 1;   // EXIF orientation 1...8
        // Rows of the decode made from the file's data: all of them, or
        // fewer when its data ended early (the rest is grey) or the decode
        // failed there. A JPEG decode that failed after its header still
        // tells the sizes and this.
        int rowsFromData = 0;
        // The scans a JPEG decode read, and the blocks its entropy decoder
        // walked before the first row (each block once for every scan that
        // covers it): the work a multi-scan decode does whatever its data.
        int scansRead = 0;
        long long blocksWalked = 0;
    };

    // The file a decode opened, as fstat saw it (known is false when it
    // could not be opened).
    struct FileFacts {
        bool known = false;
        long long size = 0;
        long long modifiedSeconds = 0;
        long long modifiedNanoseconds = 0;
    };

    // A square thumbnail and the upright decode it came from, from which
    // fitted() makes the copy a desktop thumbnail store keeps (later, off
    // the path to the screen).
    struct Thumbnails {
        Pixels square;
        Pixels upright;  // empty when no fit was asked for
        int uprightSourceWidth = 0;  // the photo's upright size
        int uprightSourceHeight = 0;
    };

    // The format by the file's first bytes; Unknown with the reason in
    // *error when the file cannot be read or is neither JPEG nor PNG.
    static Format sniff(const std::string& path, std::string* error = nullptr);

    // The stored pixel size from the file's header (no pixel data is read).
    static std::optional<Size> pixelSize(const std::string& path, std::string* error = nullptr);

    // A side x side square covering the middle of the upright photo (aspect
    // fill), averaged down from the smallest decode that covers it.
    static std::optional<Pixels> thumbnail(const std::string& path, int side,
                                           std::string* error = nullptr,
                                           DecodeInfo* info = nullptr);

    // thumbnail(), keeping the upright decode (large enough for a fit
    // within fitSide x fitSide; fitSide 0: nothing kept). *facts tells the
    // file that was read, also when the decode failed. With scratch, the
    // decode is made in its storage (a caller decoding photo after photo
    // hands the kept upright's storage back, so no decode touches fresh
    // memory); what the result does not hold is left in *scratch.
    static std::optional<Thumbnails> thumbnails(const std::string& path, int side, int fitSide,
                                                std::string* error = nullptr,
                                                FileFacts* facts = nullptr,
                                                DecodeInfo* info = nullptr,
                                                std::vector<std::uint8_t>* scratch = nullptr);

    // The photo of decoded fitted within fitSide x fitSide (never
    // enlarged); empty when the decode was smaller than that.
    static Pixels fitted(const Thumbnails& decoded, int fitSide);

    // The upright photo scaled to fit within maxLong x maxShort pixels (long
    // side against maxLong, short side against maxShort), never enlarged.
    static std::optional<Pixels> fitting(const std::string& path, int maxLong, int maxShort,
                                         std::string* error = nullptr,
                                         DecodeInfo* info = nullptr);

    // Helpers, public for tests.
    // Box-averages the region (x, y, width, height) of source to width x height.
    static Pixels resample(const Pixels& source, int x, int y, int width, int height,
                           int outWidth, int outHeight);
    // Applies an EXIF orientation (1...8; other values leave the pixels as they are).
    static Pixels orient(const Pixels& source, int orientation);
    // Turns BGRA bytes, as the decoders write them, into native ARGB words
    // in place (nothing to do on a little-endian host).
    static void bgraToNativeWords(Pixels& p);
    // Turns a row of 4-channel CMYK samples, as libjpeg gives them for a
    // CMYK or YCCK JPEG, into BGRA bytes in place (alpha opaque). inverted:
    // the samples store 255 for no ink, as Adobe's encoders write them (a
    // file with an Adobe marker); else 255 is full ink.
    static void cmykRowToBgra(std::uint8_t* row, int width, bool inverted);
    // The orientation in an APP1 EXIF segment's payload ("Exif\0\0" + TIFF);
    // 1 when there is none or the data is malformed.
    static int exifOrientation(const std::uint8_t* data, std::size_t size);
};

}  // namespace kit
