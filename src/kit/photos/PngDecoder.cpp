#include "kit/photos/PngDecoder.h"

#include <png.h>

#include <algorithm>
#include <cstdint>

#include "kit/foundation/DecodeBudget.h"
#include "kit/foundation/DecodeCancel.h"
#include "kit/photos/BoxAccumulator.h"
#include "kit/photos/BoxSampler.h"
#include "kit/photos/PhotoDecoder.h"

namespace kit {

namespace {

constexpr std::size_t kMessageBytes = 256;
// The pixels an in-order output converts at most, spread evenly over its
// boxes (BoxSampler): all of a picture of up to 16 megapixels shown at the
// screen's size (a 5K screenshot), evenly spread samples of each box of a
// bigger one (4 a side of a 1334 x 750 output).
constexpr long long kSamplesPerOutput = 16ll << 20;

// Where each of Adam7's seven passes starts and how far it steps.
struct Pass {
    int x0, dx, y0, dy;
};
constexpr Pass kPasses[7] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                             {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

// The passes that together are the picture on a grid of this step.
int passesFor(int step) { return step == 8 ? 1 : step == 4 ? 3 : step == 2 ? 5 : 7; }

// One decode, kept in the caller's frame so that libpng's longjmp skips no
// destructor.
struct State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[kMessageBytes] = {0};
    const PngDecoder::Plan* plan = nullptr;
    PngDecoder::Result* result = nullptr;
    std::vector<std::uint8_t> raw;   // a row as stored
    std::vector<std::uint8_t> row;   // its pixels as premultiplied BGRA
    std::vector<BoxSampler> inOrder;         // rows that come top to bottom
    std::vector<BoxAccumulator> scattered;   // pixels that come pass by pass
    DecodeBudget::Reservation hold;
    // The stored layout: what a row's samples mean.
    int colorType = 0;
    int bitDepth = 8;
    int channels = 1;
    bool keyed = false;  // a grey or RGB value that is transparent (tRNS)
    unsigned keyGrey = 0, keyRed = 0, keyGreen = 0, keyBlue = 0;
    std::uint8_t palette[256][4] = {};  // BGRA of each index (straight alpha)
    bool interlaced = false;
    int step = 1;       // the grid the rows are read on
    int lastRow = 0;    // rows of that grid the outputs need (in-order reads stop there)
};

void onError(png_structp png, png_const_charp message) {
    auto* into = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(into, kMessageBytes, "%s", message ? message : "not a readable PNG");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
    return std::uint8_t((unsigned(c) * a + 127) / 255);
}

// Sample `index` of a stored row (MSB first below 8 bits, big-endian at 16).
unsigned sampleAt(const State& s, const std::uint8_t* raw, long index) {
    switch (s.bitDepth) {
        case 16: return unsigned(raw[2 * index]) << 8 | raw[2 * index + 1];
        case 8: return raw[index];
        default: {
            const long bit = index * s.bitDepth;
            const int shift = 8 - s.bitDepth - int(bit & 7);
            return (unsigned(raw[bit >> 3]) >> shift) & ((1u << s.bitDepth) - 1);
        }
    }
}

// A sample as 8 bits: the high byte of 16, low depths spread over 0...255.
std::uint8_t eightBits(const State& s, unsigned v) {
    if (s.bitDepth == 16) return std::uint8_t(v >> 8);
    if (s.bitDepth == 8) return std::uint8_t(v);
    return std::uint8_t(v * 255 / ((1u << s.bitDepth) - 1));
}

// Pixel i of a stored row as premultiplied BGRA.
void pixelAt(const State& s, const std::uint8_t* raw, long i, std::uint8_t* out) {
    std::uint8_t b, g, r, a = 255;
    switch (s.colorType) {
        case PNG_COLOR_TYPE_GRAY: {
            const unsigned v = sampleAt(s, raw, i);
            b = g = r = eightBits(s, v);
            if (s.keyed && v == s.keyGrey) a = 0;
            break;
        }
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            b = g = r = eightBits(s, sampleAt(s, raw, 2 * i));
            a = eightBits(s, sampleAt(s, raw, 2 * i + 1));
            break;
        case PNG_COLOR_TYPE_RGB: {
            const unsigned vr = sampleAt(s, raw, 3 * i), vg = sampleAt(s, raw, 3 * i + 1),
                           vb = sampleAt(s, raw, 3 * i + 2);
            r = eightBits(s, vr), g = eightBits(s, vg), b = eightBits(s, vb);
            if (s.keyed && vr == s.keyRed && vg == s.keyGreen && vb == s.keyBlue) a = 0;
            break;
        }
        case PNG_COLOR_TYPE_RGB_ALPHA:
            r = eightBits(s, sampleAt(s, raw, 4 * i)), g = eightBits(s, sampleAt(s, raw, 4 * i + 1));
            b = eightBits(s, sampleAt(s, raw, 4 * i + 2)), a = eightBits(s, sampleAt(s, raw, 4 * i + 3));
            break;
        default: {  // palette
            const std::uint8_t* p = s.palette[sampleAt(s, raw, i) & 0xff];
            b = p[0], g = p[1], r = p[2], a = p[3];
            break;
        }
    }
    if (a != 255) b = premultiply(b, a), g = premultiply(g, a), r = premultiply(r, a);
    out[0] = b, out[1] = g, out[2] = r, out[3] = a;
}

// The cells of a grid of this step whose pixel lies in [from, from + length).
void onGrid(int from, int length, int step, int* gridFrom, int* gridLength) {
    const int first = (from + step - 1) / step;
    const int end = (from + length + step - 1) / step;
    *gridFrom = first;
    *gridLength = std::max(1, end - first);
}

// What the stored samples mean: colour type, depth, the palette and the
// transparency chunk. Calls libpng (inside run's jump).
void readLayout(State& s) {
    s.colorType = png_get_color_type(s.png, s.info);
    s.bitDepth = png_get_bit_depth(s.png, s.info);
    s.channels = png_get_channels(s.png, s.info);
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    const bool transparency = png_get_tRNS(s.png, s.info, &alphas, &alphaCount, &key) != 0;
    if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(s.png, s.info, &colours, &count);
        for (int i = 0; i < 256; ++i) {
            std::uint8_t* p = s.palette[i];
            if (i < count && colours) p[0] = colours[i].blue, p[1] = colours[i].green, p[2] = colours[i].red;
            p[3] = transparency && alphas && i < alphaCount ? alphas[i] : 255;
        }
    } else if (transparency && key) {
        s.keyed = true;
        s.keyGrey = key->gray, s.keyRed = key->red, s.keyGreen = key->green, s.keyBlue = key->blue;
    }
}

// Told the header: chooses the grid, makes the outputs' averagers and
// reserves the decode's memory. Plain C++ (no libpng call that may jump).
void prepare(State& s, int width, int height) {
    PngDecoder::Result& r = *s.result;
    const std::vector<PngDecoder::Output> outputs = (*s.plan)(width, height);
    s.step = 1;
    if (s.interlaced) {
        for (int step : {8, 4, 2}) {
            bool covers = true;
            for (const auto& o : outputs)
                covers = covers && o.width / step >= 2 * o.outWidth && o.height / step >= 2 * o.outHeight;
            if (covers) {
                s.step = step;
                break;
            }
        }
    }
    const int gridWidth = (width + s.step - 1) / s.step;
    const int gridHeight = (height + s.step - 1) / s.step;
    r.decodedWidth = gridWidth;
    r.decodedHeight = gridHeight;
    // libpng keeps about three stored rows (up to 8 bytes a pixel), this
    // decode one more and a row of 4 bytes a pixel.
    long long bytes = (long long)width * (4 * 8 + 4);
    const bool inOrder = !s.interlaced || passesFor(s.step) == 1;
    std::size_t widest = 0;
    s.lastRow = 0;
    for (const auto& o : outputs) {
        int gx, gw, gy, gh;
        onGrid(o.x, o.width, s.step, &gx, &gw);
        onGrid(o.y, o.height, s.step, &gy, &gh);
        s.lastRow = std::max(s.lastRow, std::min(gridHeight, gy + gh));
        if (inOrder) {
            s.inOrder.emplace_back(gridWidth, gridHeight, gx, gy, gw, gh, o.outWidth, o.outHeight,
                                   BoxSampler::samplesFor(kSamplesPerOutput, o.outWidth, o.outHeight));
            bytes += (long long)o.outWidth * o.outHeight * 4 + (long long)o.outWidth * 20 +
                     (long long)s.inOrder.back().columns().size() * 8;
            widest = std::max(widest, s.inOrder.back().columns().size());
        } else {
            s.scattered.emplace_back(gridWidth, gridHeight, gx, gy, gw, gh, o.outWidth, o.outHeight);
            bytes += BoxAccumulator::bytesFor(gridWidth, gridHeight, o.outWidth, o.outHeight);
        }
    }
    s.row.resize(std::max(std::size_t(width), widest) * 4);
    s.hold = DecodeBudget::shared().reserve(std::min(bytes, DecodeBudget::kSharedBytes));
}

// Reads the next stored row into s.raw.
void readRow(State& s) {
    if (DecodeCancel::requested()) png_error(s.png, DecodeCancel::message());
    png_read_row(s.png, s.raw.data(), nullptr);
}

// Hands stored row y of the grid to the in-order outputs: each converts
// only the pixels it samples, of the rows it samples.
void addInOrder(State& s, int y) {
    for (auto& box : s.inOrder) {
        if (!box.needs(y)) {
            box.addRow(y, nullptr);
            continue;
        }
        const std::vector<int>& columns = box.columns();
        std::uint8_t* into = s.row.data();
        for (std::size_t k = 0; k < columns.size(); ++k) pixelAt(s, s.raw.data(), columns[k], into + k * 4);
        box.addRow(y, into);
    }
}

bool run(std::FILE* file, State& s) {
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s.message, onError, onWarning);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) {
        png_destroy_read_struct(&s.png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(s.png))) {
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        return false;
    }
    png_init_io(s.png, file);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    // What is read of the rest (a palette, its transparency) takes bytes.
    png_set_chunk_malloc_max(s.png, png_alloc_size_t(1) << 20);
    png_read_info(s.png, s.info);
    const int width = int(png_get_image_width(s.png, s.info));
    const int height = int(png_get_image_height(s.png, s.info));
    s.result->width = width;
    s.result->height = height;
    s.interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
    readLayout(s);
    // No transformations: rows come as stored and only the pixels the
    // outputs sample are converted. No interlace handling either: an
    // interlaced picture's rows come pass by pass, each of its pass's
    // columns only.
    png_read_update_info(s.png, s.info);
    const std::size_t rowBytes = png_get_rowbytes(s.png, s.info);
    if (rowBytes != (std::size_t(width) * std::size_t(s.channels) * std::size_t(s.bitDepth) + 7) / 8)
        png_error(s.png, "unexpected PNG row layout");
    s.raw.resize(rowBytes);
    prepare(s, width, height);
    if (!s.interlaced || passesFor(s.step) == 1) {
        // Stored rows, or the first pass's: the picture on the grid, in order.
        for (int y = 0; y < s.lastRow; ++y) {
            readRow(s);
            addInOrder(s, y);
            s.result->rowsFromData = y + 1;
        }
    } else {
        const int passes = passesFor(s.step);
        for (int p = 0; p < passes; ++p) {
            const int columns = int(PNG_PASS_COLS(png_uint_32(width), p));
            const int rows = int(PNG_PASS_ROWS(png_uint_32(height), p));
            if (columns == 0 || rows == 0) continue;  // libpng skips an empty pass
            const Pass& pass = kPasses[p];
            for (int j = 0; j < rows; ++j) {
                readRow(s);
                for (int i = 0; i < columns; ++i) pixelAt(s, s.raw.data(), i, s.row.data() + std::size_t(i) * 4);
                const int gy = (pass.y0 + j * pass.dy) / s.step;
                for (auto& box : s.scattered)
                    box.add(gy, s.row.data(), pass.x0 / s.step, pass.dx / s.step, columns);
            }
        }
        s.result->rowsFromData = s.result->decodedHeight;
    }
    png_destroy_read_struct(&s.png, &s.info, nullptr);
    return true;
}

}  // namespace

bool PngDecoder::decode(std::FILE* file, const Plan& plan, Result* result, std::string* error) {
    State s;
    s.plan = &plan;
    s.result = result;
    if (!run(file, s)) {
        if (error) *error = s.message[0] ? s.message : "not a readable PNG";
        return false;
    }
    for (auto& box : s.inOrder) result->pictures.push_back(box.finish());
    for (auto& box : s.scattered) result->pictures.push_back(box.finish());
    for (auto& picture : result->pictures) PhotoDecoder::bgraToNativeWords(picture);
    return true;
}

}  // namespace kit
