#include "kit/photos/PhotoDecoder.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/foundation/DecodeBudget.h"
#include "kit/foundation/DecodeCancel.h"
#include "kit/foundation/PhotoFile.h"
#include "kit/foundation/Value.h"
#include "kit/photos/BoxResampler.h"
#include "kit/photos/PngDecoder.h"

namespace kit {

namespace {

constexpr int kMaxDimension = 65500;  // JPEG's own limit; larger headers are bogus
// What a decode takes is its output (4 bytes a pixel, twice when the
// picture must be turned upright) and the decoder's own buffers: for a
// progressive or multi-scan JPEG the coefficients of the whole picture (3
// bytes a pixel of a 4:2:0 photo, 6 of a 4:4:4 one: 36 MB for 12
// megapixels). It must keep within what its file's size allows
// (DecodeBudget), and past the free amount it waits for room in the shared
// budget. A PNG is read row by row into its outputs (PngDecoder): it takes
// a row and the outputs, and is never refused for memory. The picker's JPEG decodes are scaled: a
// 100-megapixel photo's thumbnail takes 6 MB beside its coefficients.

PhotoDecoder::Format formatOf(const std::uint8_t* head, std::size_t n) {
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (n >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff)
        return PhotoDecoder::Format::Jpeg;
    if (n >= 8 && std::memcmp(head, png, 8) == 0) return PhotoDecoder::Format::Png;
    return PhotoDecoder::Format::Unknown;
}

// A photo file opened once for everything a decode reads from it. It is
// opened non-blocking and must be a regular file, so that a FIFO or a device
// named like a photo can never hold a worker.
struct OpenPhoto {
    std::FILE* file = nullptr;
    off_t size = 0;
    PhotoDecoder::Format format = PhotoDecoder::Format::Unknown;
    OpenPhoto() = default;
    OpenPhoto(const OpenPhoto&) = delete;
    OpenPhoto& operator=(const OpenPhoto&) = delete;
    ~OpenPhoto() {
        if (file) std::fclose(file);
    }
};

bool openPhoto(const std::string& path, OpenPhoto& out, std::string* error,
               PhotoDecoder::FileFacts* facts) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        if (error) *error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        if (error) *error = "not a regular file";
        ::close(fd);
        return false;
    }
    out.size = info.st_size;
    if (facts) {
        facts->known = true;
        facts->size = static_cast<long long>(info.st_size);
        facts->modifiedSeconds = static_cast<long long>(info.st_mtim.tv_sec);
        facts->modifiedNanoseconds = static_cast<long long>(info.st_mtim.tv_nsec);
    }
    std::uint8_t head[8] = {0};
    ssize_t n;
    do n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (error) *error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    out.format = formatOf(head, std::size_t(n));
    if (out.format == PhotoDecoder::Format::Unknown) {
        if (error) *error = n == 0 ? "empty file" : "neither JPEG nor PNG";
        ::close(fd);
        return false;
    }
    out.file = ::fdopen(fd, "rb");
    if (!out.file) {
        if (error) *error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    return true;
}

// ---- JPEG -------------------------------------------------------------------

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // A scan's data ended (at the end of the file, the end-of-image marker
    // or a marker other than a restart marker) before its picture did.
    bool dataEnded;
    bool bogusProgression;  // a scan refines what was refined already
    bool walkingTail;       // counting the scans after an early stop: the end is expected
    // The EXIF segment (kept in libjpeg's image pool), nullptr when none.
    const std::uint8_t* exif;
    std::size_t exifSize;
};

[[noreturn]] void fail(j_common_ptr info, const char* why) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::strncpy(manager->message, why, JMSG_LENGTH_MAX - 1);
    manager->message[JMSG_LENGTH_MAX - 1] = '\0';
    std::longjmp(manager->jump, 1);
}

void onError(j_common_ptr info) {
    // Beyond the memory a decode may take, libjpeg would spill its buffers
    // to a backing store, which it does not have.
    if (info->err->msg_code == JERR_NO_BACKING_STORE)
        fail(info, "the picture needs more memory to decode than a photo may take");
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

bool isRestartMarker(int marker) { return marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7; }

void onMessage(j_common_ptr info, int level) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    if (level != -1) return;
    // Level -1 is a warning about corrupt data. A file that ends before its
    // picture does (an interrupted copy) would be decoded by libjpeg as grey
    // filler, as long as the picture claims to be; it is unreadable here,
    // and the decode stops at once. Other warnings (stray bytes between
    // markers) leave a picture that shows fine.
    if (info->err->msg_code == JWRN_JPEG_EOF) {
        if (manager->walkingTail) return;
        fail(info, "the file ends before its picture does");
    }
    // A scan whose data stops at a marker before its picture is done: the
    // rest is grey filler, which a decode need not work out block by block.
    // A restart interval that runs short is no end: libjpeg goes on at the
    // next interval.
    if (info->err->msg_code == JWRN_HIT_MARKER &&
        !isRestartMarker(reinterpret_cast<j_decompress_ptr>(info)->unread_marker))
        manager->dataEnded = true;
    if (info->err->msg_code == JWRN_BOGUS_PROGRESSION) manager->bogusProgression = true;
}

[[noreturn]] void failCancelled(j_common_ptr common) { fail(common, DecodeCancel::message()); }

[[noreturn]] void failTooManyScans(j_common_ptr common) {
    static const std::string why = "it has more than " + std::to_string(PhotoFile::kMaxScans) + " scans";
    fail(common, why.c_str());
}

