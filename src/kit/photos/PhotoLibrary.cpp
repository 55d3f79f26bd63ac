#include "kit/photos/PhotoLibrary.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <zlib.h>

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/PercentEncoding.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/photos/ExifGpsWriter.h"
#include "kit/photos/ImageProperties.h"
#include "kit/photos/JpegEncoder.h"
#include "kit/photos/MetadataCodec.h"
#include "kit/foundation/PhotoFile.h"
#include "kit/foundation/WorkQueue.h"

namespace fs = std::filesystem;

namespace kit {

namespace {

// Two writers keep at most two photos (and their rewritten copies) in memory.
constexpr std::size_t kWriters = 2;
constexpr double kJpegQuality = 0.9;

// Writes accepted and not yet handed back to the main run loop.
std::atomic<std::size_t> pending{0};

WorkQueue& writers() {
    // Lives for the whole process: completions of late writes must not find
    // a destroyed pool at exit.
    static WorkQueue* queue = new WorkQueue(kWriters);
    return *queue;
}

std::string reason(int error) { return std::strerror(error); }

// Bytes of the photo to store, and its file name extension.
// The stored file is `bytes`, then `tailLength` bytes of the source file
// from `tailOffset` (the JPEG scan, copied by the kernel, never held here).
struct Encoded {
    Exiv2::Image::AutoPtr image;  // owns the bytes when rewritten by exiv2
    Data plain;                   // the bytes otherwise
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    std::string extension;
    int sourceFd = -1;
    off_t tailOffset = 0;
    off_t tailLength = 0;
    ~Encoded() {
        if (sourceFd >= 0) ::close(sourceFd);
    }
};

// Whether an end-of-image marker follows `from` in the file. Looked for
// backwards from the end of the file, where a JPEG's marker lies, in chunks
// that grow from 4 KB to 1 MB, so that a trailer after the image (as motion
// photos carry) is searched through to its start. The buffer is not cleared
// before it is read into.
bool hasEndOfImageAfter(int fd, off_t from, off_t size) {
    constexpr std::size_t kFirstChunk = 4096, kLargestChunk = 1 << 20;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t capacity = 0;
    std::size_t chunk = kFirstChunk;
    off_t end = size;
    while (end - from >= 2) {
        const off_t start = std::max(from, end - off_t(chunk));
        const std::size_t n = std::size_t(end - start);
        if (n > capacity) {
            buffer = std::make_unique_for_overwrite<std::uint8_t[]>(n);
            capacity = n;
        }
        int error = 0;
        if (!PhotoFile::readAt(fd, buffer.get(), n, start, &error)) return false;
        for (std::size_t j = n; j >= 2; --j)
            if (buffer[j - 2] == 0xff && buffer[j - 1] == 0xd9) return true;
        // The next chunk ends one byte into this one: a marker across the
        // boundary is seen whole.
        end = start + 1;
        chunk = std::min(chunk * 16, kLargestChunk);
    }
    return false;
}

// exiv2 unpacks every compressed text of a PNG (a zTXt chunk, an iTXt chunk
// with its compression flag set) when it reads the metadata, into at most
// 128 KB or twice the packed size, whichever is more, and refuses the whole
// file beyond that, saying only that it failed to read the image data.
constexpr std::size_t kMaxUnpackedText = std::size_t(128) << 10;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Whether the deflate stream unpacks to more than `limit` bytes: nullopt when
// it is broken or cut short before it ends, which is another fault.
std::optional<bool> unpacksBeyond(const std::uint8_t* packed, std::size_t size, std::size_t limit) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return std::nullopt;
    std::uint8_t scratch[16384];
    std::size_t total = 0;
    std::optional<bool> beyond;
    zs.next_in = const_cast<Bytef*>(packed);
    zs.avail_in = uInt(std::min<std::size_t>(size, UINT_MAX));
    while (!beyond) {
        zs.next_out = scratch;
        zs.avail_out = sizeof scratch;
        const int status = inflate(&zs, Z_NO_FLUSH);
        total += sizeof scratch - zs.avail_out;
        if (total > limit) beyond = true;
        else if (status == Z_STREAM_END) beyond = false;
        else if (status != Z_OK) break;  // broken, or ends before the stream does
    }
    inflateEnd(&zs);
    return beyond;
}

// Why exiv2 cannot read the PNG's metadata, when the reason is a compressed
// text that unpacks beyond what it takes (the first such chunk, in file
// order, as exiv2 reads them); nullopt otherwise.
std::optional<std::string> oversizedPackedText(const Data& png) {
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::size_t length = bigEndian32(&png[at]);
        const std::string type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        if (length > png.size() - at - 12 || type == "IEND") return std::nullopt;
        const std::uint8_t* data = &png[at + 8];
        at += 12 + length;
        if (type != "zTXt" && type != "iTXt") continue;
        const std::uint8_t* end = data + length;
        const std::uint8_t* keyEnd = std::find(data, end, std::uint8_t(0));
        if (keyEnd == end) return std::nullopt;
        // A keyword is printable Latin-1; anything else shows as '?'.
        std::string keyword(data, std::min(keyEnd, data + 79));
        for (char& c : keyword)
            if (c < ' ' || c > '~') c = '?';
        const std::uint8_t* packed = keyEnd + 1;
        if (type == "zTXt") {
            if (end - packed < 1 || *packed != 0) return std::nullopt;  // deflate is the only method
            packed += 1;
        } else {
            // Compression flag and method, then the language and the
            // translated keyword, each ended by a zero.
            if (end - packed < 2 || packed[0] > 1 || packed[1] != 0) return std::nullopt;
            const bool compressed = packed[0] == 1;
            packed += 2;
            for (int field = 0; field < 2 && packed != end; ++field) {
                packed = std::find(packed, end, std::uint8_t(0));
                if (packed != end) ++packed;
            }
            if (!compressed) continue;
        }
        const std::size_t size = std::size_t(end - packed);
        const std::size_t limit = std::max(kMaxUnpackedText, 2 * size);
        auto beyond = unpacksBeyond(packed, size, limit);
        if (!beyond) return std::nullopt;
        if (*beyond)
            return "its compressed text chunk (" + type + " \"" + keyword + "\") unpacks to more than " +
                   std::to_string(limit) + " bytes, more than a save may take";
    }
    return std::nullopt;
}

