#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <functional>
#include <optional>

#include "PickerTestSupport.h"
#include "kit/foundation/Settings.h"
#include "kit/photos/PhotoAsset.h"
#include "kit/photos/PhotoDecoder.h"
#include "kit/foundation/DecodeBudget.h"
#include "kit/foundation/DecodeCancel.h"
#include "kit/foundation/PhotoFile.h"
#include "kit/render/Painter.h"
#include "kit/ui/Image.h"
#include "support/HostilePhotos.h"
#include "support/TestEnvironment.h"

namespace {

using kit::PhotoDecoder;

constexpr std::uint32_t kRed = 0xffff0000u;
constexpr std::uint32_t kBlue = 0xff0000ffu;

// Channels of an ARGB word, for colour checks that allow JPEG's small errors.
bool near(std::uint32_t word, std::uint32_t want) {
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = int((word >> shift) & 0xff), b = int((want >> shift) & 0xff);
        if (std::abs(a - b) > 40) return false;
    }
    return true;
}

// What the pictures' loader and the picker took for a PNG before it was read
// row by row: the whole picture, 4 bytes a pixel and a row pointer.
std::optional<std::string> wholePictureRefusal(int width, int height, std::size_t fileBytes) {
    return kit::DecodeBudget::refusal((long long)width * height * 4 + (long long)height * 8,
                                      (long long)fileBytes);
}

// A screenshot: a light window with a blue title bar and lines of dark
// "text", 8-bit RGB as screenshot tools write it.
kit::Data screenshotPng(int width, int height) {
    hostile::PngKind kind;
    kind.filter = PNG_FILTER_UP;
    return hostile::pngOf(width, height, kind, [&](int y, png_bytep row) {
        const bool bar = y < height / 20;
        const bool text = !bar && y % 40 >= 20 && y % 40 < 32;
        for (int x = 0; x < width; ++x) {
            png_bytep p = row + std::size_t(x) * 3;
            if (bar) p[0] = 40, p[1] = 90, p[2] = 200;
            else if (text && x > 40 && x < width - 400 && (x / 7) % 3 != 0) p[0] = p[1] = p[2] = 30;
            else p[0] = p[1] = p[2] = 236;
        }
    });
}

// A 1-bit scan of a page: white, lines of black "text", and a black block
// in its upper left quarter.
kit::Data scanPng(int width, int height) {
    hostile::PngKind kind;
    kind.colorType = PNG_COLOR_TYPE_GRAY;
    kind.bitDepth = 1;
    kind.filter = PNG_FILTER_UP;
    return hostile::pngOf(width, height, kind, [&](int y, png_bytep row) {
        for (int x = 0; x < width; x += 8) {
            std::uint8_t bits = 0;
            for (int b = 0; b < 8; ++b) {
                const int px = x + b;
                const bool block = px < width / 4 && y < height / 4 && px > width / 16 && y > height / 16;
                const bool text = y % 50 < 25 && y % 50 > 12 && (px / 11) % 4 != 0 && px > width / 3;
                const bool black = block || text;
                bits = std::uint8_t(bits | ((black ? 0 : 1) << (7 - b)));
            }
            row[x / 8] = bits;
        }
    });
}

class PhotoDecoderTest : public testsupport::KitTest {
protected:
    std::string write(const std::string& name, const kit::Data& data) {
        std::string path = dir.file(name);
        phototest::writeFile(path, data);
        return path;
    }
    testsupport::TempDir dir;
};

TEST_F(PhotoDecoderTest, ThumbnailComesFromAReducedDecodeNeverTheFullPicture) {
    // A large photo: its thumbnail is decoded at 1/8 and is a small square.
    std::string path = write("big.jpg", phototest::makeJpeg(2400, 1800));
    PhotoDecoder::DecodeInfo info;
    std::string error;
    auto thumb = PhotoDecoder::thumbnail(path, 160, &error, &info);
    ASSERT_TRUE(thumb) << error;
    EXPECT_EQ(thumb->width, 160);
    EXPECT_EQ(thumb->height, 160);
    EXPECT_EQ(info.sourceWidth, 2400);
    EXPECT_EQ(info.sourceHeight, 1800);
    EXPECT_EQ(info.decodedWidth, 300);
    EXPECT_EQ(info.decodedHeight, 225);

    // Through the asset: the same small image, kept for the next ask.
    kit::PhotoAsset asset(path, kit::Date{0});
    auto image = asset.thumbnail();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), kit::PhotoAsset::kThumbnailPixels);
    EXPECT_EQ(asset.thumbnail(), image);
    EXPECT_EQ(asset.pixelSize(), (kit::Size{2400, 1800}));
}

