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

// Reads a TIFF block the simple way (the test's own reading), in b from
// base on.
struct TiffView {
    const kit::Data& b;
    std::size_t base = 0;
    bool little() const { return b[base] == 'I'; }
    std::uint32_t u16(std::size_t at) const {
        at += base;
        return little() ? b[at] | (b[at + 1] << 8) : (b[at] << 8) | b[at + 1];
    }
    std::uint32_t u32(std::size_t at) const {
        return little() ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    }
    // Where the directory at `ifd` has its entry of the tag; 0 for none.
    std::size_t entry(std::size_t ifd, std::uint16_t tag) const {
        for (std::size_t k = 0; k < u16(ifd); ++k)
            if (u16(ifd + 2 + 12 * k) == tag) return ifd + 2 + 12 * k;
        return 0;
    }
    // Where IFD0's GPSInfo entry is; 0 for none.
    std::size_t gpsEntry() const { return entry(u32(4), 0x8825); }
    // The directory or value an entry of the directory at `ifd` points at.
    std::size_t target(std::size_t ifd, std::uint16_t tag) const { return u32(entry(ifd, tag) + 8); }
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

// Where the TIFF header of a JPEG's EXIF block starts, and how long the
// block is.
std::pair<std::size_t, std::size_t> tiffOf(const kit::Data& jpeg) {
    std::size_t i = 2;
    while (i + 3 < jpeg.size() && jpeg[i] == 0xff && jpeg[i + 1] != 0xda) {
        std::size_t length = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (jpeg[i + 1] == 0xe1 && std::memcmp(&jpeg[i + 4], "Exif\0\0", 6) == 0)
            return {i + 4 + 6, length - 2 - 6};
        i += 2 + length;
    }
    ADD_FAILURE() << "no EXIF block";
    return {0, 0};
}

// Where a JPEG's scan data starts: the end of its head.
std::size_t headEnd(const kit::Data& jpeg) {
    std::size_t i = 2;
    while (i + 3 < jpeg.size() && jpeg[i] == 0xff) {
        std::size_t length = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (jpeg[i + 1] == 0xda) return i + 2 + length;
        i += 2 + length;
    }
    ADD_FAILURE() << "no scan header";
    return jpeg.size();
}

// A JPEG to edit the EXIF block of, in its own byte order.
struct ExifEdit {
    kit::Data jpeg;
    std::size_t base = tiffOf(jpeg).first;
    std::size_t size = tiffOf(jpeg).second;
    TiffView view() const { return {jpeg, base}; }
    void put(std::size_t at, std::uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k)
            jpeg[base + at + std::size_t(k)] =
                std::uint8_t(value >> (view().little() ? 8 * k : 8 * (bytes - 1 - k)));
    }
    std::size_t ifd0() const { return view().u32(4); }
    std::size_t exifIfd() const { return view().target(ifd0(), 0x8769); }
    std::size_t ifd1() const { return view().u32(ifd0() + 2 + 12 * view().u16(ifd0())); }
};

