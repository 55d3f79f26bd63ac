// The desktop's shared thumbnail store against thumbnails written the way
// other applications write them (GLib's URI and checksum, gdk-pixbuf's PNG
// text options), in both directions.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PhotoTestSupport.h"
#include "kit/photos/DesktopThumbnailStore.h"
#include "support/HostilePhotos.h"
#include "support/TestEnvironment.h"

namespace {

using kit::DesktopThumbnailStore;
using Flavour = DesktopThumbnailStore::Flavour;

// g_filename_to_uri answers a newly allocated URI, or null on failure, which becomes an empty
// string; either way the GLib string is freed after copying.
std::string glibUri(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

// The lowercase hex MD5 of the text, with -1 telling GLib the string is NUL-terminated; entries
// are named by this sum of the photo's URI.
std::string glibMd5(const std::string& text) {
    gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_MD5, text.c_str(), -1);
    std::string out = sum;
    g_free(sum);
    return out;
}

// Writes a thumbnail as a GNOME application does: gdk-pixbuf's PNG saver
// with the Thumb:: texts as tEXt options.
void writeAsAnotherApplication(const std::string& file, int width, int height, const std::string& uri,
                               const std::string& mtime, guint32 rgba) {
    // An 8-bit RGB pixbuf with alpha; gdk_pixbuf_fill takes the colour packed as 0xRRGGBBAA, so
    // 0xff0000ff is opaque red.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, rgba);
    GError* error = nullptr;
    // Each "tEXt::" option becomes a PNG text chunk keyed by what follows the prefix; the trailing
    // nullptr ends the option list.
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, "tEXt::Thumb::URI", uri.c_str(),
                                "tEXt::Thumb::MTime", mtime.c_str(), "tEXt::Software", "GNOME::Files",
                                nullptr))
        << (error ? error->message : "");
    g_object_unref(pixbuf);
}

struct TextChunks {
    std::string uri, mtime, size;
};

// Reads the texts back through gdk-pixbuf, as another application would; a missing key becomes an
// empty string, and a file that fails to load records a failure and answers all three empty.
TextChunks readTexts(const std::string& file) {
    TextChunks out;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    EXPECT_TRUE(pixbuf) << (error ? error->message : "");
    if (!pixbuf) return out;
    auto get = [&](const char* key) {
        const gchar* v = gdk_pixbuf_get_option(pixbuf, key);
        return std::string(v ? v : "");
    };
    out.uri = get("tEXt::Thumb::URI");
    out.mtime = get("tEXt::Thumb::MTime");
    out.size = get("tEXt::Thumb::Size");
    g_object_unref(pixbuf);
    return out;
}

// Writes an RGBA PNG with libpng, interlaced or not, with the Thumb:: texts
// before the picture or after it.
void writeRgbaPng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgba,
                  bool interlaced, bool textsAfter, const std::string& uri, const std::string& mtime) {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(out);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_infop end = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::string uriText = uri, mtimeText = mtime;
    png_text texts[2] = {};
    texts[0].compression = texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = const_cast<char*>("Thumb::URI");
    texts[0].text = uriText.data();
    texts[1].key = const_cast<char*>("Thumb::MTime");
    texts[1].text = mtimeText.data();
    // Texts put in the end info are written by png_write_end after the image data, so a reader
    // only meets them once the whole picture has been read.
    png_set_text(png, textsAfter ? end : info, texts, 2);
    png_write_info(png, info);
    // Each row pointer starts width * 4 bytes after the previous one, so rgba must hold width *
    // height * 4 bytes.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = const_cast<png_bytep>(rgba.data()) + std::size_t(y) * std::size_t(width) * 4;
    png_write_image(png, rows.data());
    png_write_end(png, end);
    png_destroy_info_struct(png, &end);
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
}

class DesktopThumbnailStoreTest : public testsupport::KitTest {
protected:
    testsupport::TempDir dir;
};