TEST_F(PhotoDecoderTest, FittedImagesUseTheSmallestCoveringScale) {
    struct Case {
        int width, height, maxLong, maxShort;
        int outWidth, outHeight, decodedWidth;
    };
    const Case cases[] = {
        // 4:3 landscape into a 750 x 1334 screen: the short side limits.
        {2400, 1800, 1334, 750, 1000, 750, 1200},
        // Portrait: the same, turned.
        {1800, 2400, 1334, 750, 750, 1000, 900},
        // Smaller than the screen: never enlarged, decoded whole.
        {640, 480, 1334, 750, 640, 480, 640},
        // Exactly an eighth.
        {1600, 1200, 200, 150, 200, 150, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string path = write("fit.jpg", phototest::makeJpeg(c.width, c.height));
        PhotoDecoder::DecodeInfo info;
        std::string error;
        auto out = PhotoDecoder::fitting(path, c.maxLong, c.maxShort, &error, &info);
        ASSERT_TRUE(out) << error;
        EXPECT_EQ(out->width, c.outWidth);
        EXPECT_EQ(out->height, c.outHeight);
        EXPECT_EQ(info.decodedWidth, c.decodedWidth);
    }
}

TEST_F(PhotoDecoderTest, OrientationIsAppliedToThumbnailsAndScreenImages) {
    // Stored sideways: red left, blue right. Orientation 6 turns it a
    // quarter to the right for display, so red ends on top; 8 the other way.
    struct Case {
        std::uint16_t orientation;
        std::uint32_t top, bottom;
    };
    const Case cases[] = {{6, kRed, kBlue}, {8, kBlue, kRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        std::string path = write("turned.jpg",
                                 pickertest::encode(pickertest::halves(320, 160, kRed, kBlue),
                                                    [&](Exiv2::ExifData& exif, Exiv2::XmpData&) {
                                                        exif["Exif.Image.Orientation"] =
                                                            c.orientation;
                                                    }));
        auto screen = PhotoDecoder::fitting(path, 1334, 750);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->width, 160);
        EXPECT_EQ(screen->height, 320);
        EXPECT_TRUE(near(screen->at(80, 40), c.top));
        EXPECT_TRUE(near(screen->at(80, 280), c.bottom));
        auto thumb = PhotoDecoder::thumbnail(path, 100);
        ASSERT_TRUE(thumb);
        EXPECT_TRUE(near(thumb->at(50, 10), c.top));
        EXPECT_TRUE(near(thumb->at(50, 90), c.bottom));
    }
}

TEST_F(PhotoDecoderTest, EmbeddedPreviewServesTheThumbnailWhenBigEnough) {
    auto withPreview = [](int w, int h) {
        return [w, h](Exiv2::ExifData& exif, Exiv2::XmpData&) {
            auto preview = kit::JpegEncoder::encode(phototest::noisePixels(w, h), 0.8);
            Exiv2::ExifThumb thumb(exif);
            thumb.setJpegThumbnail(preview->data(), preview->size());
        };
    };
    struct Case {
        int previewWidth, previewHeight;
        int decodedWidth;  // what the thumbnail came from
    };
    const Case cases[] = {
        {320, 240, 240},  // covers 160: used (itself decoded at 6/8)
        {160, 120, 160},  // the standard camera preview: used
        {120, 90, 300},   // too small: the photo at 1/8
        {320, 320, 300},  // another shape than the photo: not trusted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previewWidth);
        std::string path = write("preview.jpg",
                                 pickertest::encode(phototest::noisePixels(2400, 1800),
                                                    withPreview(c.previewWidth, c.previewHeight)));
        PhotoDecoder::DecodeInfo info;
        std::string error;
        auto thumb = PhotoDecoder::thumbnail(path, 160, &error, &info);
        ASSERT_TRUE(thumb) << error;
        EXPECT_EQ(thumb->width, 160);
        EXPECT_EQ(info.decodedWidth, c.decodedWidth);
        EXPECT_EQ(info.sourceWidth, 2400);
    }
}

TEST_F(PhotoDecoderTest, BrokenFilesAreReportedNotDecoded) {
    kit::Data good = phototest::makeJpeg(400, 300);
    kit::Data truncated(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    kit::Data headerOnly(good.begin(), good.begin() + 20);
    std::string text = "this is not a photo";
    // A header that claims 60000 x 60000 pixels: even an eighth of it is
    // more than a decode may take.
    kit::Data huge = good;
    for (std::size_t i = 2; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xff && huge[i + 1] == 0xc0) {
            huge[i + 5] = 0xea, huge[i + 6] = 0x60;  // height
            huge[i + 7] = 0xea, huge[i + 8] = 0x60;  // width
            break;
        }
    }
    struct Case {
        const char* name;
        kit::Data data;
        PhotoDecoder::Format format;
    };
    const Case cases[] = {
        {"truncated.jpg", truncated, PhotoDecoder::Format::Jpeg},
        {"header.jpg", headerOnly, PhotoDecoder::Format::Jpeg},
        {"huge.jpg", huge, PhotoDecoder::Format::Jpeg},
        {"text.jpg", kit::Data(text.begin(), text.end()), PhotoDecoder::Format::Unknown},
        {"empty.jpg", kit::Data{}, PhotoDecoder::Format::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write(c.name, c.data);
        EXPECT_EQ(PhotoDecoder::sniff(path), c.format);
        std::string error;
        EXPECT_FALSE(PhotoDecoder::thumbnail(path, 160, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(PhotoDecoder::fitting(path, 1334, 750));
        kit::PhotoAsset asset(path, kit::Date{0});
        EXPECT_EQ(asset.thumbnail(), nullptr);
        EXPECT_FALSE(asset.lastError().empty());
    }
    std::string error;
    EXPECT_EQ(PhotoDecoder::pixelSize(dir.file("huge.jpg")), (kit::Size{60000, 60000}));
    EXPECT_FALSE(PhotoDecoder::fitting(dir.file("huge.jpg"), 1334, 750, &error));
    EXPECT_NE(error.find("more than a file of"), std::string::npos) << error;
    EXPECT_EQ(PhotoDecoder::sniff(dir.file("missing.jpg"), &error), PhotoDecoder::Format::Unknown);
    EXPECT_FALSE(error.empty());
}

// Files that would make a decoder take gigabytes or minutes are refused,
// with the reason, by every decode (the picker's, and the pictures' own
// loader); real photos, and the files just within the bounds, still decode.
// What a decode may take follows the file's size, not what its header
// claims.
TEST_F(PhotoDecoderTest, PhotosBeyondTheDecodeBoundsAreRefusedWithTheReason) {
    const kit::Data png = hostile::png(phototest::noisePixels(40, 30));
    const kit::Data progressive = hostile::progressiveJpeg(phototest::noisePixels(64, 48));
    const kit::Data baseline = hostile::jpeg(phototest::noisePixels(256, 192), 90, {false, false, false});
    auto scans = [&](const kit::Data& jpeg) {
        int n = 0;
        for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) n += jpeg[i] == 0xff && jpeg[i + 1] == 0xda;
        return n;
    };
    const int ownScans = scans(progressive);
    const int maxScans = kit::PhotoFile::kMaxScans;
    const int maxPacked = kit::PhotoFile::kMaxPackedChunks;
    auto zTXt = [&](int count) {
        std::vector<kit::Data> chunks;
        for (int i = 0; i < count; ++i) chunks.push_back(hostile::pngChunk("zTXt", {'k', 0, 0, 0x78, 0x9c}));
        return hostile::withChunks(png, chunks);
    };
    auto iTXt = [&](int count, bool compressed) {
        std::vector<kit::Data> chunks;
        for (int i = 0; i < count; ++i)
            chunks.push_back(hostile::textChunk("iTXt", "Caption", "caption " + std::to_string(i), compressed));
        return hostile::withChunks(png, chunks);
    };
    // An editor's XMP with a long history: 5 MB and more, stored as it is.
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + std::string(5u << 20, ' ') + "</x:xmpmeta>";
    // A progressive 4:4:4 photo whose coefficients (6 bytes a pixel, 19 MB)
    // are more than any file may take, but no more than its size allows.
    const kit::Data editorExport = hostile::jpeg(phototest::noisePixels(1800, 1800), 92, {true, true, false});
    ASSERT_GT(1800ll * 1800 * 6, kit::DecodeBudget::kFreeBytes);
    // Pictures that compress well, which a decode holding the whole picture
    // refused: a screenshot, a 1-bit A4 page scanned at 300 dpi.
    const kit::Data screenshot = screenshotPng(3000, 1600);
    const kit::Data scan = scanPng(2480, 3508);
    ASSERT_TRUE(wholePictureRefusal(3000, 1600, screenshot.size()));
    ASSERT_TRUE(wholePictureRefusal(2480, 3508, scan.size()));
    // A calm progressive photo (a sky): the pictures' loader, which decoded
    // it whole, took 11 bytes a pixel for it.
    kit::Pixels sky;
    sky.width = 1600, sky.height = 1200, sky.stride = 6400;
    sky.data.resize(std::size_t(sky.stride) * std::size_t(sky.height));
    for (int y = 0; y < sky.height; ++y)
        for (int x = 0; x < sky.width; ++x) {
            const std::uint32_t word = 0xff000000u | std::uint32_t(120 + y / 20) << 16 |
                                       std::uint32_t(160 + y / 25) << 8 | std::uint32_t(230 - x / 80);
            std::memcpy(&sky.data[std::size_t(y) * std::size_t(sky.stride) + std::size_t(x) * 4], &word, 4);
        }
    const kit::Data calm = hostile::progressiveJpeg(sky);
    ASSERT_TRUE(kit::DecodeBudget::refusal(1600ll * 1200 * 11, (long long)calm.size()));
    enum class Rule { None, Chunks, Scans, Memory, Cut };
    struct Case {
        const char* name;
        kit::Data data;
        const char* refusal;  // nullptr: decodes
        Rule rule;            // which bound refuses it
    };
    const Case cases[] = {
        {"text-claims-2gb.png", hostile::withChunks(png, {hostile::textChunkClaiming2GB("tEXt")}),
         "more than the file holds", Rule::Chunks},
        {"packed-text-claims-2gb.png", hostile::withChunks(png, {hostile::textChunkClaiming2GB("zTXt")}),
         "more than the file holds", Rule::Chunks},
        {"international-text-claims-2gb.png",
         hostile::withChunks(png, {hostile::textChunkClaiming2GB("iTXt")}), "more than the file holds",
         Rule::Chunks},
        {"xmp-of-5mb.png", hostile::withChunks(png, {hostile::textChunk("iTXt", "XML:com.adobe.xmp", xmp, false)}),
         nullptr, Rule::None},
        {"many-packed-texts.png", zTXt(maxPacked + 1), "compressed text", Rule::Chunks},
        {"as-many-packed-texts-as-allowed.png", zTXt(maxPacked), nullptr, Rule::None},
        {"many-packed-captions.png", iTXt(maxPacked + 1, true), "compressed text", Rule::Chunks},
        {"many-plain-captions.png", iTXt(maxPacked + 1, false), nullptr, Rule::None},
        {"empty-scans.jpg", hostile::withEmptyScans(progressive, maxScans + 1 - ownScans), "scans",
         Rule::Scans},
        {"as-many-scans-as-allowed.jpg", hostile::withEmptyScans(progressive, maxScans - ownScans),
         nullptr, Rule::None},
        // Its coefficients alone would take 730 MB before a scan is read.
        {"progressive-claiming-16000-square.jpg", hostile::withFrameSize(progressive, 16000, 16000),
         "more than a file of", Rule::Memory},
        // 15 KB claiming 55000 x 55000: even an eighth of it is 180 MB.
        {"baseline-claiming-55000-square.jpg", hostile::baselineClaiming(55000, 55000, false),
         "more than a file of", Rule::Memory},
        {"grey-baseline-claiming-55000-square.jpg", hostile::baselineClaiming(55000, 55000, true),
         "more than a file of", Rule::Memory},
        {"editor-export-444.jpg", editorExport, nullptr, Rule::None},
        {"screenshot-3000x1600.png", screenshot, nullptr, Rule::None},
        {"scan-a4-300dpi-1bit.png", scan, nullptr, Rule::None},
        {"calm-progressive.jpg", calm, nullptr, Rule::None},
        // Cut in its first scan, or in its only one: refused as soon as the
        // data ends.
        {"cut.jpg", kit::Data(progressive.begin(), progressive.begin() + std::ptrdiff_t(progressive.size() / 3)),
         "ends before", Rule::Cut},
        {"cut-baseline.jpg", kit::Data(baseline.begin(), baseline.begin() + std::ptrdiff_t(baseline.size() / 4)),
         "ends before", Rule::Cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.data);
        std::string error;
        PhotoDecoder::DecodeInfo info;
        auto thumb = PhotoDecoder::thumbnail(path, 32, &error, &info);
        auto screen = PhotoDecoder::fitting(path, 1334, 750);
        auto kept = PhotoDecoder::thumbnails(path, 32, 64);
        auto picture = kit::Image::fromFile(path);
        if (!c.refusal) {
            EXPECT_TRUE(thumb) << error;
            EXPECT_TRUE(screen && kept);
            EXPECT_TRUE(picture && picture->pixels());
            continue;
        }
        EXPECT_FALSE(thumb || screen || kept);
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        if (c.rule == Rule::Cut) {
            // It stopped where its data did, not at the end of its picture.
            EXPECT_GT(info.decodedHeight, 0);
            EXPECT_LT(info.rowsFromData, info.decodedHeight / 2);
            // The pictures' loader shows a cut file as far as it goes, as before.
            continue;
        }
        if (picture) {
            EXPECT_EQ(picture->pixels(), nullptr);
        }
        if (c.rule == Rule::Chunks || c.rule == Rule::Scans) {
            auto file = kit::PhotoFile::open(path, nullptr);
            ASSERT_TRUE(file);
            auto refusal = file->decodeRefusal();
            ASSERT_TRUE(refusal);
            EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
        }
    }
}

// A calm picture: a gentle gradient, which a JPEG holds in few bytes.
kit::Pixels calmPixels(int width, int height) {
    return pickertest::filled(width, height, [&](int x, int y) {
        return 0xff000000u | std::uint32_t(120 + x * 60 / width) << 16 | std::uint32_t(140 + y * 60 / height) << 8 |
               200u;
    });
}

// JPEGs that real encoders, editors and damaged cards make are shown, and a
// decode's work follows what its data holds: a multi-scan decode ends at a
// scan whose data ran out or that refines what was refined, so scans with
// nothing in them cost nothing; a restart interval that runs short is no
// end of the data.
TEST_F(PhotoDecoderTest, JpegsAreShownAtTheCostOfWhatTheirDataHolds) {
    const kit::Data progressive = hostile::progressiveJpeg(phototest::noisePixels(64, 48));
    const kit::Data arithmetic = hostile::jpeg(phototest::noisePixels(64, 48), 90, {true, false, false, true});
    const int ownScans = int(hostile::scanSpans(progressive).size());
    const int ownArithmeticScans = int(hostile::scanSpans(arithmetic).size());
    ASSERT_EQ(ownScans, 10);
    ASSERT_EQ(ownArithmeticScans, 10);
    // A calm 4:4:4 export: its coefficients (24 MB) are more than 16 MB and
    // 64 bytes per byte of its file allow, and less than a 12-megapixel
    // photo's.
    const kit::Data calm = hostile::jpeg(calmPixels(2000, 2000), 90, {true, true, false});
    ASSERT_GT(2000ll * 2000 * 6, kit::DecodeBudget::allowance(static_cast<long long>(calm.size())));
    // Restart markers after every MCU row (40 MCUs of 16 x 16).
    const kit::Data restarts =
        hostile::jpeg(phototest::noisePixels(640, 480), 85, {false, false, false, false, 40});
    ASSERT_GT(hostile::restartMarkers(restarts).size(), 20u);
    struct Case {
        const char* name;
        kit::Data data;
        int maxScansRead;     // 0: any
        bool rowsFromAllData;  // rowsFromData reaches (near) the bottom
    };
    const Case cases[] = {
        {"calm-progressive-444.jpg", calm, 0, true},
        // An editor's long history as extended XMP (kept, it would take
        // the memory the coefficients need).
        {"progressive-with-5mb-of-xmp.jpg",
         hostile::withApp1(hostile::progressiveJpeg(phototest::noisePixels(640, 480)), hostile::extendedXmp(5u << 20)),
         0, true},
        // Scans whose data was lost: the decode ends at the first.
        {"scans-without-data.jpg", hostile::withoutScanData(progressive, 2), 3, true},
        {"arithmetic-scans-without-data.jpg", hostile::withoutScanData(arithmetic, 2), 3, true},
        // The last refinement again and again, each with its data.
        {"repeated-refinement.jpg", hostile::withLastScanRepeated(progressive, 40), ownScans + 1, true},
        // Scans that end a few bytes short, in their last row of blocks,
        // are read to their end, and the scans after them too.
        {"last-scan-short.jpg", hostile::withScanShort(progressive, 9, 8), ownScans, true},
        {"middle-scan-short.jpg", hostile::withScanShort(progressive, 4, 8), ownScans, true},
        {"restarts-damaged-interval.jpg", hostile::withDamagedInterval(restarts, 3), 0, true},
        {"restarts-short-intervals.jpg", hostile::withShortIntervals(restarts), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.data);
        std::string error;
        PhotoDecoder::DecodeInfo info;
        auto thumb = PhotoDecoder::thumbnail(path, 32, &error, &info);
        EXPECT_TRUE(thumb) << error;
        if (!thumb) continue;
        EXPECT_TRUE(PhotoDecoder::fitting(path, 1334, 750, &error)) << error;
        EXPECT_TRUE(PhotoDecoder::thumbnails(path, 32, 64, &error)) << error;
        if (c.maxScansRead > 0) {
            EXPECT_LE(info.scansRead, c.maxScansRead);
            // No scan beyond those was walked.
            const long long blocksPerScan = (64 / 8) * (48 / 8) * 3;
            EXPECT_LE(info.blocksWalked, blocksPerScan * c.maxScansRead);
        }
        if (c.rowsFromAllData) {
            EXPECT_GE(info.rowsFromData, info.decodedHeight - 2);
        }
    }
    // Those whose scans were short read every scan.
    for (const char* name : {"last-scan-short.jpg", "middle-scan-short.jpg"}) {
        PhotoDecoder::DecodeInfo info;
        ASSERT_TRUE(PhotoDecoder::thumbnail(dir.file(name), 32, nullptr, &info));
        EXPECT_EQ(info.scansRead, ownScans) << name;
    }
}

// CMYK and YCCK JPEGs (print and stock files) are turned into RGB, their
// values inverted where an Adobe marker says they are stored so.
TEST_F(PhotoDecoderTest, CmykAndYcckJpegsAreShownInTheirColours) {
    const std::uint8_t red[4] = {0, 255, 255, 0};     // magenta and yellow ink
    const std::uint8_t blue[4] = {255, 255, 0, 0};    // cyan and magenta ink
    const std::uint8_t black[4] = {0, 0, 0, 255};     // black ink alone
    struct Case {
        const char* name;
        bool ycck, adobe;
    };
    const Case cases[] = {{"cmyk.jpg", false, false}, {"cmyk-adobe.jpg", false, true}, {"ycck-adobe.jpg", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, hostile::cmykJpeg(128, 64, red, blue, c.ycck, c.adobe));
        std::string error;
        auto screen = PhotoDecoder::fitting(path, 1334, 750, &error);
        ASSERT_TRUE(screen) << error;
        EXPECT_TRUE(near(screen->at(16, 32), kRed)) << std::hex << screen->at(16, 32);
        EXPECT_TRUE(near(screen->at(112, 32), kBlue)) << std::hex << screen->at(112, 32);
        EXPECT_EQ(screen->at(16, 32) >> 24, 0xffu);
        const std::string dark = write(std::string("black-") + c.name, hostile::cmykJpeg(64, 64, black, black, c.ycck, c.adobe));
        auto thumb = PhotoDecoder::thumbnail(dark, 16, &error);
        ASSERT_TRUE(thumb) << error;
        EXPECT_TRUE(near(thumb->at(8, 8), 0xff000000u)) << std::hex << thumb->at(8, 8);
    }
}

// The thumbnail of the photo asked for under a token cancelled before it:
// it fails with the cancel's reason; answers what the decode told.
PhotoDecoder::DecodeInfo cancelledThumbnail(const std::string& path, int side) {
    auto token = kit::DecodeCancel::makeToken();
    kit::DecodeCancel::cancel(token);
    kit::DecodeCancel::Watch watch(token);
    std::string error;
    PhotoDecoder::DecodeInfo info;
    EXPECT_FALSE(PhotoDecoder::thumbnail(path, side, &error, &info));
    EXPECT_EQ(error, kit::DecodeCancel::message());
    return info;
}

// A decode whose token is cancelled stops with the reason: one cancelled
// before it starts reads nothing, and one waiting for room in the shared
// budget leaves the line and does not decode.
TEST_F(PhotoDecoderTest, ACancelledJpegDecodeStops) {
    const std::string path = write("calm.jpg", hostile::jpeg(calmPixels(2000, 2000), 90, {true, true, false}));
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::string small = write("small.jpg", hostile::jpeg(phototest::noisePixels(64, 48), 90, {progressive}));
        const PhotoDecoder::DecodeInfo info = cancelledThumbnail(small, 32);
        // Not even its header was read.
        EXPECT_EQ(info.sourceWidth, 0);
        EXPECT_EQ(info.scansRead, 0);
    }
    // The whole shared budget is taken: the decode (24 MB) waits for room.
    auto all = kit::DecodeBudget::shared().reserve(kit::DecodeBudget::kSharedBytes);
    ASSERT_EQ(all.bytes(), kit::DecodeBudget::kSharedBytes);
    auto token = kit::DecodeCancel::makeToken();
    std::string error;
    PhotoDecoder::DecodeInfo info;
    bool decoded = true;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        kit::DecodeCancel::Watch watch(token);
        decoded = bool(PhotoDecoder::thumbnail(path, 32, &error, &info));
        done = true;
    });
    while (kit::DecodeBudget::shared().waiting() == 0 && !done) std::this_thread::yield();
    EXPECT_FALSE(done) << "the decode did not wait for room: " << error;
    kit::DecodeCancel::cancel(token);
    worker.join();
    EXPECT_FALSE(decoded);
    EXPECT_EQ(error, kit::DecodeCancel::message());
    EXPECT_EQ(info.blocksWalked, 0);
}

