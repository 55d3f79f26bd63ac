// Image::named: resource images from <resources>/images.
//
// An SVG picture is rasterised by librsvg once per content and scale: the
// pixels are kept in the application's cache folder
// (Caches/RasterImages under ~/.cache/placetag), in a file named by the SHA-256 digest of
// the SVG's bytes and the scale, so an edited picture gets a new entry and
// a launch after the first reads a small header instead of drawing. Naming
// a picture reads only that header (its size); the pixels are read when it
// is first drawn. An entry that cannot be read is drawn again from the SVG.
// The folder is a DiskCache: atomic writes, at most kRasterCacheBytes.

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/DiskCache.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Image.h"
#include "kit/ui/Resources.h"
#include "kit/ui/SvgLibrary.h"

namespace kit {

namespace {

// Resource images are drawn for the 2x screen.
constexpr double kSvgScale = 2.0;

bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Pixels drawn from the SVG at path at kSvgScale; nullptr (with a log
// line) when it cannot be drawn.
std::shared_ptr<const Pixels> rasterise(const std::string& path) {
    std::string why;
    const SvgLibrary* svg = SvgLibrary::get(&why);
    if (!svg) {
        Log::line("Image: cannot draw " + path + ": " + why);
        return nullptr;
    }
    GError* error = nullptr;
    RsvgHandle* handle = svg->rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) {
        Log::line("Image: cannot read " + path + ": " + (error ? error->message : "?"));
        if (error) g_error_free(error);
        return nullptr;
    }
    gdouble width = 0, height = 0;
    if (!svg->rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || width <= 0 ||
        height <= 0) {
        RsvgRectangle ink{}, logical{};
        if (svg->rsvg_handle_get_geometry_for_layer(handle, nullptr, nullptr, &ink, &logical,
                                               nullptr)) {
            width = logical.width;
            height = logical.height;
        }
    }
    int pw = static_cast<int>(std::ceil(width * kSvgScale - 1e-6));
    int ph = static_cast<int>(std::ceil(height * kSvgScale - 1e-6));
    // A resource icon is small; anything absurd is a broken file.
    if (pw <= 0 || ph <= 0 || pw > 8192 || ph > 8192) {
        Log::line("Image: no usable size in " + path);
        g_object_unref(handle);
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, static_cast<double>(pw), static_cast<double>(ph)};
    bool ok = svg->rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!ok) {
        Log::line("Image: cannot draw " + path + ": " + (error ? error->message : "?"));
        if (error) g_error_free(error);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    auto pixels = std::make_shared<Pixels>();
    pixels->width = pw;
    pixels->height = ph;
    pixels->stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    pixels->data.assign(data, data + static_cast<std::size_t>(pixels->stride) * ph);
    cairo_surface_destroy(surface);
    return pixels;
}

// ---- the raster cache ----------------------------------------------------------

// An entry: this header, then stride x height bytes of cairo ARGB32 words
// (native byte order: the cache belongs to this machine).
struct RasterHeader {
    char magic[8];
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride;
    std::int32_t reserved;
    double scale;
};
constexpr char kRasterMagic[8] = {'P', 'T', 'R', 'A', 'S', 'T', '1', '\n'};
constexpr int kMaxSide = 8192;

constexpr std::uint64_t kRasterCacheBytes = std::uint64_t(32) << 20;

bool validHeader(const RasterHeader& h, long long fileSize) {
    return std::memcmp(h.magic, kRasterMagic, sizeof kRasterMagic) == 0 && h.width > 0 &&
           h.height > 0 && h.width <= kMaxSide && h.height <= kMaxSide &&
           h.stride >= h.width * 4 && h.stride <= h.width * 4 + 64 && h.scale == kSvgScale &&
           fileSize == static_cast<long long>(sizeof(RasterHeader)) +
                           static_cast<long long>(h.stride) * h.height;
}

std::shared_ptr<DiskCache> rasterCache() {
    DiskCache::Options options;
    options.maxBytes = kRasterCacheBytes;
    options.maxEntryBytes = sizeof(RasterHeader) + std::size_t(kMaxSide * 4 + 64) * kMaxSide;
    return DiskCache::shared(AppHome::shared().caches() + "/RasterImages", options);
}

// The header of a cache entry; false when there is none or it is not sound.
bool readHeader(DiskCache& cache, const std::string& entry, RasterHeader& header) {
    std::uint64_t size = 0;
    auto head = cache.readHead(entry, sizeof header, &size);
    if (!head || head->size() != sizeof header) return false;
    std::memcpy(&header, head->data(), sizeof header);
    return validHeader(header, static_cast<long long>(size));
}

std::shared_ptr<const Pixels> readEntry(DiskCache& cache, const std::string& entry) {
    auto bytes = cache.read(entry);
    RasterHeader header;
    if (!bytes || bytes->size() < sizeof header) return nullptr;
    std::memcpy(&header, bytes->data(), sizeof header);
    if (!validHeader(header, static_cast<long long>(bytes->size()))) return nullptr;
    auto pixels = std::make_shared<Pixels>();
    pixels->width = header.width;
    pixels->height = header.height;
    pixels->stride = header.stride;
    pixels->data.assign(bytes->begin() + sizeof header, bytes->end());
    return pixels;
}

// Keeps the pixels as the entry; failures only cost a later redraw.
void writeEntry(DiskCache& cache, const std::string& entry, const Pixels& pixels) {
    RasterHeader header{};
    std::memcpy(header.magic, kRasterMagic, sizeof kRasterMagic);
    header.width = pixels.width;
    header.height = pixels.height;
    header.stride = pixels.stride;
    header.scale = kSvgScale;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(pixels.data.data()), pixels.data.size());
    cache.write(entry, bytes);
}

std::shared_ptr<Image> renderSvg(const std::string& path) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string digest = kit::sha256Hex(bytes);
    const std::string entry = digest.empty() ? "" : digest + "@2x.argb";
    auto cache = rasterCache();
    RasterHeader header;
    if (!entry.empty() && readHeader(*cache, entry, header)) {
        // Drawn when first used; an entry gone bad by then is drawn again.
        return Image::deferred(header.width, header.height, kSvgScale, [cache, entry, path] {
            auto pixels = readEntry(*cache, entry);
            return pixels ? pixels : rasterise(path);
        });
    }
    auto pixels = rasterise(path);
    if (!pixels) return nullptr;
    if (!entry.empty()) writeEntry(*cache, entry, *pixels);
    return std::make_shared<Image>(pixels, kSvgScale);
}

