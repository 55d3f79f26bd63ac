#pragma once
// Photo files made to cost a decoder far more than their size: a PNG chunk
// that claims gigabytes, a text that unpacks to far more than it holds, a
// progressive JPEG with thousands of empty scans.
// The tests, the fuzz seeds and the decode benchmark make them here.

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/ui/Image.h"

namespace hostile {

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putBigEndian32(kit::Data& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// A PNG chunk whose length field says `claimed` (its real length when
// negative); the CRC covers what is there.
inline kit::Data pngChunk(const std::string& type, const kit::Data& data, long long claimed = -1) {
    kit::Data out;
    putBigEndian32(out, std::uint32_t(claimed < 0 ? (long long)data.size() : claimed));
    kit::Data body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putBigEndian32(out, crc32(body.data(), body.size()));
    return out;
}

// A PNG of the pixels (straight BGRA), written by libpng.
inline kit::Data png(const kit::Pixels& pixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(pixels.width);
    image.height = png_uint_32(pixels.height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, pixels.data.data(), pixels.stride, nullptr))
        return {};
    kit::Data out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data.data(), pixels.stride,
                                   nullptr))
        return {};
    out.resize(size);
    return out;
}

// How a PNG is written by pngOf: its colour type and bit depth as libpng
// names them, Adam7 or not, the one filter every row takes, zlib's level,
// and its palette and transparency chunk when it has them.
struct PngKind {
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    int filter = PNG_FILTER_PAETH;
    int level = 9;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;  // tRNS of a palette
    png_color_16 transparent{};          // tRNS of a grey or RGB picture
    bool hasTransparent = false;
};

// A width x height PNG of that kind; row(y, bytes) fills stored row y
// (the picture's rows, in the file's layout: bit depth, channels,
// big-endian 16-bit samples). Adam7 passes are made by libpng.
template <typename RowMaker>
inline kit::Data pngOf(int width, int height, const PngKind& kind, RowMaker row) {
    kit::Data out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* into = static_cast<kit::Data*>(png_get_io_ptr(p));
            into->insert(into->end(), data, data + length);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), kind.bitDepth, kind.colorType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!kind.palette.empty())
        png_set_PLTE(png, info, kind.palette.data(), int(kind.palette.size()));
    if (!kind.paletteAlpha.empty())
        png_set_tRNS(png, info, kind.paletteAlpha.data(), int(kind.paletteAlpha.size()), nullptr);
    if (kind.hasTransparent) png_set_tRNS(png, info, nullptr, 0, &kind.transparent);
    png_set_filter(png, 0, kind.filter);
    png_set_compression_level(png, kind.level);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    std::vector<png_byte> bytes(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            row(y, bytes.data());
            png_write_row(png, bytes.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A width x height PNG of 16-bit RGBA, Adam7, every row of every pass
// filtered by Paeth and all zero: zlib packs it about a thousand to one,
// so 1.5 MB claims 1.5 GB of rows. Written here (libpng's writer would
// walk each row seven times).
inline kit::Data zeroAdam7Png16(int width, int height) {
    kit::Data out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    kit::Data header;
    putBigEndian32(header, std::uint32_t(width));
    putBigEndian32(header, std::uint32_t(height));
    header.insert(header.end(), {16, 6, 0, 0, 1});  // depth, RGBA, deflate, adaptive filters, Adam7
    const kit::Data ihdr = pngChunk("IHDR", header);
    out.insert(out.end(), ihdr.begin(), ihdr.end());
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<std::uint8_t> row(1 + std::size_t(width) * 8, 0);
    row[0] = 4;  // Paeth
    kit::Data packed(1u << 20);
    auto flush = [&](int mode) {
        do {
            z.next_out = packed.data();
            z.avail_out = uInt(packed.size());
            deflate(&z, mode);
            const std::size_t made = packed.size() - z.avail_out;
            if (made) {
                const kit::Data idat = pngChunk("IDAT", kit::Data(packed.begin(), packed.begin() + std::ptrdiff_t(made)));
                out.insert(out.end(), idat.begin(), idat.end());
            }
        } while (z.avail_out == 0);
    };
    static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, dx[7] = {8, 8, 4, 4, 2, 2, 1};
    static const int y0[7] = {0, 0, 4, 0, 2, 0, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; ++p) {
        const int columns = width > x0[p] ? (width - x0[p] + dx[p] - 1) / dx[p] : 0;
        const int rows = height > y0[p] ? (height - y0[p] + dy[p] - 1) / dy[p] : 0;
        if (columns == 0 || rows == 0) continue;
        for (int y = 0; y < rows; ++y) {
            z.next_in = row.data();
            z.avail_in = uInt(1 + std::size_t(columns) * 8);
            flush(Z_NO_FLUSH);
        }
    }
    flush(Z_FINISH);
    deflateEnd(&z);
    const kit::Data iend = pngChunk("IEND", {});
    out.insert(out.end(), iend.begin(), iend.end());
    return out;
}

// The PNG with the chunks put right after its header chunk.
inline kit::Data withChunks(const kit::Data& png, const std::vector<kit::Data>& chunks) {
    const std::size_t afterHeader = 8 + 12 + 13;
    if (png.size() < afterHeader) return png;
    std::size_t total = png.size();
    for (const auto& c : chunks) total += c.size();
    // Copied by hand into a buffer of the final size: GCC's -O3 reads the
    // grown vector of a chain of inserts as an overflow.
    kit::Data out(total);
    std::size_t at = 0;
    const auto put = [&](const std::uint8_t* from, std::size_t n) {
        if (n > 0) std::memcpy(out.data() + at, from, n);
        at += n;
    };
    put(png.data(), afterHeader);
    for (const auto& c : chunks) put(c.data(), c.size());
    put(png.data() + afterHeader, png.size() - afterHeader);
    return out;
}

// A text chunk of this kind ("tEXt", "zTXt" or "iTXt") holding a little
// text but claiming about 2 GB.
inline kit::Data textChunkClaiming2GB(const std::string& type) {
    std::string text = "Comment";
    text.push_back('\0');
    if (type != "tEXt") text.push_back('\0');  // compression method / flag
    if (type == "iTXt") text += std::string("\0\0\0", 3);
    text += std::string(1700, 'x');
    return pngChunk(type, kit::Data(text.begin(), text.end()), 0x7ff00000);
}

// A text chunk of this kind holding `text` under `keyword`: a "zTXt" chunk,
// or an "iTXt" chunk packed or not, the text deflated by zlib when packed.
inline kit::Data textChunk(const std::string& type, const std::string& keyword, const std::string& text,
                           bool packed = true) {
    std::string body = keyword;
    body.push_back('\0');
    if (type == "iTXt") {
        body.push_back(packed ? '\1' : '\0');  // compression flag
        body += std::string("\0\0\0", 3);      // method, empty language and translated keyword
    } else {
        body.push_back('\0');  // method
    }
    if (packed) {
        uLongf size = compressBound(uLong(text.size()));
        std::string deflated(size, '\0');
        if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
                      reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), Z_BEST_COMPRESSION) != Z_OK)
            return {};
        body.append(deflated, 0, size);
    } else {
        body += text;
    }
    return pngChunk(type, kit::Data(body.begin(), body.end()));
}

