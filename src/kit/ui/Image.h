#pragma once
// An image, as views draw it and as the photo writer stores it.
//
// An image is either backed by a file (a photo in the library, a resource) and
// decoded lazily on first use of its pixels, or made from pixels in memory.
// A file-backed image keeps its source path: the photo writer copies that
// file losslessly instead of re-encoding pixels.
// Pixels are cairo's ARGB32, premultiplied, native-endian 32-bit words.
//
// A stretchable image carries cap insets (in points): drawn larger or
// smaller than its size, its corners keep their size, its edges stretch
// along the edge and its middle both ways (nine slices), as the renderer
// draws it for views that scale their image to fill.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/ui/Geometry.h"

namespace kit {

struct Pixels {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
    std::vector<std::uint8_t> data;
    // ARGB of pixel (x, y), unpremultiplied would be lossy: answers the raw word.
    std::uint32_t at(int x, int y) const;
};

enum class RenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

class Image : public std::enable_shared_from_this<Image> {
public:
    // A resource image by name from the resources folder ("back", "home_add"):
    // tries <name>@2x.png, <name>.png, <name>.svg. nullptr when none exists.
    static std::shared_ptr<Image> named(const std::string& name);
    // A file-backed image; its pixel size is read from the header at once
    // (nullptr when the file is not a readable PNG or JPEG), its pixels only
    // on first use. They are decoded to fit within the screen's pixel size
    // as it is now (no picture is drawn larger than the screen), so a
    // large photo's pixels() may be smaller than pixelWidth() x
    // pixelHeight(), which stay the file's; drawing scales by the pixels'
    // own size.
    static std::shared_ptr<Image> fromFile(const std::string& path, double scale = 1.0);
    static std::shared_ptr<Image> fromPixels(Pixels pixels, double scale = 1.0);
    // An image of a known pixel size whose pixels come from decode on first
    // use (thread-safe, once); decode may answer nullptr.
    static std::shared_ptr<Image> deferred(int pixelWidth, int pixelHeight, double scale,
                                           std::function<std::shared_ptr<const Pixels>()> decode);
    // A one-colour image of the given size in points (scale 1).
    static std::shared_ptr<Image> withColor(Color color, Size size);

    // How a file-backed image's pixels are decoded: the PNG or JPEG at
    // path, as stored (its EXIF orientation not applied), averaged down to
    // fit within maxLong x maxShort pixels, never enlarged; nullptr with
    // the reason in *error. The photo kit installs its decoder (the
    // picker's, with its bounds) when it is linked in; without one,
    // gdk-pixbuf decodes the whole picture, within the memory its file's
    // size allows. Answers the decoder it replaces.
    using FileDecoder = std::shared_ptr<const Pixels> (*)(const std::string& path, int maxLong,
                                                          int maxShort, std::string* error);
    static FileDecoder setFileDecoder(FileDecoder decoder);

    // Size in points: pixel size divided by scale (orientation not applied).
    Size size() const;
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    double scale() const { return scale_; }
    // "" when the image was not made from a file.
    const std::string& sourcePath() const { return sourcePath_; }
    // Decodes on first use (thread-safe); nullptr when the file cannot be decoded.
    std::shared_ptr<const Pixels> pixels() const;
    // Whether the pixels were decoded (or tried) already.
    bool isDecoded() const;
    RenderingMode renderingMode() const { return renderingMode_; }
    std::shared_ptr<Image> withRenderingMode(RenderingMode mode) const;
    // Zero insets: the image stretches as a whole.
    const EdgeInsets& capInsets() const { return capInsets_; }
    bool isStretchable() const { return capInsets_ != EdgeInsets{}; }
    // The same picture with the cap insets (clamped to its size).
    std::shared_ptr<Image> resizableImageWithCapInsets(EdgeInsets insets) const;

    Image(std::string sourcePath, int pixelWidth, int pixelHeight, double scale);
    explicit Image(std::shared_ptr<const Pixels> pixels, double scale);

private:
    std::shared_ptr<Image> copy() const;

    std::string sourcePath_;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    double scale_ = 1.0;
    int maxLong_ = 0;   // a file's pixels fit within maxLong_ x maxShort_ (0: no bound)
    int maxShort_ = 0;
    RenderingMode renderingMode_ = RenderingMode::Automatic;
    EdgeInsets capInsets_;
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const Pixels> pixels_;
    mutable bool decodeTried_ = false;
    // Shared with copies of other rendering modes, so the pixels are
    // decoded once for all of them.
    struct Deferred {
        std::mutex mutex;
        std::function<std::shared_ptr<const Pixels>()> decode;
        std::shared_ptr<const Pixels> pixels;
        bool tried = false;
    };
    std::shared_ptr<Deferred> deferred_;
};

}  // namespace kit
