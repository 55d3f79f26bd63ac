#include "kit/photos/DesktopThumbnailStore.h"

#include "kit/foundation/Digest.h"
#include "kit/foundation/DiskCache.h"
#include "kit/foundation/PercentEncoding.h"
#include "kit/foundation/XdgFolders.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kit {

namespace {

// This program's own fail folder: the freedesktop store keeps failures per
// application and version, since another one may decode what this cannot.
constexpr const char* kFailFolder = "fail/placetag-1";
// Nothing in normal/ or large/ is bigger; a bigger file is not a thumbnail.
constexpr png_uint_32 kMaxStoredSide = 1024;
// Nor is a file larger than this.
constexpr std::size_t kMaxStoredBytes = std::size_t(16) << 20;
// The most a chunk of a stored file may claim, and how many texts are kept
// (a file of more is refused).
constexpr std::size_t kMaxChunkBytes = std::size_t(1) << 20;
constexpr png_uint_32 kMaxKeptChunks = 32;

std::string entryName(const char* folder, const std::string& photoPath) {
    return std::string(folder) + "/" + md5Hex(DesktopThumbnailStore::uriForPath(photoPath)) + ".png";
}

// libpng reads a stored file from memory and writes a new one into memory.
struct MemoryReader {
    const std::string* bytes;
    std::size_t at = 0;
};

void readFromMemory(png_structp png, png_bytep into, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->bytes->size() - reader->at < length) png_error(png, "truncated");
    std::memcpy(into, reader->bytes->data() + reader->at, length);
    reader->at += length;
}

void writeToMemory(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushMemory(png_structp) {}

std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
    if (a == 0) return 0;
    return std::uint8_t(std::min(255u, (unsigned(c) * 255 + a / 2) / a));
}

std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
    return std::uint8_t((unsigned(c) * a + 127) / 255);
}

void onPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onPngWarning(png_structp, png_const_charp) {}

struct TextFacts {
    bool uriMatches = false;
    bool modifiedMatches = false;
    bool sizeWrong = false;
    bool sawUri = false;
    bool sawTime = false;
    bool seen = false;  // URI and MTime were both found (before or after the picture)
};

void checkText(png_structp png, png_infop info, const std::string& uri,
               const DesktopThumbnailStore::Photo& photo, TextFacts& facts) {
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    bool& sawUri = facts.sawUri;
    bool& sawTime = facts.sawTime;
    for (int i = 0; i < count; ++i) {
        if (!text[i].key || !text[i].text) continue;
        const std::string key = text[i].key;
        const std::string value(text[i].text, text[i].text_length);
        if (key == "Thumb::URI") {
            sawUri = true;
            facts.uriMatches = value == uri;
        } else if (key == "Thumb::MTime") {
            sawTime = true;
            char* end = nullptr;
            errno = 0;
            long long seconds = std::strtoll(value.c_str(), &end, 10);
            facts.modifiedMatches = errno == 0 && end != value.c_str() && *end == '\0' &&
                                    seconds == photo.modifiedSeconds;
        } else if (key == "Thumb::Size" && photo.size >= 0) {
            char* end = nullptr;
            errno = 0;
            long long size = std::strtoll(value.c_str(), &end, 10);
            if (errno != 0 || end == value.c_str() || *end != '\0' || size != photo.size)
                facts.sizeWrong = true;
        }
    }
    facts.seen = sawUri && sawTime;
}

// Reading one stored PNG; lives in the caller's frame so that libpng's
// longjmp skips no destructor.
struct PngReading {
    explicit PngReading(Pixels& into, const DesktopThumbnailStore::RowSink* sink = nullptr)
        : pixels(into), sink(sink) {}
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
    // The whole picture, or with a sink one row at a time (an interlaced
    // picture comes whole and then goes to the sink).
    Pixels& pixels;
    const DesktopThumbnailStore::RowSink* sink;
    TextFacts text;
};

// RGBA bytes as read to cairo's premultiplied native ARGB words.
void toCairoWords(std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::uint8_t a = bytes[i + 3];
        const std::uint32_t r = premultiply(bytes[i], a), g = premultiply(bytes[i + 1], a),
                            b = premultiply(bytes[i + 2], a);
        const std::uint32_t word = (std::uint32_t(a) << 24) | (r << 16) | (g << 8) | b;
        std::memcpy(&bytes[i], &word, 4);
    }
}

