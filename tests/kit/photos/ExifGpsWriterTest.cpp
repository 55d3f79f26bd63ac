// The photo writer keeps everything a camera wrote: only the GPS pointer and
// the GPS directory of the EXIF block may differ between a copy and its
// source; every other byte of the block and every other segment is the same.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "kit/photos/ExifGpsWriter.h"
#include "kit/photos/ImageProperties.h"
#include "kit/photos/PhotoLibrary.h"
#include "kit/photos/PhotoTestSupport.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
namespace Key = kit::ImageProperty;
using phototest::block;
using phototest::number;
using phototest::text;

struct Segment {
    std::uint8_t marker;
    kit::Data payload;
    bool operator==(const Segment&) const = default;
};

// The segments of a JPEG up to its first scan header.
std::vector<Segment> headSegments(const kit::Data& d) {
    std::vector<Segment> out;
    std::size_t i = 2;
    while (i + 3 < d.size() && d[i] == 0xff && d[i + 1] != 0xda) {
        std::size_t length = (std::size_t(d[i + 2]) << 8) | d[i + 3];
        out.push_back({d[i + 1], kit::Data(d.begin() + std::ptrdiff_t(i + 4),
                                           d.begin() + std::ptrdiff_t(i + 2 + length))});
        i += 2 + length;
    }
    return out;
}

bool isExif(const Segment& s) {
    return s.marker == 0xe1 && s.payload.size() >= 6 && std::memcmp(s.payload.data(), "Exif\0\0", 6) == 0;
}

// Reads a TIFF block the simple way (the test's own reading).
struct TiffView {
    const kit::Data& b;
    bool little() const { return b[0] == 'I'; }
    std::uint32_t u16(std::size_t at) const {
        return little() ? b[at] | (b[at + 1] << 8) : (b[at] << 8) | b[at + 1];
    }
    std::uint32_t u32(std::size_t at) const {
        return little() ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    }
    // Where IFD0's GPSInfo entry is; 0 for none.
    std::size_t gpsEntry() const {
        std::size_t ifd0 = u32(4);
        for (std::size_t k = 0; k < u16(ifd0); ++k)
            if (u16(ifd0 + 2 + 12 * k) == 0x8825) return ifd0 + 2 + 12 * k;
        return 0;
    }
    // The byte ranges of the GPS directory: its table and its values.
    std::vector<std::pair<std::size_t, std::size_t>> gpsRanges() const {
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        std::size_t entry = gpsEntry();
        if (!entry) return ranges;
        std::size_t at = u32(entry + 8);
        if (at + 2 > b.size()) return ranges;
        std::size_t n = u16(at);
        ranges.emplace_back(at, at + 2 + 12 * n + 4);
        static const std::map<std::uint32_t, std::size_t> sizes = {
            {1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 8}, {7, 1}, {9, 4}, {10, 8}};
        for (std::size_t k = 0; k < n && at + 14 + 12 * k <= b.size(); ++k) {
            std::size_t e = at + 2 + 12 * k;
            auto unit = sizes.find(u16(e + 2));
            if (unit == sizes.end()) continue;
            std::size_t size = unit->second * u32(e + 4);
            if (size > 4) ranges.emplace_back(u32(e + 8), u32(e + 8) + size);
        }
        return ranges;
    }
};

// Every head segment of the copy is the source's, byte for byte, except the
// EXIF block, where only the IFD0 pointer, the GPSInfo entry and the old GPS
// directory may differ and anything new comes after the source's block.
void expectOnlyGpsChanged(const kit::Data& source, const kit::Data& copy, bool xmpMayChange = false) {
    auto before = headSegments(source), after = headSegments(copy);
    auto exifBefore = std::find_if(before.begin(), before.end(), isExif);
    auto exifAfter = std::find_if(after.begin(), after.end(), isExif);
    ASSERT_NE(exifAfter, after.end()) << "the copy has an EXIF block";
    std::vector<Segment> othersBefore, othersAfter;
    for (auto& s : before)
        if (!isExif(s) && !(xmpMayChange && s.marker == 0xe1)) othersBefore.push_back(s);
    for (auto& s : after)
        if (!isExif(s) && !(xmpMayChange && s.marker == 0xe1)) othersAfter.push_back(s);
    EXPECT_EQ(othersBefore, othersAfter) << "every other segment is carried over as it is";
    EXPECT_EQ(phototest::imageSegments(copy), phototest::imageSegments(source));
    if (exifBefore == before.end()) return;
    EXPECT_EQ(exifBefore - before.begin(), exifAfter - after.begin()) << "the block stays in place";

    kit::Data a(exifBefore->payload.begin() + 6, exifBefore->payload.end());
    kit::Data b(exifAfter->payload.begin() + 6, exifAfter->payload.end());
    ASSERT_GE(b.size(), a.size());
    TiffView view{a};
    std::vector<std::pair<std::size_t, std::size_t>> allowed = view.gpsRanges();
    allowed.emplace_back(4, 8);
    if (std::size_t e = view.gpsEntry()) allowed.emplace_back(e, e + 12);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        bool ok = std::any_of(allowed.begin(), allowed.end(),
                              [&](auto& r) { return i >= r.first && i < r.second; });
        if (!ok && ++differing <= 5) ADD_FAILURE() << "EXIF byte " << i << " changed";
    }
    EXPECT_EQ(differing, 0u);
}