// A screenshot and a scan show their pictures, scaled as they are read.
TEST_F(PhotoDecoderTest, ScreenshotsAndScansShowTheirPictures) {
    const std::string shot = write("shot.png", screenshotPng(1500, 800));
    const std::string page = write("page.png", scanPng(1240, 1754));
    PhotoDecoder::DecodeInfo info;
    auto screen = PhotoDecoder::fitting(shot, 1000, 750, nullptr, &info);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 1000);
    EXPECT_EQ(screen->height, 533);
    EXPECT_EQ(info.rowsFromData, 800);
    EXPECT_EQ(screen->at(500, 10), 0xff285ac8u);   // the title bar
    EXPECT_EQ(screen->at(980, 400), 0xffecececu);  // the window
    auto scanned = PhotoDecoder::fitting(page, 1334, 375);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->width, 375);
    EXPECT_EQ(scanned->height, 530);
    EXPECT_EQ(scanned->at(50, 75), 0xff000000u);  // the block
    EXPECT_EQ(scanned->at(350, 1), 0xffffffffu);  // the margin
    auto thumb = PhotoDecoder::thumbnail(page, 100);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->at(15, 5), 0xff000000u);
    EXPECT_EQ(thumb->at(2, 50), 0xffffffffu);
}

// Every colour type and bit depth, interlaced or not, decodes to its pixels
// (premultiplied; 16-bit samples by their high byte), and an interlaced
// picture wanted small reads only the passes its outputs need.
TEST_F(PhotoDecoderTest, PngPicturesOfEveryKindDecodeToTheirPixels) {
    constexpr int kWidth = 37, kHeight = 29;  // partial Adam7 blocks both ways
    struct Rgba {
        int r, g, b, a;
    };
    auto colour = [](int x, int y) { return Rgba{x * 7 % 256, y * 9 % 256, (x + y) * 5 % 256, (x * y * 3) % 256}; };
    auto word = [](Rgba c) {
        auto pre = [&](int v) { return std::uint32_t((v * c.a + 127) / 255); };
        return std::uint32_t(c.a) << 24 | pre(c.r) << 16 | pre(c.g) << 8 | pre(c.b);
    };
    enum class Kind { Rgb8, Rgba8, Rgb16, Rgba16, Grey1, Grey8Transparent, GreyAlpha16, Palette4 };
    struct Case {
        const char* name;
        Kind kind;
        bool interlaced;
    };
    const Case cases[] = {
        {"rgb8", Kind::Rgb8, false},          {"rgb8-adam7", Kind::Rgb8, true},
        {"rgba8-adam7", Kind::Rgba8, true},   {"rgb16", Kind::Rgb16, false},
        {"rgba16-adam7", Kind::Rgba16, true}, {"grey1-adam7", Kind::Grey1, true},
        {"grey8-trns", Kind::Grey8Transparent, false}, {"grey-alpha16-adam7", Kind::GreyAlpha16, true},
        {"palette4-trns-adam7", Kind::Palette4, true},
    };
    const Rgba paletteColours[4] = {{255, 0, 0, 255}, {0, 128, 255, 128}, {10, 20, 30, 0}, {200, 200, 0, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostile::PngKind kind;
        kind.interlaced = c.interlaced;
        // What each kind holds at (x, y), as 8-bit RGBA.
        std::function<Rgba(int, int)> expected;
        std::function<void(int, png_bytep)> row;
        switch (c.kind) {
            case Kind::Rgb8:
                expected = [&](int x, int y) { Rgba v = colour(x, y); v.a = 255; return v; };
                row = [&](int y, png_bytep r) {
                    for (int x = 0; x < kWidth; ++x) {
                        const Rgba v = colour(x, y);
                        r[x * 3] = png_byte(v.r), r[x * 3 + 1] = png_byte(v.g), r[x * 3 + 2] = png_byte(v.b);
                    }
                };
                break;
            case Kind::Rgba8:
                kind.colorType = PNG_COLOR_TYPE_RGBA;
                expected = colour;
                row = [&](int y, png_bytep r) {
                    for (int x = 0; x < kWidth; ++x) {
                        const Rgba v = colour(x, y);
                        png_bytep p = r + x * 4;
                        p[0] = png_byte(v.r), p[1] = png_byte(v.g), p[2] = png_byte(v.b), p[3] = png_byte(v.a);
                    }
                };
                break;
            case Kind::Rgb16:
            case Kind::Rgba16: {
                const bool alpha = c.kind == Kind::Rgba16;
                kind.colorType = alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
                kind.bitDepth = 16;
                expected = [&, alpha](int x, int y) { Rgba v = colour(x, y); if (!alpha) v.a = 255; return v; };
                row = [&, alpha](int y, png_bytep r) {
                    const int channels = alpha ? 4 : 3;
                    for (int x = 0; x < kWidth; ++x) {
                        const Rgba v = colour(x, y);
                        const int samples[4] = {v.r, v.g, v.b, v.a};
                        for (int k = 0; k < channels; ++k) {
                            r[(x * channels + k) * 2] = png_byte(samples[k]);
                            r[(x * channels + k) * 2 + 1] = png_byte(x * 31 + k);  // low byte: dropped
                        }
                    }
                };
                break;
            }
            case Kind::Grey1:
                kind.colorType = PNG_COLOR_TYPE_GRAY;
                kind.bitDepth = 1;
                expected = [](int x, int y) { int v = (x * 3 + y) % 5 < 2 ? 255 : 0; return Rgba{v, v, v, 255}; };
                row = [&](int y, png_bytep r) {
                    std::memset(r, 0, (kWidth + 7) / 8);
                    for (int x = 0; x < kWidth; ++x)
                        if (expected(x, y).r) r[x / 8] = png_byte(r[x / 8] | (0x80 >> (x % 8)));
                };
                break;
            case Kind::Grey8Transparent:
                kind.colorType = PNG_COLOR_TYPE_GRAY;
                kind.hasTransparent = true;
                kind.transparent.gray = 40;
                expected = [](int x, int y) {
                    const int v = (x * 5 + y * 3) % 64;
                    return v == 40 ? Rgba{0, 0, 0, 0} : Rgba{v, v, v, 255};
                };
                row = [&](int y, png_bytep r) {
                    for (int x = 0; x < kWidth; ++x) r[x] = png_byte((x * 5 + y * 3) % 64);
                };
                break;
            case Kind::GreyAlpha16:
                kind.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
                kind.bitDepth = 16;
                expected = [&](int x, int y) { const Rgba v = colour(x, y); return Rgba{v.g, v.g, v.g, v.a}; };
                row = [&](int y, png_bytep r) {
                    for (int x = 0; x < kWidth; ++x) {
                        const Rgba v = colour(x, y);
                        r[x * 4] = png_byte(v.g), r[x * 4 + 1] = 0xff, r[x * 4 + 2] = png_byte(v.a), r[x * 4 + 3] = 0x7f;
                    }
                };
                break;
            case Kind::Palette4:
                kind.colorType = PNG_COLOR_TYPE_PALETTE;
                kind.bitDepth = 4;
                for (const Rgba& p : paletteColours) {
                    kind.palette.push_back(png_color{png_byte(p.r), png_byte(p.g), png_byte(p.b)});
                    kind.paletteAlpha.push_back(png_byte(p.a));
                }
                expected = [&](int x, int y) { return paletteColours[(x + 2 * y) % 4]; };
                row = [&](int y, png_bytep r) {
                    std::memset(r, 0, (kWidth + 1) / 2);
                    for (int x = 0; x < kWidth; ++x)
                        r[x / 2] = png_byte(r[x / 2] | (((x + 2 * y) % 4) << (x % 2 ? 0 : 4)));
                };
                break;
        }
        const std::string path = write(std::string(c.name) + ".png", hostile::pngOf(kWidth, kHeight, kind, row));
        PhotoDecoder::DecodeInfo info;
        std::string error;
        auto whole = PhotoDecoder::fitting(path, 100, 100, &error, &info);
        ASSERT_TRUE(whole) << error;
        ASSERT_EQ(whole->width, kWidth);
        ASSERT_EQ(whole->height, kHeight);
        EXPECT_EQ(info.decodedWidth, kWidth);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (whole->at(x, y) != word(expected(x, y)) && wrong++ < 3)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << whole->at(x, y) << " for "
                                  << word(expected(x, y));
    }

    // Wanted small, an interlaced picture reads its first passes: the
    // picture on a grid of every 4th pixel, twice the thumbnail's size.
    // They average to what the whole picture does.
    const kit::Pixels gradient = [] {
        kit::Pixels p;
        p.width = 640, p.height = 480, p.stride = 640 * 4;
        p.data.resize(std::size_t(p.stride) * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                std::uint8_t* q = &p.data[std::size_t(y) * std::size_t(p.stride) + std::size_t(x) * 4];
                q[0] = std::uint8_t(x * 255 / 639), q[1] = std::uint8_t(y * 255 / 479), q[2] = 90, q[3] = 255;
            }
        return p;
    }();
    auto rowOf = [&](int y, png_bytep r) {
        for (int x = 0; x < 640; ++x) {
            const std::uint8_t* q = &gradient.data[std::size_t(y) * std::size_t(gradient.stride) + std::size_t(x) * 4];
            r[x * 3] = q[2], r[x * 3 + 1] = q[1], r[x * 3 + 2] = q[0];
        }
    };
    hostile::PngKind adam7;
    adam7.interlaced = true;
    const std::string interlaced = write("gradient-adam7.png", hostile::pngOf(640, 480, adam7, rowOf));
    const std::string plain = write("gradient.png", hostile::pngOf(640, 480, hostile::PngKind{}, rowOf));
    PhotoDecoder::DecodeInfo info;
    auto small = PhotoDecoder::thumbnail(interlaced, 60, nullptr, &info);
    auto reference = PhotoDecoder::thumbnail(plain, 60);
    ASSERT_TRUE(small && reference);
    EXPECT_EQ(info.decodedWidth, 160);
    EXPECT_EQ(info.decodedHeight, 120);
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < 60; x += 7) {
            const std::uint32_t a = small->at(x, y), b = reference->at(x, y);
            for (int shift = 0; shift <= 16; shift += 8)
                EXPECT_LE(std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)), 3)
                    << x << "," << y << std::hex << " " << a << " " << b;
        }
}