// How a test JPEG is written: progressive (libjpeg's standard scan script,
// 10 scans for colour) or baseline; chroma at full resolution (4:4:4, as
// editors export at high quality) or halved both ways (4:2:0, as cameras
// write); or grey.
// Arithmetic coding and restart markers (every restartInterval MCUs) as
// some encoders write them.
struct JpegKind {
    bool progressive = true;
    bool fullChroma = false;
    bool grey = false;
    bool arithmetic = false;
    int restartInterval = 0;
    // A scan script of the encoder's own (progressive is then ignored).
    const std::vector<jpeg_scan_info>* script = nullptr;
};

// A width x height JPEG written by libjpeg from samples in the colour space
// `in` (4 components a pixel): configure(cinfo) sets it up after libjpeg's
// defaults, rowAt(y, buffer) answers stored row y (in buffer, 4 bytes a
// pixel, or elsewhere).
template <typename Configure, typename RowAt>
kit::Data jpegOf(int width, int height, J_COLOR_SPACE in, Configure configure, RowAt rowAt) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = in;
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> buffer(std::size_t(width) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = rowAt(int(cinfo.next_scanline), buffer.data());
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    kit::Data bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

// A JPEG of the pixels (cairo ARGB words), written by libjpeg.
inline kit::Data jpeg(const kit::Pixels& pixels, int quality, JpegKind kind) {
    return jpegOf(
        pixels.width, pixels.height, JCS_EXT_BGRA,
        [&](jpeg_compress_struct& cinfo) {
            if (kind.grey) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
            jpeg_set_quality(&cinfo, quality, TRUE);
            if (kind.fullChroma && !kind.grey) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
            if (kind.script) {
                cinfo.scan_info = kind.script->data();
                cinfo.num_scans = int(kind.script->size());
            } else if (kind.progressive) {
                jpeg_simple_progression(&cinfo);
            }
            cinfo.arith_code = kind.arithmetic ? TRUE : FALSE;
            cinfo.restart_interval = unsigned(kind.restartInterval);
        },
        [&](int y, std::uint8_t*) {
            return const_cast<JSAMPROW>(pixels.data.data() + std::size_t(y) * std::size_t(pixels.stride));
        });
}

// A progressive 4:2:0 JPEG of the pixels.
inline kit::Data progressiveJpeg(const kit::Pixels& pixels, int quality = 90) {
    return jpeg(pixels, quality, JpegKind{});
}

// The JPEG with `extra` more copies of its last scan header, and no data
// after any of them, before its end-of-image marker.
inline kit::Data withEmptyScans(const kit::Data& jpeg, int extra) {
    std::size_t last = 0;
    for (std::size_t i = 0; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xda) last = i;
    if (last == 0 || jpeg.size() < 2) return jpeg;
    const std::size_t length = 2 + ((std::size_t(jpeg[last + 2]) << 8) | jpeg[last + 3]);
    const kit::Data header(jpeg.begin() + std::ptrdiff_t(last),
                           jpeg.begin() + std::ptrdiff_t(last + length));
    kit::Data out(jpeg.begin(), jpeg.end() - 2);
    out.reserve(out.size() + header.size() * std::size_t(extra) + 2);
    for (int i = 0; i < extra; ++i) out.insert(out.end(), header.begin(), header.end());
    out.push_back(0xff);
    out.push_back(0xd9);
    return out;
}

// The JPEG with its frame header's size set to width x height (the data
// stays as it is, so the file ends long before such a picture would).
inline kit::Data withFrameSize(kit::Data jpeg, int width, int height) {
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        if (jpeg[i] != 0xff) break;
        const std::uint8_t marker = jpeg[i + 1];
        if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2) {
            jpeg[i + 5] = std::uint8_t(height >> 8), jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8), jpeg[i + 8] = std::uint8_t(width);
            break;
        }
        i += 2 + ((std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    }
    return jpeg;
}