TEST_F(ExifGpsWriterTest, ABlockThatWouldOutgrowItsSegmentIsLaidOutAnewOnlyWhenEveryTagStays) {
    // No GPS directory to reuse and no room to append one: exiv2 writes the
    // block anew. That counts only when every tag reads back as it was; a
    // block that is full of tags cannot take the GPS directory, and exiv2
    // would drop the large comment to make room: the save fails instead and
    // leaves no copy.
    kit::Data full = jpegWith(nearTheLimit(65300, false), Exiv2::littleEndian);
    ASSERT_GT(headSegments(full)[0].payload.size(), 65400u);
    ExifEdit gap{full};
    // The comment keeps 100 of its bytes: the rest of the block is unused.
    gap.put(gap.view().entry(gap.exifIfd(), 0x9286) + 4, 100, 4);

    std::string library = dir_.file("library");
    kit::Dictionary place{{Key::kGPSDictionary, kit::Dictionary{{Key::kGPSLatitude, 31.2304},
                                                               {Key::kGPSLongitude, 121.4737}}}};
    auto image = kit::Image::fromFile(put("full.jpg", full));
    ASSERT_TRUE(image);
    auto refused = kit::PhotoLibrary(library).writeImageNow(image, place);
    ASSERT_TRUE(refused.error);
    EXPECT_FALSE(refused.assetURL);
    EXPECT_NE(refused.error->find("Exif.Photo.UserComment"), std::string::npos) << *refused.error;
    EXPECT_NE(refused.error->find("full.jpg"), std::string::npos) << *refused.error;
    EXPECT_TRUE(phototest::folderNames(library).empty()) << "no copy is left";

    kit::Data copy = save(put("gap.jpg", gap.jpeg));
    EXPECT_EQ(phototest::imageSegments(copy), phototest::imageSegments(gap.jpeg));
    auto before = tagsBesidesGps(gap.jpeg), after = tagsBesidesGps(copy);
    for (const char* key : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.UserComment",
                            "Exif.Photo.DateTimeOriginal", "Exif.Photo.ExposureTime"}) {
        ASSERT_EQ(after.count(key), 1u) << key;
        EXPECT_EQ(after.find(key)->second, before.find(key)->second) << key;
    }
}

// The camera photos with the GPS pointer broken in the ways real files and
// other writers break it. Each is saved; the copy keeps every tag of its
// source and every byte of the source's EXIF block but the GPSInfo entry
// (the new directory goes to the end), and its new GPS block reads back.
TEST_F(ExifGpsWriterTest, ABrokenGpsPointerNeverLetsTheNewDirectoryOverwriteAnything) {
    struct Row {
        const char* name;
        std::function<bool(ExifEdit&)> spoil;  // false: the photo has nothing to spoil so
    };
    auto pointTo = [](ExifEdit& e, std::size_t at) {
        e.put(e.view().gpsEntry() + 8, std::uint32_t(at), 4);
        return true;
    };
    const Row rows[] = {
        {"count 0, the value field holding the Exif IFD's offset",
         [](ExifEdit& e) {
             e.put(e.view().gpsEntry() + 4, 0, 4);
             e.put(e.view().gpsEntry() + 8, std::uint32_t(e.exifIfd()), 4);
             return true;
         }},
        {"type SHORT", [](ExifEdit& e) { e.put(e.view().gpsEntry() + 2, 3, 2); return true; }},
        {"type ASCII, count 4", [](ExifEdit& e) { e.put(e.view().gpsEntry() + 2, 2, 2); e.put(e.view().gpsEntry() + 4, 4, 4); return true; }},
        {"at the Exif IFD", [&](ExifEdit& e) { return pointTo(e, e.exifIfd()); }},
        {"at IFD0", [&](ExifEdit& e) { return pointTo(e, e.ifd0()); }},
        {"at the thumbnail",
         [&](ExifEdit& e) {
             if (!e.ifd1()) return false;
             return pointTo(e, e.view().target(e.ifd1(), 0x0201));
         }},
        {"past the block", [&](ExifEdit& e) { return pointTo(e, e.size + 64); }},
        {"at the maker note", [&](ExifEdit& e) { return pointTo(e, e.view().target(e.exifIfd(), 0x927c)); }},
        {"into the maker note",
         [&](ExifEdit& e) { return pointTo(e, e.view().target(e.exifIfd(), 0x927c) + 40); }},
        {"one directory for GPS and Interop",
         [](ExifEdit& e) {
             std::size_t interop = e.view().entry(e.exifIfd(), 0xa005);
             if (!interop) return false;
             e.put(interop + 8, e.view().target(e.ifd0(), 0x8825), 4);
             return true;
         }},
        {"a GPS value that is also an Exif value",
         [](ExifEdit& e) {
             // ExposureTime (a rational) reads GPSLatitude's first one.
             std::size_t gps = e.view().target(e.ifd0(), 0x8825);
             std::size_t latitude = e.view().target(gps, 0x0002);
             e.put(e.view().entry(e.exifIfd(), 0x829a) + 8, std::uint32_t(latitude), 4);
             return true;
         }},
    };
    for (const char* name : {"canon-makernote.jpg", "makernote-offsets.jpg"}) {
        // Saved once: the copy has a plain GPS directory at the end of its block.
        kit::Data withGps = save(testsupport::sourceDir() + "/tests/fixtures/camera/" + name);
        ASSERT_NE((TiffView{withGps, tiffOf(withGps).first}.gpsEntry()), 0u);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(name) + ": " + row.name);
            ExifEdit edit{withGps};
            if (!row.spoil(edit)) continue;
            const kit::Data source = edit.jpeg;
            const auto tags = tagsBesidesGps(source);
            ASSERT_GT(tags.size(), 60u);
            kit::Data copy = save(put("broken.jpg", source));
            if (copy.empty()) continue;  // a failure already
            EXPECT_EQ(tagsBesidesGps(copy), tags);
            EXPECT_EQ(phototest::imageSegments(copy), phototest::imageSegments(source));

            ExifEdit after{copy};
            const std::size_t entry = edit.view().gpsEntry();
            std::size_t changed = 0;
            for (std::size_t i = 0; i < edit.size && i < after.size; ++i) {
                if (i == 4 && after.ifd0() != edit.ifd0()) i = 8;  // IFD0 moved to the end
                if (i >= entry && i < entry + 12) continue;
                if (source[edit.base + i] != copy[after.base + i] && ++changed <= 3)
                    ADD_FAILURE() << "EXIF byte " << i << " was written over";
            }
            EXPECT_GT(after.size, edit.size) << "the new directory is appended";
        }
    }
}