// A picture's file (the camera's picture, a downloaded one) is decoded as
// the picker decodes it, fitted to the screen it is never drawn larger
// than, as stored (its orientation is the caller's), and drawn whole at its
// size.
TEST_F(PhotoDecoderTest, APicturesFileIsDecodedToTheScreenAndDrawnWhole) {
    kit::Settings::shared().set("device.screen.width", 375);
    kit::Settings::shared().set("device.screen.height", 667);
    kit::Settings::shared().set("device.screen.scale", 2);
    hostile::PngKind kind;
    kind.filter = PNG_FILTER_UP;
    const std::string path = write("wide.png", hostile::pngOf(2000, 1000, kind, [](int, png_bytep row) {
        for (int x = 0; x < 2000; ++x) {
            png_bytep p = row + x * 3;
            p[0] = x < 1000 ? 255 : 0, p[1] = 0, p[2] = x < 1000 ? 0 : 255;
        }
    }));
    auto picture = kit::Image::fromFile(path);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 2000);
    auto pixels = picture->pixels();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 1334);
    EXPECT_EQ(pixels->height, 667);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
    cairo_t* cr = cairo_create(surface);
    kit::Painter::image(cr, *picture, kit::Rect(0, 0, 200, 100), kit::ImageFit::ScaleToFill);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto drawn = [&](int x, int y) {
        std::uint32_t word;
        std::memcpy(&word, cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4,
                    4);
        return word;
    };
    EXPECT_EQ(drawn(10, 50), kRed);
    EXPECT_EQ(drawn(80, 50), kRed);
    EXPECT_EQ(drawn(190, 50), kBlue);
    EXPECT_EQ(drawn(199, 99), kBlue);
    cairo_surface_destroy(surface);

    const std::string turned = write("turned.jpg", pickertest::encode(pickertest::halves(320, 160, kRed, kBlue),
                                                                     [](Exiv2::ExifData& exif, Exiv2::XmpData&) {
                                                                         exif["Exif.Image.Orientation"] = std::uint16_t(6);
                                                                     }));
    auto photo = kit::Image::fromFile(turned);
    ASSERT_TRUE(photo && photo->pixels());
    EXPECT_EQ(photo->pixels()->width, 320);
    EXPECT_TRUE(near(photo->pixels()->at(10, 80), kRed));
    EXPECT_TRUE(near(photo->pixels()->at(310, 80), kBlue));
}

