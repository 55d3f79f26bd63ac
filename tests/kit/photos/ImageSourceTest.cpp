// A photo file's properties come from its head alone (the part before the
// image data), and read the same as the whole file's bytes do.

#include <cairo.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/photos/ImageProperties.h"
#include "kit/photos/ImageSource.h"
#include "kit/foundation/PhotoFile.h"
#include "kit/photos/PhotoTestSupport.h"
#include "support/HostilePhotos.h"
#include "support/TestEnvironment.h"

namespace {

namespace Key = kit::ImageProperty;
using phototest::block;
using phototest::text;

// Past the cap on what a reader takes into memory.
constexpr std::uint64_t kBeyondTheCap = kit::PhotoFile::kMaxReadBytes + (std::uint64_t(64) << 20);

// Builds a real PNG of the given size in memory: cairo paints an ARGB32 surface one solid colour
// and streams the encoded file into the returned buffer.
kit::Data pngBytes(int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.2, 0.6, 0.1);
    cairo_paint(cr);
    cairo_destroy(cr);
    kit::Data out;
    // The callback captures nothing, so it converts to the plain function pointer cairo expects;
    // the output buffer reaches it through the closure argument instead.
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

// One PNG chunk as it sits in the file, kept whole so chunks can be rearranged and joined back
// byte for byte.
struct Chunk {
    std::string type;
    kit::Data bytes;  // length, type, data and CRC
};

// Walks the chunks after the 8-byte signature. Each takes 12 bytes of its own (length, type, CRC)
// plus its big-endian data length; IHDR's 13 data bytes make it 25 bytes long, so the next chunk
// starts at 8 + 25 = 33. The walk stops once fewer than 12 bytes remain.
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
    // IHDR, PLTE and IDAT go to the front after the signature, IEND to the end, and every other
    // chunk between them. Order within each group is kept, so the result is still a valid PNG.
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
    // Little-endian header: magic 42, then the first directory at offset 8.
    kit::Data d = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](unsigned v) { d.insert(d.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    // Writes the low half first, as little-endian needs.
    auto u32 = [&](unsigned v) { u16(v & 0xffff), u16(v >> 16); };
    const std::string make = "Phonemaker";
    // The directory holds three 12-byte entries (tag, type, count, value), followed by a zero
    // next-directory offset. Type 3 is SHORT and type 2 is ASCII.
    u16(3);
    u16(0x0100), u16(3), u32(1), u32(64);  // ImageWidth
    u16(0x0101), u16(3), u32(1), u32(48);  // ImageLength
    // The name is too long to fit in the entry, so its value is an offset: 8 (header) + 2 (count)
    // + 3 * 12 (entries) + 4 (next offset) = 50, just past the directory, where the name and its
    // NUL are appended.
    u16(0x010f), u16(2), u32(unsigned(make.size() + 1)), u32(8 + 2 + 3 * 12 + 4);  // Make
    u32(0);
    d.insert(d.end(), make.begin(), make.end());
    d.push_back(0);
    return d;
}

// The first segment's two-byte big-endian length, at offsets 4 and 5, counts itself but not its
// marker. A length of 16 therefore ends the segment at 4 + 16 = 20, which is where the junk goes.
kit::Data withJunkBetweenSegments(kit::Data jpeg) {
    // After the first segment: bytes that are no marker, which exiv2 skips.
    std::size_t end = 4 + ((std::size_t(jpeg[4]) << 8) | jpeg[5]);
    jpeg.insert(jpeg.begin() + std::ptrdiff_t(end), {0x00, 0x11, 0x22});
    return jpeg;
}

// A progressive JPEG of noise, written by libjpeg.
kit::Data progressiveJpeg(int width, int height) {
    return hostile::progressiveJpeg(phototest::noisePixels(width, height));
}

// The offset of the JPEG's first segment with this marker.
std::size_t segmentAt(const kit::Data& jpeg, std::uint8_t marker) {
    // Starts after SOI. At each step `i` points at a segment's 0xff and `i + 1` at its marker, so
    // a segment is skipped as 2 marker bytes plus its length. If no segment matches, the offset
    // where the walk stopped is returned.
    std::size_t i = 2;
    while (i + 3 < jpeg.size() && jpeg[i + 1] != marker)
        i += 2 + ((std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    return i;
}

// Works on a copy and overwrites in place. The caller must keep `at + with.size()` within the
// bytes.
kit::Data patched(kit::Data bytes, std::size_t at, std::initializer_list<std::uint8_t> with) {
    std::copy(with.begin(), with.end(), bytes.begin() + std::ptrdiff_t(at));
    return bytes;
}

kit::Data prefix(const kit::Data& bytes, std::size_t size) {
    // Clamped, so asking for more than the bytes hold gives them all.
    return kit::Data(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(size, bytes.size())));
}

// A GIF of one pixel.
const kit::Data kGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff,
                        0xff, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'};

class ImageSourceTest : public ::testing::Test {
protected:
    // Returns the path, so a case can be written and read in one expression.
    std::string put(const std::string& name, const kit::Data& bytes) {
        phototest::writeFile(dir_.file(name), bytes);
        return dir_.file(name);
    }
    // `front`, then a hole of `hole` bytes (no disk space taken), then `back`.
    std::string putSparse(const std::string& name, const kit::Data& front, std::uint64_t hole,
                          const kit::Data& back) {
        std::string path = put(name, front);
        // Writing past the end with pwrite leaves the gap as a hole, so the file's size is front +
        // hole + back. EXPECT is used rather than ASSERT because gtest's ASSERT only works in
        // functions returning void.
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, back.data(), back.size(), off_t(front.size() + hole)), ssize_t(back.size()));
        ::close(fd);
        return path;
    }
    // gtest builds a fresh fixture for each test, so each test gets its own directory object.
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
        // A missing or empty fixture fails here rather than being parsed as nothing.
        ASSERT_GT(c.bytes.size(), 8u);
        std::string error;
        auto whole = kit::ImageSource::propertiesOfData(c.bytes, &error);
        ASSERT_TRUE(whole) << error;
        auto fromFile = kit::ImageSource::properties(put("photo", c.bytes), &error);
        ASSERT_TRUE(fromFile) << error;
        // Comparing the descriptions checks every key and nested block at once, not just the ones
        // named below.
        EXPECT_EQ(kit::Value(*fromFile).description(), kit::Value(*whole).description());
        EXPECT_GT(phototest::number(*fromFile, Key::kPixelWidth), 0);
        // A null block marks a file with no metadata block to look for, such as the JPEG without
        // EXIF.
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

    // The camera bytes, then a hole bigger than the cap, then a trailer. The properties must still
    // equal those of the camera bytes alone.
    std::string jpeg = putSparse("huge.jpg", camera, kBeyondTheCap, {'e', 'n', 'd'});
    auto properties = kit::ImageSource::properties(jpeg, &error);
    ASSERT_TRUE(properties) << error;
    EXPECT_EQ(kit::Value(*properties).description(), kit::Value(expected).description());

    // A PNG whose metadata follows a huge image data chunk.
    kit::Data moved = metadataAfterTheImage(png);
    // Splits the moved PNG after its real IDAT. A second IDAT header is added whose data is the
    // hole, and its CRC and the metadata chunks and IEND are written after the hole.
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
            // Writes the fake chunk's big-endian length, taken from the low 32 bits of
            // kBeyondTheCap.
            for (int shift : {24, 16, 8, 0}) front.push_back(std::uint8_t(length >> shift));
            for (char ch : std::string("IDAT")) front.push_back(std::uint8_t(ch));
            // Starts `back` with the CRC, so the chunks that follow are appended after it.
            back = {0, 0, 0, 0};  // its CRC, after the hole
        }
    }
    // Without an IDAT the split never happens and the file would not be huge at all.
    ASSERT_TRUE(afterImage);
    std::string hugePng = putSparse("huge.png", front, kBeyondTheCap, back);
    properties = kit::ImageSource::properties(hugePng, &error);
    ASSERT_TRUE(properties) << error;
    EXPECT_EQ(text(block(*properties, Key::kTIFFDictionary), "Make"), "Phonemaker");
    EXPECT_EQ(text(block(*properties, Key::kGPSDictionary), Key::kGPSLatitudeRef), "N");

    // A format whose head is not known is read whole, so the cap holds.
    std::string tiff = putSparse("huge.tif", tiffWithTags(), kBeyondTheCap, {0});
    // The error names both the cause and the path.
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
    // The first segment claims 0xffff bytes, but the file ends at 2000.
    kit::Data longSegment = camera;
    longSegment[4] = 0xff, longSegment[5] = 0xff;
    longSegment.resize(2000);
    // Each file still opens, because its format is read from the first bytes. Only walking its
    // head must fail.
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
        // The message must match exactly, for every kind of break.
        EXPECT_EQ(error, "truncated or corrupt");
    }
}

}  // namespace