// Every EXIF tag outside the GPS block, maker notes included, by key and text.
std::multimap<std::string, std::string> tagsBesidesGps(const kit::Data& jpeg) {
    std::multimap<std::string, std::string> tags;
    auto lock = kit::MetadataCodec::lock();
    auto image = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
    image->readMetadata();
    for (const auto& d : image->exifData()) {
        if (d.groupName() == "GPSInfo" || d.key() == "Exif.Image.GPSTag") continue;
        tags.emplace(d.key(), d.toString());
    }
    for (const auto& d : image->xmpData()) tags.emplace(d.key(), d.toString());
    return tags;
}

kit::Data jpegWith(const phototest::Tagger& tagger, Exiv2::ByteOrder order, bool jfif = false) {
    auto jpeg = kit::JpegEncoder::encode(phototest::noisePixels(24, 16), 0.9);
    EXPECT_TRUE(jpeg);
    // The encoder writes a JFIF segment first; drop it unless asked for.
    auto segments = headSegments(*jpeg);
    if (!jfif && !segments.empty() && segments[0].marker == 0xe0)
        jpeg->erase(jpeg->begin() + 2, jpeg->begin() + 2 + 2 + std::ptrdiff_t(segments[0].payload.size()) + 2);
    EXPECT_EQ(headSegments(*jpeg)[0].marker == 0xe0, jfif);
    if (!tagger) return *jpeg;
    return phototest::tagJpeg(*jpeg, tagger, order);
}

void cameraWithoutGps(Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
    exif["Exif.Image.Make"] = "Phonemaker";
    exif["Exif.Image.Model"] = "Phone 7";
    exif["Exif.Image.Orientation"] = std::uint16_t(3);
    exif["Exif.Photo.DateTimeOriginal"] = "2025:06:01 10:20:30";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 120);
    xmp["Xmp.dc.title"] = "Harbour";
}

void cameraWithGps(Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
    cameraWithoutGps(exif, xmp);
    phototest::cameraGps(exif);
    exif["Exif.GPSInfo.GPSMapDatum"] = "WGS-84 with a long datum name to leave room";
    exif["Exif.GPSInfo.GPSSpeed"] = Exiv2::URational(5, 1);
}

// A camera-like block close to the 64 KB segment limit (a large maker note).
phototest::Tagger nearTheLimit(std::size_t makerNoteBytes, bool gps) {
    return [=](Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
        if (gps)
            cameraWithGps(exif, xmp);
        else
            cameraWithoutGps(exif, xmp);
        Exiv2::DataValue note(Exiv2::undefined);
        std::vector<Exiv2::byte> bytes(makerNoteBytes, 0x5a);
        note.read(bytes.data(), long(bytes.size()));
        exif["Exif.Photo.UserComment"].setValue(&note);
    };
}

class ExifGpsWriterTest : public testsupport::KitTest {
protected:
    // Saves source through the photo writer with a new place; the copy.
    kit::Data save(const std::string& source, double latitude = 31.2304, double longitude = 121.4737) {
        kit::Dictionary gps{{Key::kGPSLatitude, latitude},
                            {Key::kGPSLongitude, longitude},
                            {Key::kGPSAltitude, 4.5}};
        auto image = kit::Image::fromFile(source);
        EXPECT_TRUE(image) << source;
        if (!image) return {};
        auto result = kit::PhotoLibrary(dir_.file("library"))
                          .writeImageNow(image, kit::Dictionary{{Key::kGPSDictionary, gps}});
        EXPECT_FALSE(result.error) << result.error.value_or("");
        if (!result.assetURL) return {};
        std::string path = kit::PhotoLibrary(dir_.file("library")).pathForAssetURL(*result.assetURL);
        kit::Dictionary read = block(phototest::propertiesOf(path), Key::kGPSDictionary);
        EXPECT_NEAR(number(read, Key::kGPSLatitude), std::fabs(latitude), 1e-6) << source;
        EXPECT_NEAR(number(read, Key::kGPSLongitude), std::fabs(longitude), 1e-6) << source;
        EXPECT_EQ(number(read, Key::kGPSAltitude), 4.5);
        EXPECT_EQ(text(read, Key::kGPSLatitudeRef), latitude < 0 ? "S" : "N");
        return phototest::readFile(path);
    }
    std::string put(const std::string& name, const kit::Data& bytes) {
        phototest::writeFile(dir_.file(name), bytes);
        return dir_.file(name);
    }
    testsupport::TempDir dir_;
};

