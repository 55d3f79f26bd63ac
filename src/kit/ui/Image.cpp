/*
 * Makes images from a file's header, from pixels in memory, from one colour or from a deferred
 * decode, and produces premultiplied ARGB32 pixels on their first use. A file image decodes
 * through the installed FileDecoder, or through gdk-pixbuf after a size check reserves memory in
 * the shared DecodeBudget. Decoding happens once under a lock: the image's own mutex, or that of a
 * Deferred block that copies share. Copies for a rendering mode or cap insets carry the pixels,
 * the block or the undecoded path, with the bounds.
 */
#include "kit/ui/Image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "kit/foundation/DecodeBudget.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PhotoFile.h"
#include "kit/ui/PixbufLibrary.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {

// Stands in for a bound of 0 (none), so an installed decoder is only given positive limits.
constexpr int kUnbounded = 1 << 30;

// Scales a channel by alpha/255, rounded to nearest: c 255 and a 128 give (32640 + 127) / 255 =
// 128, and an alpha of 0 gives 0.
std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
    return std::uint8_t((unsigned(c) * a + 127) / 255);
}

// Whether the file may be handed to gdk-pixbuf: a regular file (opened
// without blocking, so a FIFO named like a picture cannot hang the loader)
// within the bounds every decode keeps (PhotoFile::decodeRefusal, and the
// memory its size allows: DecodeBudget). The loader decodes the whole
// picture: its pixels (3 or 4 bytes each), their copy in cairo's layout (4)
// and a progressive JPEG's coefficients (3) are what it takes. The bytes are
// then reserved from the shared budget, waiting for room when other large
// decodes hold it; *hold keeps them until the decode is done.
bool isDecodable(const std::string& path, DecodeBudget::Reservation* hold) {
    auto file = PhotoFile::open(path, nullptr);
    if (!file) return false;
    auto refusal = file->decodeRefusal();
    long long needed = 0;
    if (!refusal) {
        if (auto size = file->pixelSize()) {
            // Bytes per pixel: 4 for the pixbuf and 4 for the cairo copy, plus 3 for a progressive
            // JPEG's coefficients. A 4000 x 3000 baseline picture needs 96,000,000 bytes, or
            // 132,000,000 if progressive. Without a readable size, 0 bytes are reserved.
            needed = static_cast<long long>(size->width) * size->height * (size->progressive ? 11 : 8);
            refusal = DecodeBudget::refusal(needed, static_cast<long long>(file->size()));
        }
    }
    if (refusal) {
        Log::line("image: not decoding " + path + ": " + *refusal);
        return false;
    }
    *hold = DecodeBudget::shared().reserve(needed);
    return true;
}

// Swapped atomically by setFileDecoder, so a decode on another thread reads either the old decoder
// or the new one.
constinit std::atomic<Image::FileDecoder> installedDecoder{nullptr};

