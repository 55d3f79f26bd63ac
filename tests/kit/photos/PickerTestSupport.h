#pragma once
// Photo folders for the picker's tests: JPEGs of chosen sizes, colours and
// tags, written under chosen names with chosen modification times.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "PhotoTestSupport.h"
#include "kit/ui/Image.h"

namespace pickertest {

// A picture whose left half is one colour and right half another (ARGB).
inline kit::Pixels halves(int width, int height, std::uint32_t left, std::uint32_t right) {
    kit::Pixels p;
    p.width = width;
    p.height = height;
    p.stride = width * 4;
    p.data.resize(std::size_t(p.stride) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t word = x < width / 2 ? left : right;
            std::memcpy(&p.data[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4],
                        &word, 4);
        }
    return p;
}

inline kit::Data encode(const kit::Pixels& pixels, const phototest::Tagger& tagger = {}) {
    auto jpeg = kit::JpegEncoder::encode(pixels, 0.9);
    EXPECT_TRUE(jpeg.has_value());
    if (!jpeg || !tagger) return jpeg.value_or(kit::Data{});
    auto lock = kit::MetadataCodec::lock();
    auto image = Exiv2::ImageFactory::open(jpeg->data(), long(jpeg->size()));
    image->readMetadata();
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    tagger(exif, xmp);
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::byte* bytes = io.mmap(false);
    return kit::Data(bytes, bytes + io.size());
}

// Sets a file's modification time (seconds since 1970).
inline void setModified(const std::string& path, long long seconds) {
    struct timespec times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Writes data as folder/name modified at the given time; answers the path.
inline std::string writePhoto(const std::string& folder, const std::string& name,
                              const kit::Data& data, long long modified) {
    std::string path = folder + "/" + name;
    phototest::writeFile(path, data);
    setModified(path, modified);
    return path;
}

}  // namespace pickertest
