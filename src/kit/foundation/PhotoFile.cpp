#include "kit/foundation/PhotoFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <utility>

namespace kit {

namespace {

// The first read of a JPEG's head; a camera's head (EXIF with its preview,
// tables, frame) mostly fits.
constexpr std::size_t kFirstHeadRead = std::size_t(64) << 10;

constexpr const char* kCorrupt = "truncated or corrupt";

// Where a head's frame headers (SOFn) and first scan header (SOS) begin.
struct HeadMarks {
    std::size_t frame = 0;  // the first frame header's marker
    int frames = 0;         // how many frame headers come before the scan
    std::size_t scan = 0;   // the scan header's marker
};

bool isFrameMarker(std::uint8_t marker) {
    // SOF0 to SOF15 but for DHT, JPG and DAC, which share the range.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// The end of the JPEG's first scan header (start of its entropy-coded data),
// found by walking the marker segments of the head; 0 when the head does not
// reach it, -1 when the segments are broken.
long long scanDataOffset(const std::uint8_t* head, std::size_t headSize, long long fileSize,
                         HeadMarks* marks = nullptr) {
    std::size_t i = 2;
    while (i + 1 < headSize) {
        if (head[i] != 0xff) return -1;
        std::uint8_t marker = head[i + 1];
        if (marker == 0xff) {
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            i += 2;
            continue;
        }
        if (marker == 0xd9) return -1;
        if (i + 3 >= headSize) return 0;
        std::size_t length = (std::size_t(head[i + 2]) << 8) | head[i + 3];
        if (length < 2 || (long long)(i + 2 + length) > fileSize) return -1;
        if (marker == 0xda) {
            // The whole scan header must be in the head.
            if (i + 2 + length > headSize) return 0;
            if (marks) marks->scan = i;
            return (long long)(i + 2 + length);
        }
        if (marks && isFrameMarker(marker) && marks->frames++ == 0) marks->frame = i;
        i += 2 + length;
    }
    return 0;
}

std::uint32_t bigEndian16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

// A file read front to back in large blocks, byte by byte or skipping.
class BlockReader {
public:
    BlockReader(int fd, off_t size, off_t from) : fd_(fd), size_(size), at_(from) {}
    // The next byte, or -1 at the end of the file or on a read error.
    int next() {
        if (pos_ == len_ && !fill()) return -1;
        return block_[pos_++];
    }
    void skip(std::uint64_t count) {
        const std::uint64_t buffered = len_ - pos_;
        if (count <= buffered) {
            pos_ += std::size_t(count);
            return;
        }
        at_ += off_t(count - buffered);
        pos_ = len_ = 0;
    }

private:
    bool fill() {
        if (at_ >= size_) return false;
        if (block_.empty()) block_.resize(std::size_t(64) << 10);
        ssize_t n;
        do n = ::pread(fd_, block_.data(), block_.size(), at_);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        at_ += n;
        pos_ = 0;
        len_ = std::size_t(n);
        return true;
    }
    int fd_;
    off_t size_;
    off_t at_;
    std::vector<std::uint8_t> block_;
    std::size_t pos_ = 0, len_ = 0;
};

// Whether a PNG chunk (its data at `at`, `length` bytes) unpacks when
// read: a zTXt or iCCP always, an iTXt when its compression flag (after
// its keyword and the keyword's zero) says so.
bool isPacked(int fd, const std::string& type, std::uint64_t at, std::uint64_t length) {
    if (type == "zTXt" || type == "iCCP") return true;
    if (type != "iTXt") return false;
    // A keyword of 1 to 79 bytes, its zero, then the flag.
    std::uint8_t head[81];
    const std::size_t n = std::size_t(std::min<std::uint64_t>(length, sizeof head));
    int readError = 0;
    if (!PhotoFile::readAt(fd, head, n, off_t(at), &readError)) return true;
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(head, 0, n));
    // A chunk without a readable flag is counted: readers may still unpack it.
    if (!zero || zero + 1 >= head + n) return true;
    return zero[1] != 0;
}

}  // namespace

std::optional<PhotoFile> PhotoFile::open(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    PhotoFile file(fd, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = "not a regular file";
        return std::nullopt;
    }
    file.size_ = st.st_size;
    std::uint8_t first[8] = {};
    std::size_t n = std::size_t(std::min<off_t>(file.size_, off_t(sizeof first)));
    int readError = 0;
    if (!readAt(fd, first, n, 0, &readError)) {
        if (error) *error = std::strerror(readError);
        return std::nullopt;
    }
    file.format_ = formatOf(first, n);
    return file;
}

PhotoFile::PhotoFile(int fd, off_t size) : fd_(fd), size_(size) {}

PhotoFile::PhotoFile(PhotoFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), format_(other.format_) {}

PhotoFile& PhotoFile::operator=(PhotoFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        format_ = other.format_;
    }
    return *this;
}