// Replaces the GPS block of the image bytes in `bytes` (a whole PNG, or the
// head of a JPEG up to its scan data) with the metadata's "{GPS}" entry,
// keeping every other tag; the result is left in out.bytes/out.size. Without
// a "{GPS}" entry, or with the one the file already holds, the bytes are
// kept as they are. A JPEG head keeps every byte of its EXIF block and of
// its other segments (ExifGpsWriter); exiv2 lays the metadata out anew only
// for a PNG, or when the EXIF block with the new GPS directory would not fit
// its segment. Either way the new bytes are read back before they count:
// every tag outside GPS as in the source, GPS as written. Answers false with
// *error set when the metadata cannot be read, written or read back; no
// exception of exiv2 leaves here.
bool replaceGps(std::vector<std::uint8_t> bytes, const Dictionary& metadata, const Exiv2::ExifData& gpsTags,
                const std::string& path, bool jpegHead, Encoded& out, std::string* error) {
    const Value* gps = metadata.find(ImageProperty::kGPSDictionary);
    const Dictionary* gpsBlock = gps ? gps->asDictionary() : nullptr;
    auto keepAsItIs = [&] {
        out.image.reset();
        out.plain = std::move(bytes);
        out.bytes = out.plain.data();
        out.size = out.plain.size();
        return true;
    };
    if (!gpsBlock) return keepAsItIs();
    auto lock = MetadataCodec::lock();
    // The file's own GPS block handed back (the properties read from it) is
    // not rewritten: the tags that the dictionary does not carry stay. A
    // JPEG head's own GPS directory is first read alone; only when it reads
    // as the new block is the whole head read to make sure.
    bool ownGpsDiffers = false;
    if (jpegHead) {
        try {
            if (auto own = ExifGpsWriter::gpsOf(bytes)) ownGpsDiffers = *gpsBlock != MetadataCodec::readGps(*own);
        } catch (...) {
        }
    }
    // Reads the whole metadata into out.image; true when the file's own GPS
    // block is the new one. A failure is left in readError.
    std::string readError;
    auto readWhole = [&] {
        try {
            out.image = Exiv2::ImageFactory::open(bytes.data(), long(bytes.size()));
            if (!out.image.get()) throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType);
            out.image->readMetadata();
            return *gpsBlock == MetadataCodec::readGps(out.image->exifData());
        } catch (const std::exception& e) {
            readError = e.what();
        } catch (...) {
            readError = "unknown failure";
        }
        out.image.reset();
        return false;
    };
    if (!ownGpsDiffers && readWhole()) return keepAsItIs();
    if (!readError.empty() && !jpegHead) {
        if (auto why = oversizedPackedText(bytes))
            *error = "Cannot save " + path + ": " + *why;
        else
            *error = "The photo " + path + " is truncated or corrupt: " + readError;
        return false;
    }
    try {
        if (jpegHead) {
            std::string why;
            if (auto head = ExifGpsWriter::replaceGps(bytes, gpsTags, &why)) {
                out.image.reset();
                out.plain = ExifGpsWriter::removeXmpGps(*head);
                out.bytes = out.plain.data();
                out.size = out.plain.size();
                // Checked before it counts as saved: nothing but GPS changed.
                if (!ExifGpsWriter::keepsAllButGps(bytes, out.plain, gpsTags, &why)) {
                    *error = "Cannot save " + path + " without changing its other metadata: " + why;
                    return false;
                }
                return true;
            }
            // Too large for its segment as it is: exiv2 lays it out anew,
            // from the whole metadata.
            if (!out.image.get() && readError.empty() && readWhole()) return keepAsItIs();
            if (!readError.empty()) {
                *error = "The photo " + path + " is truncated or corrupt: " + why;
                return false;
            }
        }
        const Exiv2::ExifData before = out.image->exifData();
        Exiv2::ExifData exif = before;
        if (!MetadataCodec::writeGps(*gpsBlock, exif, error)) {
            *error = "Cannot write the GPS metadata into " + path + ": " + *error;
            return false;
        }
        out.image->setExifData(exif);
        Exiv2::XmpData xmp = out.image->xmpData();
        if (!xmp.empty()) {
            MetadataCodec::removeXmpGps(xmp);
            out.image->setXmpData(xmp);
        }
        out.image->writeMetadata();
        Exiv2::BasicIo& io = out.image->io();
        io.open();
        out.size = std::size_t(io.size());
        out.bytes = io.mmap(false);
        // exiv2 skips what it cannot place (a PNG without its header chunk):
        // the copy must carry the new block.
        auto written = Exiv2::ImageFactory::open(out.bytes, long(out.size));
        written->readMetadata();
        Dictionary back = MetadataCodec::readGps(written->exifData());
        for (const char* key : {ImageProperty::kGPSLatitude, ImageProperty::kGPSLongitude})
            if (gpsBlock->find(key) && !back.find(key)) {
                *error = "Cannot write the GPS metadata into " + path +
                         ": the file has no place for it";
                return false;
            }
        if (auto changed = MetadataCodec::changedTagBesidesGps(before, written->exifData())) {
            *error = "Cannot save " + path + " without changing its other metadata: the tag " +
                     *changed + " would change";
            return false;
        }
    } catch (const std::exception& e) {
        *error = "Cannot write the GPS metadata into " + path + ": " + e.what();
        return false;
    } catch (...) {
        *error = "Cannot write the GPS metadata into " + path + ": unknown failure";
        return false;
    }
    return out.bytes != nullptr;
}

