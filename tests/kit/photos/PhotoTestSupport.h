#pragma once
// Photo files for the photo library's and the photo writer's tests: noisy
// JPEGs with chosen EXIF/XMP tags, and the parts of a file that must survive
// a lossless copy.

#include <gtest/gtest.h>

#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/photos/ImageSource.h"
#include "kit/photos/JpegEncoder.h"
#include "kit/photos/MetadataCodec.h"
#include "kit/ui/Image.h"

namespace phototest {

inline kit::Pixels noisePixels(int width, int height, unsigned seed = 7) {
    kit::Pixels p;
    p.width = width;
    p.height = height;
    p.stride = width * 4;
    p.data.resize(std::size_t(p.stride) * std::size_t(height));
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < p.data.size(); i += 4) {
        std::uint32_t word = 0xff000000u | (random() & 0xffffffu);
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&word), 4, &p.data[i]);
    }
    return p;
}

inline kit::Data readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return kit::Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const kit::Data& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

using Tagger = std::function<void(Exiv2::ExifData&, Exiv2::XmpData&)>;

// The JPEG with the tags the tagger sets, written by exiv2 (in the given
// byte order, or exiv2's own choice).
inline kit::Data tagJpeg(const kit::Data& jpeg, const Tagger& tagger,
                         Exiv2::ByteOrder order = Exiv2::invalidByteOrder) {
    auto lock = kit::MetadataCodec::lock();
    auto image = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
    image->readMetadata();
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    tagger(exif, xmp);
    image->setExifData(exif);
    image->setXmpData(xmp);
    if (order != Exiv2::invalidByteOrder) image->setByteOrder(order);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::byte* bytes = io.mmap(false);
    return kit::Data(bytes, bytes + io.size());
}

// A noisy JPEG of the given size with the tags the tagger sets.
inline kit::Data makeJpeg(int width, int height, const Tagger& tagger = {}) {
    auto jpeg = kit::JpegEncoder::encode(noisePixels(width, height), 0.9);
    EXPECT_TRUE(jpeg.has_value());
    if (!jpeg || !tagger) return jpeg.value_or(kit::Data{});
    return tagJpeg(*jpeg, tagger);
}

// The camera tags a real photo carries, GPS included.
inline void cameraTags(Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
    exif["Exif.Image.Make"] = "Phonemaker";
    exif["Exif.Image.Model"] = "Phone 7";
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    exif["Exif.Photo.DateTimeOriginal"] = "2025:06:01 10:20:30";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 120);
    exif["Exif.Photo.ISOSpeedRatings"] = std::uint16_t(100);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "1/1 2/1 3/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "4/1 5/1 6/1";
    exif["Exif.GPSInfo.GPSSpeed"] = Exiv2::URational(5, 1);
    xmp["Xmp.exif.GPSLatitude"] = "1,2.05N";
    xmp["Xmp.dc.title"] = "Harbour";
}

// The JPEG with `segments` application segments of 60000 bytes after SOI,
// filled with 'a', 'b', ...: a head far beyond a first read of it.
inline kit::Data withLargeHead(const kit::Data& jpeg, int segments) {
    kit::Data big(jpeg.begin(), jpeg.begin() + 2);
    for (int i = 0; i < segments; ++i) {
        kit::Data segment(60000, std::uint8_t('a' + i));
        segment[0] = 0xff, segment[1] = 0xef, segment[2] = std::uint8_t((60000 - 2) >> 8),
        segment[3] = std::uint8_t((60000 - 2) & 0xff);
        big.insert(big.end(), segment.begin(), segment.end());
    }
    big.insert(big.end(), jpeg.begin() + 2, jpeg.end());
    return big;
}