PhotoFile::~PhotoFile() {
    if (fd_ >= 0) ::close(fd_);
}

int PhotoFile::release() { return std::exchange(fd_, -1); }

PhotoFile::Format PhotoFile::formatOf(const std::uint8_t* bytes, std::size_t size) {
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (size >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff) return Format::Jpeg;
    if (size >= 8 && std::memcmp(bytes, png, 8) == 0) return Format::Png;
    return Format::Unknown;
}

bool PhotoFile::readAt(int fd, std::uint8_t* into, std::size_t length, off_t offset, int* error) {
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd, into + done, length - done, offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

std::optional<Data> PhotoFile::jpegHead(std::string* error) const {
    auto fail = [&](const char* why) -> std::optional<Data> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Read into a buffer that is not cleared first; only the head is kept.
    std::size_t had = 0;
    std::size_t want = std::size_t(std::min<off_t>(size_, off_t(kFirstHeadRead)));
    std::unique_ptr<std::uint8_t[]> buffer;
    long long scan = 0;
    int readError = 0;
    do {
        if (had > 0) {
            // Large metadata segments: read further into the head.
            if (had >= kMaxReadBytes) return fail("the head is too large");
            want = std::min({std::size_t(size_), had * 4, kMaxReadBytes});
        }
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(want);
        if (had > 0) std::memcpy(grown.get(), buffer.get(), had);
        buffer = std::move(grown);
        if (!readAt(fd_, buffer.get() + had, want - had, off_t(had), &readError))
            return fail(std::strerror(readError));
        had = want;
        scan = scanDataOffset(buffer.get(), had, size_);
    } while (scan == 0 && off_t(had) < size_);
    if (scan <= 0) return fail(kCorrupt);
    return Data(buffer.get(), buffer.get() + scan);
}

std::optional<Data> PhotoFile::pngWithoutImageData(std::string* error) const {
    auto fail = [&](const char* why) -> std::optional<Data> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (format_ != Format::Png) return fail(kCorrupt);
    Data out(8);
    int readError = 0;
    if (!readAt(fd_, out.data(), 8, 0, &readError)) return fail(std::strerror(readError));
    const std::uint64_t size = std::uint64_t(size_);
    std::uint64_t at = 8;
    while (at + 12 <= size) {
        std::uint8_t header[8];
        if (!readAt(fd_, header, 8, off_t(at), &readError)) return fail(std::strerror(readError));
        const std::uint64_t length = bigEndian32(header);
        // Length, type, data and CRC.
        const std::uint64_t chunk = 12 + length;
        if (length > 0x7fffffffu || at + chunk > size) return fail(kCorrupt);
        // The image data (and an animated PNG's frame data) is skipped.
        if (std::memcmp(header + 4, "IDAT", 4) != 0 && std::memcmp(header + 4, "fdAT", 4) != 0) {
            if (out.size() + chunk > kMaxReadBytes) return fail("the metadata is too large");
            std::size_t had = out.size();
            out.resize(had + std::size_t(chunk));
            if (!readAt(fd_, out.data() + had, std::size_t(chunk), off_t(at), &readError))
                return fail(std::strerror(readError));
            if (std::memcmp(header + 4, "IEND", 4) == 0) return out;
        }
        at += chunk;
    }
    return fail(kCorrupt);
}

std::optional<PhotoFile::PixelSize> PhotoFile::pixelSize() const {
    switch (format_) {
        case Format::Jpeg: return jpegPixelSize();
        case Format::Png: return pngPixelSize();
        case Format::Unknown: break;
    }
    return std::nullopt;
}

std::optional<PhotoFile::PixelSize> PhotoFile::jpegPixelSize() const {
    auto head = jpegHead(nullptr);
    if (!head) return std::nullopt;
    HeadMarks marks;
    scanDataOffset(head->data(), head->size(), size_, &marks);
    if (marks.frames != 1) return std::nullopt;
    // The frame header: marker, length, precision, height, width, components
    // (id, sampling factors, table each). libjpeg decodes baseline, extended
    // and progressive frames, Huffman or arithmetic coded, of 8-bit samples,
    // at most 65500 pixels a side and 10 components, sampled 1 to 4 times.
    const std::uint8_t* frame = head->data() + marks.frame;
    const std::uint8_t kind = frame[1];
    if (kind != 0xc0 && kind != 0xc1 && kind != 0xc2 && kind != 0xc9 && kind != 0xca)
        return std::nullopt;
    const std::uint32_t length = bigEndian16(frame + 2);
    if (length < 8) return std::nullopt;
    const std::uint32_t height = bigEndian16(frame + 5), width = bigEndian16(frame + 7);
    const std::uint32_t components = frame[9];
    if (frame[4] != 8 || width == 0 || height == 0 || width > 65500 ||
        height > 65500 || components < 1 || components > 10 || length != 8 + 3 * components)
        return std::nullopt;
    for (std::uint32_t c = 0; c < components; ++c) {
        const std::uint8_t sampling = frame[10 + 3 * c + 1];
        if ((sampling >> 4) < 1 || (sampling >> 4) > 4 || (sampling & 15) < 1 || (sampling & 15) > 4)
            return std::nullopt;
    }
    // The scan header: 1 to 4 of the frame's components.
    const std::uint8_t* scan = head->data() + marks.scan;
    const std::uint32_t scanLength = bigEndian16(scan + 2);
    const std::uint32_t inScan = scanLength >= 3 ? scan[4] : 0;
    if (inScan < 1 || inScan > 4 || scanLength != 6 + 2 * inScan) return std::nullopt;
    for (std::uint32_t s = 0; s < inScan; ++s) {
        bool known = false;
        for (std::uint32_t c = 0; c < components && !known; ++c)
            known = scan[5 + 2 * s] == frame[10 + 3 * c];
        if (!known) return std::nullopt;
    }
    return PixelSize{int(width), int(height), kind == 0xc2 || kind == 0xca};
}

std::optional<PhotoFile::PixelSize> PhotoFile::pngPixelSize() const {
    // The signature, then the header chunk: length, type, 13 bytes of data.
    std::uint8_t header[8 + 13];
    int readError = 0;
    const std::uint64_t size = std::uint64_t(size_);
    if (size < 8 + 12 + 13 || !readAt(fd_, header, sizeof header, 8, &readError) ||
        bigEndian32(header) != 13 || std::memcmp(header + 4, "IHDR", 4) != 0)
        return std::nullopt;
    const std::uint8_t* ihdr = header + 8;
    const std::uint32_t width = bigEndian32(ihdr), height = bigEndian32(ihdr + 4);
    const unsigned depth = ihdr[8], colour = ihdr[9];
    // Bit depths by colour type: grey, -, RGB, palette, grey and alpha, -, RGBA.
    static const unsigned kDepths[7] = {1 | 2 | 4 | 8 | 16, 0, 8 | 16, 1 | 2 | 4 | 8, 8 | 16, 0, 8 | 16};
    // libpng takes at most a million pixels a side.
    if (width == 0 || height == 0 || width > 1000000 || height > 1000000 || colour > 6 ||
        depth == 0 || depth > 16 || (depth & (depth - 1)) != 0 || (kDepths[colour] & depth) == 0 ||
        ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] > 1)
        return std::nullopt;
    // The chunks before the image data must be whole, the critical ones
    // known, and a palette image's palette among them.
    bool palette = false;
    std::uint64_t at = 8 + 12 + 13;
    while (at + 12 <= size) {
        if (!readAt(fd_, header, 8, off_t(at), &readError)) return std::nullopt;
        const std::uint64_t length = bigEndian32(header);
        if (length > 0x7fffffffu || at + 12 + length > size) return std::nullopt;
        if (std::memcmp(header + 4, "IDAT", 4) == 0) {
            if (colour == 3 && !palette) return std::nullopt;
            return PixelSize{int(width), int(height)};
        }
        const bool critical = (header[4] & 0x20) == 0;
        if (std::memcmp(header + 4, "PLTE", 4) == 0)
            palette = true;
        else if (critical)
            return std::nullopt;
        at += 12 + length;
    }
    return std::nullopt;
}

