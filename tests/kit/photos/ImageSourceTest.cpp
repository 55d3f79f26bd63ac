// A photo file's properties come from its head alone (the part before the
// image data), and read the same as the whole file's bytes do.

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/photos/ImageProperties.h"
#include "kit/photos/ImageSource.h"
#include "kit/photos/PhotoFile.h"
#include "kit/photos/PhotoTestSupport.h"
#include "support/TestEnvironment.h"

namespace {

namespace Key = kit::ImageProperty;
using phototest::block;
using phototest::text;

// Past the cap on what a reader takes into memory.
constexpr std::uint64_t kBeyondTheCap = kit::PhotoFile::kMaxReadBytes + (std::uint64_t(64) << 20);

kit::Data pngBytes(int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.2, 0.6, 0.1);
    cairo_paint(cr);
    cairo_destroy(cr);
    kit::Data out;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* bytes = static_cast<kit::Data*>(closure);
            bytes->insert(bytes->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(surface);
    return out;
}

struct Chunk {
    std::string type;
    kit::Data bytes;  // length, type, data and CRC
};

std::vector<Chunk> chunksOf(const kit::Data& png) {
    std::vector<Chunk> out;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        std::size_t length = (std::size_t(png[at]) << 24) | (std::size_t(png[at + 1]) << 16) |
                             (std::size_t(png[at + 2]) << 8) | png[at + 3];
        out.push_back({std::string(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8)),
                       kit::Data(png.begin() + std::ptrdiff_t(at), png.begin() + std::ptrdiff_t(at + 12 + length))});
        at += 12 + length;
    }
    return out;
}

// The PNG with its metadata chunks moved after the image data, before IEND.
kit::Data metadataAfterTheImage(const kit::Data& png) {
    kit::Data front(png.begin(), png.begin() + 8), moved, end;
    for (const Chunk& c : chunksOf(png)) {
        kit::Data& to = c.type == "IHDR" || c.type == "PLTE" || c.type == "IDAT" ? front
                        : c.type == "IEND"                                         ? end
                                                                                   : moved;
        to.insert(to.end(), c.bytes.begin(), c.bytes.end());
    }
    front.insert(front.end(), moved.begin(), moved.end());
    front.insert(front.end(), end.begin(), end.end());
    return front;
}

// A little-endian TIFF of 64 x 48 with its maker's name and no strips: a
// format other than JPEG and PNG.
kit::Data tiffWithTags() {
    kit::Data d = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](unsigned v) { d.insert(d.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    auto u32 = [&](unsigned v) { u16(v & 0xffff), u16(v >> 16); };
    const std::string make = "Phonemaker";
    u16(3);
    u16(0x0100), u16(3), u32(1), u32(64);  // ImageWidth
    u16(0x0101), u16(3), u32(1), u32(48);  // ImageLength
    u16(0x010f), u16(2), u32(unsigned(make.size() + 1)), u32(8 + 2 + 3 * 12 + 4);  // Make
    u32(0);
    d.insert(d.end(), make.begin(), make.end());
    d.push_back(0);
    return d;
}

kit::Data withJunkBetweenSegments(kit::Data jpeg) {
    // After the first segment: bytes that are no marker, which exiv2 skips.
    std::size_t end = 4 + ((std::size_t(jpeg[4]) << 8) | jpeg[5]);
    jpeg.insert(jpeg.begin() + std::ptrdiff_t(end), {0x00, 0x11, 0x22});
    return jpeg;
}

class ImageSourceTest : public ::testing::Test {
protected:
    std::string put(const std::string& name, const kit::Data& bytes) {
        phototest::writeFile(dir_.file(name), bytes);
        return dir_.file(name);
    }
    // `front`, then a hole of `hole` bytes (no disk space taken), then `back`.
    std::string putSparse(const std::string& name, const kit::Data& front, std::uint64_t hole,
                          const kit::Data& back) {
        std::string path = put(name, front);
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, back.data(), back.size(), off_t(front.size() + hole)), ssize_t(back.size()));
        ::close(fd);
        return path;
    }
    testsupport::TempDir dir_;
};

TEST_F(ImageSourceTest, AFileReadsAsItsWholeBytesDo) {
    const kit::Data camera = phototest::makeJpeg(320, 240, phototest::cameraTags);
    const kit::Data png = phototest::tagJpeg(pngBytes(20, 10), phototest::cameraTags);
    struct Case {
        const char* name;
        kit::Data bytes;
        const char* expectedBlock;
    };
    std::vector<Case> cases = {
        {"camera JPEG", camera, Key::kGPSDictionary},
        {"JPEG head beyond the first read", phototest::withLargeHead(camera, 5), Key::kGPSDictionary},
        {"JPEG with junk between segments", withJunkBetweenSegments(camera), Key::kGPSDictionary},
        {"JPEG without EXIF", phototest::makeJpeg(64, 48), nullptr},
        {"PNG with metadata before the image data", png, Key::kGPSDictionary},
        {"PNG with metadata after the image data", metadataAfterTheImage(png), Key::kGPSDictionary},
        {"TIFF", tiffWithTags(), Key::kTIFFDictionary},
    };
    for (const char* fixture : {"canon-makernote.jpg", "makernote-offsets.jpg"})
        cases.push_back({fixture,
                         phototest::readFile(testsupport::sourceDir() + "/tests/fixtures/camera/" + fixture),
                         Key::kExifDictionary});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 8u);
        std::string error;
        auto whole = kit::ImageSource::propertiesOfData(c.bytes, &error);
        ASSERT_TRUE(whole) << error;
        auto fromFile = kit::ImageSource::properties(put("photo", c.bytes), &error);
        ASSERT_TRUE(fromFile) << error;
        EXPECT_EQ(kit::Value(*fromFile).description(), kit::Value(*whole).description());
        EXPECT_GT(phototest::number(*fromFile, Key::kPixelWidth), 0);
        if (c.expectedBlock) {
            EXPECT_FALSE(block(*fromFile, c.expectedBlock).empty());
        }
    }
}

