#include "kit/photos/ImageSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exiv2/exiv2.hpp>

#include "kit/photos/ImageProperties.h"
#include "kit/photos/MetadataCodec.h"

namespace kit {

namespace {

// Larger files are refused rather than read into memory.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t(512) << 20;

std::optional<Dictionary> read(Exiv2::BasicIo::AutoPtr io, const std::string& where,
                               std::string* error) {
    auto lock = MetadataCodec::lock();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(std::move(io));
        if (!image.get()) throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType, where);
        image->readMetadata();
        using namespace ImageProperty;
        Dictionary properties;
        properties.set(kPixelWidth, static_cast<long long>(image->pixelWidth()));
        properties.set(kPixelHeight, static_cast<long long>(image->pixelHeight()));
        const Exiv2::ExifData& exif = image->exifData();
        auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end() && orientation->count() > 0)
            properties.set(kOrientation, static_cast<long long>(orientation->toLong(0)));
        Dictionary tiff = MetadataCodec::readBlock(exif, "Image");
        if (!tiff.empty()) properties.set(kTIFFDictionary, std::move(tiff));
        Dictionary photo = MetadataCodec::readBlock(exif, "Photo");
        if (!photo.empty()) properties.set(kExifDictionary, std::move(photo));
        Dictionary gps = MetadataCodec::readGps(exif);
        if (!gps.empty()) properties.set(kGPSDictionary, std::move(gps));
        return properties;
    } catch (const std::exception& e) {
        if (error) *error = "Cannot read the image properties of " + where + ": " + e.what();
        return std::nullopt;
    } catch (...) {
        if (error) *error = "Cannot read the image properties of " + where + ": unknown failure";
        return std::nullopt;
    }
}

}  // namespace

std::optional<Dictionary> ImageSource::properties(const std::string& path, std::string* error) {
    // Opened without blocking (a FIFO or a device named like a photo must
    // not hang the reader) and read only when it is a regular file.
    auto fail = [&](const std::string& why) -> std::optional<Dictionary> {
        if (error) *error = "Cannot read the image properties of " + path + ": " + why;
        return std::nullopt;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return fail(std::strerror(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    if (std::uint64_t(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return fail("the file is too large");
    }
    Data data(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pread(fd, data.data() + done, data.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return fail(std::strerror(e));
        }
        if (n == 0) break;  // shrank while reading
        done += std::size_t(n);
    }
    ::close(fd);
    data.resize(done);
    return read(Exiv2::BasicIo::AutoPtr(new Exiv2::MemIo(data.data(), long(data.size()))), path,
                error);
}

std::optional<Dictionary> ImageSource::propertiesOfData(const Data& data, std::string* error) {
    return read(Exiv2::BasicIo::AutoPtr(new Exiv2::MemIo(data.data(), long(data.size()))),
                "image data", error);
}

}  // namespace kit