// The whole picture through gdk-pixbuf, when no decoder is installed.
std::shared_ptr<const Pixels> decodeWithPixbuf(const std::string& path) {
    DecodeBudget::Reservation hold;
    if (!isDecodable(path, &hold)) return nullptr;
    std::string failure;
    const PixbufLibrary* lib = PixbufLibrary::get(&failure);
    if (!lib) {
        Log::line("image: cannot decode " + path + ": " + failure);
        return nullptr;
    }
    GError* error = nullptr;
    GdkPixbuf* pixbuf = lib->gdk_pixbuf_new_from_file(path.c_str(), &error);
    if (!pixbuf) {
        if (error) g_error_free(error);
        return nullptr;
    }
    auto out = std::make_shared<Pixels>();
    out->width = lib->gdk_pixbuf_get_width(pixbuf);
    out->height = lib->gdk_pixbuf_get_height(pixbuf);
    // Output rows are packed 32-bit words, whatever rowstride and channel count the pixbuf has.
    out->stride = out->width * 4;
    out->data.resize(std::size_t(out->stride) * std::size_t(out->height));
    const int channels = lib->gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = lib->gdk_pixbuf_get_has_alpha(pixbuf);
    const int rowstride = lib->gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* src = lib->gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < out->height; ++y) {
        const guchar* s = src + std::size_t(y) * std::size_t(rowstride);
        auto* d = reinterpret_cast<std::uint32_t*>(out->data.data() + std::size_t(y) * out->stride);
        for (int x = 0; x < out->width; ++x, s += channels) {
            // Without alpha every pixel is opaque, so premultiplying leaves the colour as read.
            std::uint8_t a = alpha ? s[3] : 255;
            std::uint32_t r = premultiply(s[0], a), g = premultiply(s[1], a),
                          b = premultiply(s[2], a);
            d[x] = (std::uint32_t(a) << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // The pixels have been copied out, so the pixbuf is released here.
    lib->g_object_unref(pixbuf);
    return out;
}

std::shared_ptr<const Pixels> decodeFile(const std::string& path, int maxLong, int maxShort) {
    const Image::FileDecoder decoder = installedDecoder.load();
    if (!decoder) return decodeWithPixbuf(path);
    std::string error;
    // Bounds of 0 become kUnbounded; the decoder's reason for failing is only logged, and the
    // caller sees nullptr.
    auto pixels = decoder(path, maxLong > 0 ? maxLong : kUnbounded, maxShort > 0 ? maxShort : kUnbounded,
                          &error);
    if (!pixels) Log::line("image: not decoding " + path + ": " + error);
    return pixels;
}

}  // namespace

Image::FileDecoder Image::setFileDecoder(FileDecoder decoder) { return installedDecoder.exchange(decoder); }

std::uint32_t Pixels::at(int x, int y) const {
    // Outside the picture the answer is 0; memcpy avoids an unaligned word read from the byte
    // buffer.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    std::uint32_t word;
    std::memcpy(&word, data.data() + std::size_t(y) * std::size_t(stride) + std::size_t(x) * 4,
                sizeof word);
    return word;
}

// A scale of 0 or below falls back to 1, which keeps size() from dividing by zero.
Image::Image(std::string sourcePath, int pixelWidth, int pixelHeight, double scale)
    : sourcePath_(std::move(sourcePath)),
      pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight),
      scale_(scale > 0 ? scale : 1.0) {}

// Pixels in hand count as already decoded, so pixels() never looks for a file; a null pointer
// gives a 0 x 0 image.
Image::Image(std::shared_ptr<const Pixels> pixels, double scale)
    : pixelWidth_(pixels ? pixels->width : 0),
      pixelHeight_(pixels ? pixels->height : 0),
      scale_(scale > 0 ? scale : 1.0),
      pixels_(std::move(pixels)),
      decodeTried_(true) {}

std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale) {
    // PNG and JPEG only: the formats the photo library and the resources
    // use. Their headers give the size; nothing else is read.
    auto file = PhotoFile::open(path, nullptr);
    auto size = file ? file->pixelSize() : std::nullopt;
    if (!size) return nullptr;
    auto image = std::make_shared<Image>(path, size->width, size->height, scale);
    // Bounds come from the current screen mode: a 1080 x 1920 mode gives maxLong_ 1920 and
    // maxShort_ 1080. Without a mode both stay 0, which means no bound.
    if (auto mode = Screen::main().currentMode()) {
        const int w = int(mode->size.width), h = int(mode->size.height);
        image->maxLong_ = std::max(w, h);
        image->maxShort_ = std::min(w, h);
    }
    return image;
}

std::shared_ptr<Image> Image::fromPixels(Pixels pixels, double scale) {
    // A stride of 0 means packed rows of 4 bytes per pixel.
    if (pixels.stride == 0) pixels.stride = pixels.width * 4;
    return std::make_shared<Image>(std::make_shared<const Pixels>(std::move(pixels)), scale);
}