// A baseline JPEG whose frame header claims width x height pixels while
// its data holds one row of blocks (16 rows of pixels, a gentle gradient:
// 15 KB at 55000 pixels wide) and then ends with the end-of-image marker:
// a decoder that believes the header fills the rest of the claimed picture
// with grey.
inline kit::Data baselineClaiming(int width, int height, bool grey) {
    kit::Pixels rows;
    rows.width = width;
    rows.height = 16;
    rows.stride = width * 4;
    rows.data.resize(std::size_t(rows.stride) * 16);
    for (int y = 0; y < rows.height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = rows.data.data() + std::size_t(y) * std::size_t(rows.stride) + std::size_t(x) * 4;
            p[0] = std::uint8_t(x / 256), p[1] = std::uint8_t(96 + y / 8), p[2] = std::uint8_t(160 - x / 512);
            p[3] = 0xff;
        }
    return withFrameSize(jpeg(rows, 75, JpegKind{false, false, grey}), width, height);
}

// A baseline JPEG of ink samples (cyan, magenta, yellow, black), CMYK or
// YCCK, whose rows fill(y, row) writes (4 samples a pixel), as stored: adobe,
// under an Adobe marker, as Adobe's encoders write them (the samples then
// say 255 for no ink); else with no marker (CMYK only: YCCK needs it).
template <typename RowFill>
kit::Data cmykJpegOf(int width, int height, int quality, bool ycck, bool adobe, RowFill fill) {
    return jpegOf(
        width, height, JCS_CMYK,
        [&](jpeg_compress_struct& cinfo) {
            jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
            cinfo.write_Adobe_marker = adobe ? TRUE : FALSE;
            jpeg_set_quality(&cinfo, quality, TRUE);
        },
        [&](int y, std::uint8_t* row) {
            fill(y, row);
            return row;
        });
}

// A baseline JPEG of two halves in ink values (cyan, magenta, yellow,
// black; 255 full ink), CMYK or YCCK. adobe: stored inverted (255 no ink)
// under an Adobe marker, as Adobe's encoders write them; else stored as
// they are, with no Adobe marker (CMYK only: YCCK needs the marker).
inline kit::Data cmykJpeg(int width, int height, const std::uint8_t (&left)[4],
                          const std::uint8_t (&right)[4], bool ycck, bool adobe) {
    return cmykJpegOf(width, height, 95, ycck, adobe, [&](int, std::uint8_t* row) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                const std::uint8_t ink = x < width / 2 ? left[c] : right[c];
                row[std::size_t(x) * 4 + std::size_t(c)] = adobe ? std::uint8_t(255 - ink) : ink;
            }
    });
}

