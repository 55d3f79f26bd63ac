// Image::named: resource images from <resources>/images.
#include <librsvg/rsvg.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "kit/foundation/Log.h"
#include "kit/ui/Image.h"
#include "kit/ui/Resources.h"

namespace kit {

namespace {

// Resource images are drawn for the 2x screen.
constexpr double kSvgScale = 2.0;

bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::shared_ptr<Image> renderSvg(const std::string& path) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) {
        Log::line("Image: cannot read " + path + ": " + (error ? error->message : "?"));
        if (error) g_error_free(error);
        return nullptr;
    }
    gdouble width = 0, height = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) || width <= 0 ||
        height <= 0) {
        RsvgRectangle ink{}, logical{};
        if (rsvg_handle_get_geometry_for_layer(handle, nullptr, nullptr, &ink, &logical,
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
    bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    g_object_unref(handle);
    if (!ok) {
        Log::line("Image: cannot draw " + path + ": " + (error ? error->message : "?"));
        if (error) g_error_free(error);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    Pixels pixels;
    pixels.width = pw;
    pixels.height = ph;
    pixels.stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    pixels.data.assign(data, data + static_cast<std::size_t>(pixels.stride) * ph);
    cairo_surface_destroy(surface);
    return Image::fromPixels(std::move(pixels), kSvgScale);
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