// Names with spaces, '#', '%', '?', non-ASCII letters and reserved punctuation: uriForPath must
// escape each exactly as GLib does, and each entry is the MD5 of that URI plus ".png" under large/
// or normal/.
TEST_F(DesktopThumbnailStoreTest, NamesEntriesAsGLibDoes) {
    for (const std::string name : {"IMG_0001.JPG", "a b#c%d?.jpg", "照片 1.jpg", "x;y[1]{2}@3,$&+=!~*'().png"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        EXPECT_EQ(DesktopThumbnailStore::uriForPath(path), glibUri(path));
        EXPECT_EQ(DesktopThumbnailStore::md5Hex(glibUri(path)), glibMd5(glibUri(path)));
        DesktopThumbnailStore store(dir.file("thumbs"));
        EXPECT_EQ(store.entryPath(path, Flavour::Large), dir.file("thumbs/large/") + glibMd5(glibUri(path)) + ".png");
        EXPECT_EQ(store.entryPath(path, Flavour::Normal), dir.file("thumbs/normal/") + glibMd5(glibUri(path)) + ".png");
    }
}

// XDG_CACHE_HOME is saved here and restored at the end, so later tests see the environment they
// started with.
TEST_F(DesktopThumbnailStoreTest, TheRootFollowsXdgCacheHome) {
    const char* saved = std::getenv("XDG_CACHE_HOME");
    std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    EXPECT_EQ(DesktopThumbnailStore::defaultRoot(), dir.file("cache/thumbnails"));
    // A relative value does not count: the home's .cache is used.
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
    EXPECT_EQ(DesktopThumbnailStore::defaultRoot(), std::string(std::getenv("HOME")) + "/.cache/thumbnails");
    if (before) ::setenv("XDG_CACHE_HOME", before->c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(DesktopThumbnailStoreTest, ReadsAnotherApplicationsThumbnailOnlyWhileItIsCurrent) {
    const std::string photo = dir.file("IMG_0007.JPG");
    phototest::writeFile(photo, phototest::makeJpeg(64, 48));
    DesktopThumbnailStore store(dir.file("thumbs"));
    std::filesystem::create_directories(dir.file("thumbs/large"));
    std::filesystem::create_directories(dir.file("thumbs/normal"));
    // The entries written below carry no Thumb::Size text; with -1 as the size, the load still
    // serves them.
    const DesktopThumbnailStore::Photo current{photo, 1700000000, -1};

    // Opaque red 256 x 192 in large/, green 128 x 96 in normal/.
    writeAsAnotherApplication(store.entryPath(photo, Flavour::Large), 256, 192, glibUri(photo), "1700000000",
                              0xff0000ffu);
    writeAsAnotherApplication(store.entryPath(photo, Flavour::Normal), 128, 96, glibUri(photo), "1700000000",
                              0x00ff00ffu);
    // Asked for a short side of 120, the large entry's short side of 192 suffices; at() answers
    // its red as 0xffff0000, alpha in the top byte.
    auto large = store.load(current, 120);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 256);
    EXPECT_EQ(large->height, 192);
    EXPECT_EQ(large->at(10, 10), 0xffff0000u);
    // Too small for the asked short side: neither serves.
    EXPECT_FALSE(store.load(current, 200));

    struct Case {
        const char* what;
        DesktopThumbnailStore::Photo photo;
    };
    // A time one second later makes the entry stale; another path has another MD5 name, so no
    // entry is found for it at all.
    for (const Case& c : {Case{"the photo changed since", {photo, 1700000001, -1}},
                          Case{"another photo's entry", {dir.file("other.jpg"), 1700000000, -1}}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(store.load(c.photo, 0));
    }
    // Without the large one, the normal one serves a smaller need.
    std::filesystem::remove(store.entryPath(photo, Flavour::Large));
    // Once the large entry is gone, the normal entry's short side of 96 covers an asked 90.
    auto normal = store.load(current, 90);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->at(0, 0), 0xff00ff00u);

    // A thumbnail without the texts, or a file that is no PNG, is not used.
    writeAsAnotherApplication(store.entryPath(photo, Flavour::Large), 256, 192, "", "", 0xff0000ffu);
    phototest::writeFile(store.entryPath(photo, Flavour::Normal), kit::Data{'n', 'o', 'p', 'e'});
    // With the large entry lacking its texts and the normal one not a PNG, nothing is served even
    // with no size asked.
    EXPECT_FALSE(store.load(current, 0));
}

// A thumbnail keeps up to kMaxKeptChunks texts (its own three and any
// others); one of more is refused, and the picker makes its own.
TEST_F(DesktopThumbnailStoreTest, AThumbnailOfUpTo32TextsIsReadAndOneOfMoreIsNot) {
    const std::string photo = dir.file("IMG_0008.JPG");
    phototest::writeFile(photo, phototest::makeJpeg(64, 48));
    DesktopThumbnailStore store(dir.file("thumbs"));
    std::filesystem::create_directories(dir.file("thumbs/large"));
    const std::string entry = store.entryPath(photo, Flavour::Large);
    writeAsAnotherApplication(entry, 256, 192, glibUri(photo), "1700000000", 0xff0000ffu);
    const kit::Data plain = phototest::readFile(entry);
    // gdk-pixbuf wrote three texts already, so own + added chunks totals exactly 32 or 33 texts
    // per round.
    const int own = 3;  // Thumb::URI, Thumb::MTime, Software
    for (int texts : {32, 33}) {
        SCOPED_TRACE(texts);
        std::vector<kit::Data> more;
        for (int i = own; i < texts; ++i) {
            const std::string text = "Comment" + std::to_string(i) + std::string(1, '\0') + "note";
            more.push_back(hostile::pngChunk("tEXt", kit::Data(text.begin(), text.end())));
        }
        phototest::writeFile(entry, hostile::withChunks(plain, more));
        // Only the round with at most 32 texts loads; 33 is refused.
        EXPECT_EQ(bool(store.load({photo, 1700000000, -1}, 0)), texts <= 32);
    }
}

// The photo path holds a space and a subfolder, exercising escaping in the URI text written into
// the entry.
TEST_F(DesktopThumbnailStoreTest, WritesThumbnailsOtherApplicationsRead) {
    const std::string photo = dir.file("sub dir/IMG 8.jpg");
    DesktopThumbnailStore store(dir.file("cache/thumbnails"));
    const DesktopThumbnailStore::Photo facts{photo, 1234567890, 4321};
    kit::Pixels pixels = phototest::noisePixels(256, 192);
    // A 256 x 192 thumbnail is larger than 128, so it lands in large/.
    ASSERT_TRUE(store.save(facts, pixels));

    // The expected entry path is built from GLib alone, not from the store.
    const std::string entry = dir.file("cache/thumbnails/large/") + glibMd5(glibUri(photo)) + ".png";
    ASSERT_TRUE(std::filesystem::exists(entry));
    TextChunks texts = readTexts(entry);
    EXPECT_EQ(texts.uri, glibUri(photo));
    EXPECT_EQ(texts.mtime, "1234567890");
    EXPECT_EQ(texts.size, "4321");
    // Private: the folders 0700, the file 0600.
    struct stat info;
    ASSERT_EQ(::stat(entry.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const char* folder : {"cache/thumbnails", "cache/thumbnails/large"}) {
        ASSERT_EQ(::stat(dir.file(folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    // The pixels come back as they went in.
    auto back = store.load(facts, 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->data, pixels.data);
    // A wrong size in the entry makes it stale.
    EXPECT_FALSE(store.load(DesktopThumbnailStore::Photo{photo, 1234567890, 4322}, 0));

    // At most 128 goes to normal/; larger than 256 is not a thumbnail.
    ASSERT_TRUE(store.save(facts, phototest::noisePixels(128, 96)));
    EXPECT_TRUE(std::filesystem::exists(store.entryPath(photo, Flavour::Normal)));
    // 300 x 200 exceeds 256 on its long side, so the save is refused.
    EXPECT_FALSE(store.save(facts, phototest::noisePixels(300, 200)));

    // Failure marks are this program's own and follow the photo's time.
    EXPECT_FALSE(store.hasFailure(facts));
    ASSERT_TRUE(store.saveFailure(facts));
    // Failure marks sit under fail/placetag-1/, named by the same MD5 as the entries.
    EXPECT_EQ(store.failPath(photo), dir.file("cache/thumbnails/fail/placetag-1/") + glibMd5(glibUri(photo)) + ".png");
    EXPECT_TRUE(store.hasFailure(facts));
    // A failure mark recorded for one time does not hold for a time one second later.
    EXPECT_FALSE(store.hasFailure(DesktopThumbnailStore::Photo{photo, 1234567891, 4321}));

    // A store without a root keeps nothing.
    DesktopThumbnailStore none("");
    EXPECT_EQ(none.entryPath(photo, Flavour::Large), "");
    EXPECT_FALSE(none.save(facts, pixels));
    EXPECT_FALSE(none.load(facts, 0));
}

TEST_F(DesktopThumbnailStoreTest, HandsAThumbnailOverRowByRowAsItReadsItWhole) {
    const std::string photo = dir.file("IMG_0009.JPG");
    DesktopThumbnailStore store(dir.file("thumbs"));
    std::filesystem::create_directories(dir.file("thumbs/large"));
    const DesktopThumbnailStore::Photo current{photo, 1700000000, -1};
    // Every pixel differs, some translucent (premultiplied on the way).
    const int width = 200, height = 150;
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    // Consecutive bytes step by 131, and the i / 797 term shifts the pattern along, so rows and
    // channels differ and alpha bytes take many values.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = std::uint8_t((i * 131 + i / 797) % 256);
    struct Case {
        const char* what;
        bool interlaced, textsAfter;
        std::string uri;
        bool good;
    };
    // The last case has a valid picture whose URI, told only after the image data, belongs to
    // another photo; loadRows must still answer false.
    for (const Case& c : {Case{"plain", false, false, glibUri(photo), true},
                          Case{"interlaced", true, false, glibUri(photo), true},
                          Case{"texts after the picture", false, true, glibUri(photo), true},
                          Case{"another photo's, told after the picture", false, true,
                               glibUri(dir.file("other.jpg")), false}}) {
        SCOPED_TRACE(c.what);
        writeRgbaPng(store.entryPath(photo, Flavour::Large), width, height, rgba, c.interlaced, c.textsAfter,
                     c.uri, "1700000000");
        DesktopThumbnailStore::Buffers buffers;
        int toldWidth = 0, toldHeight = 0, nextRow = 0;
        std::vector<std::uint8_t> rows;
        // The first callback gets the size and clears what was collected, so a second read into
        // the same sink starts afresh; the second checks rows arrive in order 0, 1, 2...,
        // interlaced files included, and appends width * 4 bytes each.
        DesktopThumbnailStore::RowSink sink{
            [&](int w, int h) {
                toldWidth = w;
                toldHeight = h;
                nextRow = 0;
                rows.clear();
            },
            [&](int y, const std::uint8_t* row) {
                EXPECT_EQ(y, nextRow++);
                rows.insert(rows.end(), row, row + std::size_t(toldWidth) * 4);
            }};
        // The answer must equal the case's expectation; for the failing case the collected rows
        // are not checked.
        ASSERT_EQ(store.loadRows(current, 0, buffers, sink), c.good);
        if (!c.good) continue;
        EXPECT_EQ(toldWidth, width);
        EXPECT_EQ(toldHeight, height);
        auto whole = store.load(current, 0);
        ASSERT_TRUE(whole);
        // The handed-over rows, joined, must equal the whole load's pixels byte for byte,
        // premultiplication included.
        EXPECT_EQ(rows, whole->data);
        // Kept buffers serve the next read as well.
        std::vector<std::uint8_t> first = rows;
        // Reusing the same Buffers must give the same rows again.
        ASSERT_TRUE(store.loadRows(current, 0, buffers, sink));
        EXPECT_EQ(rows, first);
    }
}

}  // namespace