// Reads the PNG and its text; false when it is unreadable, too large, of a
// short side under minShortSide, or not this photo's thumbnail as it is now.
bool readPng(MemoryReader& file, const std::string& uri, const DesktopThumbnailStore::Photo& photo,
             int minShortSide, PngReading& r) {
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info) {
        png_destroy_read_struct(&r.png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(r.png))) {
        png_destroy_read_struct(&r.png, &r.info, nullptr);
        return false;
    }
    png_set_read_fn(r.png, &file, readFromMemory);
    // No chunk of a stored file holds more than the file, nor more than
    // a megabyte (a thumbnail's texts take bytes; unpacked, a text of it
    // needs no more than 64 KB): a length that claims more is refused before
    // libpng allocates (and clears) that much. libpng only warns of such
    // "benign" faults and reads on: here they refuse the file. A file of
    // more than kMaxKeptChunks texts (each of which may unpack to that
    // limit) is refused at the next one, so no file makes the reader hold
    // more than a few dozen MB. (libpng's count runs out two early: it
    // reports the chunk that leaves one place in its cache.)
    png_set_chunk_malloc_max(r.png, std::clamp<std::size_t>(file.bytes->size(), std::size_t(64) << 10,
                                                            kMaxChunkBytes));
    png_set_chunk_cache_max(r.png, kMaxKeptChunks + 2);
    png_set_benign_errors(r.png, 0);
    png_set_user_limits(r.png, kMaxStoredSide, kMaxStoredSide);
    png_read_info(r.png, r.info);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    checkText(r.png, r.info, uri, photo, r.text);
    const bool stale = r.text.seen && (!r.text.uriMatches || !r.text.modifiedMatches);
    if (width == 0 || height == 0 || width > kMaxStoredSide || height > kMaxStoredSide ||
        std::min(width, height) < png_uint_32(std::max(0, minShortSide)) || stale ||
        r.text.sizeWrong) {
        png_destroy_read_struct(&r.png, &r.info, nullptr);
        return false;
    }
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_filler(r.png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != std::size_t(width) * 4) {
        png_destroy_read_struct(&r.png, &r.info, nullptr);
        return false;
    }
    r.pixels.width = int(width);
    r.pixels.height = int(height);
    r.pixels.stride = int(width) * 4;
    const bool rowByRow = r.sink && png_get_interlace_type(r.png, r.info) == PNG_INTERLACE_NONE;
    if (r.sink) r.sink->size(int(width), int(height));
    if (rowByRow) {
        r.pixels.data.resize(std::size_t(r.pixels.stride));
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(r.png, r.pixels.data.data(), nullptr);
            toCairoWords(r.pixels.data.data(), r.pixels.data.size());
            r.sink->row(int(y), r.pixels.data.data());
        }
    } else {
        r.pixels.data.resize(std::size_t(r.pixels.stride) * height);
        r.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            r.rows[y] = r.pixels.data.data() + std::size_t(y) * std::size_t(r.pixels.stride);
        png_read_image(r.png, r.rows.data());
        toCairoWords(r.pixels.data.data(), r.pixels.data.size());
        if (r.sink)
            for (png_uint_32 y = 0; y < height; ++y) r.sink->row(int(y), r.rows[y]);
    }
    // Text chunks may also follow the picture.
    png_read_end(r.png, r.info);
    checkText(r.png, r.info, uri, photo, r.text);
    png_destroy_read_struct(&r.png, &r.info, nullptr);
    return r.text.seen && r.text.uriMatches && r.text.modifiedMatches && !r.text.sizeWrong;
}

struct PngWriting {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> row;
};

bool writePng(std::string& file, const Pixels& pixels, const std::vector<std::pair<std::string, std::string>>& text,
              PngWriting& w) {
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (!w.png) return false;
    w.info = png_create_info_struct(w.png);
    if (!w.info) {
        png_destroy_write_struct(&w.png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(w.png))) {
        png_destroy_write_struct(&w.png, &w.info);
        return false;
    }
    png_set_write_fn(w.png, &file, writeToMemory, flushMemory);
    // Thumbnails are small and written often: fast compression.
    png_set_compression_level(w.png, 1);
    png_set_IHDR(w.png, w.info, png_uint_32(pixels.width), png_uint_32(pixels.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_text> chunks(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(text[i].first.c_str());
        chunks[i].text = const_cast<char*>(text[i].second.c_str());
        chunks[i].text_length = text[i].second.size();
    }
    png_set_text(w.png, w.info, chunks.data(), int(chunks.size()));
    png_write_info(w.png, w.info);
    w.row.resize(std::size_t(pixels.width) * 4);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const std::uint32_t word = pixels.at(x, y);
            const std::uint8_t a = std::uint8_t(word >> 24);
            std::uint8_t* out = &w.row[std::size_t(x) * 4];
            out[0] = unpremultiply(std::uint8_t(word >> 16), a);
            out[1] = unpremultiply(std::uint8_t(word >> 8), a);
            out[2] = unpremultiply(std::uint8_t(word), a);
            out[3] = a;
        }
        png_write_row(w.png, w.row.data());
    }
    png_write_end(w.png, nullptr);
    png_destroy_write_struct(&w.png, &w.info);
    return true;
}

}  // namespace