// Called by libjpeg as it reads rows: a cancelled decode stops here, and a
// file of more scans than any encoder writes is refused before they are all
// walked.
void onProgress(j_common_ptr common) {
    if (DecodeCancel::requested()) failCancelled(common);
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > PhotoFile::kMaxScans) failTooManyScans(common);
}

// The next byte of the data libjpeg reads (its sources here never suspend).
int nextByte(j_decompress_ptr info) {
    jpeg_source_mgr* source = info->src;
    if (source->bytes_in_buffer == 0 && !(*source->fill_input_buffer)(info))
        fail(reinterpret_cast<j_common_ptr>(info), "the picture's data could not be read");
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// An APP1 segment: the first EXIF segment is kept, every other one (XMP,
// however long an editor's history) is skipped unread, so metadata never
// takes decode memory.
boolean readApp1(j_decompress_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    const int high = nextByte(info);
    const long length = (long(high) << 8 | nextByte(info)) - 2;
    if (length <= 0) return TRUE;
    static const std::uint8_t signature[] = {'E', 'x', 'i', 'f', 0, 0};
    std::uint8_t head[sizeof signature];
    long read = 0;
    while (read < long(sizeof signature) && read < length) head[read++] = std::uint8_t(nextByte(info));
    if (manager->exif || read < long(sizeof signature) ||
        std::memcmp(head, signature, sizeof signature) != 0) {
        if (length > read) (*info->src->skip_input_data)(info, length - read);
        return TRUE;
    }
    auto* data = static_cast<std::uint8_t*>(
        (*info->mem->alloc_large)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, std::size_t(length)));
    std::memcpy(data, head, sizeof signature);
    for (long i = read; i < length; ++i) {
        jpeg_source_mgr* source = info->src;
        if (source->bytes_in_buffer == 0 && !(*source->fill_input_buffer)(info))
            fail(reinterpret_cast<j_common_ptr>(info), "the picture's data could not be read");
        const std::size_t n = std::min(source->bytes_in_buffer, std::size_t(length - i));
        std::memcpy(data + i, source->next_input_byte, n);
        source->next_input_byte += n;
        source->bytes_in_buffer -= n;
        i += long(n) - 1;
    }
    manager->exif = data;
    manager->exifSize = std::size_t(length);
    return TRUE;
}

// What the JPEG decode hands back; lives in the caller's frame so that the
// decoder's longjmp never skips a destructor.
struct JpegOutput {
    Pixels pixels;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int orientation = 1;
    bool decoded = false;  // false when the header was all that was read
    int decodedWidth = 0;  // the scaled decode's size, once it was known
    int decodedHeight = 0;
    int rowsFromData = 0;  // rows the decoder made before it stopped
    int scansRead = 0;
    long long blocksWalked = 0;
};

// Told the header (size and the APP1 EXIF payload, nullptr when none);
// answers the scale n of an n/8 decode, or 0 to stop after the header.
using Want = int (*)(int width, int height, const std::uint8_t* exif, std::size_t exifSize,
                     void* arg);

// The smallest scale n/8 whose output is at least minWidth x minHeight.
int smallestCoveringScale(int width, int height, int minWidth, int minHeight) {
    for (int n = 1; n < 8; ++n) {
        // libjpeg rounds scaled sizes up.
        long w = (long(width) * n + 7) / 8, h = (long(height) * n + 7) / 8;
        if (w >= minWidth && h >= minHeight) return n;
    }
    return 8;
}

// The photo's bytes for libjpeg, read from its descriptor in large chunks
// into a buffer each thread keeps (the stdio source reads 4 KB a call). At
// the end of the file it acts as libjpeg's own stdio source does: a warning
// and a fake end-of-image marker, so a truncated file is noticed.
constexpr std::size_t kReadChunk = 256 * 1024;

struct FdSource {
    jpeg_source_mgr base;
    int fd;
    std::uint8_t* buffer;
    std::size_t capacity;
    bool startOfFile;
    long long before;    // bytes of the buffers read before this one
    std::size_t filled;  // bytes in this one
};

void initFdSource(j_decompress_ptr info) {
    reinterpret_cast<FdSource*>(info->src)->startOfFile = true;
}

boolean fillFdSource(j_decompress_ptr info) {
    auto* source = reinterpret_cast<FdSource*>(info->src);
    ssize_t n;
    do n = ::read(source->fd, source->buffer, source->capacity);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (source->startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = 0xff;
        source->buffer[1] = JPEG_EOI;
        n = 2;
    }
    source->before += (long long)source->filled;
    source->filled = std::size_t(n);
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = std::size_t(n);
    source->startOfFile = false;
    return TRUE;
}

void skipFdSource(j_decompress_ptr info, long count) {
    auto* source = reinterpret_cast<FdSource*>(info->src);
    if (count <= 0) return;
    while (std::size_t(count) > source->base.bytes_in_buffer) {
        count -= long(source->base.bytes_in_buffer);
        fillFdSource(info);
    }
    source->base.next_input_byte += count;
    source->base.bytes_in_buffer -= std::size_t(count);
}

void termFdSource(j_decompress_ptr) {}

std::uint8_t* readBuffer() {
    thread_local std::vector<std::uint8_t> buffer(kReadChunk);
    return buffer.data();
}

// Rows a single-scan decode still reads once its data has ended: those of
// the block rows it was in (their left part is real), then grey.
int rowsAfterDataEnd(const jpeg_decompress_struct& info) {
#if JPEG_LIB_VERSION >= 70
    const int blockRows = info.min_DCT_v_scaled_size;
#else
    const int blockRows = info.min_DCT_scaled_size;
#endif
    return 2 * info.max_v_samp_factor * blockRows;
}

