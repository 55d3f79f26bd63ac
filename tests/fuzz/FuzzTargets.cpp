/*
 * Builds the table of fuzz targets, each a name plus a run function that feeds one input to a
 * parser, decoder or writer, with optional seeds, splice tokens and a size shape. FuzzTargets::all
 * builds the table once, and find looks a target up by name. Runs check properties beyond not
 * crashing: round trips, agreement between two readers, files left behind, and peak memory read
 * from /proc. A broken property calls broken, which aborts so the input is kept. Files go into one
 * scratch folder that is removed at exit.
 */
#include "fuzz/FuzzTargets.h"

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "kit/device/PositionSource.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PercentEncoding.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/Settings.h"
#include "kit/location/AMapSearchClient.h"
#include "kit/location/GoogleGeocoder.h"
#include "kit/location/ReverseGeocoder.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Url.h"
#include "kit/photos/DesktopThumbnailStore.h"
#include "kit/photos/ExifGpsWriter.h"
#include "kit/photos/ImageProperties.h"
#include "kit/photos/ImageSource.h"
#include "kit/photos/JpegEncoder.h"
#include "kit/photos/MetadataCodec.h"
#include "kit/photos/PhotoDecoder.h"
#include "kit/photos/PhotoLibrary.h"
#include "location/LocationManager.h"
#include "location/PXHotViewController.h"
#include "kit/photos/PhotoTestSupport.h"
#include "support/HostilePhotos.h"
#include "support/TestEnvironment.h"  // sourceDir()

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// Aborting rather than throwing turns every broken property into a crash the fuzzer records.
// stderr is flushed first so the message comes before the abort.
[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "fuzz: property broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// The process's peak resident size in KB (VmHWM), or -1.
long long peakResidentKb() {
    // A missing file or line gives -1, so callers skip the check. atoll skips the spaces after the
    // 6-character prefix and stops at the unit, so "VmHWM:   51200 kB" gives 51200.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
    return -1;
}

// Sets the peak resident size back to the present one; false where the
// system does not allow it (the memory checks are then left out).
bool resetPeakResident() {
    // The probe runs once. Writing "5" to clear_refs resets the peak. If that first write fails,
    // the note is printed once and every later call returns false without trying again.
    static const bool possible = [] {
        std::ofstream probe("/proc/self/clear_refs");
        probe << "5" << std::flush;
        if (!probe) std::fprintf(stderr, "fuzz: the peak memory cannot be reset here; not checked\n");
        return bool(probe);
    }();
    if (!possible) return false;
    // Each reset needs its own write; the probe only tells whether writing can work.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    return bool(clear);
}

// What one decode, whatever its input, may add to the process's peak
// memory: a decode's own bound (192 MB), with room for the sanitizers'
// shadow of it.
constexpr long long kDecodePeakBoundKb = 256ll << 10;

// Runs the call and fails when it raised the peak resident size by more
// than the bound: a memory bomb is a broken property, not only a slow input.
template <typename Call>
void withinPeakMemory(const char* what, Call&& call) {
    // Without a reset the peak would still hold the highs of earlier runs, so the check is
    // skipped: before stays -1 while the call still runs.
    const bool checked = resetPeakResident();
    const long long before = checked ? peakResidentKb() : -1;
    call();
    if (before < 0) return;
    // Both values are in KB. The bound is 256 << 10 = 262144 KB, and the message shows MB by
    // shifting right 10, so 300000 KB shows as 292 MB.
    const long long grew = peakResidentKb() - before;
    if (grew > kDecodePeakBoundKb)
        broken(std::string(what) + " raised the peak memory by " + std::to_string(grew >> 10) + " MB");
}

// A scratch folder for targets that read files (in memory where the system
// has /dev/shm), removed at exit.
const std::string& scratch() {
    // Never destroyed: the exit handler below still reads it.
    static const std::string& path = *new std::string([] {
        std::error_code ec;
        // /dev/shm is used when it is a directory, and the system temp path otherwise.
        std::string base = fs::is_directory("/dev/shm", ec) ? "/dev/shm" : fs::temp_directory_path(ec).string();
        std::string pattern = base + "/placetag-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkdtemp rewrites the trailing six X characters in place, so it needs a writable,
        // zero-ended buffer. If no folder can be made, nothing can run, so the process aborts.
        if (!::mkdtemp(name.data())) broken("cannot make a scratch folder in " + base);
        std::string made(name.data());
        // The handler is registered once, only after the folder exists. Passing an error code to
        // remove_all keeps it from throwing during exit.
        std::atexit([] { std::error_code e; fs::remove_all(scratch(), e); });
        return made;
    }());
    return path;
}

// Truncates whatever the previous input left under the same name and returns the path.
std::string putFile(const std::string& name, const std::string& bytes) {
    std::string path = scratch() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

std::string readFile(const std::string& path) {
    // The file is opened at its end so tellg gives the size. A missing file reads as empty text.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(std::size_t(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

// A reply as the HTTP client decodes it; false when it refuses it.
bool decodeReply(const std::string& body, kit::Value* reply) {
    // Only the body varies: the status and the JSON content type are fixed, and decode checks them
    // against the client's default acceptable types, as it would for a real reply.
    kit::HttpResponse response;
    response.statusCode = 200;
    response.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    response.body = body;
    kit::HttpError error;
    return kit::HttpClient::decode(response, kit::HttpClient::defaultAcceptableContentTypes(), reply,
                                   &error);
}

// Any reply text may reach a log line: redacted, and with the "%@" text's
// escapes written as characters.
void logs(const std::string& text) {
    (void)kit::Log::redact(text);
    kit::LogCapture capture;
    // Both the redaction alone and a whole log line run on the same text.
    kit::Log::line(text);
}

// Tokens the fuzzer splices into inputs: JSON punctuation and literals, edge numbers, escapes,
// texts shaped as coordinate pairs, and raw bytes.
const std::vector<std::string> kJsonTokens = {
    "{", "}", "[", "]", ",", ":", "\"", "null", "true", "false", "[]", "{}", "\"\"", "-0", "1e999",
    "\"\\u0000\"", "\"\\ud800\"", "\"\\\"\"", "\"key=", " key=", "0.1e-400", "\"1,2\"", "\",\"",
    "\"lng,lat\"", "\"116.397541,39.908701\"", "\"-33.8688,151.2093\"", "\xe4\xb8\xad", "\xff"};

// Every quoted text of the seeds (keys and values) as tokens.
std::vector<std::string> jsonTokens(const std::string& corpusName) {
    // seen holds only tokens taken from the corpus, so a corpus token that is also in the shared
    // list appears twice.
    std::vector<std::string> tokens = kJsonTokens;
    std::set<std::string> seen;
    std::error_code ec;
    // A missing corpus folder sets ec and iterates nothing, which leaves only the shared tokens.
    for (const auto& entry :
         fs::directory_iterator(testsupport::sourceDir() + "/tests/fuzz/corpus/" + corpusName, ec)) {
        std::string text = readFile(entry.path().string());
        // Quotes are paired from left to right. Each token runs from one quote to the next, quotes
        // included, and the scan resumes after the closing quote, so {"a":"bc"} gives "a" and
        // "bc". Collection stops once 300 distinct tokens are kept across all files, and tokens of
        // 40 characters or more are dropped.
        for (std::size_t i = text.find('"'); i != std::string::npos && seen.size() < 300;) {
            std::size_t end = text.find('"', i + 1);
            if (end == std::string::npos) break;
            std::string token = text.substr(i, end - i + 1);
            if (token.size() < 40 && seen.insert(token).second) tokens.push_back(token);
            i = text.find('"', end + 1);
        }
    }
    return tokens;
}

// Sets no seeds or shape; the tokens come from the corpus folder with the target's name.
FuzzTarget replyTarget(const std::string& name, std::function<void(const std::string&)> run) {
    FuzzTarget t;
    t.name = name;
    t.run = std::move(run);
    t.tokens = jsonTokens(name);
    return t;
}

// ---- Photos ----

kit::Data jpegWithTags(const std::function<void(Exiv2::ExifData&, Exiv2::XmpData&)>& tagger,
                       Exiv2::ByteOrder order) {
    kit::Pixels p;
    p.width = 48;
    p.height = 32;
    p.stride = p.width * 4;
    p.data.resize(std::size_t(p.stride) * std::size_t(p.height));
    // The 48x32 picture has 4 bytes per pixel, each following i*131 mod 251, so the JPEG is not
    // flat. Byte 2, for example, is 262 mod 251 = 11.
    for (std::size_t i = 0; i < p.data.size(); ++i) p.data[i] = std::uint8_t(i * 131 % 251);
    auto jpeg = kit::JpegEncoder::encode(p, 0.9);
    // An encode failure gives empty data, so that seed becomes an empty input.
    if (!jpeg) return {};
    if (!tagger) return *jpeg;
    return phototest::tagJpeg(*jpeg, tagger, order);
}

// The seed carries camera EXIF, a GPS block and an XMP GPS latitude. The readers, and the writer's
// check that everything outside GPS is kept, then see both kinds.
void cameraTags(Exiv2::ExifData& exif, Exiv2::XmpData& xmp) {
    exif["Exif.Image.Make"] = "Phonemaker";
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    exif["Exif.Photo.DateTimeOriginal"] = "2025:06:01 10:20:30";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 120);
    phototest::cameraGps(exif);
    exif["Exif.GPSInfo.GPSTimeStamp"] = "1/1 2/1 3/1";
    exif["Exif.GPSInfo.GPSDateStamp"] = "2025:06:01";
    xmp["Xmp.exif.GPSLatitude"] = "1,2.05N";
    xmp["Xmp.dc.title"] = "Harbour";
}

std::string text(const kit::Data& d) { return std::string(d.begin(), d.end()); }

std::string png() {
    // A new image surface starts all zero, so this is a blank 12x8 PNG written to memory through
    // cairo's stream callback. It gives a seed that is not a JPEG.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 8);
    std::string out;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(surface);
    return out;
}

// A JPEG cut to its metadata and tables, with a token scan: the metadata
// readers and the writer see the whole head, in a fraction of the time.
std::string headOnly(const std::string& jpeg) {
    // Walks the JPEG segments from after the two-byte start marker. Each segment is 0xff, a marker
    // byte and a big-endian length that counts itself but not the marker, so the next one starts 2
    // + length on. At the scan segment the head is kept up to the end of the scan header, with a
    // few scan bytes and an end marker added: a scan at 600 with length 12 is cut at 614. If no
    // scan is found, the photo is returned whole.
    std::size_t i = 2;
    while (i + 3 < jpeg.size() && std::uint8_t(jpeg[i]) == 0xff) {
        std::size_t length = (std::size_t(std::uint8_t(jpeg[i + 2])) << 8) | std::uint8_t(jpeg[i + 3]);
        if (std::uint8_t(jpeg[i + 1]) == 0xda)
            return jpeg.substr(0, i + 2 + length) + std::string("\x12\x34\x56\xff\xd9", 5);
        i += 2 + length;
    }
    return jpeg;
}

std::vector<std::string> photoSeeds(bool cameraFixtures) {
    std::vector<std::string> seeds;
    // This little-endian seed is also the base of the zero-count variant below.
    std::string camera = text(jpegWithTags(cameraTags, Exiv2::littleEndian));
    seeds.push_back(camera);
    seeds.push_back(text(jpegWithTags(cameraTags, Exiv2::bigEndian)));
    seeds.push_back(text(jpegWithTags({}, Exiv2::bigEndian)));
    // GPSAltitudeRef with a count of 0 (little-endian entry 0005 0001 00000001).
    const std::string entry("\x05\x00\x01\x00\x01\x00\x00\x00", 8);
    if (auto at = camera.find(entry); at != std::string::npos) {
        std::string empty = camera;
        // Byte 4 of the entry is the low byte of its little-endian count, so zeroing it turns
        // count 1 into 0.
        empty[at + 4] = 0;
        seeds.push_back(empty);
    }
    seeds.push_back(png());
    std::error_code ec;
    if (!cameraFixtures) return seeds;
    for (const auto& e : fs::directory_iterator(testsupport::sourceDir() + "/tests/fixtures/camera", ec))
        if (e.path().extension() == ".jpg") seeds.push_back(headOnly(readFile(e.path().string())));
    return seeds;
}

// Markers and magic strings for JPEG, TIFF, EXIF, XMP and PNG chunks, spliced in to reach each
// reader's branches.
const std::vector<std::string> kPhotoTokens = {
    std::string("\xff\xd8", 2), std::string("\xff\xe1", 2), std::string("\xff\xda", 2),
    std::string("\xff\xd9", 2), std::string("\xff\xdb", 2), std::string("\xff\xc0", 2),
    std::string("Exif\0\0", 6), std::string("MM\0*\0\0\0\x08", 8), std::string("II*\0\x08\0\0\0", 8),
    std::string("\x88\x25", 2), std::string("\x25\x88", 2), std::string("\x87\x69", 2),
    std::string("\x92\x7c", 2), "http://ns.adobe.com/xap/1.0/", "<x:xmpmeta", "IHDR", "eXIf",
    "IEND", "zTXt", "iTXt"};

// The camera photos (large) seed the metadata targets, not the decoder.
FuzzTarget photoTarget(const std::string& name, std::function<void(const std::string&)> run,
                       bool cameraFixtures = true) {
    FuzzTarget t;
    t.name = name;
    t.run = std::move(run);
    // Seeds are a function, so the photos are encoded only when they are asked for.
    t.seeds = [cameraFixtures] { return photoSeeds(cameraFixtures); };
    t.tokens = kPhotoTokens;
    t.shape.maxSize = 256u << 10;  // heads: the camera photos are cut to theirs
    t.shape.focus = 4096;
    return t;
}

const kit::Dictionary& newPlace() {
    namespace Key = kit::ImageProperty;
    // The same place goes into every copy. The altitude of -3.5 must read back as 3.5 in
    // writePhoto's check.
    static const kit::Dictionary gps{{Key::kGPSLatitude, 31.2304}, {Key::kGPSLatitudeRef, "N"},
                                     {Key::kGPSLongitude, 121.4737}, {Key::kGPSLongitudeRef, "E"},
                                     {Key::kGPSAltitude, -3.5}};
    return gps;
}

kit::Data bytesOf(const std::string& text) { return kit::Data(text.begin(), text.end()); }

// A photo saved with a new place is its source with only the GPS block
// replaced: the picture's bytes are the same, every tag outside GPS (EXIF,
// maker note and XMP) reads as in the source, and the new GPS block reads
// back. A failed save says why and leaves no file.
void writePhoto(const std::string& input) {
    namespace Key = kit::ImageProperty;
    // The photo's own GPS directory read alone reads as in the whole block.
    {
        const kit::Data head = bytesOf(input);
        // The codec lock is held through both reads in this block.
        auto lock = kit::MetadataCodec::lock();
        std::optional<kit::Dictionary> whole, alone;
        try {
            auto image = Exiv2::ImageFactory::open(head.data(), long(head.size()));
            image->readMetadata();
            whole = kit::MetadataCodec::readGps(image->exifData());
        } catch (...) {
        }
        try {
            if (auto gps = kit::ExifGpsWriter::gpsOf(head)) alone = kit::MetadataCodec::readGps(*gps);
        } catch (...) {
        }
        // A throw or an empty result on either side skips the comparison; only two successful
        // reads that differ break it.
        if (whole && alone && *whole != *alone) broken("the GPS directory read alone reads otherwise");
    }
    std::string source = putFile("source.jpg", input);
    std::string library = scratch() + "/library";
    // One library folder under scratch serves every input, so it must be left empty after each
    // one.
    kit::PhotoLibrary photos(library);
    auto image = std::make_shared<kit::Image>(source, 1, 1, 1.0);
    auto result = photos.writeImageNow(image, kit::Dictionary{{Key::kGPSDictionary, newPlace()}});
    // The source file must still hold exactly the input after the write.
    if (readFile(source) != input) broken("the writer changed its source");
    // The count is of the leftover files it found and removed, so any nonzero count breaks the
    // property.
    if (photos.removeLeftoverTempFiles() != 0) broken("a write left a temporary file");
    if (!result.assetURL) {
        if (!result.error || result.error->empty()) broken("a failed write without a reason");
        std::error_code ec;
        // With an error code, a missing folder gives an end iterator, so it counts as empty too.
        if (fs::directory_iterator(library, ec) != fs::directory_iterator())
            broken("a failed write left a file");
        return;
    }
    std::string copy = photos.pathForAssetURL(*result.assetURL);
    const std::string written = readFile(copy);
    // The copy is removed at once so the library is empty again for the next input's failure
    // check.
    fs::remove(copy);
    // Saves the failing copy in the scratch folder before aborting, so it can be looked at beside
    // the input.
    auto keep = [&](const std::string& what) {
        putFile("last-copy.jpg", written);
        broken(what + " (see last-copy.jpg)");
    };
    if (phototest::pictureBytes(bytesOf(written)) != phototest::pictureBytes(bytesOf(input)))
        keep("the copy's picture differs from its source's");
    if (auto changed = phototest::changedBesidesGps(bytesOf(input), bytesOf(written)))
        keep("the copy changed " + *changed);
    // A source whose metadata can be read gives a copy whose new GPS block
    // can be read.
    if (kit::ImageSource::propertiesOfData(bytesOf(input))) {
        auto properties = kit::ImageSource::propertiesOfData(bytesOf(written));
        const kit::Value* gps = properties ? properties->find(Key::kGPSDictionary) : nullptr;
        const kit::Dictionary* read = gps ? gps->asDictionary() : nullptr;
        auto near = [&](const char* key, double expected) {
            const kit::Value* v = read ? read->find(key) : nullptr;
            // A missing or non-numeric value counts as a mismatch, since 1e9 is far from every
            // expected value.
            return v && std::fabs(v->toDouble().value_or(1e9) - expected) < 1e-6;
        };
        auto is = [&](const char* key, const char* expected) {
            const kit::Value* v = read ? read->find(key) : nullptr;
            return v && v->asString() && *v->asString() == expected;
        };
        if (!near(Key::kGPSLatitude, 31.2304) || !near(Key::kGPSLongitude, 121.4737) ||
            !near(Key::kGPSAltitude, 3.5) || !is(Key::kGPSLatitudeRef, "N") ||
            !is(Key::kGPSLongitudeRef, "E"))
            keep("the copy does not carry the new GPS block");
    }
}

// A thumbnail in the desktop's shared store, written by any application:
// read whole and row by row, the two agree; the rows come in order, after
// the size, one for each line of the picture.
const kit::DesktopThumbnailStore& thumbnailStore() {
    // Never destroyed, like the scratch path. Its folder lies under scratch and goes with it at
    // exit.
    static const kit::DesktopThumbnailStore& store = *new kit::DesktopThumbnailStore(scratch() + "/thumbnails");
    return store;
}

const kit::DesktopThumbnailStore::Photo& thumbnailPhoto() {
    // One fixed photo, so every input lands at the same entry path.
    static const kit::DesktopThumbnailStore::Photo photo{"/photos/IMG_0001.JPG", 1700000000, -1};
    return photo;
}

void readThumbnail(const std::string& input) {
    const auto& store = thumbnailStore();
    const auto& photo = thumbnailPhoto();
    const std::string entry = store.entryPath(photo.path, kit::DesktopThumbnailStore::Flavour::Large);
    fs::create_directories(fs::path(entry).parent_path());
    putFile("thumbnail.png", input);
    // rename swaps the whole file into the entry in one step and replaces any earlier input.
    fs::rename(scratch() + "/thumbnail.png", entry);
    int width = -1, height = -1, next = 0;
    std::string rows;
    kit::DesktopThumbnailStore::RowSink sink{
        [&](int w, int h) {
            // Each side must be from 1 to 1024. The row count and buffer are reset, so a second
            // size call starts over.
            if (w <= 0 || h <= 0 || w > 1024 || h > 1024) broken("a thumbnail of an impossible size");
            width = w;
            height = h;
            next = 0;
            rows.clear();
        },
        [&](int y, const std::uint8_t* row) {
            // Rows must come after a size, numbered 0, 1, 2 and so on, each below the height. A
            // row is width*4 bytes, so a picture 256 wide gives 1024 bytes per row.
            if (width < 0 || y != next++ || y >= height) broken("a row out of order");
            rows.append(reinterpret_cast<const char*>(row), std::size_t(width) * 4);
        }};
    kit::DesktopThumbnailStore::Buffers buffers;
    bool streamed = false;
    // Each read runs under its own reset and bound.
    withinPeakMemory("reading the thumbnail row by row",
                     [&] { streamed = store.loadRows(photo, 0, buffers, sink); });
    std::optional<kit::Pixels> whole;
    withinPeakMemory("reading the thumbnail", [&] { whole = store.load(photo, 0); });
    // The two reads must agree on success. Only when both succeed are all height rows required and
    // compared byte for byte with whole->data.
    if (streamed != bool(whole)) broken("read whole and row by row disagree on the thumbnail");
    if (!whole) return;
    if (next != height || whole->width != width || whole->height != height ||
        rows != std::string(whole->data.begin(), whole->data.end()))
        broken("the rows are not the picture");
}

std::vector<std::string> thumbnailSeeds() {
    std::vector<std::string> seeds;
    const auto& store = thumbnailStore();
    const auto& photo = thumbnailPhoto();
    for (int side : {256, 9}) {
        // The two seeds are 256 x 193 and 9 x 7, from side and side*3/4 + 1. Each is read back
        // from the flavour chosen by comparing its side with kNormalPixels.
        if (!store.save(photo, phototest::noisePixels(side, side * 3 / 4 + 1))) broken("cannot seed the store");
        const auto flavour = side > kit::DesktopThumbnailStore::kNormalPixels
                                 ? kit::DesktopThumbnailStore::Flavour::Large
                                 : kit::DesktopThumbnailStore::Flavour::Normal;
        seeds.push_back(readFile(store.entryPath(photo.path, flavour)));
    }
    // The seed entries are removed, so the first input starts from an empty store.
    fs::remove_all(scratch() + "/thumbnails");
    return seeds;
}

// ---- Files ----

std::vector<FuzzTarget> makeTargets() {
    std::vector<FuzzTarget> t;
    // The parsers that take a decoded value get the body through the HTTP client's decode first; a
    // refused body goes no further.
    t.push_back(replyTarget("amap_convert", [](const std::string& body) {
        kit::Value reply;
        if (decodeReply(body, &reply)) (void)::LocationManager::parseConversionReply(reply);
    }));
    t.push_back(replyTarget("amap_regeo", [](const std::string& body) {
        kit::LocationError error;
        // The raw body also goes through the logging path.
        logs(body);
        (void)kit::AMapSearchClient::parseReGeocode(body, &error);
    }));
    for (const char* name : {"amap_keyword", "amap_around"})
        t.push_back(replyTarget(name, [](const std::string& body) {
            kit::LocationError error;
            (void)kit::AMapSearchClient::parsePlace(body, &error);
        }));
    t.push_back(replyTarget("amap_geocode", [](const std::string& body) {
        kit::LocationError error;
        (void)kit::AMapSearchClient::parseGeocode(body, &error);
    }));
    t.push_back(replyTarget("amap_district", [](const std::string& body) {
        kit::LocationError error;
        (void)kit::AMapSearchClient::parseDistrict(body, &error);
    }));
    for (const char* name : {"google_nearby", "google_textsearch"})
        t.push_back(replyTarget(name, [](const std::string& body) {
            kit::Value reply;
            if (!decodeReply(body, &reply)) return;
            // Every parsed place name also goes through the logging path.
            for (const auto& place : ::LocationManager::placesFromGoogleReply(reply))
                if (place->poiName) logs(*place->poiName);
        }));
    t.push_back(replyTarget("google_geocode", [](const std::string& body) {
        kit::LocationError error;
        (void)kit::GoogleGeocoder::parseReply(body, &error);
    }));
    t.push_back(replyTarget("reverse_geocoder", [](const std::string& body) {
        std::optional<kit::LocationError> error;
        for (const kit::Placemark& p :
             kit::ReverseGeocoder::parseReply(body, kit::LocationCoordinate2D{39.9, 116.4}, &error)) {
            logs("placemark " + p.name.value_or("") + " " + p.addressDictionary.description());
        }
    }));
    t.push_back(replyTarget("hot_list", [](const std::string& body) {
        kit::Value reply;
        if (decodeReply(body, &reply)) (void)::PXHotViewController::placesFromReply(reply);
    }));
    t.push_back(replyTarget("device_log", [](const std::string& body) {
        kit::Value reply;
        if (decodeReply(body, &reply)) (void)reply.get("result");
    }));
    t.push_back(replyTarget("settings", [](const std::string& bytes) {
        std::string error;
        // Every input overwrites the same settings file. A refused file must come with a reason.
        auto settings = kit::Settings::load(putFile("settings.json", bytes), &error);
        if (!settings) {
            if (error.empty()) broken("a refused settings file without a reason");
            return;
        }
        // Each key is read as all three types, so a value of the wrong type is read too.
        for (const char* key : {"server.base", "services.amap.key", "photoLibrary", "home",
                                "device.languages", "device.position.latitude"}) {
            (void)settings->string(key);
            (void)settings->number(key);
            (void)settings->flag(key);
        }
    }));
    {
        FuzzTarget plist;
        plist.name = "plist";
        plist.run = [](const std::string& bytes) {
            auto value = kit::PropertyList::read(bytes);
            if (!value) return;
            // What was read can be written and read back.
            if (auto xml = kit::PropertyList::writeXml(*value)) (void)kit::PropertyList::read(*xml);
        };
        plist.tokens = {"<dict>", "</dict>", "<array>", "</array>", "<key>", "</key>", "<string>",
                        "</string>", "<integer>", "</integer>", "<real>", "<data>", "<date>",
                        "<true/>", "<false/>", "bplist00", "&amp;", "&#0;", "<!DOCTYPE",
                        "<!ENTITY x \"", "&x;", std::string("\x00", 1), "\xff\xff\xff\xff"};
        t.push_back(plist);
    }
    {
        FuzzTarget gpx;
        gpx.name = "gpx";
        gpx.run = [](const std::string& xml) {
            std::string error;
            (void)kit::PositionSource::parseGpx(xml, &error);
        };
        // Track point, time and elevation tags, out-of-range timestamps and entity declarations.
        gpx.tokens = {"<trkpt lat=\"1\" lon=\"2\">", "</trkpt>", "<time>", "</time>", "<ele>",
                      "</ele>", "<trk>", "<trkseg>", "<wpt", "<rte>", "<rtept", "/>", "\"",
                      "2026-03-04T05:06:07Z", "9999-99-99T99:99:99.9999999999Z", "+23:59", "&lt;",
                      "<![CDATA[", "]]>", "<!--", "-->", "<!ENTITY e \"x\">", "&e;"};
        t.push_back(gpx);
    }
    {
        // Addresses from settings and replies: URL parsing and resolution,
        // the percent escapes, and JSON text of what was read.
        FuzzTarget url;
        url.name = "url";
        url.run = [](const std::string& text) {
            if (auto parts = kit::Url::split(text)) {
                const std::string again = parts->text();
                // An empty text is let through; any other written text must split again.
                if (!again.empty() && !kit::Url::split(again)) broken("written parts do not split: " + again);
            }
            (void)kit::Url::isHttp(text);
            (void)kit::Url::host(text);
            const bool wellFormed = kit::Url::isWellFormed(text);
            const std::string target = kit::Url::resolve("http://h/a/b?q", text);
            // A well-formed input resolved against the fixed base must give text that split
            // accepts, unless the result is empty.
            if (wellFormed && !target.empty() && !kit::Url::split(target)) broken("resolved text does not split");
            (void)kit::Url::resolve(text, "../x?y#z");
            // Encoding with an empty second argument and decoding again must give back exactly the
            // input.
            if (kit::PercentEncoding::decode(kit::PercentEncoding::encode(text, "")) != text)
                broken("escapes do not read back");
            // Any text the JSON writer accepts must parse back to the same string value.
            if (auto json = kit::Json::write(kit::Value(text))) {
                auto back = kit::Json::parse(*json);
                if (!back || *back != kit::Value(text)) broken("JSON text does not read back");
            }
        };
        url.seeds = [] {
            // The seeds cover user info, an IPv6 host and port, dot segments, valid and invalid
            // escapes, a port past 65535 and a scheme other than http.
            return std::vector<std::string>{"http://user@[::1]:8080/a/./b/../c;p?q=%2B&k=v#f", "../../g?y#s",
                                            "HTTPS://Example.COM/%7e%zz", "//h:65536/x", "mailto:a@b"};
        };
        url.tokens = {"http:", "https:", "//", "[", "]", ":", "@", "%", "%2", "%zz", "/./", "/../", "?", "#",
                      ";", " ", std::string("\x00", 1), "\xe5\x8c\x97", "\xff"};
        t.push_back(url);
    }
    {
        FuzzTarget log;
        log.name = "log_line";
        log.run = [](const std::string& line) { logs(line); };
        // Tokens shaped like parameters that carry secrets, plus \U escapes, reach the redaction
        // and the escape writing.
        log.tokens = {" key=", "&token=", "?sig=", "(password=", "'secret=", "\"access_token=",
                      "api_key=", "&", "#", ")", " ", "\xe4\xb8\xad", "\\U", "\\U5317", "\\Ud83d",
                      "\\Ude00", "\\\\"};
        t.push_back(log);
    }
    t.push_back(photoTarget("metadata_reader", [](const std::string& bytes) {
        (void)kit::ImageSource::propertiesOfData(kit::Data(bytes.begin(), bytes.end()));
    }));
    t.push_back(photoTarget("photo_writer", writePhoto));
    {
        FuzzTarget thumbnail;
        thumbnail.name = "thumbnail_store";
        thumbnail.run = readThumbnail;
        thumbnail.seeds = thumbnailSeeds;
        thumbnail.tokens = {"IHDR", "IDAT", "IEND", "tEXt", "zTXt", "iTXt", "Thumb::URI", "Thumb::MTime",
                            "Thumb::Size", "file:///photos/IMG_0001.JPG", "1700000000",
                            std::string("\0\0\0\x0d", 4), std::string("\x08\x06\x01", 3)};
        // Uses the same size shape as the photo targets.
        thumbnail.shape.maxSize = 256u << 10;
        thumbnail.shape.focus = 4096;
        t.push_back(thumbnail);
    }
    {
        // Passing false leaves out the camera photos; the seeds are set again below to add a
        // progressive JPEG.
        FuzzTarget decoder = photoTarget("photo_decoder", [](const std::string& bytes) {
            std::string path = putFile("decode.jpg", bytes);
            // All three decodes read one file, each under its own reset and bound.
            withinPeakMemory("the size", [&] { (void)kit::PhotoDecoder::pixelSize(path); });
            withinPeakMemory("the thumbnail", [&] { (void)kit::PhotoDecoder::thumbnail(path, 160); });
            withinPeakMemory("the screen image", [&] { (void)kit::PhotoDecoder::fitting(path, 640, 480); });
        }, false);
        decoder.seeds = [] {
            auto seeds = photoSeeds(false);
            seeds.push_back(text(hostile::progressiveJpeg(phototest::noisePixels(48, 32))));
            return seeds;
        };
        t.push_back(decoder);
    }
    return t;
}

}  // namespace

const std::vector<FuzzTarget>& FuzzTargets::all() {
    // Built once on first use. A function-local static is initialized only once even when called
    // from several threads.
    static const std::vector<FuzzTarget> targets = makeTargets();
    return targets;
}

const FuzzTarget* FuzzTargets::find(const std::string& name) {
    // Linear search in which the first match wins. The pointer refers into the static table, so it
    // stays valid for the program's life; nullptr means the name is unknown.
    for (const FuzzTarget& t : all())
        if (t.name == name) return &t;
    return nullptr;
}

}  // namespace fuzz