TEST_F(ImageSourceTest, OnlyTheHeadIsReadWhateverTheSizeOfTheImageData) {
    // Files larger than anything a reader may take into memory: the image
    // data (or a trailer after it) is a hole that is never read.
    const kit::Data camera = phototest::makeJpeg(320, 240, phototest::cameraTags);
    const kit::Data png = phototest::tagJpeg(pngBytes(20, 10), phototest::cameraTags);
    std::string error;
    const kit::Dictionary expected = kit::ImageSource::propertiesOfData(camera, &error).value();

    std::string jpeg = putSparse("huge.jpg", camera, kBeyondTheCap, {'e', 'n', 'd'});
    auto properties = kit::ImageSource::properties(jpeg, &error);
    ASSERT_TRUE(properties) << error;
    EXPECT_EQ(kit::Value(*properties).description(), kit::Value(expected).description());

    // A PNG whose metadata follows a huge image data chunk.
    kit::Data moved = metadataAfterTheImage(png);
    auto chunks = chunksOf(moved);
    kit::Data front(moved.begin(), moved.begin() + 8), back;
    bool afterImage = false;
    for (const Chunk& c : chunks) {
        if (afterImage) {
            back.insert(back.end(), c.bytes.begin(), c.bytes.end());
            continue;
        }
        front.insert(front.end(), c.bytes.begin(), c.bytes.end());
        if (c.type == "IDAT") {
            afterImage = true;
            const std::uint32_t length = std::uint32_t(kBeyondTheCap);
            for (int shift : {24, 16, 8, 0}) front.push_back(std::uint8_t(length >> shift));
            for (char ch : std::string("IDAT")) front.push_back(std::uint8_t(ch));
            back = {0, 0, 0, 0};  // its CRC, after the hole
        }
    }
    ASSERT_TRUE(afterImage);
    std::string hugePng = putSparse("huge.png", front, kBeyondTheCap, back);
    properties = kit::ImageSource::properties(hugePng, &error);
    ASSERT_TRUE(properties) << error;
    EXPECT_EQ(text(block(*properties, Key::kTIFFDictionary), "Make"), "Phonemaker");
    EXPECT_EQ(text(block(*properties, Key::kGPSDictionary), Key::kGPSLatitudeRef), "N");

    // A format whose head is not known is read whole, so the cap holds.
    std::string tiff = putSparse("huge.tif", tiffWithTags(), kBeyondTheCap, {0});
    EXPECT_FALSE(kit::ImageSource::properties(tiff, &error));
    EXPECT_NE(error.find("too large"), std::string::npos) << error;
    EXPECT_NE(error.find(tiff), std::string::npos) << error;
}

TEST_F(ImageSourceTest, HeadsThatCannotBeWalkedAreRefused) {
    const kit::Data camera = phototest::makeJpeg(64, 48, phototest::cameraTags);
    const kit::Data png = pngBytes(20, 10);
    struct Case {
        const char* name;
        kit::Data bytes;
        kit::PhotoFile::Format format;
        std::function<std::optional<kit::Data>(const kit::PhotoFile&, std::string*)> head;
    };
    auto jpegHead = [](const kit::PhotoFile& f, std::string* e) { return f.jpegHead(e); };
    auto pngHead = [](const kit::PhotoFile& f, std::string* e) { return f.pngWithoutImageData(e); };
    kit::Data longSegment = camera;
    longSegment[4] = 0xff, longSegment[5] = 0xff;
    longSegment.resize(2000);
    const std::vector<Case> cases = {
        {"JPEG ending in its head", kit::Data(camera.begin(), camera.begin() + 100),
         kit::PhotoFile::Format::Jpeg, jpegHead},
        {"JPEG segment past the end", longSegment, kit::PhotoFile::Format::Jpeg, jpegHead},
        {"JPEG ending before a scan", kit::Data{0xff, 0xd8, 0xff, 0xd9}, kit::PhotoFile::Format::Jpeg, jpegHead},
        {"PNG cut short", kit::Data(png.begin(), png.end() - 20), kit::PhotoFile::Format::Png, pngHead},
        {"PNG without IEND", kit::Data(png.begin(), png.end() - 12), kit::PhotoFile::Format::Png, pngHead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto file = kit::PhotoFile::open(put("broken", c.bytes), &error);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(file->format(), c.format);
        EXPECT_FALSE(c.head(*file, &error));
        EXPECT_EQ(error, "truncated or corrupt");
    }
}

}  // namespace