long long roundUp(long long a, long long b) { return (a + b - 1) / b * b; }

// libjpeg's own memory for a decode: the whole-picture coefficients when it
// keeps them (progressive or multi-scan), and row buffers in proportion to
// the output's width.
long long jpegWorkingBytes(j_decompress_ptr info) {
    long long bytes = (long long)info->output_width * std::max(info->num_components, 4) * 64;
    if (jpeg_has_multiple_scans(info)) {
        for (int c = 0; c < info->num_components; ++c) {
            const jpeg_component_info& comp = info->comp_info[c];
            bytes += roundUp(comp.width_in_blocks, comp.h_samp_factor) *
                     roundUp(comp.height_in_blocks, comp.v_samp_factor) * DCTSIZE2 *
                     (long long)sizeof(JCOEF);
        }
    }
    return bytes;
}

// What a real 12-megapixel progressive photo (4032 x 3024, 4:4:4, the most
// coefficients any subsampling keeps) turned upright needs at the scale
// n/8: the least a multi-scan decode may always take.
long long multiScanFloorBytes(int scale) {
    constexpr long long width = 4032, height = 3024;
    const long long coefficients = (width / 8) * (height / 8) * 3 * DCTSIZE2 * (long long)sizeof(JCOEF);
    const long long outWidth = (width * scale + 7) / 8, outHeight = (height * scale + 7) / 8;
    return coefficients + outWidth * outHeight * 4 * 2 + outWidth * 4 * 64;
}

// The blocks one iMCU row of the current scan walks.
long long blocksPerRow(j_decompress_ptr info) {
    long long blocks = 0;
    for (int i = 0; i < info->comps_in_scan; ++i) {
        const jpeg_component_info* comp = info->cur_comp_info[i];
        blocks += (long long)comp->width_in_blocks * comp->v_samp_factor;
    }
    return blocks;
}

// Counts the scans in the rest of the file after a decode stopped early, so
// that a file of more scans than any encoder writes is refused whichever
// scan stopped its decode. Walks markers and skips their segments; reads,
// never decodes.
int scansAfter(j_decompress_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    manager->walkingTail = true;
    int scans = 0;
    int marker = info->unread_marker;
    info->unread_marker = 0;
    for (;;) {
        if (marker == 0) {
            if (nextByte(info) != 0xff) continue;
            do marker = nextByte(info);
            while (marker == 0xff);
        }
        if (marker == JPEG_EOI) return scans;
        if (marker == 0x00 || marker == 0x01 || isRestartMarker(marker)) {
            marker = 0;
            continue;
        }
        const int high = nextByte(info);
        const long length = long(high) << 8 | nextByte(info);
        if (length > 2) (*info->src->skip_input_data)(info, length - 2);
        if (marker == 0xda && ++scans > PhotoFile::kMaxScans) return scans;
        marker = 0;
    }
}

bool isCmyk(const jpeg_decompress_struct& info) {
    return info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
}

// An arithmetic-coded scan gives no warning when its data runs out: a scan
// that reached its marker with fewer data bytes than this held no data.
constexpr long long kEmptyScanBytes = 2;

