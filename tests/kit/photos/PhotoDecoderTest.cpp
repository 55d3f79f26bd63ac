#include <cairo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "PickerTestSupport.h"
#include "kit/photos/PhotoAsset.h"
#include "kit/photos/PhotoDecoder.h"
#include "kit/foundation/DecodeBudget.h"
#include "kit/foundation/DecodeCancel.h"
#include "kit/foundation/PhotoFile.h"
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
    kit::Pixels p;
    p.width = width;
    p.height = height;
    p.stride = width * 4;
    p.data.resize(std::size_t(p.stride) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t word = 0xff000000u | std::uint32_t(120 + x * 60 / width) << 16 |
                                       std::uint32_t(140 + y * 60 / height) << 8 | 200u;
            std::memcpy(p.data.data() + std::size_t(y) * std::size_t(p.stride) + std::size_t(x) * 4, &word, 4);
        }
    return p;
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

// A decode whose token is cancelled stops with the reason: one cancelled
// before it starts reads nothing, and one waiting for room in the shared
// budget leaves the line and does not decode.
TEST_F(PhotoDecoderTest, ACancelledJpegDecodeStops) {
    const std::string path = write("calm.jpg", hostile::jpeg(calmPixels(2000, 2000), 90, {true, true, false}));
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::string small = write("small.jpg", hostile::jpeg(phototest::noisePixels(64, 48), 90, {progressive}));
        auto token = kit::DecodeCancel::makeToken();
        kit::DecodeCancel::cancel(token);
        kit::DecodeCancel::Watch watch(token);
        std::string error;
        PhotoDecoder::DecodeInfo info;
        EXPECT_FALSE(PhotoDecoder::thumbnail(small, 32, &error, &info));
        EXPECT_EQ(error, kit::DecodeCancel::message());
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