// A PNG is rewritten whole in memory: exiv2 edits its metadata chunks.
bool encodeInMemory(const std::string& path, const PhotoFile& file, const Dictionary& metadata,
                    const Exiv2::ExifData& gpsTags, Encoded& out, std::string* error) {
    if (file.format() != PhotoFile::Format::Png) {
        *error = "The photo " + path + " is not a JPEG or PNG image";
        return false;
    }
    std::string why;
    // A PNG cut short is refused before it is read whole.
    auto source = file.pngWithoutImageData(&why) ? file.readAll(&why) : std::nullopt;
    if (!source) {
        *error = "Cannot read the photo " + path + ": " + why;
        return false;
    }
    out.extension = "PNG";
    return replaceGps(std::move(*source), metadata, gpsTags, path, false, out, error);
}

// A JPEG is rewritten from its head only (the segments up to the scan):
// exiv2 edits the metadata segments there, and the scan data follows from
// the source file as it stands.
bool encodeFromFile(const std::string& path, const Dictionary& metadata, const Exiv2::ExifData& gpsTags,
                    Encoded& out, std::string* error) {
    std::string why;
    auto file = PhotoFile::open(path, &why);
    if (!file) {
        *error = "Cannot read the photo " + path + ": " + why;
        return false;
    }
    if (file->format() != PhotoFile::Format::Jpeg)
        return encodeInMemory(path, *file, metadata, gpsTags, out, error);
    auto jpegHead = file->jpegHead(&why);
    if (!jpegHead) {
        *error = "Cannot read the photo " + path + ": " + why;
        return false;
    }
    Data& head = *jpegHead;
    const off_t size = file->size();
    const off_t scan = off_t(head.size());
    if (!hasEndOfImageAfter(file->fd(), scan, size)) {
        *error = "The photo " + path + " is truncated or corrupt";
        return false;
    }
    out.sourceFd = file->release();
    out.extension = "JPG";
    out.tailOffset = off_t(scan);
    out.tailLength = size - off_t(scan);

    // The head is small (metadata only); exiv2 edits a copy, since the scan
    // header is checked against the original below.
    if (!replaceGps(head, metadata, gpsTags, path, true, out, error)) return false;
    if (!out.image.get()) return true;  // rewritten by ExifGpsWriter, or stored as it is
    // exiv2 rewrites the metadata segments only: the tables, the frame and
    // the scan header must come out as they were, the scan header last, for
    // the scan data to follow.
    if (!out.bytes || !ExifGpsWriter::samePicture(head, Data(out.bytes, out.bytes + out.size))) {
        *error = "Cannot rewrite the metadata of " + path + " without changing its picture";
        return false;
    }
    return true;
}