// Reads the header once, asks want how much to decode, and decodes at that
// scale in the same pass. Kept free of C++ objects with destructors between
// setjmp and longjmp.
bool decodeJpeg(int fd, const std::uint8_t* memory, std::size_t memorySize, long long sourceBytes,
                Want want, void* wantArg, DecodeBudget::Reservation* hold, JpegOutput* out,
                char* message) {
    FdSource source{};
    if (fd >= 0) {
        source.base.init_source = initFdSource;
        source.base.fill_input_buffer = fillFdSource;
        source.base.skip_input_data = skipFdSource;
        source.base.resync_to_restart = jpeg_resync_to_restart;
        source.base.term_source = termFdSource;
        source.fd = fd;
        source.buffer = readBuffer();
        source.capacity = kReadChunk;
    }
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    errors.message[0] = '\0';
    errors.dataEnded = false;
    errors.bogusProgression = false;
    errors.walkingTail = false;
    errors.exif = nullptr;
    errors.exifSize = 0;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = onProgress;
    if (setjmp(errors.jump)) {
        std::strncpy(message, errors.message, JMSG_LENGTH_MAX - 1);
        message[JMSG_LENGTH_MAX - 1] = '\0';
        out->rowsFromData = int(info.output_scanline);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    if (DecodeCancel::requested()) failCancelled(reinterpret_cast<j_common_ptr>(&info));
    info.progress = &progress;
    if (fd >= 0) info.src = &source.base;
    else jpeg_mem_src(&info, memory, static_cast<unsigned long>(memorySize));
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, readApp1);
    jpeg_read_header(&info, TRUE);
    out->sourceWidth = int(info.image_width);
    out->sourceHeight = int(info.image_height);
    if (errors.exif) out->orientation = PhotoDecoder::exifOrientation(errors.exif, errors.exifSize);
    const bool sane = out->sourceWidth > 0 && out->sourceHeight > 0 &&
                      out->sourceWidth <= kMaxDimension && out->sourceHeight <= kMaxDimension;
    const int scale = want && sane ? want(out->sourceWidth, out->sourceHeight, errors.exif,
                                          errors.exifSize, wantArg)
                                   : 0;
    if (scale <= 0) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    const bool cmyk = isCmyk(info);
    // Adobe's encoders store CMYK inverted, and say so with their marker.
    const bool inverted = cmyk && info.saw_Adobe_marker;
    info.scale_num = unsigned(std::min(scale, 8));
    info.scale_denom = 8;
    // cairo's ARGB32 words on little-endian hosts; CMYK is turned into them
    // row by row.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&info);
    out->decodedWidth = int(info.output_width);
    out->decodedHeight = int(info.output_height);
    const bool oneScan = !jpeg_has_multiple_scans(&info);
    const long long outputBytes = static_cast<long long>(info.output_width) * info.output_height *
                                  4 * (out->orientation >= 2 && out->orientation <= 8 ? 2 : 1);
    const long long working = jpegWorkingBytes(&info);
    const long long floor = oneScan ? 0 : multiScanFloorBytes(int(info.scale_num));
    if (auto refusal = DecodeBudget::refusal(outputBytes + working, sourceBytes, floor)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", refusal->c_str());
        jpeg_destroy_decompress(&info);
        return false;
    }
    *hold = DecodeBudget::shared().reserve(outputBytes + working);
    if (DecodeCancel::requested()) failCancelled(reinterpret_cast<j_common_ptr>(&info));
    // Beyond that (and its tables), libjpeg would spill to a backing store,
    // which it does not have: the decode fails instead.
    info.mem->max_memory_to_use = long(working + (4ll << 20));
    // A multi-scan picture is read scan by scan here (libjpeg's buffered
    // mode), so that the decode can end at a scan and show what it read.
    info.buffered_image = oneScan ? FALSE : TRUE;
    jpeg_start_decompress(&info);
    if (!oneScan) {
        const long long walksAllowed = DecodeBudget::blockWalks(sourceBytes);
        long long scanStart = 0;
        bool stopped = false;
        auto position = [&]() -> long long {
            return fd >= 0 ? source.before + (long long)(info.src->next_input_byte - source.buffer)
                           : (long long)(info.src->next_input_byte - memory);
        };
        scanStart = position();
        for (;;) {
            if (DecodeCancel::requested()) failCancelled(reinterpret_cast<j_common_ptr>(&info));
            const int got = jpeg_consume_input(&info);
            if (got == JPEG_SUSPENDED || got == JPEG_REACHED_EOI) break;
            if (got == JPEG_REACHED_SOS) {
                if (info.input_scan_number > PhotoFile::kMaxScans)
                    failTooManyScans(reinterpret_cast<j_common_ptr>(&info));
                // A refinement of bits refined already: nothing more of
                // the picture is to come.
                if (errors.bogusProgression) {
                    stopped = true;
                    break;
                }
                errors.dataEnded = false;
                scanStart = position();
                continue;
            }
            if (got == JPEG_SCAN_COMPLETED) out->scansRead = info.input_scan_number;
            out->blocksWalked += blocksPerRow(&info);
            // A scan whose data ran out before its last row of blocks ends
            // the decode (one that runs out in its last row, as from an
            // encoder that did not flush its last bits, is read to its end
            // and the scans after it too); so does an arithmetic-coded scan
            // that reached its marker holding no data.
            if (got == JPEG_ROW_COMPLETED) {
                const bool arithmeticEmpty = info.arith_code && info.unread_marker &&
                                             !isRestartMarker(info.unread_marker) &&
                                             position() - scanStart - 2 < kEmptyScanBytes;
                if (errors.dataEnded || arithmeticEmpty) {
                    stopped = true;
                    break;
                }
            }
            if (out->blocksWalked > walksAllowed) {
                stopped = true;
                break;
            }
        }
        if (stopped && scansAfter(&info) + info.input_scan_number > PhotoFile::kMaxScans)
            failTooManyScans(reinterpret_cast<j_common_ptr>(&info));
        out->scansRead = std::max(out->scansRead, info.input_scan_number);
        // Shown as the scans read left the coefficients. Asking for the scan
        // it stopped in would make libjpeg read the rest of that scan as the
        // rows are made; asking for the one before reads nothing more.
        jpeg_start_output(&info, stopped ? std::max(1, info.input_scan_number - 1) : info.input_scan_number);
    }
    Pixels& p = out->pixels;
    p.width = int(info.output_width);
    p.height = int(info.output_height);
    p.stride = p.width * 4;
    p.data.resize(std::size_t(p.stride) * std::size_t(p.height));
    // A single scan is decoded as its rows are read, so a file whose data
    // ends early costs its rows, not the picture its header claims.
    JDIMENSION stopAt = info.output_height;
    while (info.output_scanline < stopAt) {
        JSAMPROW row = p.data.data() + std::size_t(info.output_scanline) * std::size_t(p.stride);
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk) PhotoDecoder::cmykRowToBgra(row, p.width, inverted);
        if (oneScan && errors.dataEnded && stopAt == info.output_height)
            stopAt = std::min<JDIMENSION>(info.output_height,
                                          info.output_scanline + JDIMENSION(rowsAfterDataEnd(info)));
    }
    out->rowsFromData = int(info.output_scanline);
    if (oneScan) out->scansRead = 1;
    if (info.output_scanline < info.output_height) {
        const std::uint32_t grey = 0xff808080u;
        for (std::size_t y = info.output_scanline; y < std::size_t(p.height); ++y) {
            auto* row = p.data.data() + y * std::size_t(p.stride);
            for (int x = 0; x < p.width; ++x) std::memcpy(row + std::size_t(x) * 4, &grey, 4);
        }
    } else if (oneScan) {
        jpeg_finish_decompress(&info);
    }
    // A multi-scan decode reads nothing past the scans it used.
    jpeg_destroy_decompress(&info);
    out->decoded = true;
    return true;
}