// A cancelled decode stops at its next row and says so.
TEST_F(PhotoDecoderTest, ACancelledPngDecodeStopsAtItsNextRow) {
    const std::string path = write("shot.png", screenshotPng(800, 600));
    const PhotoDecoder::DecodeInfo info = cancelledThumbnail(path, 160);
    EXPECT_EQ(info.sourceWidth, 800);
    EXPECT_EQ(info.rowsFromData, 0);
    EXPECT_TRUE(PhotoDecoder::thumbnail(path, 160));
}

// A photo whose only scan stops at a marker long before its picture does
// (data lost, the end-of-image marker kept) shows what it holds and grey
// below, and costs the rows it holds, not those its header claims.
TEST_F(PhotoDecoderTest, APhotoWhoseDataEndsEarlyShowsItsRowsAndGreyBelow) {
    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        const std::string path = write(grey ? "short-grey.jpg" : "short.jpg",
                                       hostile::baselineClaiming(4000, 4000, grey));
        PhotoDecoder::DecodeInfo info;
        std::string error;
        auto thumb = PhotoDecoder::thumbnail(path, 32, &error, &info);
        ASSERT_TRUE(thumb) << error;
        EXPECT_EQ(info.decodedHeight, 500);
        // One row of blocks holds data: 2 at an eighth, and a few more read
        // as the decoder finds the data gone.
        EXPECT_LT(info.rowsFromData, 16);
        EXPECT_TRUE(near(thumb->at(16, 31), 0xff808080u)) << std::hex << thumb->at(16, 31);
        auto screen = PhotoDecoder::fitting(path, 1334, 750);
        ASSERT_TRUE(screen);
        EXPECT_TRUE(near(screen->at(screen->width / 2, screen->height - 1), 0xff808080u));
    }
}