TEST_F(ExifGpsWriterTest, RealCameraPhotosKeepEveryMakerNoteAndXmpTag) {
    for (const char* name : {"canon-makernote.jpg", "makernote-offsets.jpg"}) {
        SCOPED_TRACE(name);
        std::string source = testsupport::sourceDir() + "/tests/fixtures/camera/" + name;
        kit::Data original = phototest::readFile(source);
        ASSERT_FALSE(original.empty());
        kit::Data copy = save(source);
        expectOnlyGpsChanged(original, copy);
        auto tags = tagsBesidesGps(original);
        EXPECT_GT(tags.size(), 60u);
        EXPECT_EQ(tagsBesidesGps(copy), tags);
        EXPECT_EQ(phototest::readFile(source), original);

        // A copy of the copy: its GPS directory is replaced in place.
        std::string again = put(std::string("again-") + name, copy);
        kit::Data second = save(again, -12.5, 100.25);
        expectOnlyGpsChanged(copy, second);
        EXPECT_EQ(second.size(), copy.size()) << "the new directory fits the old one's space";
        EXPECT_EQ(tagsBesidesGps(second), tags);
    }
}

TEST_F(ExifGpsWriterTest, EveryByteOrderAndLayoutKeepsTheRestOfTheBlock) {
    struct Case {
        const char* name;
        phototest::Tagger tagger;
        Exiv2::ByteOrder order;
        bool jfif;
    } cases[] = {
        {"little-endian, no GPS", cameraWithoutGps, Exiv2::littleEndian, false},
        {"big-endian, no GPS", cameraWithoutGps, Exiv2::bigEndian, false},
        {"little-endian with GPS", cameraWithGps, Exiv2::littleEndian, false},
        {"big-endian with GPS", cameraWithGps, Exiv2::bigEndian, true},
        {"no EXIF", {}, Exiv2::bigEndian, false},
        {"JFIF, no EXIF", {}, Exiv2::bigEndian, true},
        {"near 64 KB with GPS (in place)", nearTheLimit(65000, true), Exiv2::littleEndian, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Data source = jpegWith(c.tagger, c.order, c.jfif);
        kit::Data copy = save(put("source.jpg", source));
        bool xmpHadGps = false;
        expectOnlyGpsChanged(source, copy, xmpHadGps);
        auto before = tagsBesidesGps(source);
        EXPECT_EQ(tagsBesidesGps(copy), before);
        auto segments = headSegments(copy);
        if (!c.tagger) {
            // The new block comes first, after any JFIF segment.
            ASSERT_GE(segments.size(), 1u);
            EXPECT_TRUE(isExif(segments[c.jfif ? 1 : 0]));
        if (c.jfif) {
            EXPECT_EQ(segments[0].marker, 0xe0);
        }
        }
        auto exif = std::find_if(segments.begin(), segments.end(), isExif);
        ASSERT_NE(exif, segments.end());
        EXPECT_EQ(exif->payload[6], c.tagger && c.order == Exiv2::littleEndian ? 'I' : 'M')
            << "the block keeps its byte order";
    }
}

TEST_F(ExifGpsWriterTest, ABlockThatWouldOutgrowItsSegmentIsLaidOutAnew) {
    // No GPS directory to reuse and no room to append one: exiv2 writes the
    // block anew; the photo is still saved with its place and its pixels.
    kit::Data source = jpegWith(nearTheLimit(65300, false), Exiv2::littleEndian);
    ASSERT_GT(headSegments(source)[0].payload.size(), 65400u);
    kit::Data copy = save(put("full.jpg", source));
    EXPECT_EQ(phototest::imageSegments(copy), phototest::imageSegments(source));
    EXPECT_EQ(tagsBesidesGps(copy).count("Exif.Image.Make"), 1u);
}

// A GPS directory whose GPSAltitudeRef entry has a count of 0: exiv2 throws
// std::out_of_range reading it, which once ended the process.
kit::Data withEmptyAltitudeRef() {
    kit::Data jpeg = jpegWith(cameraWithGps, Exiv2::bigEndian);
    auto segments = headSegments(jpeg);
    std::size_t base = 2 + 4 + 6;  // SOI, APP1 header, "Exif\0\0"
    EXPECT_TRUE(isExif(segments[0])) << "the block comes first";
    kit::Data tiff(segments[0].payload.begin() + 6, segments[0].payload.end());
    TiffView view{tiff};
    std::size_t gps = view.u32(view.gpsEntry() + 8);
    for (std::size_t k = 0; k < view.u16(gps); ++k) {
        std::size_t e = gps + 2 + 12 * k;
        if (view.u16(e) == 5) {
            for (int i = 0; i < 4; ++i) jpeg[base + e + 4 + std::size_t(i)] = 0;
            return jpeg;
        }
    }
    ADD_FAILURE() << "no GPSAltitudeRef";
    return jpeg;
}

TEST_F(ExifGpsWriterTest, AnUnreadableGpsTagIsAbsentAndTheSaveStillWritesTheBlock) {
    std::string source = put("empty-tag.jpg", withEmptyAltitudeRef());
    std::string error;
    auto properties = kit::ImageSource::properties(source, &error);
    ASSERT_TRUE(properties) << error;
    kit::Dictionary gps = block(*properties, Key::kGPSDictionary);
    EXPECT_FALSE(gps.contains(Key::kGPSAltitudeRef));
    EXPECT_EQ(text(gps, Key::kGPSLatitudeRef), "N");
    EXPECT_NEAR(number(gps, Key::kGPSLatitude), 1 + 2 / 60.0 + 3 / 3600.0, 1e-9);

    // Saved with its own (partial) properties, and with a new place.
    auto image = kit::Image::fromFile(source);
    ASSERT_TRUE(image);
    auto own = kit::PhotoLibrary(dir_.file("library")).writeImageNow(image, *properties);
    EXPECT_FALSE(own.error) << own.error.value_or("");
    kit::Data copy = save(source);
    expectOnlyGpsChanged(phototest::readFile(source), copy);
}

TEST_F(ExifGpsWriterTest, AFifoNamedLikeAPhotoNeverBlocks) {
    std::string path = put("photo.jpg", jpegWith(cameraWithGps, Exiv2::littleEndian));
    auto image = kit::Image::fromFile(path);
    ASSERT_TRUE(image);
    // Replaced by a FIFO after it was listed: nothing writes to it, so a
    // blocking open would wait forever.
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    std::string error;
    EXPECT_FALSE(kit::ImageSource::properties(path, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    auto result = kit::PhotoLibrary(dir_.file("library"))
                      .writeImageNow(image, kit::Dictionary{{Key::kGPSDictionary,
                                                             kit::Dictionary{{Key::kGPSLatitude, 1.0}}}});
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find(path), std::string::npos) << *result.error;
}

TEST_F(ExifGpsWriterTest, BrokenHeadsAreRefusedNotMisread) {
    Exiv2::ExifData gps;
    {
        auto lock = kit::MetadataCodec::lock();
        std::string error;
        ASSERT_TRUE(kit::MetadataCodec::writeGps(kit::Dictionary{{Key::kGPSLatitude, 1.0}}, gps, &error));
    }
    kit::Data good = jpegWith(cameraWithoutGps, Exiv2::littleEndian);
    std::size_t tiff = 2 + 4 + 6;
    struct Case {
        const char* name;
        std::function<void(kit::Data&)> spoil;
    } cases[] = {
        {"no SOI", [](kit::Data& d) { d[1] = 0; }},
        {"segment past the end", [](kit::Data& d) { d.resize(40); }},
        {"no byte order", [&](kit::Data& d) { d[tiff] = 'X'; }},
        {"not TIFF", [&](kit::Data& d) { d[tiff + 3] = 7; }},
        {"IFD0 outside", [&](kit::Data& d) { d[tiff + 7] = 0x7f; }},
        {"IFD0 too long", [&](kit::Data& d) { d[tiff + 8] = 0xff, d[tiff + 9] = 0xff; }},
    };
    for (const Case& c : cases) {
        kit::Data head = good;
        c.spoil(head);
        std::string why;
        EXPECT_FALSE(kit::ExifGpsWriter::replaceGps(head, gps, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

}  // namespace