// From an open photo, or from memory when photo is nullptr. The decode is
// made in *scratch's storage when given (a worker's buffer, whose pages are
// already there); on failure the storage goes back to *scratch. *tell, when
// given, learns the sizes and rows of the decode, also of a failed one.
// *hold, when given, keeps the decode's share of the budget after it (the
// caller turns the picture upright within it); else it is given back here.
std::optional<JpegOutput> readJpeg(const OpenPhoto* photo, Want want, void* wantArg, std::string* error,
                                   const std::uint8_t* memory = nullptr,
                                   std::size_t memorySize = 0,
                                   std::vector<std::uint8_t>* scratch = nullptr,
                                   PhotoDecoder::DecodeInfo* tell = nullptr,
                                   DecodeBudget::Reservation* hold = nullptr) {
    JpegOutput out;
    if (scratch) out.pixels.data = std::move(*scratch);
    char message[JMSG_LENGTH_MAX] = {0};
    const long long sourceBytes = photo ? (long long)photo->size : (long long)memorySize;
    DecodeBudget::Reservation local;
    const bool decoded = decodeJpeg(photo ? ::fileno(photo->file) : -1, memory, memorySize, sourceBytes,
                                    want, wantArg, hold ? hold : &local, &out, message);
    if (tell) {
        tell->sourceWidth = out.sourceWidth;
        tell->sourceHeight = out.sourceHeight;
        tell->orientation = out.orientation;
        tell->decodedWidth = out.decodedWidth;
        tell->decodedHeight = out.decodedHeight;
        tell->rowsFromData = out.rowsFromData;
        tell->scansRead = out.scansRead;
        tell->blocksWalked = out.blocksWalked;
    }
    if (!decoded) {
        if (error) *error = message[0] ? message : "not a readable JPEG";
        if (scratch) *scratch = std::move(out.pixels.data);
        return std::nullopt;
    }
    if (out.sourceWidth <= 0 || out.sourceHeight <= 0 || out.sourceWidth > kMaxDimension ||
        out.sourceHeight > kMaxDimension) {
        if (error) *error = "bad picture size";
        if (scratch) *scratch = std::move(out.pixels.data);
        return std::nullopt;
    }
    if (!out.decoded && scratch) *scratch = std::move(out.pixels.data);
    if (out.decoded) PhotoDecoder::bgraToNativeWords(out.pixels);
    return out;
}

// ---- PNG --------------------------------------------------------------------

std::optional<Size> pngSize(std::FILE* file, std::string* error) {
    std::uint8_t header[24];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        if (error) *error = "the file is too short for a PNG header";
        return std::nullopt;
    }
    if (std::memcmp(header + 12, "IHDR", 4) != 0) {
        if (error) *error = "no PNG header chunk";
        return std::nullopt;
    }
    auto be32 = [&](int at) {
        return (std::uint32_t(header[at]) << 24) | (std::uint32_t(header[at + 1]) << 16) |
               (std::uint32_t(header[at + 2]) << 8) | header[at + 3];
    };
    std::uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > 1u << 20 || h > 1u << 20) {
        if (error) *error = "bad picture size";
        return std::nullopt;
    }
    return Size{double(w), double(h)};
}

// ---- shared -------------------------------------------------------------------

struct Target {
    enum class Kind { Square, Fit } kind;
    int a;  // square: side; fit: max long side
    int b;  // fit: max short side
    bool upright = true;  // false: the picture as stored, its EXIF orientation not applied
};

// The size the upright-or-stored picture of width x height ends at; the
// same either way round for both kinds.
Size targetSize(const Target& t, int width, int height) {
    if (t.kind == Target::Kind::Square) return Size{double(t.a), double(t.a)};
    const bool landscape = width >= height;
    const double longSide = landscape ? width : height, shortSide = landscape ? height : width;
    const double f = std::min({1.0, t.a / longSide, t.b / shortSide});
    return Size{std::max(1.0, std::round(width * f)), std::max(1.0, std::round(height * f))};
}

int chooseScale(const Target& t, int width, int height) {
    if (t.kind == Target::Kind::Square) {
        int side = std::min(t.a, std::min(width, height));
        return smallestCoveringScale(width, height, side, side);
    }
    Size s = targetSize(t, width, height);
    return smallestCoveringScale(width, height, int(s.width), int(s.height));
}

// The JPEG preview of the EXIF block's second directory (offset and length
// tags 0x0201 and 0x0202); nothing when there is none or it is malformed.
std::optional<std::pair<std::size_t, std::size_t>> previewRange(const std::uint8_t* exif,
                                                                std::size_t size) {
    if (!exif || size < 6 + 8) return std::nullopt;
    const std::uint8_t* tiff = exif + 6;
    const std::size_t n = size - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
    else return std::nullopt;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? std::uint32_t(tiff[at]) | (std::uint32_t(tiff[at + 1]) << 8)
                      : (std::uint32_t(tiff[at]) << 8) | std::uint32_t(tiff[at + 1]);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    std::size_t ifd0 = u32(4);
    if (ifd0 > n || n - ifd0 < 2) return std::nullopt;
    std::size_t count0 = u16(ifd0);
    std::size_t next = ifd0 + 2 + count0 * 12;
    if (next > n || n - next < 4) return std::nullopt;
    std::size_t ifd1 = u32(next);
    if (ifd1 == 0 || ifd1 > n || n - ifd1 < 2) return std::nullopt;
    std::size_t count1 = u16(ifd1);
    std::size_t offset = 0, length = 0;
    for (std::size_t i = 0; i < count1; ++i) {
        std::size_t entry = ifd1 + 2 + i * 12;
        if (entry > n || n - entry < 12) return std::nullopt;
        std::uint32_t tag = u16(entry);
        if (tag == 0x0201) offset = u32(entry + 8);
        if (tag == 0x0202) length = u32(entry + 8);
    }
    if (offset == 0 || length < 4 || offset > n || n - offset < length) return std::nullopt;
    return std::make_pair(offset + 6, length);
}

