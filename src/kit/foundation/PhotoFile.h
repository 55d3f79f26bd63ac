#pragma once
// A photo file opened for reading, and the one reader of a photo's head: the
// part before the image data, which is all that metadata readers and the
// photo writer need.
//
// The file is opened without blocking (a FIFO or a device named like a photo
// must not hang the reader) and only a regular file is accepted; nothing is
// ever read beyond kMaxReadBytes into memory. The format comes from the
// first bytes.
//
// - A JPEG's head is SOI up to the end of its first scan header: the APPn
//   segments (EXIF, XMP, ICC, ...), tables and frame header. The scan data
//   after it is never read.
// - A PNG's metadata chunks may lie anywhere, before or after the image
//   data: its head is the signature and every chunk but the image data
//   (IDAT, and an animated PNG's fdAT), in file order,
//   read chunk by chunk; the image data is skipped, never read.
//
// pixelSize() reads a JPEG's or a PNG's size from its header alone, and
// refuses what the decoders would refuse before their first pixel: a JPEG
// whose frame header is missing, repeated, of a kind libjpeg does not decode
// (hierarchical, lossless, other than 8-bit) or does not match its scan
// header; a PNG whose header chunk is invalid or whose chunks run past the
// end of the file or end before its image data.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"

namespace kit {

class PhotoFile {
public:
    enum class Format { Unknown, Jpeg, Png };
    struct PixelSize {
        int width = 0;
        int height = 0;
        bool progressive = false;  // a progressive JPEG (decoded whole before its first row)
    };

    // Heads, and whole files, larger than this are refused rather than read
    // into memory.
    static constexpr std::size_t kMaxReadBytes = std::size_t(512) << 20;

    // What every decoder of a photo's pixels keeps to, so that a small file
    // cannot make a decode take minutes, whatever it claims (the memory a
    // decode may take follows the file's size: DecodeBudget). Real photos
    // keep within them: cameras write one scan, progressive encoders a
    // dozen; compressed texts and profiles come one or a few to a file.
    // - A JPEG of more scans than this is refused (each scan walks every
    //   block of the picture, even an empty one).
    static constexpr int kMaxScans = 256;
    // - No PNG chunk may claim more than the file holds (libpng allocates
    //   and clears what a chunk claims before it reads it), and no more
    //   than this many chunks may unpack (zTXt, compressed iTXt, iCCP: each
    //   may inflate to megabytes). Other chunks cost what the file holds,
    //   and the picker's reader skips every chunk the pixels do not need.
    static constexpr int kMaxPackedChunks = 16;

    // nullopt with the reason in *error ("not a regular file", or the
    // system's text for errno) when the file cannot be opened.
    static std::optional<PhotoFile> open(const std::string& path, std::string* error);

    PhotoFile(PhotoFile&& other) noexcept;
    PhotoFile& operator=(PhotoFile&& other) noexcept;
    PhotoFile(const PhotoFile&) = delete;
    PhotoFile& operator=(const PhotoFile&) = delete;
    ~PhotoFile();

    int fd() const { return fd_; }
    // The descriptor, now the caller's to close; this object lets go of it.
    int release();
    off_t size() const { return size_; }
    Format format() const { return format_; }

    // The format of bytes that start a file.
    static Format formatOf(const std::uint8_t* bytes, std::size_t size);
    // Reads exactly `length` bytes at `offset`; false with errno (EIO when
    // the file ends first) in *error.
    static bool readAt(int fd, std::uint8_t* into, std::size_t length, off_t offset, int* error);

    // The JPEG's head, SOI up to the end of its first scan header. nullopt
    // when the segments are broken, run past the end of the file or end
    // before a scan (*error then says "truncated or corrupt", or the read
    // error), or when the head is larger than kMaxReadBytes.
    std::optional<Data> jpegHead(std::string* error) const;
    // The PNG without its image data: the signature and every other chunk,
    // whole and in order. nullopt when a chunk runs past the end of the file
    // or the chunks end without IEND (*error then says "truncated or
    // corrupt", or the read error).
    std::optional<Data> pngWithoutImageData(std::string* error) const;
    // The pixel size its header gives (orientation not applied); nullopt for
    // other formats and for broken or undecodable headers.
    std::optional<PixelSize> pixelSize() const;
    // The whole file; nullopt when it is larger than kMaxReadBytes or cannot
    // be read. A file that shrinks while it is read gives what it still has.
    std::optional<Data> readAll(std::string* error) const;

    // Why no decoder may be given the photo (the bounds above: a PNG's
    // chunks, a JPEG's scans, counted by walking the whole file), or nullopt
    // when it keeps within them or is of another format. A read error or a
    // JPEG whose segments break off leaves the judgement to the decoder.
    std::optional<std::string> decodeRefusal() const;
    // The same for a PNG's chunks alone, of an open file of this size.
    static std::optional<std::string> pngChunksRefusal(int fd, off_t size);

private:
    PhotoFile(int fd, off_t size);
    std::optional<PixelSize> jpegPixelSize() const;
    std::optional<PixelSize> pngPixelSize() const;
    std::optional<std::string> jpegScansRefusal() const;
    int fd_ = -1;
    off_t size_ = 0;
    Format format_ = Format::Unknown;
};

}  // namespace kit