bool encodeFromPixels(const Image& image, const Dictionary& metadata, Encoded& out,
                      std::string* error) {
    auto pixels = image.pixels();
    if (!pixels || pixels->width <= 0 || pixels->height <= 0) {
        *error = "The image has no pixels to write";
        return false;
    }
    auto jpeg = JpegEncoder::encode(*pixels, kJpegQuality, error);
    if (!jpeg) return false;
    pixels.reset();
    out.extension = "JPG";
    out.plain = std::move(*jpeg);
    auto lock = MetadataCodec::lock();
    try {
        out.image = Exiv2::ImageFactory::open(out.plain.data(), long(out.plain.size()));
        out.image->readMetadata();
        Exiv2::ExifData exif;
        if (!MetadataCodec::writeAll(metadata, exif, error)) return false;
        if (exif.empty()) {
            out.image.reset();
            out.bytes = out.plain.data();
            out.size = out.plain.size();
            return true;
        }
        out.image->setExifData(exif);
        out.image->writeMetadata();
        Exiv2::BasicIo& io = out.image->io();
        io.open();
        out.size = std::size_t(io.size());
        out.bytes = io.mmap(false);
    } catch (const std::exception& e) {
        *error = std::string("Cannot add the metadata to the encoded image: ") + e.what();
        return false;
    } catch (...) {
        *error = "Cannot add the metadata to the encoded image: unknown failure";
        return false;
    }
    return out.bytes != nullptr;
}

std::mutex& namesMutex() {
    static std::mutex mutex;
    return mutex;
}

// The next number to try for IMG_<n> in a folder, found by a scan on first use.
int takeNumber(const std::string& folder) {
    static std::map<std::string, int> next;
    std::lock_guard<std::mutex> lock(namesMutex());
    auto it = next.find(folder);
    if (it == next.end()) {
        int highest = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("IMG_", 0) != 0) continue;
            int n = std::atoi(name.c_str() + 4);
            if (n > highest && n < 100000000) highest = n;
        }
        it = next.emplace(folder, highest + 1).first;
    }
    return it->second++;
}

std::string nameFor(int number, const std::string& extension) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "IMG_%04d.%s", number, extension.c_str());
    return buf;
}

