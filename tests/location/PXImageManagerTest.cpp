/*
 * Tests of the shared photo writer, which builds fixed-accuracy locations from coordinates, turns
 * them into GPS dictionaries and saves images to the photo library with that location merged into
 * their EXIF GPS block. Each save reports back through a completion that the fixture collects into
 * Outcome records. A test starts a save, runs the loop until enough outcomes have arrived, then
 * reads the stored file back through its asset URL to check its properties, its bytes and the
 * single log line the save wrote. The failure cases check that errors arrive later on the main run
 * loop, are logged once and leave the library folder empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/foundation/Log.h"
#include "kit/photos/ImageProperties.h"
#include "kit/photos/PhotoLibrary.h"
#include "kit/photos/PhotoTestSupport.h"
#include "location/PXImageManager.h"
#include "support/TestEnvironment.h"

namespace {

namespace Key = kit::ImageProperty;
using phototest::block;
using phototest::number;
using phototest::text;

// Gives each test its own temporary folder and points the library setting into it, so stored
// copies can be listed and read and nothing carries over between tests.
class PXImageManagerTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        library_ = dir_.file("library");
        // The base SetUp runs first, so the setting is applied on top of the fresh test
        // environment rather than being reset by it.
        settings().set("photoLibrary", library_);
    }

    // Writes a 64 by 48 JPEG with the given tags, so the saved-photo tests can expect a pixel
    // width of 64 in the stored copy.
    std::string photo(const std::string& name, const phototest::Tagger& tags = {}) {
        std::string path = dir_.file(name);
        phototest::writeFile(path, phototest::makeJpeg(64, 48, tags));
        return path;
    }

    // One completion call. path() resolves the asset URL to the stored file through a PhotoLibrary
    // and gives an empty string when there is no URL, so a failed save has no path.
    struct Outcome {
        std::optional<std::string> assetURL;
        std::optional<std::string> error;
        std::string path() const {
            return assetURL ? kit::PhotoLibrary().pathForAssetURL(*assetURL) : std::string();
        }
    };
    // The completion captures the vector by reference, so the vector must outlive every pending
    // save; each test keeps it alive until waitFor has seen the outcomes it expects.
    PXImageManager::Completion collect(std::vector<Outcome>& into) {
        return [&into](std::optional<std::string> url, std::optional<std::string> error) {
            into.push_back({std::move(url), std::move(error)});
        };
    }
    // The result is false if runUntil gives up. Tests wrap it in ASSERT_TRUE so that indexing
    // outcomes afterwards stays in range.
    bool waitFor(const std::vector<Outcome>& outcomes, std::size_t count) {
        return loop().runUntil([&] { return outcomes.size() >= count; });
    }

    // Taken from getInstance when the fixture is built; IsOneSharedWriter checks that a second
    // call returns the same pointer.
    std::shared_ptr<PXImageManager> manager_ = PXImageManager::getInstance();
    testsupport::TempDir dir_;
    std::string library_;
};

TEST_F(PXImageManagerTest, IsOneSharedWriter) {
    EXPECT_EQ(PXImageManager::getInstance(), manager_);
}

TEST_F(PXImageManagerTest, MadeLocationsCarryFixedAccuraciesAndTheMomentTheyWereMade) {
    // Moving the clock first means a location stamped at the start, instead of at the current loop
    // date, would fail the timestamp checks.
    advance(5);
    kit::GeoLocation location = manager_->createCLLocationLatitude(31.2304165, 121.4737015);
    EXPECT_EQ(location.coordinate.latitude, 31.2304165);
    EXPECT_EQ(location.coordinate.longitude, 121.4737015);
    EXPECT_EQ(location.altitude, -1);
    EXPECT_EQ(location.horizontalAccuracy, 200);
    EXPECT_EQ(location.verticalAccuracy, 200);
    EXPECT_EQ(location.timestamp, loop().date());
    EXPECT_EQ(location.timestamp.secondsSince1970, clock().date().secondsSince1970);
}

TEST_F(PXImageManagerTest, GpsDictionaryHoldsHemispheresAndSinglePrecisionMagnitudes) {
    struct Case {
        double latitude, longitude;
        const char *latitudeRef, *longitudeRef;
    };
    // The last case shows that negative zero counts as north and east, as plain zero does, because
    // it is not below zero.
    const Case cases[] = {
        {-33.868, 151.2086, "S", "E"},
        {40.0, -74.0, "N", "W"},
        {0.0, 0.0, "N", "E"},
        {-0.0, -0.0, "N", "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.latitude) + ", " + std::to_string(c.longitude));
        kit::GeoLocation location = manager_->createCLLocationLatitude(c.latitude, c.longitude);
        kit::Dictionary gps = manager_->gpsDictionaryForLocation(location);
        // The dictionary's keys must come in exactly this order, not merely as this set.
        EXPECT_EQ(gps.keys(),
                  (std::vector<std::string>{"TimeStamp", "LatitudeRef", "Latitude", "LongitudeRef",
                                            "Longitude", "DOP", "Altitude"}));
        EXPECT_EQ(*gps.find("TimeStamp"), kit::Value(location.timestamp));
        EXPECT_EQ(*gps.find("LatitudeRef"), kit::Value(c.latitudeRef));
        // Magnitudes are stored with single precision, so -33.868 is expected as float(33.868)
        // widened back to double. Comparing against the exact double would fail.
        EXPECT_EQ(*gps.find("Latitude"), kit::Value(double(float(std::fabs(c.latitude)))));
        EXPECT_EQ(*gps.find("LongitudeRef"), kit::Value(c.longitudeRef));
        EXPECT_EQ(*gps.find("Longitude"), kit::Value(double(float(std::fabs(c.longitude)))));
        EXPECT_EQ(*gps.find("DOP"), kit::Value(200.0));
        EXPECT_EQ(*gps.find("Altitude"), kit::Value(-1.0));
    }
}

TEST_F(PXImageManagerTest, SavedPhotoCarriesTheLocationInItsExifGpsBlock) {
    struct Case {
        double latitude, longitude;
        const char *latitudeRef, *longitudeRef;
    };
    const Case cases[] = {
        {-33.868, 151.2086, "S", "E"},
        {40.0, -74.0, "N", "W"},
        {0.0, 0.0, "N", "E"},
        {90.0, -180.0, "N", "W"},
    };
    std::string source = photo("camera.jpg", phototest::cameraTags);
    kit::Data original = phototest::readFile(source);
    // 3723.5 seconds is 1 h 2 min 3.5 s past the clock's start, which is why the GPS time stamp
    // reads 01:02:03.500.
    advance(3723.5);  // 2026-01-01 01:02:03.5 UTC
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.latitude) + ", " + std::to_string(c.longitude));
        // A fresh capture in each case, so the size check below sees only this save's log line.
        kit::LogCapture log;
        std::vector<Outcome> outcomes;
        manager_->saveImage(kit::Image::fromFile(source),
                            manager_->createCLLocationLatitude(c.latitude, c.longitude),
                            collect(outcomes));
        ASSERT_TRUE(waitFor(outcomes, 1));
        ASSERT_FALSE(outcomes[0].error) << *outcomes[0].error;
        std::string stored = outcomes[0].path();
        ASSERT_FALSE(stored.empty());

        kit::Dictionary properties = phototest::propertiesOf(stored);
        kit::Dictionary gps = block(properties, Key::kGPSDictionary);
        EXPECT_EQ(text(gps, Key::kGPSLatitudeRef), c.latitudeRef);
        EXPECT_EQ(float(number(gps, Key::kGPSLatitude)), float(std::fabs(c.latitude)));
        EXPECT_EQ(text(gps, Key::kGPSLongitudeRef), c.longitudeRef);
        EXPECT_EQ(float(number(gps, Key::kGPSLongitude)), float(std::fabs(c.longitude)));
        // The altitude of -1 is written as the magnitude 1 with AltitudeRef 1, which in EXIF means
        // below sea level.
        EXPECT_EQ(number(gps, Key::kGPSAltitude), 1);
        EXPECT_EQ(number(gps, Key::kGPSAltitudeRef), 1);
        EXPECT_EQ(number(gps, Key::kGPSDOP), 200);
        EXPECT_EQ(text(gps, Key::kGPSTimeStamp), "01:02:03.500");
        EXPECT_EQ(text(gps, Key::kGPSDateStamp), "2026:01:01");
        EXPECT_FALSE(gps.contains("Speed"));
        // Full resolution, own tags kept, pixel data untouched.
        EXPECT_EQ(number(properties, Key::kPixelWidth), 64);
        EXPECT_EQ(text(block(properties, Key::kTIFFDictionary), "Make"), "Phonemaker");
        // Only the metadata may change: the compressed image segments of the stored copy must
        // equal the source's.
        EXPECT_EQ(phototest::imageSegments(phototest::readFile(stored)),
                  phototest::imageSegments(original));

        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        // rfind at position 0 returning 0 is a prefix test. The log line must start with the asset
        // URL and the metadata dump.
        EXPECT_EQ(lines[0].rfind("Wrote image " + *outcomes[0].assetURL + " with metadata {", 0),
                  0u)
            << lines[0];
        EXPECT_NE(lines[0].find("LatitudeRef = " + std::string(c.latitudeRef) + ";"),
                  std::string::npos);
        const std::string tail = "\n} to Photo Library";
        EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << lines[0];
    }
    // Saving never rewrites the source file, even after four saves from it.
    EXPECT_EQ(phototest::readFile(source), original);
}

// With no location, each saved file must be byte-identical to its source; nothing is added to the
// metadata.
TEST_F(PXImageManagerTest, WithoutALocationThePhotoKeepsOnlyItsOwnProperties) {
    std::string plain = photo("plain.jpg");
    std::string tagged = photo("tagged.jpg", phototest::cameraTags);
    std::vector<Outcome> outcomes;
    manager_->saveImage(kit::Image::fromFile(plain), std::nullopt, collect(outcomes));
    manager_->saveImage(kit::Image::fromFile(tagged), std::nullopt, collect(outcomes));
    ASSERT_TRUE(waitFor(outcomes, 2));
    for (const Outcome& o : outcomes) ASSERT_FALSE(o.error) << *o.error;
    std::map<std::string, std::string> copies;  // source -> stored
    for (const Outcome& o : outcomes) {
        kit::Data bytes = phototest::readFile(o.path());
        // Each stored copy is keyed by the source it matches, or by "?". Two keys and no "?" prove
        // that the two saves produced two different files, each an exact copy.
        copies[bytes == phototest::readFile(plain)    ? plain
               : bytes == phototest::readFile(tagged) ? tagged
                                                      : "?"] = o.path();
    }
    EXPECT_EQ(copies.size(), 2u);
    EXPECT_FALSE(copies.count("?")) << "each stored copy is its source, byte for byte";
}

// A location is passed, but the empty metadata dictionary is written as it stands, so no GPS block
// appears.
TEST_F(PXImageManagerTest, MetadataIsWrittenAsGivenAndTheLocationIsNotUsed) {
    std::string source = photo("plain.jpg");
    std::vector<Outcome> outcomes;
    manager_->saveImageWithMetadata(kit::Image::fromFile(source), kit::Dictionary{},
                                    manager_->createCLLocationLatitude(-33.868, 151.2086),
                                    collect(outcomes));
    ASSERT_TRUE(waitFor(outcomes, 1));
    ASSERT_FALSE(outcomes[0].error) << *outcomes[0].error;
    EXPECT_FALSE(phototest::propertiesOf(outcomes[0].path()).contains(Key::kGPSDictionary));
}

// Picker info with and without media metadata must both get the location's GPS block and keep the
// 32-pixel width of the in-memory picture.
TEST_F(PXImageManagerTest, PickerResultMetadataGetsTheLocation) {
    auto picture = kit::Image::fromPixels(phototest::noisePixels(32, 24));
    const kit::Dictionary withMedia{
        {"UIImagePickerControllerMediaType", "public.image"},
        {Key::kPickerMediaMetadata,
         kit::Dictionary{{Key::kOrientation, 6},
                         {Key::kTIFFDictionary, kit::Dictionary{{"Model", "Phone 7"}}}}}};
    const kit::Dictionary withoutMedia{{"UIImagePickerControllerMediaType", "public.image"}};
    for (const kit::Dictionary& info : {withMedia, withoutMedia}) {
        std::vector<Outcome> outcomes;
        manager_->saveImageWithInfo(picture, info, manager_->createCLLocationLatitude(40, -74),
                                    collect(outcomes));
        ASSERT_TRUE(waitFor(outcomes, 1));
        ASSERT_FALSE(outcomes[0].error) << *outcomes[0].error;
        kit::Dictionary properties = phototest::propertiesOf(outcomes[0].path());
        EXPECT_EQ(number(properties, Key::kPixelWidth), 32);
        kit::Dictionary gps = block(properties, Key::kGPSDictionary);
        EXPECT_EQ(text(gps, Key::kGPSLongitudeRef), "W");
        EXPECT_EQ(number(gps, Key::kGPSLongitude), 74);
        if (&info == &withMedia) {
            EXPECT_EQ(number(properties, Key::kOrientation), 6);
            EXPECT_EQ(text(block(properties, Key::kTIFFDictionary), "Model"), "Phone 7");
        }
    }
}

// An empty array must call the completion zero times and log nothing; runUntilIdle stands in for
// waitFor because no outcome is expected.
TEST_F(PXImageManagerTest, ArraysAreSavedImageByImage) {
    std::vector<Outcome> outcomes;
    kit::LogCapture log;
    manager_->saveImageArray({}, manager_->createCLLocationLatitude(1, 2), collect(outcomes));
    runUntilIdle();
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(log.lines().empty());

    std::vector<std::shared_ptr<kit::Image>> images;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        images.push_back(kit::Image::fromFile(photo(name)));
    // Three images give three outcomes, three distinct stored paths and three log lines, each
    // carrying the same location.
    manager_->saveImageArray(images, manager_->createCLLocationLatitude(1, 2), collect(outcomes));
    ASSERT_TRUE(waitFor(outcomes, 3));
    std::set<std::string> paths;
    for (const Outcome& o : outcomes) {
        ASSERT_FALSE(o.error) << *o.error;
        paths.insert(o.path());
        EXPECT_EQ(text(block(phototest::propertiesOf(o.path()), Key::kGPSDictionary),
                       Key::kGPSLatitudeRef),
                  "N");
    }
    EXPECT_EQ(paths.size(), 3u);
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(PXImageManagerTest, FailuresAreLoggedAndReportedAndWriteNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::string source = photo("plain.jpg");
    std::string missing = dir_.file("gone.jpg");
    struct Case {
        const char* name;
        std::string path;
        double latitude, longitude;
        std::string errorMentions;
    };
    // The bounds are inclusive. 90 and -180 are saved in the earlier test, while 90.0001 and
    // -180.5 fail here, as do NaN and infinity.
    const Case cases[] = {
        {"latitude not a number", source, nan, 10, "invalid coordinate nan, 10"},
        {"longitude infinite", source, 10, inf, "invalid coordinate 10, inf"},
        {"latitude beyond the pole", source, 90.0001, 10, "invalid coordinate 90.0001, 10"},
        {"longitude beyond 180", source, 10, -180.5, "invalid coordinate 10, -180.5"},
        {"photo file gone", missing, 10, 10, "Cannot read the photo " + missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::LogCapture log;
        std::vector<Outcome> outcomes;
        // The image is built straight from a path, so the missing-file case reaches the writer
        // without being read first.
        auto image = std::make_shared<kit::Image>(c.path, 64, 48, 1.0);
        manager_->saveImage(image, manager_->createCLLocationLatitude(c.latitude, c.longitude),
                            collect(outcomes));
        // The completion is not called during saveImage itself; the error is delivered on a later
        // turn of the loop.
        EXPECT_TRUE(outcomes.empty()) << "reported later, on the main run loop";
        ASSERT_TRUE(waitFor(outcomes, 1));
        ASSERT_TRUE(outcomes[0].error);
        EXPECT_FALSE(outcomes[0].assetURL);
        EXPECT_NE(outcomes[0].error->find(c.errorMentions), std::string::npos)
            << *outcomes[0].error;
        // Exactly one log line per failure, and it holds the same text the completion reported.
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{"Error writing image with metadata to Photo Library: " +
                                           *outcomes[0].error});
        // No folder is created in the library when a save fails.
        EXPECT_TRUE(phototest::folderNames(library_).empty());
    }
}

}  // namespace