DesktopThumbnailStore::DesktopThumbnailStore(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    if (root_.empty()) return;
    // Folders 0700 and files 0600, as the freedesktop thumbnail standard asks.
    DiskCache::Options options;
    options.folderMode = 0700;
    options.fileMode = 0600;
    options.maxEntryBytes = kMaxStoredBytes;
    cache_ = DiskCache::create(root_, options);
}

std::string DesktopThumbnailStore::defaultRoot() {
    const std::string cache = XdgFolders::cache();
    return cache.empty() ? "" : cache + "/thumbnails";
}

std::string DesktopThumbnailStore::uriForPath(const std::string& absolutePath) {
    // GLib's g_filename_to_uri escaping, which the other writers use: the
    // MD5 of the URI must come out the same in every application.
    return "file://" + kit::PercentEncoding::encode(absolutePath, "-_.!~*'()/$&+,:=@");
}

std::string DesktopThumbnailStore::md5Hex(const std::string& text) { return kit::md5Hex(text); }

std::string DesktopThumbnailStore::entryPath(const std::string& photoPath, Flavour flavour) const {
    if (!cache_) return "";
    return cache_->pathFor(entryName(flavour == Flavour::Large ? "large" : "normal", photoPath));
}

std::string DesktopThumbnailStore::failPath(const std::string& photoPath) const {
    if (!cache_) return "";
    return cache_->pathFor(entryName(kFailFolder, photoPath));
}

std::optional<Pixels> DesktopThumbnailStore::load(const Photo& photo, int minShortSide) const {
    Buffers buffers;
    if (!loadInto(photo, minShortSide, buffers)) return std::nullopt;
    return std::move(buffers.pixels);
}

bool DesktopThumbnailStore::loadInto(const Photo& photo, int minShortSide, Buffers& buffers) const {
    return read(photo, minShortSide, buffers, nullptr);
}

bool DesktopThumbnailStore::loadRows(const Photo& photo, int minShortSide, Buffers& buffers,
                                     const RowSink& sink) const {
    return read(photo, minShortSide, buffers, &sink);
}

bool DesktopThumbnailStore::read(const Photo& photo, int minShortSide, Buffers& buffers,
                                 const RowSink* sink) const {
    if (!cache_) return false;
    const std::string uri = uriForPath(photo.path);
    for (const char* folder : {"large", "normal"}) {
        if (!cache_->readInto(entryName(folder, photo.path), buffers.file)) continue;
        MemoryReader file{&buffers.file};
        PngReading reading(buffers.pixels, sink);
        if (readPng(file, uri, photo, minShortSide, reading)) return true;
    }
    return false;
}

bool DesktopThumbnailStore::write(const std::string& entry, const Photo& photo, const Pixels& pixels) const {
    if (!cache_ || pixels.width <= 0 || pixels.height <= 0) return false;
    std::vector<std::pair<std::string, std::string>> text = {
        {"Thumb::URI", uriForPath(photo.path)},
        {"Thumb::MTime", std::to_string(photo.modifiedSeconds)},
    };
    if (photo.size >= 0) text.emplace_back("Thumb::Size", std::to_string(photo.size));
    text.emplace_back("Software", "placetag");
    std::string bytes;
    PngWriting writing;
    return writePng(bytes, pixels, text, writing) && cache_->write(entry, bytes);
}

bool DesktopThumbnailStore::save(const Photo& photo, const Pixels& thumbnail) const {
    const int longest = std::max(thumbnail.width, thumbnail.height);
    if (!cache_ || longest <= 0 || longest > kLargePixels) return false;
    return write(entryName(longest > kNormalPixels ? "large" : "normal", photo.path), photo, thumbnail);
}

bool DesktopThumbnailStore::saveFailure(const Photo& photo) const {
    if (!cache_) return false;
    Pixels empty;
    empty.width = 1;
    empty.height = 1;
    empty.stride = 4;
    empty.data.assign(4, 0);
    return write(entryName(kFailFolder, photo.path), photo, empty);
}

bool DesktopThumbnailStore::hasFailure(const Photo& photo) const {
    if (!cache_) return false;
    auto bytes = cache_->read(entryName(kFailFolder, photo.path));
    if (!bytes) return false;
    MemoryReader file{&*bytes};
    Pixels pixels;
    PngReading reading(pixels);
    return readPng(file, uriForPath(photo.path), photo, 0, reading);
}

}  // namespace kit