// Moves the temporary file to a name no file has; never replaces one.
bool publish(AtomicFile& file, const std::string& folder, const std::string& extension,
             std::string* finalPath, std::string* error) {
    for (int attempt = 0; attempt < 100000; ++attempt) {
        std::string candidate = folder + "/" + nameFor(takeNumber(folder), extension);
        if (file.commitNew(candidate)) {
            *finalPath = candidate;
            return true;
        }
        if (file.wasRenamed()) {
            // Named, but closing it failed: it is gone again.
            *error = "Cannot write to the photo library " + folder + ": " + reason(file.error());
            return false;
        }
        if (file.error() == EEXIST) continue;
        *error = "Cannot store the photo in the photo library " + folder + ": " + reason(file.error());
        return false;
    }
    *error = "Cannot store the photo in the photo library " + folder + ": no free file name";
    return false;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size, int* error) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = errno;
            return false;
        }
        if (n == 0) {
            *error = ENOSPC;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// The source's scan data into the new file. Where it keeps its offset (a GPS
// directory replaced in place) the kernel copies it (copy_file_range, which
// a file system may do by sharing blocks). Where the head grew, the kernel
// copies page by page at mismatched offsets, about 1.5 times as slow as
// through a large buffer: a megabyte one, kept by each writer thread and not
// cleared before use.
bool copyTail(const Encoded& photo, int to, int* error) {
    off_t from = photo.tailOffset;
    off_t left = photo.tailLength;
    while (left > 0 && off_t(photo.size) == photo.tailOffset) {
        ssize_t n = ::copy_file_range(photo.sourceFd, &from, to, nullptr, std::size_t(left), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break;
        if (n < 0) {
            *error = errno;
            return false;
        }
        if (n == 0) {
            *error = EIO;  // the source shrank
            return false;
        }
        left -= n;
    }
    constexpr std::size_t kBuffer = std::size_t(1) << 20;
    thread_local std::unique_ptr<std::uint8_t[]> buffer;
    if (left > 0 && !buffer) buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBuffer);
    while (left > 0) {
        std::size_t n = std::size_t(std::min<off_t>(left, off_t(kBuffer)));
        if (!PhotoFile::readAt(photo.sourceFd, buffer.get(), n, from, error)) return false;
        if (!writeAll(to, buffer.get(), n, error)) return false;
        from += off_t(n);
        left -= off_t(n);
    }
    return true;
}

bool store(const std::string& folder, const Encoded& photo, bool sync, std::string* finalPath,
           std::string* error) {
    AtomicFile::Options options;
    options.sync = sync ? AtomicFile::Sync::Data : AtomicFile::Sync::None;
    options.mode = 0644;
    // Held until the file has its name: a library opened meanwhile (by any
    // process) leaves a locked temporary file alone and removes unlocked
    // ones, the leftovers of a crashed writer.
    options.lock = true;
    options.tempPrefix = PhotoLibrary::kTempPrefix;
    options.tempSuffix = PhotoLibrary::kTempSuffix;
    AtomicFile file(folder + "/" + PhotoLibrary::kTempPrefix, options);
    if (file.isOpen() && file.append(photo.bytes, photo.size) && photo.tailLength > 0) {
        int e = 0;
        if (!copyTail(photo, file.fd(), &e)) file.fail(e);
    }
    if (!file.flush()) {
        *error = "Cannot write to the photo library " + folder + ": " + reason(file.error());
        return false;
    }
    return publish(file, folder, photo.extension, finalPath, error);
}

bool ensureFolder(const std::string& folder, std::string* error) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    // Another save may create the folder between the two checks, so what
    // counts is whether a folder stands there afterwards.
    fs::create_directories(folder, ec);
    std::error_code checkError;
    if (fs::is_directory(folder, checkError)) return true;
    bool occupied = fs::exists(fs::symlink_status(folder, checkError));
    *error = "Cannot use the photo library folder " + folder + ": " +
             (occupied || !ec ? std::string("not a folder") : ec.message());
    return false;
}

}  // namespace

PhotoLibrary::PhotoLibrary()
    : PhotoLibrary(Settings::shared().string("photoLibrary", defaultFolder())) {
    syncWrites_ = Settings::shared().flag("photoLibrarySync", false);
}