// What decodeTo asks of the photo's JPEG decode, and what its header told.
struct JpegPlan {
    Target target;
    int fitSide = 0;            // also wanted: a copy fitted within fitSide
    std::optional<Pixels> preview;  // the embedded preview, when it serves
};

int scaleFor(const Target& target, int fitSide, int width, int height) {
    int n = chooseScale(target, width, height);
    if (fitSide > 0)
        n = std::max(n, chooseScale(Target{Target::Kind::Fit, fitSide, fitSide}, width, height));
    return n;
}

int chooseScaleOf(int width, int height, const std::uint8_t*, std::size_t, void* arg) {
    return chooseScale(*static_cast<const Target*>(arg), width, height);
}

// The header is read: a camera's embedded preview, when it covers the
// thumbnail (and the fitted copy, when one is asked for) and has the photo's
// shape, saves decoding the photo at all (answers 0); else the scale.
int planJpeg(int width, int height, const std::uint8_t* exif, std::size_t exifSize, void* arg) {
    auto& plan = *static_cast<JpegPlan*>(arg);
    if (plan.target.kind == Target::Kind::Square) {
        if (auto range = previewRange(exif, exifSize)) {
            const std::uint8_t* data = exif + range->first;
            std::string ignored;
            auto header = readJpeg(nullptr, nullptr, nullptr, &ignored, data, range->second);
            const int side = plan.target.a;
            // Big enough: its short side covers three quarters of the
            // thumbnail, so the standard 160 x 120 camera preview serves a
            // 160 thumbnail.
            bool fits = header && std::min(header->sourceWidth, header->sourceHeight) >=
                                      (side * 3 + 3) / 4;
            if (fits && plan.fitSide > 0) {
                Size want = targetSize(Target{Target::Kind::Fit, plan.fitSide, plan.fitSide},
                                       width, height);
                fits = header->sourceWidth >= int(want.width) &&
                       header->sourceHeight >= int(want.height);
            }
            // The preview must show the same picture: same shape as the photo.
            if (fits) {
                double photoRatio = double(width) / height;
                double previewRatio = double(header->sourceWidth) / header->sourceHeight;
                fits = std::abs(photoRatio - previewRatio) <= 0.02 * photoRatio;
            }
            if (fits) {
                Target target = plan.target;
                auto preview = readJpeg(nullptr, chooseScaleOf, &target, &ignored, data,
                                        range->second);
                if (preview && preview->decoded) {
                    plan.preview = std::move(preview->pixels);
                    return 0;
                }
            }
        }
    }
    return scaleFor(plan.target, plan.fitSide, width, height);
}

// A PNG straight into what the target asks (it has no orientation): rows
// are averaged into the square's crop or the fitted picture as they are
// read, and into the copy fitted within fitSide that *keep asks for.
std::optional<Pixels> decodePngTo(const OpenPhoto& photo, const Target& target, std::string* error,
                                  PhotoDecoder::DecodeInfo* info, int fitSide,
                                  PhotoDecoder::Thumbnails* keep) {
    if (auto refusal = PhotoFile::pngChunksRefusal(::fileno(photo.file), photo.size)) {
        if (error) *error = *refusal;
        return std::nullopt;
    }
    if (!pngSize(photo.file, error)) return std::nullopt;
    std::rewind(photo.file);
    const bool keepFit = keep && fitSide > 0;
    const PngDecoder::Plan plan = [&](int width, int height) {
        std::vector<PngDecoder::Output> outputs;
        if (target.kind == Target::Kind::Square) {
            const int crop = std::min(width, height);
            const int side = std::min(target.a, crop);
            outputs.push_back({(width - crop) / 2, (height - crop) / 2, crop, crop, side, side});
        } else {
            const Size size = targetSize(target, width, height);
            outputs.push_back({0, 0, width, height, int(size.width), int(size.height)});
        }
        if (keepFit) {
            const Size size = targetSize(Target{Target::Kind::Fit, fitSide, fitSide}, width, height);
            outputs.push_back({0, 0, width, height, int(size.width), int(size.height)});
        }
        return outputs;
    };
    PngDecoder::Result result;
    std::string why;
    const bool decoded = PngDecoder::decode(photo.file, plan, &result, &why);
    PhotoDecoder::DecodeInfo done;
    done.sourceWidth = result.width;
    done.sourceHeight = result.height;
    done.decodedWidth = result.decodedWidth;
    done.decodedHeight = result.decodedHeight;
    done.rowsFromData = result.rowsFromData;
    if (info) *info = done;
    if (!decoded) {
        if (error) *error = why;
        return std::nullopt;
    }
    if (result.pictures.empty() || result.pictures.front().width <= 0) {
        if (error) *error = "empty picture";
        return std::nullopt;
    }
    if (keep) {
        keep->uprightSourceWidth = result.width;
        keep->uprightSourceHeight = result.height;
        if (keepFit && result.pictures.size() > 1) keep->upright = std::move(result.pictures[1]);
    }
    return std::move(result.pictures.front());
}