std::optional<Data> PhotoFile::readAll(std::string* error) const {
    if (std::uint64_t(size_) > kMaxReadBytes) {
        if (error) *error = "the file is too large";
        return std::nullopt;
    }
    Data data(static_cast<std::size_t>(size_));
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pread(fd_, data.data() + done, data.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;  // shrank while reading
        done += std::size_t(n);
    }
    data.resize(done);
    return data;
}

std::optional<std::string> PhotoFile::decodeRefusal() const {
    switch (format_) {
        case Format::Jpeg: return jpegScansRefusal();
        case Format::Png: return pngChunksRefusal(fd_, size_);
        case Format::Unknown: break;
    }
    return std::nullopt;
}

std::optional<std::string> PhotoFile::pngChunksRefusal(int fd, off_t fileSize) {
    const std::uint64_t size = std::uint64_t(fileSize);
    std::uint64_t at = 8;
    int packed = 0;
    while (at + 8 <= size) {
        std::uint8_t header[8];
        int readError = 0;
        if (!readAt(fd, header, 8, off_t(at), &readError)) return std::nullopt;
        const std::uint64_t length = bigEndian32(header);
        const std::string type(reinterpret_cast<const char*>(header + 4), 4);
        if (length > 0x7fffffffu || at + 12 + length > size)
            return "its " + type + " chunk claims " + std::to_string(length) +
                   " bytes, more than the file holds";
        if (isPacked(fd, type, at + 8, length) && ++packed > kMaxPackedChunks)
            return "it has more than " + std::to_string(kMaxPackedChunks) +
                   " compressed text or profile chunks";
        if (type == "IEND") break;
        at += 12 + length;
    }
    return std::nullopt;
}

// Walks the marker segments and the entropy-coded data after each scan
// header (where a marker is 0xff followed by anything but a stuffed zero, a
// restart marker or fill) to the end of the picture, counting scans, and
// skips stray bytes between segments as decoders do.
std::optional<std::string> PhotoFile::jpegScansRefusal() const {
    BlockReader in(fd_, size_, 2);
    int scans = 0;
    for (;;) {
        int byte = in.next();
        if (byte < 0) return std::nullopt;
        // Other bytes are scan data, or stray bytes that decoders skip.
        if (byte != 0xff) continue;
        int marker;
        do marker = in.next();
        while (marker == 0xff);
        if (marker < 0 || marker == 0xd9) return std::nullopt;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
        const int high = in.next(), low = in.next();
        if (high < 0 || low < 0) return std::nullopt;
        const std::uint32_t length = (std::uint32_t(high) << 8) | std::uint32_t(low);
        if (length < 2) return std::nullopt;
        in.skip(length - 2);
        if (marker == 0xda) {
            if (++scans > kMaxScans)
                return "it has more than " + std::to_string(kMaxScans) + " scans";
        }
    }
}

}  // namespace kit