PhotoLibrary::PhotoLibrary(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty()) {
        std::error_code ec;
        fs::path absolute = fs::absolute(folder_, ec);
        if (!ec) folder_ = absolute.lexically_normal().string();
        while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    }
    removeStaleTempFiles();
}

std::string PhotoLibrary::defaultFolder() {
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && *pictures)
        return std::string(pictures) + "/placetag";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/Pictures/placetag";
}

void PhotoLibrary::removeStaleTempFiles() const {
    static std::set<std::string> cleaned;
    {
        std::lock_guard<std::mutex> lock(namesMutex());
        if (folder_.empty() || cleaned.count(folder_)) return;
        std::error_code ec;
        if (!fs::is_directory(folder_, ec)) return;
        cleaned.insert(folder_);
    }
    removeLeftoverTempFiles();
}

std::size_t PhotoLibrary::removeLeftoverTempFiles() const {
    std::size_t removed = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(kTempPrefix, 0) != 0 || name.size() < std::strlen(kTempSuffix) ||
            name.compare(name.size() - std::strlen(kTempSuffix), std::string::npos, kTempSuffix) !=
                0)
            continue;
        // A writer holds a lock on its temporary file while it lives.
        int fd = ::open(entry.path().c_str(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(entry.path().c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

void PhotoLibrary::writeImage(std::shared_ptr<Image> image, Dictionary metadata,
                              Completion completion) {
    // The completion goes back to the loop that asked.
    RunLoop::Ref loop = RunLoop::current().ref();
    std::string folder = folder_;
    bool sync = syncWrites_;
    ++pending;
    writers().enqueue([loop, sync, folder = std::move(folder), image = std::move(image),
                       metadata = std::move(metadata),
                       completion = std::move(completion)]() mutable {
        PhotoLibrary library(folder);
        library.syncWrites_ = sync;
        Result result = library.writeImageNow(image, metadata);
        image.reset();
        --pending;
        loop.post([completion = std::move(completion), result = std::move(result)] {
            if (completion) completion(result.assetURL, result.error);
        });
    });
}

PhotoLibrary::Result PhotoLibrary::writeImageNow(const std::shared_ptr<Image>& image,
                                                 const Dictionary& metadata) const {
    Result result;
    std::string error;
    auto fail = [&] {
        result.error = error;
        return result;
    };
    if (!image) {
        error = "There is no image to write";
        return fail();
    }
    if (folder_.empty()) {
        error = "No photo library folder is set";
        return fail();
    }
    // Refuse bad GPS values before touching any file. The tags made here
    // are the ones a JPEG's head gets.
    Exiv2::ExifData gpsTags;
    if (const Value* gps = metadata.find(ImageProperty::kGPSDictionary);
        gps && gps->asDictionary()) {
        if (!MetadataCodec::writeGps(*gps->asDictionary(), gpsTags, &error)) {
            error = "Refused to write invalid GPS metadata: " + error;
            return fail();
        }
    }
    if (!ensureFolder(folder_, &error)) return fail();
    Encoded photo;
    bool encoded = image->sourcePath().empty()
                       ? encodeFromPixels(*image, metadata, photo, &error)
                       : encodeFromFile(image->sourcePath(), metadata, gpsTags, photo, &error);
    if (!encoded) return fail();
    std::string path;
    if (!store(folder_, photo, syncWrites_, &path, &error)) return fail();
    result.assetURL = assetURLForPath(path);
    return result;
}

std::string PhotoLibrary::assetURLForPath(const std::string& path) {
    return "file://" + PercentEncoding::encode(path, "-._~/");
}

std::string PhotoLibrary::pathForAssetURL(const std::string& assetURL) const {
    const std::string scheme = "file://";
    if (assetURL.rfind(scheme, 0) != 0) return "";
    const std::string path = PercentEncoding::decode(std::string_view(assetURL).substr(scheme.size()));
    fs::path p(path);
    if (p.parent_path().string() != folder_ || path.find('\0') != std::string::npos) return "";
    std::string name = p.filename().string();
    if (name.rfind("IMG_", 0) != 0) return "";
    return path;
}

std::size_t PhotoLibrary::pendingWrites() { return pending.load(); }

}  // namespace kit