std::shared_ptr<Image> load(const std::string& folder, std::string name) {
    // "success.png" names the same picture as "success".
    for (const char* ext : {".png", ".svg"}) {
        std::size_t n = std::strlen(ext);
        if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) {
            name.resize(name.size() - n);
            break;
        }
    }
    std::string base = folder + "/" + name;
    if (isFile(base + "@2x.png")) {
        if (auto image = Image::fromFile(base + "@2x.png", 2.0)) return image;
    }
    if (isFile(base + ".png")) {
        if (auto image = Image::fromFile(base + ".png", 1.0)) return image;
    }
    if (isFile(base + ".svg")) return renderSvg(base + ".svg");
    return nullptr;
}

}  // namespace

std::shared_ptr<Image> Image::named(const std::string& name) {
    // Names come from code, but never let one climb out of the images folder.
    if (!isPlainResourceName(name)) return nullptr;
    std::string dir = resourcesDir();
    if (dir.empty()) return nullptr;
    std::string folder = dir + "/images";

    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<Image>> cache;
    std::string key = folder + "/" + name;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = cache.find(key);
        if (found != cache.end()) return found->second;
    }
    std::shared_ptr<Image> image = load(folder, name);
    if (image) {
        std::lock_guard<std::mutex> lock(mutex);
        cache.emplace(key, image);
    }
    return image;
}

}  // namespace kit