// The save reads a photo's own GPS directory alone, to tell whether the new
// block is the one the photo already has: it must read as exiv2 reads it in
// the whole block, however the directory is laid out or damaged.
TEST_F(ExifGpsWriterTest, TheOwnGpsDirectoryReadAloneReadsAsInTheWholeBlock) {
    auto whole = [](const kit::Data& head) -> std::optional<kit::Dictionary> {
        auto lock = kit::MetadataCodec::lock();
        try {
            auto image = Exiv2::ImageFactory::open(head.data(), long(head.size()));
            image->readMetadata();
            return kit::MetadataCodec::readGps(image->exifData());
        } catch (...) {
            return std::nullopt;
        }
    };
    auto alone = [](const kit::Data& head) -> std::optional<kit::Dictionary> {
        auto lock = kit::MetadataCodec::lock();
        auto gps = kit::ExifGpsWriter::gpsOf(head);
        if (!gps) return std::nullopt;
        return kit::MetadataCodec::readGps(*gps);
    };
    // The GPS directory of an edit, and where its entry of a tag is.
    auto gpsAt = [](const ExifEdit& e) { return e.view().target(e.ifd0(), 0x8825); };
    auto gpsEntry = [&](const ExifEdit& e, std::uint16_t tag) { return e.view().entry(gpsAt(e), tag); };
    struct Row {
        const char* name;
        std::function<void(ExifEdit&)> spoil;
    };
    const Row rows[] = {
        {"as saved", [](ExifEdit&) {}},
        {"the latitude's value past the block",
         [&](ExifEdit& e) { e.put(gpsEntry(e, 0x0002) + 8, std::uint32_t(e.size + 8), 4); }},
        {"the latitude's value running over the block's end",
         [&](ExifEdit& e) { e.put(gpsEntry(e, 0x0002) + 8, std::uint32_t(e.size - 12), 4); }},
        {"the latitude's value at offset 0", [&](ExifEdit& e) { e.put(gpsEntry(e, 0x0002) + 8, 0, 4); }},
        {"the latitude's value at the Exif IFD",
         [&](ExifEdit& e) { e.put(gpsEntry(e, 0x0002) + 8, std::uint32_t(e.exifIfd()), 4); }},
        {"the longitude of an unknown type", [&](ExifEdit& e) { e.put(gpsEntry(e, 0x0004) + 2, 99, 2); }},
        {"the reference as a SHORT", [&](ExifEdit& e) { e.put(gpsEntry(e, 0x0001) + 2, 3, 2); }},
        {"a huge count", [&](ExifEdit& e) { e.put(gpsEntry(e, 0x0004) + 4, 0x7fffffff, 4); }},
        {"a table cut off by the block's end",
         [&](ExifEdit& e) { e.put(gpsAt(e), std::uint32_t((e.size - gpsAt(e)) / 12 + 3), 2); }},
        {"a table of 300 entries", [&](ExifEdit& e) { e.put(gpsAt(e), 300, 2); }},
        {"no entries", [&](ExifEdit& e) { e.put(gpsAt(e), 0, 2); }},
        {"the pointer past the block", [](ExifEdit& e) { e.put(e.view().gpsEntry() + 8, std::uint32_t(e.size + 64), 4); }},
        {"the pointer at IFD0", [](ExifEdit& e) { e.put(e.view().gpsEntry() + 8, std::uint32_t(e.ifd0()), 4); }},
        {"the pointer of type SHORT", [](ExifEdit& e) { e.put(e.view().gpsEntry() + 2, 3, 2); }},
        {"the pointer of count 0", [](ExifEdit& e) { e.put(e.view().gpsEntry() + 4, 0, 4); }},
        {"the pointer at the Exif IFD",
         [](ExifEdit& e) { e.put(e.view().gpsEntry() + 8, std::uint32_t(e.exifIfd()), 4); }},
        {"IFD0 of 300 entries", [](ExifEdit& e) { e.put(e.ifd0(), 300, 2); }},
        {"the Exif pointer made a first GPSInfo entry",
         [](ExifEdit& e) { e.put(e.view().entry(e.ifd0(), 0x8769), 0x8825, 2); }},
    };
    std::vector<std::pair<std::string, kit::Data>> photos;
    for (const char* name : {"canon-makernote.jpg", "makernote-offsets.jpg"})
        photos.emplace_back(name, save(testsupport::sourceDir() + "/tests/fixtures/camera/" + name));
    photos.emplace_back("big-endian", jpegWith(cameraWithGps, Exiv2::bigEndian));
    photos.emplace_back("little-endian", jpegWith(cameraWithGps, Exiv2::littleEndian));
    for (const auto& [name, photo] : photos) {
        ASSERT_FALSE(photo.empty()) << name;
        for (const Row& row : rows) {
            SCOPED_TRACE(name + ": " + row.name);
            ExifEdit edit{photo};
            row.spoil(edit);
            auto expected = whole(edit.jpeg);
            if (!expected) continue;  // exiv2 cannot read the block at all
            // Not known (a block whose IFD0 runs past its end): the save
            // reads the whole block instead.
            auto read = alone(edit.jpeg);
            if (std::string(row.name) == "as saved") {
                ASSERT_TRUE(read);
                EXPECT_TRUE(read->contains(Key::kGPSLatitude));
            }
            if (read) {
                EXPECT_EQ(*read, *expected);
            }
        }
    }
    // Without a GPS directory, or an EXIF block: nothing; a head that
    // cannot be walked: not known.
    auto none = alone(jpegWith(cameraWithoutGps, Exiv2::bigEndian));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    none = alone(jpegWith(nullptr, Exiv2::bigEndian));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    kit::Data broken = photos.front().second;
    broken.resize(200);
    EXPECT_FALSE(alone(broken));
}