// The bytes of a JPEG that hold the picture: the segments of its head but
// the APPn and comment segments (fill bytes and markers without a segment
// left out), then everything from the scan header on. A lossless copy keeps
// these bytes exactly. nullopt when the head does not lead to a scan.
inline std::optional<kit::Data> pictureBytes(const kit::Data& d) {
    if (d.size() < 2 || d[0] != 0xff || d[1] != 0xd8) return std::nullopt;
    kit::Data out;
    std::size_t i = 2;
    while (i + 1 < d.size() && d[i] == 0xff) {
        std::uint8_t marker = d[i + 1];
        if (marker == 0xff) {
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            i += 2;
            continue;
        }
        if (marker == 0xda) {
            out.insert(out.end(), d.begin() + std::ptrdiff_t(i), d.end());
            return out;
        }
        if (i + 3 >= d.size()) break;
        std::size_t length = (std::size_t(d[i + 2]) << 8) | d[i + 3];
        bool metadata = (marker >= 0xe0 && marker <= 0xef) || marker == 0xfe;
        if (!metadata)
            out.insert(out.end(), d.begin() + std::ptrdiff_t(i),
                       d.begin() + std::ptrdiff_t(std::min(d.size(), i + 2 + length)));
        i += 2 + length;
    }
    return std::nullopt;
}

// pictureBytes() for a whole JPEG.
inline kit::Data imageSegments(const kit::Data& d) {
    auto picture = pictureBytes(d);
    if (!picture) ADD_FAILURE() << "no scan found";
    return picture.value_or(kit::Data{});
}

// The tags of a photo that a copy with a new GPS block keeps: the first
// EXIF tag outside GPS (MetadataCodec::changedTagBesidesGps) or XMP
// property outside the GPS ones that copy does not hold as source does, or
// why copy cannot be read; nullopt when all hold, or when exiv2 cannot read
// source.
inline std::optional<std::string> changedBesidesGps(const kit::Data& source, const kit::Data& copy) {
    auto lock = kit::MetadataCodec::lock();
    auto open = [](const kit::Data& bytes) {
        auto image = Exiv2::ImageFactory::open(bytes.data(), long(bytes.size()));
        if (!image.get()) throw Exiv2::Error(Exiv2::kerFileContainsUnknownImageType);
        image->readMetadata();
        return image;
    };
    Exiv2::Image::AutoPtr before, after;
    try {
        before = open(source);
    } catch (...) {
        return std::nullopt;
    }
    try {
        after = open(copy);
    } catch (const std::exception& e) {
        return std::string("the copy cannot be read: ") + e.what();
    }
    if (auto key = kit::MetadataCodec::changedTagBesidesGps(before->exifData(), after->exifData()))
        return *key;
    auto xmp = [](const Exiv2::XmpData& data) {
        std::multimap<std::string, std::string> out;
        for (const auto& d : data)
            if (d.key().rfind("Xmp.exif.GPS", 0) != 0) out.emplace(d.key(), d.toString());
        return out;
    };
    auto a = xmp(before->xmpData()), b = xmp(after->xmpData());
    auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (x != a.end()) return x->first;
    if (y != b.end()) return y->first;
    return std::nullopt;
}

inline std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline kit::Dictionary propertiesOf(const std::string& path) {
    std::string error;
    auto properties = kit::ImageSource::properties(path, &error);
    EXPECT_TRUE(properties.has_value()) << error;
    return properties.value_or(kit::Dictionary{});
}

// A camera's GPS block (1°2'3" N, 4°5'6" E, 12 m) as a photo brings it, for
// the writer to replace.
inline void cameraGps(Exiv2::ExifData& exif) {
    exif["Exif.GPSInfo.GPSVersionID"] = "2 2 0 0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "1/1 2/1 3/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "4/1 5/1 6/1";
    exif["Exif.GPSInfo.GPSAltitudeRef"] = std::uint8_t(0);
    exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(12, 1);
}

inline kit::Dictionary block(const kit::Dictionary& properties, const std::string& key) {
    const kit::Value* v = properties.find(key);
    return v && v->asDictionary() ? *v->asDictionary() : kit::Dictionary{};
}

inline double number(const kit::Dictionary& d, const std::string& key) {
    const kit::Value* v = d.find(key);
    return v ? v->toDouble().value_or(-12345) : -12345;
}

inline std::string text(const kit::Dictionary& d, const std::string& key) {
    const kit::Value* v = d.find(key);
    return v && v->asString() ? *v->asString() : "<missing>";
}

}  // namespace phototest
