/*
 * Generates repeatable sample photos. For each number it paints a landscape whose time of day,
 * layout and camera depend on the number, encodes it as JPEG with camera and capture-time EXIF,
 * and writes it into a folder. drawScene draws from one Dice seeded by the number, so the same
 * number and size repeat the same drawing. makePhoto encodes the picture and writes the metadata
 * under the MetadataCodec lock. fillFolder creates the missing files from DSC_0001.JPG onward and
 * sets each file's times to its capture time, taken from slot (number - 1) % 6 and day (number -
 * 1) / 6.
 */
#include "samplephotos/SamplePhotos.h"

#include <cairo.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "kit/foundation/AtomicFile.h"
#include "kit/photos/JpegEncoder.h"
#include "kit/photos/MetadataCodec.h"

namespace samplephotos {

namespace {

namespace fs = std::filesystem;

struct Rgb {
    double r, g, b;
};

// Splits 0xRRGGBB into channels in [0, 1]; for example, 0xff8000 gives (1, about 0.502, 0).
Rgb hex(unsigned v) { return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0}; }
// Linear blend: t = 0 gives a and t = 1 gives b, so mix(white, black, 0.3) is 70% white.
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
void setColor(cairo_t* cr, Rgb c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// One time of day: the sky from top to horizon, the sun (or moon), the land
// and how much light falls on it.
struct Palette {
    Rgb skyTop, skyHorizon, sun, land;
    double light;
    // light scales the hill and tree colours and darkens walls and roofs; night adds stars and
    // leaves out clouds.
    bool night;
};

const Palette kPalettes[] = {
    {hex(0x2b3a67), hex(0xf7b267), hex(0xffd27f), hex(0x4f6d3a), 0.70, false},  // dawn
    {hex(0x5fa8d3), hex(0xd8eef6), hex(0xfff3c4), hex(0x5d8c3e), 0.95, false},  // morning
    {hex(0x1e6fd9), hex(0xa8d8ff), hex(0xffffe8), hex(0x6a9a40), 1.00, false},  // noon
    {hex(0x3f8efc), hex(0xe2f0ff), hex(0xfff0b0), hex(0x7a9a45), 0.95, false},  // afternoon
    {hex(0x3d2c8d), hex(0xff7e5f), hex(0xff5e3a), hex(0x5a4a3a), 0.60, false},  // sunset
    {hex(0x0b1530), hex(0x3a4a7b), hex(0xf0f0e8), hex(0x1f2a30), 0.35, true},   // night
};
// The number of palettes; slot (number - 1) % kSlots picks both the palette and the time, so
// numbers 1 and 7 share the first slot.
constexpr int kSlots = int(sizeof kPalettes / sizeof kPalettes[0]);
// Capture times of the slots, hours and minutes, on 18 May 2024 and the days after.
const int kSlotTimes[kSlots][2] = {{6, 20}, {9, 45}, {12, 30}, {15, 10}, {18, 40}, {21, 15}};

// A deterministic source of numbers in [0, 1) for one sample.
class Dice {
public:
    // The seed depends only on the number, so each sample repeats its own sequence of draws
    // whenever it is generated again.
    explicit Dice(int number) : engine_(std::uint32_t(number) * 2654435761u + 1u) {}
    // minstd_rand yields 1 through 2147483646, so subtracting 1 and dividing by 2147483646 maps
    // the result onto [0, 1) without ever reaching 1.
    double next() { return double(engine_() - 1) / 2147483646.0; }
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    std::minstd_rand engine_;
};

// A ridge line: a sum of a few sines over the width.
struct Ridge {
    double base, amplitude[3], frequency[3], phase[3];
    // x runs from 0 to 1 across the width; the result is a fraction of the image height, measured
    // from the top.
    double at(double x) const {
        double y = base;
        for (int k = 0; k < 3; ++k) y += amplitude[k] * std::sin(frequency[k] * x + phase[k]);
        return y;
    }
};

Ridge makeRidge(Dice& dice, double base, double height) {
    Ridge r{};
    r.base = base;
    for (int k = 0; k < 3; ++k) {
        // Harmonic k gets at most 1/(k+1) of height, so the ridge stays within base ± (1 + 1/2 +
        // 1/3) * height.
        r.amplitude[k] = height * dice.range(0.2, 1.0) / double(k + 1);
        r.frequency[k] = dice.range(1.5, 4.0) * double(k + 1) * M_PI;
        r.phase[k] = dice.range(0, 2 * M_PI);
    }
    return r;
}

void fillBelow(cairo_t* cr, const Ridge& ridge, double w, double h) {
    cairo_move_to(cr, 0, h);
    // Uses 201 points from x = 0 to 1; the path starts and ends at the bottom corners, so the fill
    // covers everything below the ridge.
    for (int i = 0; i <= 200; ++i) {
        double x = double(i) / 200;
        cairo_line_to(cr, x * w, ridge.at(x) * h);
    }
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawTree(cairo_t* cr, double x, double ground, double size, Rgb leaves) {
    setColor(cr, hex(0x4a3222));
    cairo_rectangle(cr, x - size * 0.06, ground - size * 0.3, size * 0.12, size * 0.3);
    cairo_fill(cr);
    setColor(cr, leaves);
    for (int tier = 0; tier < 3; ++tier) {
        // Each tier sits 0.25 * size higher and is narrower than the one below; the trunk takes
        // the lowest 0.3 * size.
        double top = ground - size * (0.55 + 0.25 * tier);
        double half = size * (0.35 - 0.07 * tier);
        cairo_move_to(cr, x, top - size * 0.25);
        cairo_line_to(cr, x - half, top + size * 0.25);
        cairo_line_to(cr, x + half, top + size * 0.25);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

// x is the left wall edge and ground the bottom; the roof overhangs each wall by a tenth of the
// width.
void drawHouse(cairo_t* cr, double x, double ground, double size, Rgb wall, Rgb roof, bool lit) {
    double w = size, h = size * 0.7;
    setColor(cr, wall);
    cairo_rectangle(cr, x, ground - h, w, h);
    cairo_fill(cr);
    setColor(cr, roof);
    cairo_move_to(cr, x - w * 0.1, ground - h);
    cairo_line_to(cr, x + w * 0.5, ground - h - size * 0.45);
    cairo_line_to(cr, x + w * 1.1, ground - h);
    cairo_close_path(cr);
    cairo_fill(cr);
    setColor(cr, lit ? hex(0xffd870) : hex(0x2f3d4f));
    cairo_rectangle(cr, x + w * 0.15, ground - h * 0.7, w * 0.22, h * 0.25);
    cairo_rectangle(cr, x + w * 0.63, ground - h * 0.7, w * 0.22, h * 0.25);
    cairo_fill(cr);
    setColor(cr, hex(0x5b3a29));
    cairo_rectangle(cr, x + w * 0.4, ground - h * 0.45, w * 0.2, h * 0.45);
    cairo_fill(cr);
}

bool writeAtomically(const fs::path& path, const kit::Data& bytes, std::string* error) {
    // A sample photo: readable by all, regenerated when lost.
    kit::AtomicFile::Options options;
    options.mode = 0644;
    // Nothing is synced to disk: a lost file is made again on the next run, because fillFolder
    // skips only files that exist.
    options.sync = kit::AtomicFile::Sync::None;
    // Receives the error number on failure, which strerror turns into the message text.
    int why = 0;
    if (kit::AtomicFile::write(path.string(),
                               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options,
                               &why))
        return true;
    if (error) *error = "cannot write " + path.string() + ": " + std::strerror(why);
    return false;
}

// The capture time as seconds since the epoch (local time).
std::time_t captureEpoch(int number) {
    // Example: number 8 is slot 1, the second time of day, on the second day; number 6 is the last
    // slot of the first day.
    int slot = (number - 1) % kSlots;
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 4;
    // A day past the month's end is normalized by mktime into the next month, and tm_isdst = -1
    // lets mktime choose daylight saving for the local zone.
    tm.tm_mday = 18 + (number - 1) / kSlots;
    tm.tm_hour = kSlotTimes[slot][0];
    tm.tm_min = kSlotTimes[slot][1];
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

}  // namespace

std::string fileName(int number) {
    char name[32];
    // Zero-padded to four digits, so 7 gives DSC_0007.JPG; numbers from 10000 simply get longer
    // names.
    std::snprintf(name, sizeof name, "DSC_%04d.JPG", number);
    return name;
}

Camera cameraFor(int number) {
    static const Camera cameras[] = {
        {"Apple", "iPhone 6"}, {"Canon", "Canon EOS 80D"}, {"SONY", "ILCE-7M3"}, {"FUJIFILM", "X-T30"}};
    // Cameras cycle through four entries while times cycle through six slots, so a camera and
    // time-of-day pair repeats only every 12 numbers.
    return cameras[(number - 1) % 4];
}

std::string captureTimeFor(int number) {
    std::time_t t = captureEpoch(number);
    std::tm tm{};
    // Converted back through local time, so the EXIF text and the file time set by fillFolder name
    // the same instant.
    localtime_r(&t, &tm);
    char text[32];
    // The colon-separated date form that the EXIF date fields use.
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &tm);
    return text;
}

kit::Pixels drawScene(int number, int width, int height) {
    // ARGB32 pixels are copied out at the end in cairo's own layout, with rows stride bytes apart.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    const Palette& p = kPalettes[(number - 1) % kSlots];
    Dice dice(number);
    const double w = width, h = height;
    // The horizon, lake, stars, sun, clouds, hills, ripples, trees and houses take their draws in
    // a fixed order; reordering or adding a draw changes every later element of every sample.
    const double horizon = dice.range(0.50, 0.62);
    const bool lake = dice.next() < 0.5;

    // Sky.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, horizon * h);
    cairo_pattern_add_color_stop_rgb(sky, 0, p.skyTop.r, p.skyTop.g, p.skyTop.b);
    cairo_pattern_add_color_stop_rgb(sky, 1, p.skyHorizon.r, p.skyHorizon.g, p.skyHorizon.b);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);

    if (p.night) {
        setColor(cr, hex(0xffffff), 0.8);
        // Scatters 120 stars over the upper 90% of the sky, with radii scaled to the width.
        for (int i = 0; i < 120; ++i) {
            cairo_arc(cr, dice.next() * w, dice.next() * horizon * h * 0.9, dice.range(0.5, 2.0) * w / 1600, 0,
                      2 * M_PI);
            cairo_fill(cr);
        }
    }

    // Sun or moon with its glow.
    double sx = dice.range(0.15, 0.85) * w, sy = dice.range(0.12, 0.4) * h, radius = dice.range(0.035, 0.06) * w;
    // The glow fades from half opacity at the disc's edge to nothing at four radii, and is painted
    // before the disc so the disc covers its centre.
    cairo_pattern_t* glow = cairo_pattern_create_radial(sx, sy, radius, sx, sy, radius * 4);
    cairo_pattern_add_color_stop_rgba(glow, 0, p.sun.r, p.sun.g, p.sun.b, 0.5);
    cairo_pattern_add_color_stop_rgba(glow, 1, p.sun.r, p.sun.g, p.sun.b, 0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    setColor(cr, p.sun);
    cairo_arc(cr, sx, sy, radius, 0, 2 * M_PI);
    cairo_fill(cr);

    // Clouds.
    if (!p.night) {
        // Draws 2 to 5 clouds, since next() < 1 makes int(next() * 4) fall between 0 and 3.
        int clouds = 2 + int(dice.next() * 4);
        for (int c = 0; c < clouds; ++c) {
            double cx = dice.next() * w, cy = dice.range(0.08, 0.35) * h, size = dice.range(0.05, 0.11) * w;
            setColor(cr, mix(hex(0xffffff), p.skyHorizon, 0.2), 0.85);
            for (int puff = 0; puff < 5; ++puff) {
                cairo_save(cr);
                cairo_translate(cr, cx + (puff - 2) * size * 0.45, cy + (puff % 2) * size * 0.12);
                // The arc is built under the squash and filled after restore, so the path keeps
                // its flattened shape.
                cairo_scale(cr, 1.0, 0.55);
                cairo_arc(cr, 0, 0, size * (0.45 + 0.1 * (puff % 3)), 0, 2 * M_PI);
                cairo_restore(cr);
                cairo_fill(cr);
            }
        }
    }

    // Hills, far to near: the far ones take on the sky's colour.
    const int layers = 3;
    Ridge front{};
    for (int layer = 0; layer < layers; ++layer) {
        // depth is 0, 0.5 and 1 from far to near; nearer ridges sit lower (base from horizon -
        // 0.12 to horizon - 0.02), have smaller waves and take more of the land colour.
        double depth = double(layer) / (layers - 1);
        Ridge ridge = makeRidge(dice, horizon - 0.12 + depth * 0.1, 0.04 + 0.03 * (1 - depth));
        Rgb color = mix(p.skyHorizon, p.land, 0.35 + 0.65 * depth);
        color = {color.r * p.light, color.g * p.light, color.b * p.light};
        setColor(cr, color);
        fillBelow(cr, ridge, w, h);
        // When the loop ends, front holds the nearest ridge, on which trees and houses stand.
        front = ridge;
    }

    // Water in front, mirroring the sky, with ripples.
    double shore = lake ? dice.range(0.72, 0.8) : 1.0;
    if (lake) {
        cairo_pattern_t* water = cairo_pattern_create_linear(0, shore * h, 0, h);
        Rgb top = mix(p.skyHorizon, p.land, 0.3), bottom = mix(p.skyTop, hex(0x000000), 0.3);
        cairo_pattern_add_color_stop_rgb(water, 0, top.r, top.g, top.b);
        cairo_pattern_add_color_stop_rgb(water, 1, bottom.r, bottom.g, bottom.b);
        cairo_set_source(cr, water);
        cairo_rectangle(cr, 0, shore * h, w, h - shore * h);
        cairo_fill(cr);
        cairo_pattern_destroy(water);
        setColor(cr, p.sun, 0.35);
        cairo_set_line_width(cr, h / 400);
        for (int i = 0; i < 40; ++i) {
            // Ripples are centred under the sun's x position, as its reflection in the water.
            double y = shore * h + (h - shore * h) * dice.next();
            double x = sx + dice.range(-0.08, 0.08) * w, len = dice.range(0.02, 0.08) * w;
            cairo_move_to(cr, x - len / 2, y);
            cairo_line_to(cr, x + len / 2, y);
            cairo_stroke(cr);
        }
    }

    // Trees and houses on the nearest hill, above the water line.
    Rgb leaves = mix(p.land, hex(0x0f3d1a), 0.5);
    leaves = {leaves.r * p.light, leaves.g * p.light, leaves.b * p.light};
    int trees = 4 + int(dice.next() * 8);
    for (int t = 0; t < trees; ++t) {
        double x = dice.next();
        // Trees stand a little below the ridge line but never below the shore, so none rises out
        // of the water.
        double ground = std::min(front.at(x) + dice.range(0.02, 0.08), shore) * h;
        drawTree(cr, x * w, ground, dice.range(0.06, 0.12) * h, leaves);
    }
    // Draws 0 to 2 houses.
    int houses = int(dice.next() * 3);
    Rgb wall = mix(hex(0xe8d9c0), hex(0x000000), 1 - p.light), roof = mix(hex(0xa23b2a), hex(0x000000), 1 - p.light);
    for (int i = 0; i < houses; ++i) {
        double x = dice.range(0.05, 0.85);
        // The ridge is sampled at x + 0.03, near the middle of a house that is 0.06 to 0.09 of the
        // width wide.
        double ground = std::min(front.at(x + 0.03) + 0.05, shore) * h;
        // Windows are lit at night and also at sunset, whose light of 0.60 is below 0.65.
        drawHouse(cr, x * w, ground, dice.range(0.06, 0.09) * w, wall, roof, p.night || p.light < 0.65);
    }

    // The file's name in a corner, as a stamp.
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h / 30);
    setColor(cr, hex(0xffffff), 0.8);
    cairo_move_to(cr, w * 0.03, h * 0.96);
    cairo_show_text(cr, fileName(number).c_str());

    // The context is destroyed and the surface flushed before the pixel data is read, so the copy
    // holds all the drawing.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    kit::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Copies stride * height bytes, row padding included, before the surface is destroyed.
    pixels.data.assign(data, data + std::size_t(pixels.stride) * std::size_t(height));
    cairo_surface_destroy(surface);
    return pixels;
}

std::optional<kit::Data> makePhoto(int number, int width, int height, std::string* error) {
    // Numbers start at 1 because slot, day and camera are all computed from number - 1.
    if (number < 1 || width < 16 || height < 16) {
        if (error) *error = "a sample needs a number from 1 and a size of at least 16 x 16";
        return std::nullopt;
    }
    auto jpeg = kit::JpegEncoder::encode(drawScene(number, width, height), 0.9, error);
    if (!jpeg) return std::nullopt;
    Camera camera = cameraFor(number);
    std::string when = captureTimeFor(number);
    try {
        // Held for the whole try block and released when it ends, including when an exception is
        // thrown.
        auto lock = kit::MetadataCodec::lock();
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(jpeg->data(), long(jpeg->size()));
        if (!image.get()) throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType, "sample");
        image->readMetadata();
        // A fresh ExifData replaces whatever the encoded JPEG carried, so only these tags are
        // written.
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = camera.make;
        exif["Exif.Image.Model"] = camera.model;
        // Orientation 1 marks the pixels as stored upright.
        exif["Exif.Image.Orientation"] = std::uint16_t(1);
        exif["Exif.Image.DateTime"] = when;
        exif["Exif.Photo.DateTimeOriginal"] = when;
        exif["Exif.Photo.DateTimeDigitized"] = when;
        exif["Exif.Photo.PixelXDimension"] = std::uint32_t(width);
        exif["Exif.Photo.PixelYDimension"] = std::uint32_t(height);
        image->setExifData(exif);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        // writeMetadata rewrote the image in memory; it is read back whole from the start.
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf buffer = io.read(long(io.size()));
        return kit::Data(buffer.pData_, buffer.pData_ + buffer.size_);
    } catch (const Exiv2::AnyError& e) {
        if (error) *error = std::string("cannot write the metadata: ") + e.what();
        return std::nullopt;
    }
}

std::optional<int> fillFolder(const std::string& folder, const Options& options, std::string* error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        if (error) *error = "cannot create the folder " + folder;
        return std::nullopt;
    }
    int written = 0;
    for (int n = 1; n <= options.count; ++n) {
        fs::path path = fs::path(folder) / fileName(n);
        // Existing files are kept and not counted, so a rerun only fills the gaps.
        if (fs::exists(path, ec)) continue;
        auto photo = makePhoto(n, options.width, options.height, error);
        // The first failure stops the loop and leaves error set; files already written stay in
        // place.
        if (!photo || !writeAtomically(path, *photo, error)) return std::nullopt;
        std::time_t when = captureEpoch(n);
        // Both the access and modification times are set to the capture instant, in whole seconds.
        timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        ++written;
    }
    return written;
}

}  // namespace samplephotos