// Readers read nothing of an IFD0 of more than 256 entries, so a GPS
// directory that only such an IFD0 leads to would be lost: the save is
// refused, with no copy left.
TEST_F(ExifGpsWriterTest, AnIfd0TooLongForReadersIsRefused) {
    ExifEdit edit{phototest::readFile(testsupport::sourceDir() + "/tests/fixtures/camera/canon-makernote.jpg")};
    ASSERT_LT(edit.ifd0() + 2 + 12 * 300 + 4, edit.size);
    edit.put(edit.ifd0(), 300, 2);
    const std::string library = dir_.file("library");
    auto result = kit::PhotoLibrary(library).writeImageNow(
        kit::Image::fromFile(put("long.jpg", edit.jpeg)),
        kit::Dictionary{{Key::kGPSDictionary, kit::Dictionary{{Key::kGPSLatitude, 1.5}}}});
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find("Cannot save " + dir_.file("long.jpg")), std::string::npos) << *result.error;
    EXPECT_TRUE(phototest::folderNames(library).empty());
}

// The check every copy passes before it counts: a copy with anything but
// its GPS block changed is refused, naming what changed.
TEST_F(ExifGpsWriterTest, TheCheckOfACopyFindsEveryChangeOutsideGps) {
    const kit::Data photo =
        phototest::readFile(testsupport::sourceDir() + "/tests/fixtures/camera/canon-makernote.jpg");
    Exiv2::ExifData gps;
    {
        auto lock = kit::MetadataCodec::lock();
        std::string error;
        ASSERT_TRUE(kit::MetadataCodec::writeGps(
            kit::Dictionary{{Key::kGPSLatitude, 31.2304}, {Key::kGPSLongitude, 121.4737}}, gps, &error));
    }
    // The whole head, through the scan header.
    kit::Data source(photo.begin(), photo.begin() + std::ptrdiff_t(headEnd(photo)));
    std::string why;
    auto made = kit::ExifGpsWriter::replaceGps(source, gps, &why);
    ASSERT_TRUE(made) << why;
    ASSERT_TRUE(kit::ExifGpsWriter::keepsAllButGps(source, *made, gps, &why)) << why;

    ExifEdit copy{*made};
    const std::size_t exif = copy.exifIfd();
    const std::size_t gpsDirectory = copy.view().target(copy.ifd0(), 0x8825);
    struct Case {
        const char* name;
        std::function<void(ExifEdit&)> change;
        const char* reason;
    } cases[] = {
        {"an Exif value", [&](ExifEdit& e) { e.jpeg[e.base + e.view().target(exif, 0x829a) + 7] ^= 1; }, "8769 tag 829a"},
        {"an Exif entry's count", [&](ExifEdit& e) { e.put(e.view().entry(exif, 0x9003) + 4, 19, 4); }, "8769 tag 9003"},
        {"a maker note byte", [&](ExifEdit& e) { e.jpeg[e.base + e.view().target(exif, 0x927c) + 100] ^= 1; }, "tag 927c"},
        {"an Interop value", [&](ExifEdit& e) { e.jpeg[e.base + e.view().entry(e.view().target(exif, 0xa005), 0x0001) + 8] ^= 1; }, "a005"},
        {"a thumbnail byte", [&](ExifEdit& e) { e.jpeg[e.base + e.view().target(e.ifd1(), 0x0201) + 10] ^= 1; }, "IFD1 thumbnail"},
        {"an IFD1 entry", [&](ExifEdit& e) { e.put(e.view().entry(e.ifd1(), 0x011a) + 8, 0, 4); }, "IFD1 tag 011a"},
        {"a GPS value", [&](ExifEdit& e) { e.jpeg[e.base + e.view().target(gpsDirectory, 0x0002) + 3] ^= 1; }, "GPS directory does not read back"},
        {"a GPS pointer of count 2", [&](ExifEdit& e) { e.put(e.view().gpsEntry() + 4, 2, 4); }, "GPS"},
        {"a quantisation table", [&](ExifEdit& e) { e.jpeg[e.jpeg.size() - 40] ^= 1; }, "segment"},
    };
    for (const Case& c : cases) {
        ExifEdit spoilt = copy;
        c.change(spoilt);
        why.clear();
        EXPECT_FALSE(kit::ExifGpsWriter::keepsAllButGps(source, spoilt.jpeg, gps, &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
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
        {"a marker readers take no length from", [](kit::Data& d) { d[3] = 0x45; }},
        {"a DNL marker", [](kit::Data& d) { d[3] = 0xdc; }},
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
