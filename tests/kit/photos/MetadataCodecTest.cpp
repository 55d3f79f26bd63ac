/*
 * Checks the metadata encoder that turns decimal numbers into EXIF rationals and writes GPS, EXIF
 * and TIFF tags. Pure conversions, such as splitting degrees and picking a rational, are called
 * directly. The writers are checked by encoding into a tiny JPEG built by phototest::makeJpeg and
 * reading it back through ImageSource::propertiesOfData, so each check covers encoder, file and
 * reader together. gpsAt builds the two-key coordinate dictionary most cases start from. roundTrip
 * returns only the GPS sub-dictionary of what was read back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/photos/ImageProperties.h"
#include "kit/photos/ImageSource.h"
#include "kit/photos/MetadataCodec.h"
#include "kit/photos/PhotoTestSupport.h"

namespace {

namespace Key = kit::ImageProperty;
using kit::MetadataCodec;

// Rebuilds decimal degrees as degrees + minutes/60 + seconds/3600. Each denominator must be
// non-zero. For example, {151/1, 12/1, 30960000/1000000} gives 151 + 0.2 + 0.0086 = 151.2086.
double fromDms(const std::array<Exiv2::URational, 3>& dms) {
    return double(dms[0].first) / dms[0].second + double(dms[1].first) / dms[1].second / 60 +
           double(dms[2].first) / dms[2].second / 3600;
}

TEST(MetadataCodecTest, DegreesSplitIntoMinutesAndSecondsWithCarryAt60) {
    struct Case {
        double degrees;
        std::uint32_t d, m, microseconds;
    };
    // Seconds are expected in millionths. For 151.2086, the fraction 0.2086 times 60 is 12.516,
    // giving 12 minutes, and 0.516 times 60 is 30.96 seconds, stored as 30960000/1000000. For
    // 10.9999999999 the seconds come to 59.99999964, which rounds to 60.000000 at microsecond
    // precision; this carries into 60 minutes and then into 11 degrees, so no unit is ever stored
    // as 60.
    const Case cases[] = {
        {0.0, 0, 0, 0},
        {90.0, 90, 0, 0},
        {151.2086, 151, 12, 30960000},
        {10.9999999999, 11, 0, 0},  // seconds round up to 60: carry into degrees
        {0.49999999999, 0, 30, 0},  // seconds round up to 60: carry into minutes
        {-74.5, 74, 30, 0},         // the sign travels in the reference
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        auto dms = MetadataCodec::toDegreesMinutesSeconds(c.degrees);
        EXPECT_EQ(dms[0], Exiv2::URational(c.d, 1));
        EXPECT_EQ(dms[1], Exiv2::URational(c.m, 1));
        // URational is a pair, so equality needs the denominator to be exactly 1000000, not just
        // an equal value.
        EXPECT_EQ(dms[2], Exiv2::URational(c.microseconds, 1000000));
    }
}

// Microsecond seconds give a step of 1e-6/3600, about 2.8e-10 degrees. Rounding to the nearest
// step keeps the error within about 1.4e-10, inside the 2e-10 bound, and close enough that the
// result converts back to the identical float.
TEST(MetadataCodecTest, DegreesKeepTheSinglePrecisionValue) {
    for (float value :
         {33.868f, 151.2086f, 40.0f, 0.000001f, 89.999999f, 179.99998f, 31.230416f, 121.473701f}) {
        SCOPED_TRACE(value);
        double back = fromDms(MetadataCodec::toDegreesMinutesSeconds(double(value)));
        EXPECT_NEAR(back, double(value), 2e-10);
        EXPECT_EQ(float(back), value);
    }
}

TEST(MetadataCodecTest, RationalsUseTheFinestDenominatorThatFits) {
    struct Case {
        double value;
        Exiv2::URational expected;
    };
    // The expected denominator is the largest power of ten up to 10^6 whose numerator still fits
    // in 32 bits, reduced afterwards. For example, 8848.86 becomes 884886/100, which reduces to
    // 442443/50. For 5000.123456, 10^6 would give 5000123456, above 4294967295, so 10^5 is used:
    // 500012346/100000 reduces to 250006173/50000. Negative values and NaN both become 0/1.
    const Case cases[] = {
        {200.0, {200, 1}},
        {0.5, {1, 2}},
        {0.0, {0, 1}},
        {8848.86, {442443, 50}},
        {5000.123456, {250006173, 50000}},  // 10^6 would overflow: 10^5
        {-3.0, {0, 1}},
        {std::numeric_limits<double>::quiet_NaN(), {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MetadataCodec::toRational(c.value), c.expected);
    }
}

kit::Dictionary gpsAt(double latitude, double longitude) {
    return kit::Dictionary{{Key::kGPSLatitude, latitude}, {Key::kGPSLongitude, longitude}};
}

TEST(MetadataCodecTest, RefusesCoordinatesThatCannotBeWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        kit::Dictionary gps;
        const char* mentions;
    };
    // A hemisphere letter other than the accepted ones, with valid coordinates, so only the
    // reference can cause the refusal.
    kit::Dictionary badRef = gpsAt(10, 20);
    badRef.set(Key::kGPSLatitudeRef, "X");
    // Replacing the number with a string checks the value's type as well as its range.
    kit::Dictionary textLatitude = gpsAt(10, 20);
    textLatitude.set(Key::kGPSLatitude, "north");
    const Case cases[] = {
        {"NaN latitude", gpsAt(nan, 20), "Latitude"},
        {"infinite longitude", gpsAt(10, -inf), "Longitude"},
        {"latitude beyond the pole", gpsAt(90.5, 20), "Latitude"},
        {"longitude beyond 180", gpsAt(10, -181), "Longitude"},
        {"unknown hemisphere", badRef, "LatitudeRef"},
        {"latitude as a text", textLatitude, "Latitude"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exiv2::ExifData exif;
        // A tag placed before the call. The count and key checks afterwards prove that a refused
        // write neither clears nor adds tags.
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        std::string error;
        EXPECT_FALSE(MetadataCodec::writeGps(c.gps, exif, &error));
        // Each refusal must name the offending field in the error text, not just return false.
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // The data it was given is left as it was.
        ASSERT_EQ(exif.count(), 1u);
        EXPECT_EQ(exif.begin()->key(), "Exif.GPSInfo.GPSLatitudeRef");
    }
}

// Writes the GPS block into a small JPEG and reads the file's properties back.
kit::Dictionary roundTrip(const kit::Dictionary& gps) {
    // GPSSpeed is set before writeGps so that callers can see whether writeGps removes GPS tags it
    // was not given.
    std::string error;
    kit::Data jpeg = phototest::makeJpeg(16, 16, [&](Exiv2::ExifData& exif, Exiv2::XmpData&) {
        exif["Exif.GPSInfo.GPSSpeed"] = Exiv2::URational(5, 1);
        EXPECT_TRUE(MetadataCodec::writeGps(gps, exif, &error)) << error;
    });
    auto properties = kit::ImageSource::propertiesOfData(jpeg, &error);
    EXPECT_TRUE(properties.has_value()) << error;
    // If the read fails, the empty fallback lets later expectations fail on missing keys instead
    // of crashing.
    return phototest::block(properties.value_or(kit::Dictionary{}), Key::kGPSDictionary);
}

TEST(MetadataCodecTest, TimeStampAndDateStampAreWrittenInUtc) {
    struct Case {
        double secondsSince1970;
        const char* time;
        const char* date;
    };
    // Times are seconds since the Unix epoch, converted in UTC to millisecond precision. The
    // second row is 0.4 ms short of midnight and rounds to 00:00:00.000, so the date stamp must
    // follow the rounded time into the next day. -1.5 checks that negative times step back 1.5
    // seconds into the previous day.
    const Case cases[] = {
        {1772600767.25, "05:06:07.250", "2026:03:04"},
        {1772668799.9996, "00:00:00.000", "2026:03:05"},  // rounds over midnight into the next day
        {0.0, "00:00:00.000", "1970:01:01"},
        {-1.5, "23:59:58.500", "1969:12:31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsSince1970);
        kit::Dictionary gps = gpsAt(1, 2);
        gps.set(Key::kGPSTimeStamp, kit::Date{c.secondsSince1970});
        kit::Dictionary back = roundTrip(gps);
        EXPECT_EQ(phototest::text(back, Key::kGPSTimeStamp), c.time);
        EXPECT_EQ(phototest::text(back, Key::kGPSDateStamp), c.date);
    }
}

TEST(MetadataCodecTest, ReferencesFollowTheSignUnlessAPositiveValueNamesOne) {
    struct Case {
        double latitude;
        const char* givenRef;  // nullptr: none
        const char* storedRef;
    };
    // With no reference given, the sign picks S or N, and zero counts as N. A given reference is
    // kept for a positive value, but a negative value forces S. The stored latitude is always the
    // absolute value.
    const Case cases[] = {
        {-33.868, nullptr, "S"}, {33.868, nullptr, "N"}, {0.0, nullptr, "N"},
        {33.868, "S", "S"},      {-33.868, "N", "S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.latitude) + (c.givenRef ? c.givenRef : "-"));
        kit::Dictionary gps = gpsAt(c.latitude, 2);
        if (c.givenRef) gps.set(Key::kGPSLatitudeRef, c.givenRef);
        kit::Dictionary back = roundTrip(gps);
        EXPECT_EQ(phototest::text(back, Key::kGPSLatitudeRef), c.storedRef);
        EXPECT_NEAR(phototest::number(back, Key::kGPSLatitude), std::fabs(c.latitude), 1e-9);
    }
}

TEST(MetadataCodecTest, ReplacingTheBlockDropsEveryEarlierGpsTag) {
    kit::Dictionary back = roundTrip(gpsAt(1, 2));
    EXPECT_FALSE(back.contains("Speed"));
    EXPECT_EQ(back.find(Key::kGPSVersion)->description(),
              kit::Value(kit::Array{2, 2, 0, 0}).description());
    // Nothing that was not given is made up.
    EXPECT_FALSE(back.contains(Key::kGPSAltitude));
    EXPECT_FALSE(back.contains(Key::kGPSTimeStamp));
    EXPECT_FALSE(back.contains(Key::kGPSDOP));
}

TEST(MetadataCodecTest, ExifAndTiffBlocksMapByTagName) {
    // Keys inside the TIFF and EXIF sub-dictionaries are EXIF tag names. An unknown name
    // (NoSuchTag) and a value of the wrong type (text for FNumber) are skipped while writeAll
    // still returns true, as the expectations below show.
    kit::Dictionary metadata{
        {Key::kOrientation, 3},
        {Key::kTIFFDictionary, kit::Dictionary{{"Make", "Phonemaker"}, {"NoSuchTag", 1}}},
        {Key::kExifDictionary, kit::Dictionary{{"ExposureTime", 0.008},
                                               {"ISOSpeedRatings", kit::Array{200}},
                                               {"DateTimeOriginal", "2025:06:01 10:20:30"},
                                               {"FNumber", "not a number"}}},
    };
    std::string error;
    kit::Data jpeg = phototest::makeJpeg(16, 16, [&](Exiv2::ExifData& exif, Exiv2::XmpData&) {
        EXPECT_TRUE(MetadataCodec::writeAll(metadata, exif, &error)) << error;
    });
    // value() throws if reading failed, ending the test there.
    auto properties = kit::ImageSource::propertiesOfData(jpeg, &error).value();
    EXPECT_EQ(phototest::number(properties, Key::kOrientation), 3);
    // The pixel width comes from the image itself, not from the written metadata.
    EXPECT_EQ(phototest::number(properties, Key::kPixelWidth), 16);
    auto tiff = phototest::block(properties, Key::kTIFFDictionary);
    EXPECT_EQ(phototest::text(tiff, "Make"), "Phonemaker");
    EXPECT_FALSE(tiff.contains("NoSuchTag"));
    auto exif = phototest::block(properties, Key::kExifDictionary);
    EXPECT_NEAR(phototest::number(exif, "ExposureTime"), 0.008, 1e-12);
    EXPECT_EQ(phototest::number(exif, "ISOSpeedRatings"), 200);
    EXPECT_EQ(phototest::text(exif, "DateTimeOriginal"), "2025:06:01 10:20:30");
    EXPECT_FALSE(exif.contains("FNumber"));
}

}  // namespace
