/*
 * Encodes premultiplied 32-bit pixels as a JPEG, using libjpeg writing into a memory buffer.
 * encode checks the size and buffer bounds and maps quality onto libjpeg's scale. encodeInto then
 * drives the compressor one row at a time, and unpremultiplyRow converts each row into a scratch
 * RGB row owned by encode. libjpeg errors go through onError, which copies the message and
 * longjmps back into encodeInto, so a failure comes back as false instead of ending the process.
 */
#include "kit/photos/JpegEncoder.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kit {

namespace {

// base must stay the first member: libjpeg holds only a pointer to it, and onError casts that
// pointer back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error_exit, which would end the process. It formats the message into
// the manager and jumps to the setjmp in encodeInto, so it never returns.
void onError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Reads each pixel as a native 32-bit word, alpha in the top byte and red, green, blue below, and
// writes three bytes per pixel. Each channel is divided by alpha with rounding: a = 128 and r = 64
// give (64*255 + 64) / 128 = 128. Alpha 0 and 255 leave the channels as they are. min caps at 255
// any channel that exceeds its alpha.
void unpremultiplyRow(const std::uint8_t* src, int width, std::uint8_t* dst) {
    for (int x = 0; x < width; ++x) {
        std::uint32_t word;
        std::memcpy(&word, src + x * 4, 4);
        std::uint32_t a = word >> 24;
        std::uint32_t r = (word >> 16) & 0xff, g = (word >> 8) & 0xff, b = word & 0xff;
        if (a != 255 && a != 0) {
            r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
            g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
            b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
        }
        dst[x * 3] = std::uint8_t(r);
        dst[x * 3 + 1] = std::uint8_t(g);
        dst[x * 3 + 2] = std::uint8_t(b);
    }
}

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool encodeInto(const Pixels& pixels, int quality, unsigned char** buffer, unsigned long* size,
                std::uint8_t* row, char* message) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.message[0] = '\0';
    // setjmp returns 0 on the first pass. A nonzero return means onError jumped here from inside a
    // libjpeg call, so the compressor is destroyed and the message handed back.
    if (setjmp(errors.jump)) {
        std::strncpy(message, errors.message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates and grows *buffer itself. Once finished, *buffer and *size hold the
    // encoded bytes, and encode frees the buffer on both outcomes.
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(pixels.width);
    info.image_height = JDIMENSION(pixels.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour fields are set before it. Quality is
    // set after it, because the defaults would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // next_scanline advances by one with each jpeg_write_scanlines call. The source row starts at
    // that index times stride, so any padding at the end of a source row is skipped.
    while (info.next_scanline < info.image_height) {
        unpremultiplyRow(
            pixels.data.data() + std::size_t(info.next_scanline) * std::size_t(pixels.stride),
            pixels.width, row);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::optional<Data> JpegEncoder::encode(const Pixels& pixels, double quality, std::string* error) {
    auto fail = [&](const std::string& message) -> std::optional<Data> {
        if (error) *error = message;
        return std::nullopt;
    };
    // Empty images and sizes above 65500 on either side are refused here, before libjpeg is set
    // up.
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.width > 65500 || pixels.height > 65500)
        return fail("Cannot encode an image of " + std::to_string(pixels.width) + "x" +
                    std::to_string(pixels.height) + " pixels as JPEG");
    // stride is in bytes and must hold 4 bytes per pixel. The buffer must hold height full
    // strides, since each row is read from its start for width pixels.
    if (pixels.stride < pixels.width * 4 ||
        pixels.data.size() < std::size_t(pixels.stride) * std::size_t(pixels.height))
        return fail("Cannot encode the image as JPEG: its pixel buffer is too small");
    // Maps quality 0...1 onto libjpeg's 0...100, so 0.9 gives 90. NaN and infinity fall back to
    // 0.9, and values outside the range are clamped. The max(q, 1) below turns 0 into 1.
    int q = int(std::lround(std::clamp(std::isfinite(quality) ? quality : 0.9, 0.0, 1.0) * 100));
    std::vector<std::uint8_t> row(std::size_t(pixels.width) * 3);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {0};
    // row and message live here, outside encodeInto, so no object with a destructor sits between
    // its setjmp and the longjmp.
    bool ok = encodeInto(pixels, std::max(q, 1), &buffer, &size, row.data(), message);
    std::optional<Data> out;
    // The bytes are copied out before free. free runs on both paths, since libjpeg may have
    // allocated the buffer before failing.
    if (ok) out = Data(buffer, buffer + size);
    std::free(buffer);
    if (!ok) return fail(std::string("Cannot encode the image as JPEG: ") + message);
    return out;
}

}  // namespace kit