// Image::fromFile reads a JPEG's or PNG's size from its header, and accepts
// and refuses what gdk-pixbuf's loaders do: each case is checked against
// gdk_pixbuf_get_file_info as well as against its expected size.
TEST_F(ImageSourceTest, AFileImageHasTheSizeItsHeaderGivesAndTheDecodersAccept) {
    // Offsets below follow the JPEG layout. SOF0 at `frame` has length at +2, precision at +4,
    // height at +5 and width at +7. SOS at `scan` has length at +2, component count at +4 and the
    // first component selector at +5.
    const kit::Data exif = phototest::makeJpeg(64, 48, phototest::cameraTags);
    const kit::Data progressive = progressiveJpeg(40, 30);
    const kit::Data png = pngBytes(33, 21);
    const std::size_t frame = segmentAt(exif, 0xc0);
    const std::size_t scan = segmentAt(exif, 0xda);
    struct Case {
        const char* name;
        kit::Data bytes;
        int width, height;  // 0 when refused
    };
    const std::vector<Case> cases = {
        {"exif.jpg", exif, 64, 48},
        {"large-head.jpg", phototest::withLargeHead(exif, 3), 64, 48},
        {"progressive.jpg", progressive, 40, 30},
        {"picture.png", png, 33, 21},
        {"jpeg-named.png", exif, 64, 48},
        {"cut-in-exif.jpg", prefix(exif, 100), 0, 0},
        {"cut-before-scan.jpg", prefix(exif, scan), 0, 0},
        {"cut-in-progressive-header.jpg", prefix(progressive, 40), 0, 0},
        {"12-bit.jpg", patched(exif, frame + 4, {12}), 0, 0},
        {"zero-width.jpg", patched(exif, frame + 7, {0, 0}), 0, 0},
        {"lossless.jpg", patched(exif, frame + 1, {0xc3}), 0, 0},
        {"empty-scan-header.jpg", patched(exif, scan + 2, {0, 2}), 0, 0},
        {"unknown-scan-component.jpg", patched(exif, scan + 5, {9}), 0, 0},
        {"cut-after-header.png", prefix(png, 33), 0, 0},
        {"cut-in-header.png", prefix(png, 20), 0, 0},
        {"zero-height.png", patched(png, 20, {0, 0, 0, 0}), 0, 0},
        {"bad-depth.png", patched(png, 24, {3}), 0, 0},
        {"signature-only.png", prefix(png, 8), 0, 0},
        {"text.jpg", kit::Data{'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o', '\n'}, 0, 0},
        {"empty.jpg", {}, 0, 0},
        {"picture.gif", kGif, 0, 0},
        {"tiff.jpg", tiffWithTags(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = put(c.name, c.bytes);
        int width = 0, height = 0;
        GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
        gchar* formatName = format ? gdk_pixbuf_format_get_name(format) : nullptr;
        const std::string named = formatName ? formatName : "";
        g_free(formatName);
        // Only PNG or JPEG with a positive size counts as taken. A GIF or TIFF that gdk-pixbuf may
        // recognise still counts as refused, as the expected sizes say.
        const bool pixbufTakes = (named == "png" || named == "jpeg") && width > 0 && height > 0;
        EXPECT_EQ(pixbufTakes, c.width > 0) << "gdk-pixbuf: " << named << " " << width << "x" << height;
        if (pixbufTakes) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }

        // Beyond agreeing with gdk-pixbuf, Image must report the same size and must decode pixels
        // of that size.
        auto image = kit::Image::fromFile(path);
        ASSERT_EQ(bool(image), c.width > 0);
        if (!image) continue;
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        auto pixels = image->pixels();
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width, c.width);
        EXPECT_EQ(pixels->height, c.height);
    }
    // A folder and a missing file are no images either.
    EXPECT_FALSE(kit::Image::fromFile(dir_.file("")));
    EXPECT_FALSE(kit::Image::fromFile(dir_.file("missing.jpg")));
}
