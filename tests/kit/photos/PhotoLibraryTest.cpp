/*
 * Tests how kit::PhotoLibrary stores photos. The fixture writes source photos into a temporary
 * folder: JPEGs come from the phototest helpers and PNGs are drawn with cairo. Its write helper
 * calls writeImage and runs the main loop until the completion callback delivers an asset URL or
 * an error. The tests cover naming (IMG_0001.JPG upward), lossless copying of image segments and
 * trailers, and replacement of the GPS block. They also check error messages, that no partial or
 * temporary file is left, cleanup of stale temporary files when a library is opened, and the
 * settings-driven folder.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <limits>

#include "kit/photos/ImageProperties.h"
#include "kit/photos/PhotoLibrary.h"
#include "kit/photos/PhotoTestSupport.h"
#include "support/HostilePhotos.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
namespace Key = kit::ImageProperty;
using phototest::block;
using phototest::folderNames;
using phototest::number;
using phototest::text;

class PhotoLibraryTest : public testsupport::KitTest {
protected:
    // Runs after the base setup so that dir_ exists. The library folder is only named here, not
    // created. It contains a space, which the asset URL later shows as %20.
    void SetUp() override {
        KitTest::SetUp();
        library_ = dir_.file("My Photos");
    }

    // A camera-like JPEG in the source folder.
    std::string cameraPhoto(const std::string& name = "camera.jpg", int width = 320,
                            int height = 240) {
        // The photo goes into the temporary folder, not the library. It carries
        // phototest::cameraTags, which the first test reads back as make, model, orientation,
        // exposure and dates.
        std::string path = dir_.file(name);
        phototest::writeFile(path, phototest::makeJpeg(width, height, phototest::cameraTags));
        return path;
    }

    std::string pngPhoto(const std::string& name) {
        // Draws a 20×10 image filled with opaque blue. Cairo's ARGB32 layout is 0xAARRGGBB, so the
        // pixel reads back later as 0xff0000ff.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 10);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        std::string path = dir_.file(name);
        // A failed PNG write is reported as a test failure, but the path is still returned.
        EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(surface);
        return path;
    }

    // Builds a new PhotoLibrary on every call, so a changed library_ (as in the failure cases)
    // takes effect. If the loop gives up before the callback runs, a default Result is returned.
    kit::PhotoLibrary::Result write(std::shared_ptr<kit::Image> image, kit::Dictionary metadata) {
        kit::PhotoLibrary::Result result;
        bool done = false;
        // The callback captures result and done by reference. This is only sound because the loop
        // below runs until done is set.
        kit::PhotoLibrary(library_).writeImage(
            std::move(image), std::move(metadata),
            [&](std::optional<std::string> url, std::optional<std::string> error) {
                result = {std::move(url), std::move(error)};
                done = true;
            });
        // The callback must not run inside writeImage itself. Completion has to be delivered
        // asynchronously.
        EXPECT_FALSE(done) << "completes later, on the main run loop";
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return result;
    }

    // Shapes a GPS block the way a photo writer passes one in: sign-free magnitudes as float, with
    // the hemisphere in the Ref keys. The first test expects this timestamp to be stored as time
    // "05:06:07.250" and date "2026:03:04". It also expects the altitude of -1 to become 1 with
    // AltitudeRef 1.
    static kit::Dictionary writerGps(double latitude, double longitude) {
        return kit::Dictionary{
            {Key::kGPSTimeStamp, kit::Date{1772600767.25}},
            {Key::kGPSLatitudeRef, latitude < 0 ? "S" : "N"},
            {Key::kGPSLatitude, float(std::fabs(latitude))},
            {Key::kGPSLongitudeRef, longitude < 0 ? "W" : "E"},
            {Key::kGPSLongitude, float(std::fabs(longitude))},
            {Key::kGPSDOP, 200.0f},
            {Key::kGPSAltitude, -1.0f},
        };
    }

    // Temporary folder for source photos and the library. It belongs to this fixture instance.
    testsupport::TempDir dir_;
    std::string library_;
};

// The only metadata passed in is a GPS block. Everything else in the stored copy must come from
// the source file.
TEST_F(PhotoLibraryTest, StoresALosslessCopyWithItsOwnTagsAndTheNewGpsBlock) {
    std::string source = cameraPhoto();
    kit::Data original = phototest::readFile(source);

    auto result = write(kit::Image::fromFile(source),
                        kit::Dictionary{{Key::kGPSDictionary, writerGps(-33.868, 151.2086)}});

    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_TRUE(result.assetURL);
    // The space in "My Photos" is percent-encoded in the URL.
    EXPECT_EQ(*result.assetURL, "file://" + dir_.path() + "/My%20Photos/IMG_0001.JPG");
    std::string stored = kit::PhotoLibrary(library_).pathForAssetURL(*result.assetURL);
    EXPECT_EQ(stored, library_ + "/IMG_0001.JPG");
    EXPECT_EQ(folderNames(library_), std::vector<std::string>{"IMG_0001.JPG"});
    EXPECT_EQ(phototest::readFile(source), original) << "the source is never modified";

    kit::Data copy = phototest::readFile(stored);
    // Only the metadata may differ. The quantisation tables, frame header and scan data must match
    // the source byte for byte.
    EXPECT_EQ(phototest::imageSegments(copy), phototest::imageSegments(original))
        << "tables, frame and scan are byte-identical";

    kit::Dictionary properties = phototest::propertiesOf(stored);
    EXPECT_EQ(number(properties, Key::kPixelWidth), 320);
    EXPECT_EQ(number(properties, Key::kOrientation), 6);
    auto tiff = block(properties, Key::kTIFFDictionary);
    EXPECT_EQ(text(tiff, "Make"), "Phonemaker");
    EXPECT_EQ(text(tiff, "Model"), "Phone 7");
    auto exif = block(properties, Key::kExifDictionary);
    EXPECT_EQ(text(exif, "DateTimeOriginal"), "2025:06:01 10:20:30");
    EXPECT_NEAR(number(exif, "ExposureTime"), 1.0 / 120, 1e-12);

    auto gps = block(properties, Key::kGPSDictionary);
    EXPECT_EQ(text(gps, Key::kGPSLatitudeRef), "S");
    // The stored latitude equals the float conversion of 33.868 exactly, not the double. This
    // follows from writerGps narrowing to float.
    EXPECT_EQ(float(number(gps, Key::kGPSLatitude)), 33.868f);
    EXPECT_NEAR(number(gps, Key::kGPSLatitude), double(33.868f), 1e-9);
    EXPECT_EQ(text(gps, Key::kGPSLongitudeRef), "E");
    EXPECT_EQ(float(number(gps, Key::kGPSLongitude)), 151.2086f);
    // A negative altitude is stored as its magnitude, with AltitudeRef 1 marking "below sea
    // level".
    EXPECT_EQ(number(gps, Key::kGPSAltitude), 1);
    EXPECT_EQ(number(gps, Key::kGPSAltitudeRef), 1);
    EXPECT_EQ(number(gps, Key::kGPSDOP), 200);
    EXPECT_EQ(text(gps, Key::kGPSTimeStamp), "05:06:07.250");
    EXPECT_EQ(text(gps, Key::kGPSDateStamp), "2026:03:04");
    // The camera photo's own GPS block had a Speed entry. Its absence shows the block was
    // replaced, not merged.
    EXPECT_FALSE(gps.contains("Speed")) << "the photo's old GPS block is gone";

    // The XMP packet keeps its other properties but no longer contradicts the GPS block.
    auto lock = kit::MetadataCodec::lock();
    // Reads the stored copy from memory while the codec lock is held, to check its XMP packet
    // directly.
    auto image = Exiv2::ImageFactory::open(copy.data(), long(copy.size()));
    image->readMetadata();
    // The XMP GPS latitude is removed, while unrelated XMP such as the title survives.
    EXPECT_EQ(image->xmpData().findKey(Exiv2::XmpKey("Xmp.exif.GPSLatitude")),
              image->xmpData().end());
    EXPECT_NE(image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.title")), image->xmpData().end());
}

TEST_F(PhotoLibraryTest, WithItsOwnPropertiesTheFileIsStoredAsItIs) {
    std::string source = cameraPhoto();
    // As the photo writer hands them over without a location: the file's
    // own GPS block read back, which must not be rewritten from that reading.
    kit::Dictionary own = phototest::propertiesOf(source);
    ASSERT_TRUE(own.contains(Key::kGPSDictionary));
    // Tries the file's own properties and also an empty dictionary. In both cases the copy must be
    // byte-identical to the source. Each iteration stores a new file, so the path is looked up
    // from the returned URL.
    for (const kit::Dictionary& metadata : {own, kit::Dictionary{}}) {
        auto result = write(kit::Image::fromFile(source), metadata);
        ASSERT_FALSE(result.error) << *result.error;
        std::string stored = kit::PhotoLibrary(library_).pathForAssetURL(*result.assetURL);
        EXPECT_EQ(phototest::readFile(stored), phototest::readFile(source));
    }
}

TEST_F(PhotoLibraryTest, AnImageWithoutAFileIsEncodedAsJpegWithTheMetadata) {
    // An image built from a colour has no source file to copy, so the library must encode it.
    auto image = kit::Image::withColor(kit::Color::rgba(1, 0, 0), kit::Size{40, 30});
    kit::Dictionary metadata{{Key::kOrientation, 8},
                             {Key::kTIFFDictionary, kit::Dictionary{{"Model", "Phone 7"}}},
                             {Key::kGPSDictionary, writerGps(40.0, -74.0)}};
    auto result = write(image, metadata);
    ASSERT_FALSE(result.error) << *result.error;
    std::string stored = library_ + "/IMG_0001.JPG";
    kit::Data bytes = phototest::readFile(stored);
    ASSERT_GE(bytes.size(), 3u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(bytes[0], 0xff);
    EXPECT_EQ(bytes[1], 0xd8);

    kit::Dictionary properties = phototest::propertiesOf(stored);
    EXPECT_EQ(number(properties, Key::kPixelWidth), 40);
    EXPECT_EQ(number(properties, Key::kPixelHeight), 30);
    EXPECT_EQ(number(properties, Key::kOrientation), 8);
    EXPECT_EQ(text(block(properties, Key::kTIFFDictionary), "Model"), "Phone 7");
    auto gps = block(properties, Key::kGPSDictionary);
    EXPECT_EQ(text(gps, Key::kGPSLatitudeRef), "N");
    EXPECT_EQ(number(gps, Key::kGPSLatitude), 40);
    EXPECT_EQ(text(gps, Key::kGPSLongitudeRef), "W");
    EXPECT_EQ(number(gps, Key::kGPSLongitude), 74);

    auto decoded = kit::Image::fromFile(stored)->pixels();
    ASSERT_TRUE(decoded);
    // Samples the centre pixel. JPEG is lossy, so the red channel (bits 16–23) only has to be near
    // 255 and green (bits 8–15) near 0.
    std::uint32_t centre = decoded->at(20, 15);
    EXPECT_GT((centre >> 16) & 0xff, 240u);
    EXPECT_LT((centre >> 8) & 0xff, 16u);
}

TEST_F(PhotoLibraryTest, ParallelWritesGetNewNamesAndNeverReplaceAFile) {
    fs::create_directories(library_);
    // With 0001 and 0003 already taken, the first write is expected to get 0004. The next number
    // follows the highest existing one, and the gap at 0002 is not filled.
    phototest::writeFile(library_ + "/IMG_0001.JPG", kit::Data{'k', 'e', 'e', 'p'});
    phototest::writeFile(library_ + "/IMG_0003.JPG", kit::Data{'k', 'e', 'e', 'p'});
    std::string source = cameraPhoto();
    // A file that appears after the library has looked at the folder.
    ASSERT_FALSE(write(kit::Image::fromFile(source), {}).error);
    EXPECT_TRUE(fs::exists(library_ + "/IMG_0004.JPG"));
    // 0005 is taken behind the library's back, so the parallel writes below must step over it
    // rather than overwrite it.
    phototest::writeFile(library_ + "/IMG_0005.JPG", kit::Data{'k', 'e', 'e', 'p'});

    const int writes = 8;
    std::vector<std::string> urls;
    int done = 0;
    // All eight writes start before the loop runs. The callbacks run on the main loop, so urls and
    // done are updated without locking.
    for (int i = 0; i < writes; ++i) {
        kit::PhotoLibrary(library_).writeImage(
            kit::Image::fromFile(source), kit::Dictionary{{Key::kGPSDictionary, writerGps(i, i)}},
            [&](std::optional<std::string> url, std::optional<std::string> error) {
                EXPECT_FALSE(error) << error.value_or("");
                if (url) urls.push_back(*url);
                ++done;
            });
    }
    ASSERT_TRUE(loop().runUntil([&] { return done == writes; }));
    // Every write is finished, so none may still be counted as pending.
    EXPECT_EQ(kit::PhotoLibrary::pendingWrites(), 0u);

    std::sort(urls.begin(), urls.end());
    // After sorting, std::unique returns end() only when no URL repeats.
    EXPECT_EQ(std::unique(urls.begin(), urls.end()), urls.end());
    auto names = folderNames(library_);
    // Eight new photos, the three "keep" files and IMG_0004 give writes + 4. Any extra entry would
    // be a leftover temporary file.
    EXPECT_EQ(names.size(), std::size_t(writes + 4)) << "no temporary file is left";
    for (const char* name : {"IMG_0001.JPG", "IMG_0003.JPG", "IMG_0005.JPG"})
        EXPECT_EQ(phototest::readFile(library_ + "/" + name), (kit::Data{'k', 'e', 'e', 'p'}))
            << name;
    for (const std::string& url : urls) {
        std::string path = kit::PhotoLibrary(library_).pathForAssetURL(url);
        EXPECT_EQ(number(phototest::propertiesOf(path), Key::kPixelWidth), 320) << path;
    }
}

TEST_F(PhotoLibraryTest, LargeHeadsAndTrailersAfterTheImageAreCopiedAsTheyAre) {
    // Metadata segments far beyond the first read of the head, and a long
    // trailer after the end of the image (as motion photos carry).
    kit::Data plain = phototest::makeJpeg(320, 240, phototest::cameraTags);
    // The search at the end expects each of the six added segments as a run of 1000 bytes of 'a',
    // 'b' and so on.
    kit::Data big = phototest::withLargeHead(plain, 6);
    // A 200000-byte trailer of 0x42 bytes is appended after the end-of-image marker.
    kit::Data trailer(200000, 0x42);
    big.insert(big.end(), trailer.begin(), trailer.end());
    std::string source = dir_.file("motion.jpg");
    phototest::writeFile(source, big);

    auto result = write(kit::Image::fromFile(source),
                        kit::Dictionary{{Key::kGPSDictionary, writerGps(-1, -2)}});
    ASSERT_FALSE(result.error) << *result.error;
    std::string stored = kit::PhotoLibrary(library_).pathForAssetURL(*result.assetURL);
    kit::Data copy = phototest::readFile(stored);
    // imageSegments of both files must agree, so the trailer must be carried over unchanged, not
    // dropped.
    EXPECT_EQ(phototest::imageSegments(copy), phototest::imageSegments(big))
        << "scan and trailer unchanged";
    for (int i = 0; i < 6; ++i) {
        kit::Data segment(1000, std::uint8_t('a' + i));
        EXPECT_NE(std::search(copy.begin(), copy.end(), segment.begin(), segment.end()), copy.end())
            << i;
    }
    auto gps = block(phototest::propertiesOf(stored), Key::kGPSDictionary);
    EXPECT_EQ(text(gps, Key::kGPSLatitudeRef), "S");
    EXPECT_EQ(text(gps, Key::kGPSLongitudeRef), "W");
}

TEST_F(PhotoLibraryTest, TheEndOfTheImageIsFoundBehindAnyTrailer) {
    // The end-of-image marker is looked for from the end of the file in
    // growing chunks; these trailers put it at the very end, across the
    // chunks' boundaries and far behind them.
    const kit::Data plain = phototest::makeJpeg(320, 240, phototest::cameraTags);
    // Checks that the generated JPEG ends with FF D9, the end-of-image marker. This is what the
    // zero-length trailer relies on.
    ASSERT_EQ(plain[plain.size() - 2], 0xff);
    ASSERT_EQ(plain[plain.size() - 1], 0xd9);
    const kit::Dictionary gps{{Key::kGPSDictionary, writerGps(3, 4)}};
    // The sizes put the marker at the very end of the file, at the edges of a 4096-byte chunk, and
    // well beyond several chunks.
    for (std::size_t trailer : {0u, 1u, 4094u, 4095u, 4096u, 70000u, 1200000u}) {
        SCOPED_TRACE(trailer);
        kit::Data photo = plain;
        // Appends trailer bytes of 0x42, a value that cannot form an FF D9 pair.
        photo.insert(photo.end(), trailer, 0x42);
        std::string source = dir_.file("trailer.jpg");
        phototest::writeFile(source, photo);
        auto result = write(kit::Image::fromFile(source), gps);
        ASSERT_FALSE(result.error) << *result.error;
        // Each iteration stores another copy in the same library, so the path comes from the
        // returned URL.
        kit::Data copy = phototest::readFile(kit::PhotoLibrary(library_).pathForAssetURL(*result.assetURL));
        EXPECT_EQ(phototest::imageSegments(copy), phototest::imageSegments(photo));

        // The same file without its marker is cut short.
        photo[plain.size() - 2] = photo[plain.size() - 1] = 0x42;
        phototest::writeFile(source, photo);
        result = write(kit::Image::fromFile(source), gps);
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->find("truncated or corrupt"), std::string::npos) << *result.error;
    }
}

TEST_F(PhotoLibraryTest, APngPhotoStaysAPng) {
    std::string source = pngPhoto("drawing.png");

    auto result = write(kit::Image::fromFile(source),
                        kit::Dictionary{{Key::kGPSDictionary, writerGps(12.5, 99)}});
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(folderNames(library_), std::vector<std::string>{"IMG_0001.PNG"});
    std::string stored = library_ + "/IMG_0001.PNG";
    auto properties = phototest::propertiesOf(stored);
    EXPECT_EQ(number(properties, Key::kPixelWidth), 20);
    EXPECT_EQ(number(block(properties, Key::kGPSDictionary), Key::kGPSLatitude), 12.5);
    auto pixels = kit::Image::fromFile(stored)->pixels();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->at(3, 3), 0xff0000ffu);
}

TEST_F(PhotoLibraryTest, APngWhoseCompressedTextUnpacksBeyondWhatASaveTakesIsRefusedSayingSo) {
    // The metadata reader unpacks a compressed text into at most 128 KB, or
    // twice its packed size: a text beyond that is named; every text within
    // it saves, and is kept.
    const kit::Data plain = phototest::readFile(pngPhoto("plain.png"));
    std::string incompressible;
    // A linear congruential sequence maps to the 94 printable characters from '!' to '~'. The
    // 200000 bytes barely compress, so twice the packed size exceeds the unpacked size and the
    // text is allowed.
    for (unsigned i = 0, x = 12345; i < 200000; ++i, x = x * 1103515245 + 12345)
        incompressible.push_back(char('!' + (x >> 16) % 94));
    struct Case {
        const char* name;
        kit::Data chunk;
        // The fragment the error must contain, or nullptr when the photo should save.
        const char* refusal;  // what the error names; nullptr when the photo saves
    };
    const std::vector<Case> cases = {
        {"a megabyte of zeros in a zTXt chunk", hostile::textChunk("zTXt", "Comment", std::string(1 << 20, '\0')),
         "compressed text chunk (zTXt \"Comment\") unpacks to more than 131072 bytes"},
        {"one byte beyond 128 KB in a zTXt chunk", hostile::textChunk("zTXt", "Comment", std::string(131073, 'a')),
         "compressed text chunk (zTXt \"Comment\") unpacks to more than 131072 bytes"},
        {"a megabyte in a packed iTXt chunk", hostile::textChunk("iTXt", "Title", std::string(1 << 20, 'a')),
         "compressed text chunk (iTXt \"Title\") unpacks to more than 131072 bytes"},
        {"128 KB in a zTXt chunk", hostile::textChunk("zTXt", "Comment", std::string(131072, 'a')), nullptr},
        {"200 KB hardly packed in a zTXt chunk", hostile::textChunk("zTXt", "Comment", incompressible), nullptr},
        {"a megabyte in an unpacked iTXt chunk", hostile::textChunk("iTXt", "Title", std::string(1 << 20, 'a'), false),
         nullptr},
    };
    const kit::Dictionary gps{{Key::kGPSDictionary, writerGps(12.5, 99)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the library before each case so that the "nothing stored" check only sees this
        // case.
        fs::remove_all(library_);
        ASSERT_FALSE(c.chunk.empty());
        const std::string source = dir_.file("text.png");
        phototest::writeFile(source, hostile::withChunks(plain, {c.chunk}));
        // The image is built from the path with the drawn PNG's 20×10 size, so the library reads
        // the file itself.
        auto result = write(std::make_shared<kit::Image>(source, 20, 10, 1.0), gps);
        if (c.refusal) {
            ASSERT_TRUE(result.error);
            EXPECT_NE(result.error->find("Cannot save " + source + ": its " + c.refusal), std::string::npos)
                << *result.error;
            // A refusal over text size must not be reported as corruption.
            EXPECT_EQ(result.error->find("corrupt"), std::string::npos) << *result.error;
            EXPECT_TRUE(folderNames(library_).empty());
            continue;
        }
        ASSERT_FALSE(result.error) << *result.error;
        const std::string stored = kit::PhotoLibrary(library_).pathForAssetURL(*result.assetURL);
        EXPECT_EQ(number(block(phototest::propertiesOf(stored), Key::kGPSDictionary), Key::kGPSLatitude), 12.5);
        const kit::Data copy = phototest::readFile(stored);
        // The hostile chunk must appear in the copy byte for byte.
        EXPECT_NE(std::search(copy.begin(), copy.end(), c.chunk.begin(), c.chunk.end()), copy.end())
            << "the text is kept as it was";
    }
}

TEST_F(PhotoLibraryTest, OpeningRemovesTemporaryFilesNoWriterHolds) {
    fs::create_directories(library_);
    // Names starting with ".placetag-" and ending in ".tmp" are the library's temporary files. The
    // ".hidden.tmp" file does not match that pattern.
    std::string left = library_ + "/.placetag-AbC123.tmp";
    std::string fresh = library_ + "/.placetag-FrE456.tmp";
    std::string live = library_ + "/.placetag-XyZ789.tmp";
    std::string other = library_ + "/.hidden.tmp";
    for (const auto& path : {left, fresh, live, other}) phototest::writeFile(path, kit::Data{1, 2, 3});
    // Only this leftover is aged by an hour. The fresh one still has to go, which shows age plays
    // no part.
    fs::last_write_time(left, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // A writer (of this or another process) holds its file locked.
    int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    kit::PhotoLibrary library(library_);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(fresh)) << "a leftover goes at once, whatever its age";
    EXPECT_TRUE(fs::exists(live)) << "a write in progress is left alone";
    EXPECT_TRUE(fs::exists(other)) << "files that are not ours are left alone";
    ::close(held);
    // Once the lock is released, a second sweep removes exactly that one file and returns a count
    // of 1.
    EXPECT_EQ(library.removeLeftoverTempFiles(), 1u);
    EXPECT_FALSE(fs::exists(live));
}

TEST_F(PhotoLibraryTest, FailedWritesSayWhatAndWhereAndLeaveNothingBehind) {
    std::string good = cameraPhoto("good.jpg");
    kit::Data goodBytes = phototest::readFile(good);
    auto imageAt = [](const std::string& path) {
        return std::make_shared<kit::Image>(path, 320, 240, 1.0);
    };

    std::string truncated = dir_.file("truncated.jpg");
    phototest::writeFile(truncated,
                         kit::Data(goodBytes.begin(),
                                   goodBytes.begin() + std::ptrdiff_t(goodBytes.size() * 6 / 10)));
    std::string text = dir_.file("notes.jpg");
    phototest::writeFile(text, kit::Data{'h', 'e', 'l', 'l', 'o'});
    std::string brokenHeader = dir_.file("broken.jpg");
    kit::Data broken = goodBytes;
    // Bytes 2–3 are the first marker after start-of-image, and bytes 4–5 are its big-endian
    // length. 0xFFFF together with the 2000-byte cut makes that segment overrun the file.
    broken[4] = 0xff;  // the first segment's length runs past the end of the file
    broken[5] = 0xff;
    broken.resize(2000);
    phototest::writeFile(brokenHeader, broken);
    kit::Data png = phototest::readFile(pngPhoto("whole.png"));
    std::string truncatedPng = dir_.file("truncated.png");
    // Drops the last 20 bytes, so the PNG ends before its final chunks are complete.
    phototest::writeFile(truncatedPng, kit::Data(png.begin(), png.end() - 20));
    std::string blocker = dir_.file("blocker");
    // A regular file used both as a library path and as the parent of one, so that creating the
    // folder fails.
    phototest::writeFile(blocker, kit::Data{'x'});
    // Found by the photo_writer fuzz target: a PNG without its header chunk
    // was "saved" without the GPS block.
    std::string headless = testsupport::sourceDir() + "/tests/fuzz/corpus/photo_writer/crash-png-without-header";

    kit::Dictionary nanGps = writerGps(0, 0);
    // Only the latitude becomes NaN. The error must name that key and say it is not finite.
    nanGps.set(Key::kGPSLatitude, std::numeric_limits<double>::quiet_NaN());

    struct Case {
        const char* name;
        std::shared_ptr<kit::Image> image;
        kit::Dictionary metadata;
        std::string library;
        std::vector<std::string> mentions;
    };
    const kit::Dictionary gps{{Key::kGPSDictionary, writerGps(1, 2)}};
    const std::vector<Case> cases = {
        {"missing file",
         imageAt(dir_.file("gone.jpg")),
         gps,
         library_,
         {dir_.file("gone.jpg"), "No such file"}},
        {"truncated JPEG", imageAt(truncated), gps, library_, {truncated, "truncated or corrupt"}},
        {"truncated PNG",
         imageAt(truncatedPng),
         gps,
         library_,
         {truncatedPng, "truncated or corrupt"}},
        {"not an image", imageAt(text), gps, library_, {text, "not a JPEG or PNG"}},
        {"PNG without a header chunk", imageAt(headless), gps, library_, {headless, "GPS"}},
        {"broken segment",
         imageAt(brokenHeader),
         gps,
         library_,
         {brokenHeader, "truncated or corrupt"}},
        {"library folder under a file",
         imageAt(good),
         gps,
         blocker + "/photos",
         {blocker + "/photos", "photo library folder"}},
        {"library folder is a file", imageAt(good), gps, blocker, {blocker, "not a folder"}},
        {"latitude not finite",
         imageAt(good),
         kit::Dictionary{{Key::kGPSDictionary, nanGps}},
         library_,
         {"Latitude", "not finite"}},
        {"no image", nullptr, gps, library_, {"no image"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own library path. SetUp restores the default for the next test.
        library_ = c.library;
        auto result = write(c.image, c.metadata);
        EXPECT_FALSE(result.assetURL);
        ASSERT_TRUE(result.error);
        for (const std::string& fragment : c.mentions)
            EXPECT_NE(result.error->find(fragment), std::string::npos) << *result.error;
        // Checks the default library folder whatever library_ the case used. No case may leave a
        // photo or temporary file there.
        EXPECT_TRUE(folderNames(dir_.file("My Photos")).empty());
    }
    // No failure may touch the sources or the blocking file.
    EXPECT_EQ(phototest::readFile(good), goodBytes);
    EXPECT_EQ(phototest::readFile(blocker), kit::Data{'x'});
}

// Holds the process's file size limit low: writes beyond it fail as on a
// full disk (EFBIG instead of ENOSPC), without a signal.
class FileSizeLimit {
public:
    // Ignores SIGXFSZ before lowering the soft limit, so a write over the limit fails with EFBIG
    // instead of killing the process. Only the soft limit changes, and the hard limit stays as it
    // was.
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit first and the signal handler second, in reverse order of setup. This way
    // no write can run under the low limit with the signal active again.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    // Limits before the change, restored on destruction.
    rlimit old_{};
    // The SIGXFSZ handler in place before the constructor ran.
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(PhotoLibraryTest, AFullDiskLeavesNoPartialPhoto) {
    std::string source = cameraPhoto("big.jpg", 640, 480);
    kit::Data original = phototest::readFile(source);
    // The source must be larger than the 64 KB limit, so the copy is sure to hit it.
    ASSERT_GT(original.size(), 64u * 1024);
    const kit::Dictionary gps{{Key::kGPSDictionary, writerGps(1, 2)}};
    {
        // The limit applies only inside this block. The retry below runs without it.
        FileSizeLimit limit(64 * 1024);
        auto result = write(kit::Image::fromFile(source), gps);
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->find("Cannot write to the photo library " + library_),
                  std::string::npos)
            << *result.error;
        // "File too large" is the system's text for EFBIG.
        EXPECT_NE(result.error->find("File too large"), std::string::npos) << *result.error;
        EXPECT_TRUE(folderNames(library_).empty()) << "neither a photo nor a temporary file";
    }
    EXPECT_EQ(phototest::readFile(source), original);
    auto retry = write(kit::Image::fromFile(source), gps);
    EXPECT_FALSE(retry.error) << retry.error.value_or("");
    // The failed attempt left no file behind, so the retry again gets the first name.
    EXPECT_EQ(folderNames(library_), std::vector<std::string>{"IMG_0001.JPG"});
}

TEST_F(PhotoLibraryTest, TheLibraryFolderComesFromTheSettings) {
    settings().set("photoLibrary", library_);
    EXPECT_EQ(kit::PhotoLibrary().folder(), library_);
    // Sync writes are off unless the "photoLibrarySync" setting turns them on.
    EXPECT_FALSE(kit::PhotoLibrary().syncWrites());
    settings().set("photoLibrarySync", true);
    EXPECT_TRUE(kit::PhotoLibrary().syncWrites());
    // A URL whose ".." leaves the library maps to an empty path, and so does a path outside the
    // library altogether.
    EXPECT_EQ(kit::PhotoLibrary().pathForAssetURL("file://" + library_ + "/../IMG_0001.JPG"), "");
    EXPECT_EQ(kit::PhotoLibrary().pathForAssetURL("file:///etc/passwd"), "");
}

}  // namespace