TEST_F(PhotoDecoderTest, PngPhotosAreScaledToo) {
    // PNG has no reduced decode: decoded whole, then scaled like the rest.
    kit::Pixels pixels = pickertest::halves(400, 200, kRed, kBlue);
    std::string path = dir.file("shot.png");
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        pixels.data.data(), CAIRO_FORMAT_ARGB32, pixels.width, pixels.height, pixels.stride);
    ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);

    EXPECT_EQ(PhotoDecoder::pixelSize(path), (kit::Size{400, 200}));
    auto thumb = PhotoDecoder::thumbnail(path, 100);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 100);
    EXPECT_TRUE(near(thumb->at(10, 50), kRed));
    EXPECT_TRUE(near(thumb->at(90, 50), kBlue));
    auto screen = PhotoDecoder::fitting(path, 200, 100);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 200);
    EXPECT_EQ(screen->height, 100);
}

TEST_F(PhotoDecoderTest, ExifOrientationParsingIsBoundsChecked) {
    // "Exif\0\0" + little-endian TIFF with one IFD0 entry: Orientation = 6.
    std::vector<std::uint8_t> good = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                                      1,   0,   0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0,
                                      0,   0,   0,    0};
    EXPECT_EQ(PhotoDecoder::exifOrientation(good.data(), good.size()), 6);
    // Every truncation of it answers "upright" without reading past the end.
    for (std::size_t n = 0; n < 28; ++n) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(PhotoDecoder::exifOrientation(cut.data(), cut.size()), 1) << n;
    }
    auto bad = good;
    bad[24] = 9;  // out of range
    EXPECT_EQ(PhotoDecoder::exifOrientation(bad.data(), bad.size()), 1);
    bad = good;
    bad[10] = 0xf0;  // IFD offset beyond the data
    EXPECT_EQ(PhotoDecoder::exifOrientation(bad.data(), bad.size()), 1);
    bad = good;
    bad[18] = 4;  // not a SHORT
    EXPECT_EQ(PhotoDecoder::exifOrientation(bad.data(), bad.size()), 1);
}

}  // namespace