std::shared_ptr<Image> Image::withColor(Color color, Size size) {
    Pixels p;
    p.width = std::max(0, int(std::lround(size.width)));
    p.height = std::max(0, int(std::lround(size.height)));
    p.stride = p.width * 4;
    auto channel = [](float v) {
        return std::uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    std::uint32_t a = channel(color.alpha);
    // Colour channels are premultiplied and rounded: red 1.0 at alpha 0.5 gives a = 128 and r =
    // 128.
    std::uint32_t r = channel(color.red * color.alpha), g = channel(color.green * color.alpha),
                  b = channel(color.blue * color.alpha);
    std::uint32_t word = (a << 24) | (r << 16) | (g << 8) | b;
    p.data.resize(std::size_t(p.stride) * std::size_t(p.height));
    // A size that rounds to 0 wide or high leaves data empty, so nothing is filled.
    for (std::size_t i = 0; i + 4 <= p.data.size(); i += 4) std::memcpy(&p.data[i], &word, 4);
    return fromPixels(std::move(p), 1.0);
}

std::shared_ptr<Image> Image::deferred(int pixelWidth, int pixelHeight, double scale,
                                       std::function<std::shared_ptr<const Pixels>()> decode) {
    auto image = std::make_shared<Image>(std::string(), pixelWidth, pixelHeight, scale);
    image->deferred_ = std::make_shared<Deferred>();
    image->deferred_->decode = std::move(decode);
    return image;
}

Size Image::size() const { return Size{pixelWidth_ / scale_, pixelHeight_ / scale_}; }

bool Image::isDecoded() const {
    if (deferred_) {
        std::lock_guard<std::mutex> lock(deferred_->mutex);
        return deferred_->tried;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return decodeTried_;
}

std::shared_ptr<const Pixels> Image::pixels() const {
    if (deferred_) {
        std::lock_guard<std::mutex> lock(deferred_->mutex);
        // Only the first caller decodes, holding the lock so concurrent callers wait for its
        // result. The decode function is dropped afterwards, releasing what it captured, and a
        // nullptr result is kept rather than retried.
        if (!deferred_->tried) {
            deferred_->tried = true;
            if (deferred_->decode) deferred_->pixels = deferred_->decode();
            deferred_->decode = nullptr;
        }
        return deferred_->pixels;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The same once-only rule applies to a file: a failed decode stays nullptr, and an image made
    // from pixels never decodes.
    if (!decodeTried_) {
        decodeTried_ = true;
        if (!sourcePath_.empty()) pixels_ = decodeFile(sourcePath_, maxLong_, maxShort_);
    }
    return pixels_;
}

std::shared_ptr<Image> Image::copy() const {
    std::shared_ptr<Image> copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Shares the Deferred block, so the copies decode at most once between them.
        if (deferred_) {
            copy = std::make_shared<Image>(sourcePath_, pixelWidth_, pixelHeight_, scale_);
            copy->deferred_ = deferred_;
        } else if (decodeTried_ || sourcePath_.empty()) {
            copy = std::make_shared<Image>(pixels_, scale_);
            copy->sourcePath_ = sourcePath_;
            copy->pixelWidth_ = pixelWidth_;
            copy->pixelHeight_ = pixelHeight_;
        } else {
            copy = std::make_shared<Image>(sourcePath_, pixelWidth_, pixelHeight_, scale_);
        }
    }
    copy->maxLong_ = maxLong_;
    copy->maxShort_ = maxShort_;
    copy->renderingMode_ = renderingMode_;
    copy->capInsets_ = capInsets_;
    return copy;
}

std::shared_ptr<Image> Image::withRenderingMode(RenderingMode mode) const {
    auto result = copy();
    result->renderingMode_ = mode;
    return result;
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(EdgeInsets insets) const {
    const Size s = size();
    // Non-finite insets become 0, and each opposite pair fits within the size: in a 20-point-wide
    // image, left 15 and right 10 become 15 and 5.
    auto fit = [](double v, double limit) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, limit); };
    insets.left = fit(insets.left, s.width);
    insets.right = fit(insets.right, s.width - insets.left);
    insets.top = fit(insets.top, s.height);
    insets.bottom = fit(insets.bottom, s.height - insets.top);
    auto result = copy();
    result->capInsets_ = insets;
    return result;
}

}  // namespace kit