// Decodes the photo at path (opened once) to the target; *keep, when given,
// keeps the upright decode (at least as large as a fit within fitSide where
// the photo is) for a later PhotoDecoder::fitted().
// The JPEG decode is made in *scratch's storage when given; what is not
// handed out with the result goes back there.
std::optional<Pixels> decodeTo(const std::string& path, const Target& target, std::string* error,
                               PhotoDecoder::DecodeInfo* info, PhotoDecoder::FileFacts* facts,
                               int fitSide = 0, PhotoDecoder::Thumbnails* keep = nullptr,
                               std::vector<std::uint8_t>* scratch = nullptr) {
    std::string why;
    OpenPhoto photo;
    if (!openPhoto(path, photo, &why, facts)) {
        if (error) *error = why;
        return std::nullopt;
    }
    Pixels decoded;
    PhotoDecoder::DecodeInfo done;
    bool fromPreview = false;
    // The decode's share of the budget counts the upright copy as well: it
    // is held until that copy is made.
    DecodeBudget::Reservation hold;
    if (photo.format == PhotoDecoder::Format::Jpeg) {
        JpegPlan plan{target, keep ? fitSide : 0, std::nullopt};
        auto out = readJpeg(&photo, planJpeg, &plan, &why, nullptr, 0, scratch, &done, &hold);
        if (!out) {
            if (error) *error = why;
            if (info) *info = done;
            return std::nullopt;
        }
        done.sourceWidth = out->sourceWidth;
        done.sourceHeight = out->sourceHeight;
        done.orientation = out->orientation;
        if (plan.preview) {
            decoded = std::move(*plan.preview);
            fromPreview = true;
        } else if (out->decoded) {
            decoded = std::move(out->pixels);
        } else {
            if (error) *error = "not a readable JPEG";
            return std::nullopt;
        }
    } else {
        return decodePngTo(photo, target, error, info, keep ? fitSide : 0, keep);
    }
    done.decodedWidth = decoded.width;
    done.decodedHeight = decoded.height;
    if (fromPreview) done.rowsFromData = decoded.height;
    if (info) *info = done;
    if (decoded.width <= 0 || decoded.height <= 0) {
        if (error) *error = "empty picture";
        return std::nullopt;
    }
    const int turn = target.upright ? done.orientation : 1;
    Pixels upright = turn >= 2 && turn <= 8 ? PhotoDecoder::orient(decoded, turn) : std::move(decoded);
    if (scratch && decoded.data.capacity() > scratch->capacity()) *scratch = std::move(decoded.data);
    decoded = Pixels{};
    hold = DecodeBudget::Reservation();
    const int uprightSourceWidth = turn >= 5 ? done.sourceHeight : done.sourceWidth;
    const int uprightSourceHeight = turn >= 5 ? done.sourceWidth : done.sourceHeight;
    if (keep) {
        keep->uprightSourceWidth = uprightSourceWidth;
        keep->uprightSourceHeight = uprightSourceHeight;
    }
    if (target.kind == Target::Kind::Square) {
        int crop = std::min(upright.width, upright.height);
        // A preview may be a little smaller than the thumbnail (three
        // quarters of it serve); a photo is never enlarged.
        int side = fromPreview ? target.a : std::min(target.a, crop);
        Pixels square = PhotoDecoder::resample(upright, (upright.width - crop) / 2,
                                               (upright.height - crop) / 2, crop, crop, side, side);
        if (keep) keep->upright = std::move(upright);
        else if (scratch && upright.data.capacity() > scratch->capacity()) *scratch = std::move(upright.data);
        return square;
    }
    // Fit: measured on the full-size picture so the result does not depend
    // on the decode scale.
    Size full = targetSize(target, uprightSourceWidth, uprightSourceHeight);
    int w = std::min(upright.width, int(full.width));
    int h = std::min(upright.height, int(full.height));
    if (w == upright.width && h == upright.height) return upright;
    return PhotoDecoder::resample(upright, 0, 0, upright.width, upright.height, w, h);
}

// The pixels of a file-backed Image: the picture as stored, fitted within
// maxLong x maxShort, decoded as the picker decodes (scaled, within its
// bounds).
std::shared_ptr<const Pixels> decodeForImage(const std::string& path, int maxLong, int maxShort,
                                             std::string* error) {
    if (maxLong <= 0 || maxShort <= 0) {
        if (error) *error = "bad target size";
        return nullptr;
    }
    const Target target{Target::Kind::Fit, std::max(maxLong, maxShort), std::min(maxLong, maxShort), false};
    auto pixels = decodeTo(path, target, error, nullptr, nullptr);
    if (!pixels) return nullptr;
    return std::make_shared<const Pixels>(std::move(*pixels));
}

// Wherever the photo kit is linked in, file-backed images decode through it.
[[maybe_unused]] const bool kDecodesImages = (Image::setFileDecoder(decodeForImage), true);

bool hostIsLittleEndian() {
    const std::uint16_t one = 1;
    std::uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

}  // namespace

PhotoDecoder::Format PhotoDecoder::sniff(const std::string& path, std::string* error) {
    OpenPhoto photo;
    if (!openPhoto(path, photo, error, nullptr)) return Format::Unknown;
    return photo.format;
}

std::optional<Size> PhotoDecoder::pixelSize(const std::string& path, std::string* error) {
    OpenPhoto photo;
    if (!openPhoto(path, photo, error, nullptr)) return std::nullopt;
    if (photo.format == Format::Png) return pngSize(photo.file, error);
    auto out = readJpeg(&photo, nullptr, nullptr, error);
    if (!out) return std::nullopt;
    return Size{double(out->sourceWidth), double(out->sourceHeight)};
}

std::optional<Pixels> PhotoDecoder::thumbnail(const std::string& path, int side,
                                              std::string* error, DecodeInfo* info) {
    if (side <= 0) {
        if (error) *error = "bad thumbnail size";
        return std::nullopt;
    }
    return decodeTo(path, Target{Target::Kind::Square, side, side}, error, info, nullptr);
}