TEST_F(PhotoDecoderTest, DecodesInAReusedBufferMatchFreshOnesAndLargeFilesAreReadToTheEnd) {
    // Noise compresses badly: the file spans several reads.
    auto noisy = kit::JpegEncoder::encode(phototest::noisePixels(1600, 1200), 0.9);
    ASSERT_TRUE(noisy);
    ASSERT_GT(noisy->size(), 600'000u);
    const std::string big = write("noisy.jpg", *noisy);
    const std::string small = write("small.jpg", phototest::makeJpeg(800, 600));
    const std::string cut =
        write("cut.jpg", kit::Data(noisy->begin(), noisy->begin() + std::ptrdiff_t(noisy->size() * 3 / 4)));
    std::vector<std::uint8_t> scratch;
    for (const std::string& path : {big, small, cut, big}) {
        SCOPED_TRACE(path);
        std::string freshError, reusedError;
        auto fresh = PhotoDecoder::thumbnails(path, 160, 256, &freshError);
        auto reused = PhotoDecoder::thumbnails(path, 160, 256, &reusedError, nullptr, nullptr, &scratch);
        ASSERT_EQ(bool(fresh), bool(reused));
        if (!fresh) {
            EXPECT_EQ(reusedError, "the file ends before its picture does");
            EXPECT_EQ(freshError, reusedError);
            EXPECT_GT(scratch.capacity(), 0u) << "the buffer went back to its owner";
            continue;
        }
        EXPECT_EQ(fresh->square.data, reused->square.data);
        EXPECT_EQ(fresh->upright.width, reused->upright.width);
        EXPECT_EQ(fresh->upright.data, reused->upright.data);
        // The caller hands the decode's storage back for the next one.
        scratch = std::move(reused->upright.data);
    }
}
