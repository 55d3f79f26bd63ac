#include "kit/photos/PngDecoder.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kit/foundation/DecodeBudget.h"
#include "kit/foundation/DecodeCancel.h"
#include "kit/photos/BoxAccumulator.h"
#include "kit/photos/BoxResampler.h"

namespace kit {

namespace {

constexpr std::size_t kMessageBytes = 256;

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
    std::vector<std::uint8_t> row;
    std::vector<BoxResampler> inOrder;       // rows that come top to bottom
    std::vector<BoxAccumulator> scattered;   // pixels that come pass by pass
    DecodeBudget::Reservation hold;
    bool alpha = false;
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

// BGRA with straight alpha to premultiplied, in place.
void premultiplyRow(std::uint8_t* p, int count) {
    for (int i = 0; i < count; ++i, p += 4) {
        const std::uint8_t a = p[3];
        if (a == 255) continue;
        p[0] = premultiply(p[0], a);
        p[1] = premultiply(p[1], a);
        p[2] = premultiply(p[2], a);
    }
}

bool hostIsLittleEndian() {
    const std::uint16_t one = 1;
    std::uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// BGRA bytes to native ARGB words (only needed on big-endian hosts).
void toNativeWords(Pixels& p) {
    if (hostIsLittleEndian()) return;
    for (std::size_t i = 0; i + 4 <= p.data.size(); i += 4) {
        std::uint32_t word = (std::uint32_t(p.data[i + 3]) << 24) | (std::uint32_t(p.data[i + 2]) << 16) |
                             (std::uint32_t(p.data[i + 1]) << 8) | p.data[i];
        std::memcpy(&p.data[i], &word, 4);
    }
}

// The cells of a grid of this step whose pixel lies in [from, from + length).
void onGrid(int from, int length, int step, int* gridFrom, int* gridLength) {
    const int first = (from + step - 1) / step;
    const int end = (from + length + step - 1) / step;
    *gridFrom = first;
    *gridLength = std::max(1, end - first);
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
    // libpng keeps about three rows of the stored depth (up to 8 bytes a
    // pixel), this decode one row of 4.
    long long bytes = (long long)width * (3 * 8 + 4);
    const bool inOrder = !s.interlaced || passesFor(s.step) == 1;
    s.lastRow = 0;
    for (const auto& o : outputs) {
        int gx, gw, gy, gh;
        onGrid(o.x, o.width, s.step, &gx, &gw);
        onGrid(o.y, o.height, s.step, &gy, &gh);
        s.lastRow = std::max(s.lastRow, std::min(gridHeight, gy + gh));
        if (inOrder) {
            s.inOrder.emplace_back(gridWidth, gridHeight, gx, gy, gw, gh, o.outWidth, o.outHeight);
            bytes += (long long)o.outWidth * o.outHeight * 4 + (long long)o.outWidth * 20;
        } else {
            s.scattered.emplace_back(gridWidth, gridHeight, gx, gy, gw, gh, o.outWidth, o.outHeight);
            bytes += BoxAccumulator::bytesFor(gridWidth, gridHeight, o.outWidth, o.outHeight);
        }
    }
    s.row.resize(std::size_t(width) * 4);
    s.hold = DecodeBudget::shared().reserve(std::min(bytes, DecodeBudget::kSharedBytes));
}

// Reads a row into s.row and makes it premultiplied BGRA of `count` pixels.
void readRow(State& s, int count) {
    if (DecodeCancel::requested()) png_error(s.png, DecodeCancel::message());
    png_read_row(s.png, s.row.data(), nullptr);
    if (s.alpha) premultiplyRow(s.row.data(), count);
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
    s.alpha = (png_get_color_type(s.png, s.info) & PNG_COLOR_MASK_ALPHA) != 0 ||
              png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    s.interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
    png_set_expand(s.png);
    png_set_strip_16(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_bgr(s.png);
    png_set_filler(s.png, 0xff, PNG_FILLER_AFTER);
    // No interlace handling: an interlaced picture's rows come as stored,
    // pass by pass, each of its pass's columns only.
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != std::size_t(width) * 4)
        png_error(s.png, "unexpected PNG row layout");
    prepare(s, width, height);
    if (!s.interlaced) {
        for (int y = 0; y < s.lastRow; ++y) {
            readRow(s, width);
            for (auto& box : s.inOrder) box.addRow(y, s.row.data());
            s.result->rowsFromData = y + 1;
        }
    } else if (passesFor(s.step) == 1) {
        const int columns = int(PNG_PASS_COLS(png_uint_32(width), 0));
        for (int y = 0; y < s.lastRow; ++y) {
            readRow(s, columns);
            for (auto& box : s.inOrder) box.addRow(y, s.row.data());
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
                readRow(s, columns);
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
    for (auto& picture : result->pictures) toNativeWords(picture);
    return true;
}

}  // namespace kit
