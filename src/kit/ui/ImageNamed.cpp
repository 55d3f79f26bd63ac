// Image::named: resource images from <resources>/images.
//
// An SVG picture is rasterised by librsvg once per content and scale: the
// pixels are kept in the application's cache folder
// (Library/Caches/RasterImages), in a file named by the SHA-256 digest of
// the SVG's bytes and the scale, so an edited picture gets a new entry and
// a launch after the first reads a small header instead of drawing. Naming
// a picture reads only that header (its size); the pixels are read when it
// is first drawn. An entry that cannot be read is drawn again from the SVG.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cairo.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/Digest.h"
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

std::atomic<unsigned> tempCounter{0};

bool validHeader(const RasterHeader& h, long long fileSize) {
    return std::memcmp(h.magic, kRasterMagic, sizeof kRasterMagic) == 0 && h.width > 0 &&
           h.height > 0 && h.width <= kMaxSide && h.height <= kMaxSide &&
           h.stride >= h.width * 4 && h.stride <= h.width * 4 + 64 && h.scale == kSvgScale &&
           fileSize == static_cast<long long>(sizeof(RasterHeader)) +
                           static_cast<long long>(h.stride) * h.height;
}

// The header of a cache entry; false when there is none or it is not sound.
bool readHeader(const std::string& entry, RasterHeader& header) {
    const int fd = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
              validHeader(header, static_cast<long long>(info.st_size));
    ::close(fd);
    return ok;
}

std::shared_ptr<const Pixels> readEntry(const std::string& entry) {
    const int fd = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    std::shared_ptr<Pixels> pixels;
    RasterHeader header;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        ::pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
        validHeader(header, static_cast<long long>(info.st_size))) {
        pixels = std::make_shared<Pixels>();
        pixels->width = header.width;
        pixels->height = header.height;
        pixels->stride = header.stride;
        pixels->data.resize(static_cast<std::size_t>(header.stride) * header.height);
        std::size_t done = 0;
        while (done < pixels->data.size()) {
            ssize_t n = ::pread(fd, pixels->data.data() + done, pixels->data.size() - done,
                                off_t(sizeof header + done));
            if (n <= 0) break;
            done += std::size_t(n);
        }
        if (done != pixels->data.size()) pixels.reset();
    }
    ::close(fd);
    return pixels;
}

// Keeps the pixels as the entry (a temporary file renamed into place, so a
// reader never sees half an entry); failures only cost a later redraw.
void writeEntry(const std::string& folder, const std::string& entry, const Pixels& pixels) {
    RasterHeader header{};
    std::memcpy(header.magic, kRasterMagic, sizeof kRasterMagic);
    header.width = pixels.width;
    header.height = pixels.height;
    header.stride = pixels.stride;
    header.scale = kSvgScale;
    const std::string temp = folder + "/.tmp-" + std::to_string(::getpid()) + "-" +
                             std::to_string(tempCounter++);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(pixels.data.data()),
                  std::streamsize(pixels.data.size()));
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, entry, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

std::shared_ptr<Image> renderSvg(const std::string& path) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string digest = kit::sha256Hex(bytes);
    std::string folder, entry;
    if (!digest.empty()) {
        folder = AppHome::shared().caches() + "/RasterImages";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (!ec) entry = folder + "/" + digest + "@2x.argb";
    }
    RasterHeader header;
    if (!entry.empty() && readHeader(entry, header)) {
        // Drawn when first used; an entry gone bad by then is drawn again.
        return Image::deferred(header.width, header.height, kSvgScale, [entry, path] {
            auto pixels = readEntry(entry);
            return pixels ? pixels : rasterise(path);
        });
    }
    auto pixels = rasterise(path);
    if (!pixels) return nullptr;
    if (!entry.empty()) writeEntry(folder, entry, *pixels);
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