std::optional<PhotoDecoder::Thumbnails> PhotoDecoder::thumbnails(const std::string& path, int side,
                                                                 int fitSide, std::string* error,
                                                                 FileFacts* facts,
                                                                 DecodeInfo* info,
                                                                 std::vector<std::uint8_t>* scratch) {
    if (side <= 0 || fitSide < 0) {
        if (error) *error = "bad thumbnail size";
        return std::nullopt;
    }
    Thumbnails out;
    auto square = decodeTo(path, Target{Target::Kind::Square, side, side}, error, info, facts,
                           fitSide, fitSide > 0 ? &out : nullptr, scratch);
    if (!square) return std::nullopt;
    out.square = std::move(*square);
    return out;
}

Pixels PhotoDecoder::fitted(const Thumbnails& decoded, int fitSide) {
    const Pixels& upright = decoded.upright;
    if (fitSide <= 0 || upright.width <= 0 || upright.height <= 0) return Pixels{};
    Size full = targetSize(Target{Target::Kind::Fit, fitSide, fitSide}, decoded.uprightSourceWidth,
                           decoded.uprightSourceHeight);
    if (upright.width < int(full.width) || upright.height < int(full.height)) return Pixels{};
    return resample(upright, 0, 0, upright.width, upright.height, int(full.width),
                    int(full.height));
}

std::optional<Pixels> PhotoDecoder::fitting(const std::string& path, int maxLong, int maxShort,
                                            std::string* error, DecodeInfo* info) {
    if (maxLong <= 0 || maxShort <= 0) {
        if (error) *error = "bad target size";
        return std::nullopt;
    }
    return decodeTo(path, Target{Target::Kind::Fit, std::max(maxLong, maxShort),
                                 std::min(maxLong, maxShort)},
                    error, info, nullptr);
}

Pixels PhotoDecoder::resample(const Pixels& source, int x, int y, int width, int height,
                              int outWidth, int outHeight) {
    BoxResampler box(source.width, source.height, x, y, width, height, outWidth, outHeight);
    for (int sy = 0; sy < source.height; ++sy)
        box.addRow(sy, source.data.data() + std::size_t(sy) * std::size_t(source.stride));
    return box.finish();
}

Pixels PhotoDecoder::orient(const Pixels& source, int orientation) {
    if (orientation < 2 || orientation > 8) return source;
    const int w = source.width, h = source.height;
    const bool swap = orientation >= 5;
    Pixels out;
    out.width = swap ? h : w;
    out.height = swap ? w : h;
    out.stride = out.width * 4;
    out.data.resize(std::size_t(out.stride) * std::size_t(out.height));
    for (int dy = 0; dy < out.height; ++dy) {
        std::uint8_t* dst = out.data.data() + std::size_t(dy) * std::size_t(out.stride);
        for (int dx = 0; dx < out.width; ++dx) {
            int sx = dx, sy = dy;
            switch (orientation) {
                case 2: sx = w - 1 - dx; sy = dy; break;           // mirrored
                case 3: sx = w - 1 - dx; sy = h - 1 - dy; break;   // upside down
                case 4: sx = dx; sy = h - 1 - dy; break;           // mirrored upside down
                case 5: sx = dy; sy = dx; break;                   // transposed
                case 6: sx = dy; sy = h - 1 - dx; break;           // turned a quarter left
                case 7: sx = w - 1 - dy; sy = h - 1 - dx; break;   // transversed
                case 8: sx = w - 1 - dy; sy = dx; break;           // turned a quarter right
                default: break;
            }
            std::memcpy(dst + std::size_t(dx) * 4,
                        source.data.data() + std::size_t(sy) * std::size_t(source.stride) +
                            std::size_t(sx) * 4,
                        4);
        }
    }
    return out;
}

void PhotoDecoder::bgraToNativeWords(Pixels& p) {
    if (hostIsLittleEndian()) return;
    for (std::size_t i = 0; i + 4 <= p.data.size(); i += 4) {
        std::uint32_t word = (std::uint32_t(p.data[i + 3]) << 24) |
                             (std::uint32_t(p.data[i + 2]) << 16) |
                             (std::uint32_t(p.data[i + 1]) << 8) | p.data[i];
        std::memcpy(&p.data[i], &word, 4);
    }
}

void PhotoDecoder::cmykRowToBgra(std::uint8_t* row, int width, bool inverted) {
    for (int x = 0; x < width; ++x, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        // Now 255 is no ink: each colour is what its ink and the black leave.
        const auto channel = [k](unsigned v) { return std::uint8_t((v * k + 127) / 255); };
        const std::uint8_t r = channel(c), g = channel(m), b = channel(y);
        row[0] = b, row[1] = g, row[2] = r, row[3] = 0xff;
    }
}

int PhotoDecoder::exifOrientation(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t signature[] = {'E', 'x', 'i', 'f', 0, 0};
    if (!data || size < 6 + 8 || std::memcmp(data, signature, 6) != 0) return 1;
    const std::uint8_t* tiff = data + 6;
    const std::size_t n = size - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I') little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M') little = false;
    else return 1;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? std::uint32_t(tiff[at]) | (std::uint32_t(tiff[at + 1]) << 8)
                      : (std::uint32_t(tiff[at]) << 8) | std::uint32_t(tiff[at + 1]);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    std::size_t ifd = u32(4);
    if (ifd > n || n - ifd < 2) return 1;
    std::size_t count = u16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t entry = ifd + 2 + i * 12;
        if (entry > n || n - entry < 12) return 1;
        if (u16(entry) != 0x0112) continue;
        // SHORT, one value, stored in the entry itself.
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return 1;
        std::uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

}  // namespace kit