// The JPEG with APP1 segments of these payloads right after its start.
inline kit::Data withApp1(const kit::Data& jpeg, const std::vector<std::string>& payloads) {
    kit::Data out(jpeg.begin(), jpeg.begin() + 2);
    for (const auto& payload : payloads) {
        const std::size_t length = payload.size() + 2;
        out.insert(out.end(), {0xff, 0xe1, std::uint8_t(length >> 8), std::uint8_t(length)});
        out.insert(out.end(), payload.begin(), payload.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// An editor's extended XMP of about `bytes` bytes, in as many APP1
// segments as it takes (each at most 64 KB).
inline std::vector<std::string> extendedXmp(std::size_t bytes) {
    std::vector<std::string> payloads;
    const std::string head = std::string("http://ns.adobe.com/xmp/extension/") + '\0' +
                             std::string(32, 'A') + std::string(8, '\0');
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t part = std::min<std::size_t>(60000, bytes - done);
        payloads.push_back(head + std::string(part, ' '));
        done += part;
    }
    return payloads;
}

// Where each scan header of the JPEG starts, and where its data ends (the
// next marker other than a restart marker).
struct ScanSpan {
    std::size_t header, data, end;
};
inline std::vector<ScanSpan> scanSpans(const kit::Data& jpeg) {
    std::vector<ScanSpan> spans;
    for (std::size_t i = 2; i + 3 < jpeg.size();) {
        if (jpeg[i] != 0xff) return spans;
        const std::uint8_t marker = jpeg[i + 1];
        if (marker == 0xd9) return spans;
        const std::size_t length = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        std::size_t next = i + 2 + length;
        if (marker == 0xda) {
            std::size_t end = next;
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xff && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xd0 || jpeg[end + 1] > 0xd7)))
                ++end;
            spans.push_back({i, next, end});
            next = end;
        }
        i = next;
    }
    return spans;
}

// The JPEG with no data in its scans from `first` on (counted from 0):
// their headers stay, as in a file whose scans were lost.
inline kit::Data withoutScanData(const kit::Data& jpeg, std::size_t first) {
    const auto spans = scanSpans(jpeg);
    kit::Data out;
    std::size_t at = 0;
    for (std::size_t s = first; s < spans.size(); ++s) {
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(spans[s].data));
        at = spans[s].end;
    }
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
    return out;
}

// The JPEG with its last scan, header and data, `extra` more times.
inline kit::Data withLastScanRepeated(const kit::Data& jpeg, int extra) {
    const auto spans = scanSpans(jpeg);
    if (spans.empty()) return jpeg;
    const ScanSpan last = spans.back();
    kit::Data out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(last.end));
    for (int i = 0; i < extra; ++i)
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(last.header), jpeg.begin() + std::ptrdiff_t(last.end));
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(last.end), jpeg.end());
    return out;
}

// The JPEG with `count` bytes taken from the end of the data of its scan
// `index` (counted from 0): an encoder that did not flush its last bits.
inline kit::Data withScanShort(const kit::Data& jpeg, std::size_t index, std::size_t count) {
    const auto spans = scanSpans(jpeg);
    if (index >= spans.size()) return jpeg;
    kit::Data out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(spans[index].end - count));
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(spans[index].end), jpeg.end());
    return out;
}

// Where the restart markers of the JPEG's scans are.
inline std::vector<std::size_t> restartMarkers(const kit::Data& jpeg) {
    std::vector<std::size_t> at;
    for (const ScanSpan& span : scanSpans(jpeg))
        for (std::size_t i = span.data; i + 1 < span.end; ++i)
            if (jpeg[i] == 0xff && jpeg[i + 1] >= 0xd0 && jpeg[i + 1] <= 0xd7) at.push_back(i);
    return at;
}

// The JPEG with the data of its restart interval `interval` (counted from
// 0, ending at a restart marker) all but lost: a damaged card.
inline kit::Data withDamagedInterval(const kit::Data& jpeg, std::size_t interval) {
    const auto markers = restartMarkers(jpeg);
    if (interval == 0 || interval >= markers.size()) return jpeg;
    const std::size_t from = markers[interval - 1] + 2 + 1, to = markers[interval];
    kit::Data out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(from));
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(to), jpeg.end());
    return out;
}

// The JPEG with each restart interval one byte short: the byte before each
// restart marker taken out (unless it ends a stuffed 0xff).
inline kit::Data withShortIntervals(const kit::Data& jpeg) {
    const auto markers = restartMarkers(jpeg);
    kit::Data out;
    std::size_t at = 0;
    for (std::size_t m : markers) {
        const bool stuffed = m >= 2 && jpeg[m - 1] == 0x00 && jpeg[m - 2] == 0xff;
        const std::size_t keep = stuffed ? m : m - 1;
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(keep));
        at = m;
    }
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
    return out;
}

}  // namespace hostile
