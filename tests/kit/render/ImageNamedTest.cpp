/*
 * Checks how the resources folder is located and how Image::named turns a picture name into a
 * cached image from its images folder. The fixture makes a temporary resources folder with an
 * images subfolder and points the "resources" setting at it, so each test writes its own SVG or
 * PNG files there before asking for a name. Two helpers write an SVG of one filled rectangle and a
 * solid blue PNG through cairo. The last test uses no fixture: it loads every picture in the
 * source tree's resources and then resets the shared settings.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>

#include "kit/ui/Image.h"
#include "kit/ui/Resources.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// The width and height attributes are w and h, so the loaded image's size in points is known
// exactly; fill is any SVG colour string.
void writeSvg(const std::string& path, int w, int h, const std::string& fill) {
    std::ofstream out(path);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
        << "\"><rect width=\"" << w << "\" height=\"" << h << "\" fill=\"" << fill
        << "\"/></svg>";
}

// Fills a w x h ARGB32 surface with opaque blue and saves it, so the PNG's pixel size is exactly w
// x h.
void writePng(const std::string& path, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    // ASSERT_ in a void helper returns only from the helper, so a failed write stops this function
    // but not the calling test.
    ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
}

class ImageNamedTest : public testsupport::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        images_ = resources_.path() + "/images";
        // The images folder must exist before any picture is written into it.
        fs::create_directories(images_);
        // With the setting on the temporary folder, every lookup in these tests reads only the
        // files the test itself wrote.
        settings().set("resources", kit::Value(resources_.path()));
    }
    testsupport::TempDir resources_;
    std::string images_;
};

TEST_F(ImageNamedTest, ResourcesFolderComesFromTheSetting) {
    // A non-empty setting is answered unchanged as the folder.
    EXPECT_EQ(kit::resourcesDir(), resources_.path());
}

// Restores an environment variable when it goes out of scope.
using testsupport::EnvOverride;

TEST_F(ImageNamedTest, WithoutTheSettingTheSourceTreeThenTheProgramsFolderServe) {
    // An empty setting counts as unset, so the lookup falls back to the environment variable and
    // then to the program's location.
    settings().set("resources", kit::Value(std::string()));
    {
        testsupport::TempDir source;
        fs::create_directories(source.path() + "/resources");
        EnvOverride env("PLACETAG_SOURCE_DIR", source.path());
        // A source folder that has a resources subfolder is taken; the override is undone when
        // this block ends.
        EXPECT_EQ(kit::resourcesDir(), source.path() + "/resources");
    }
    {
        // A source folder without resources is passed over for the folder
        // next to the program (the build tree lies inside the source tree).
        testsupport::TempDir empty;
        EnvOverride env("PLACETAG_SOURCE_DIR", empty.path());
        std::string found = kit::resourcesDir();
        EXPECT_NE(found.find("resources"), std::string::npos) << found;
        // The fallback must neither lie in the empty source folder nor lack an images folder.
        EXPECT_EQ(found.find(empty.path()), std::string::npos) << found;
        EXPECT_TRUE(fs::is_directory(found + "/images")) << found;
    }
}

TEST_F(ImageNamedTest, ResourcesAreFoundForInstalledCopiesAndBuildsOutsideTheSourceTree) {
    testsupport::TempDir root;
    // Creates the folder under the temporary root and answers its full path.
    auto folder = [&](const std::string& sub) {
        fs::create_directories(root.file(sub));
        return root.file(sub);
    };
    // prefix/bin/placetag plus ../share/placetag/resources resolves to this folder, which is how
    // the installed case finds its data.
    const std::string installed = folder("prefix/share/placetag/resources");
    const std::string source = folder("source/resources");
    const std::string beside = folder("tree/resources");
    // Folders for the programs named in the cases; the program files themselves are never created.
    folder("prefix/bin");
    folder("outside/build/app");
    folder("tree/build/app");
    const std::string relative = "../share/placetag/resources";
    struct Case {
        const char* what;
        kit::ResourceSearch search;
        std::string found;
    };
    // As the case names show, the fields run: setting, $PLACETAG_SOURCE_DIR, program path, data
    // folder relative to the program's folder, configured source; found is the expected answer,
    // empty when no candidate exists.
    const Case cases[] = {
        {"the setting comes first",
         {"/my/resources", root.file("source"), root.file("prefix/bin/placetag"), relative, root.file("source")},
         "/my/resources"},
        {"then $PLACETAG_SOURCE_DIR",
         {"", root.file("source"), root.file("prefix/bin/placetag"), relative, ""},
         source},
        {"an installed copy takes its data folder",
         {"", "", root.file("prefix/bin/placetag"), relative, root.file("source")},
         installed},
        {"a build outside the source tree takes the configured source",
         {"", "", root.file("outside/build/app/placetag"), relative, root.file("source")},
         source},
        {"a configured source that is gone leaves the folders next to the program",
         {"", "", root.file("tree/build/app/placetag"), relative, root.file("gone")},
         beside},
        {"nothing anywhere", {"", root.file("gone"), root.file("outside/build/app/placetag"), relative, ""}, ""},
    };
    // Streaming c.what labels a failure with the case's description.
    for (const Case& c : cases) EXPECT_EQ(kit::findResourcesDir(c.search), c.found) << c.what;
}

TEST_F(ImageNamedTest, SvgIsDrawnAtTwiceItsSize) {
    writeSvg(images_ + "/dot.svg", 17, 14, "#ff0000");
    // The SVG's 17 x 14 points are drawn at scale 2, giving a 34 x 28 pixel buffer.
    auto image = kit::Image::named("dot");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(image->pixelWidth(), 34);
    EXPECT_EQ(image->pixelHeight(), 28);
    EXPECT_EQ(image->size(), (kit::Size{17, 14}));
    auto pixels = image->pixels();
    ASSERT_NE(pixels, nullptr);
    // Pixel (17, 14) is the middle of the 34 x 28 buffer.
    EXPECT_EQ(pixels->at(17, 14), 0xffff0000u);  // opaque red, ARGB
    // The same name answers the same image.
    EXPECT_EQ(kit::Image::named("dot"), image);
    // A file name with its extension names the same picture.
    EXPECT_NE(kit::Image::named("dot.svg"), nullptr);
    // Only dot.svg exists, so a .png extension is dropped from the name too and the SVG is still
    // found.
    EXPECT_NE(kit::Image::named("dot.png"), nullptr);
}

TEST_F(ImageNamedTest, PngsComeBeforeSvgAndTwoXBeforeOneX) {
    writeSvg(images_ + "/icon.svg", 10, 10, "#00ff00");
    writePng(images_ + "/icon.png", 10, 10);
    writePng(images_ + "/icon@2x.png", 20, 20);
    writePng(images_ + "/plain.png", 8, 6);
    writeSvg(images_ + "/plain.svg", 50, 50, "#00ff00");

    auto icon = kit::Image::named("icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->scale(), 2.0);
    EXPECT_EQ(icon->size(), (kit::Size{10, 10}));
    EXPECT_EQ(icon->sourcePath(), images_ + "/icon@2x.png");

    // plain.png is preferred to the 50 x 50 plain.svg even without a 2x file, so its 8 x 6 pixels
    // give 8 x 6 points at scale 1.
    auto plain = kit::Image::named("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->scale(), 1.0);
    EXPECT_EQ(plain->size(), (kit::Size{8, 6}));
}

TEST_F(ImageNamedTest, NamesNeverLeaveTheImagesFolder) {
    // A picture outside images/ that a crafted name would reach.
    writeSvg(resources_.path() + "/secret.svg", 4, 4, "#000000");
    // sub/inner.svg really exists inside images/, so a name with a folder in it is refused even
    // when it would stay inside.
    fs::create_directories(images_ + "/sub");
    writeSvg(images_ + "/sub/inner.svg", 4, 4, "#000000");
    for (const char* name : {"../secret", "..", ".", "", "sub/inner", "/etc/passwd", "..\\secret",
                             "sub/../../secret"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(kit::Image::named(name), nullptr);
    }
}

TEST_F(ImageNamedTest, MissingOrBrokenImagesAnswerNull) {
    // A truncated SVG and a zero-byte PNG exist on disk but cannot be decoded.
    std::ofstream(images_ + "/broken.svg") << "<svg this is not";
    std::ofstream(images_ + "/empty.png") << "";
    EXPECT_EQ(kit::Image::named("absent"), nullptr);
    EXPECT_EQ(kit::Image::named("broken"), nullptr);
    EXPECT_EQ(kit::Image::named("empty"), nullptr);
    // A picture added later is found: misses are not remembered.
    writeSvg(images_ + "/absent.svg", 3, 3, "#000000");
    EXPECT_NE(kit::Image::named("absent"), nullptr);
}

// Every picture shipped in resources/images loads and has a size.
TEST(ShippedImages, AllLoad) {
    // Without a fixture, this test sets the shared settings itself, pointing at the real source
    // tree's resources.
    std::string dir = testsupport::sourceDir() + "/resources";
    kit::Settings::shared().set("resources", kit::Value(dir));
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir + "/images")) {
        std::string file = entry.path().filename().string();
        std::string name = entry.path().stem().string();
        // An @2x file is looked up by its base name, so a picture and its @2x file check the same
        // named image; the size check keeps a bare "@2x" from becoming empty.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "@2x") == 0) {
            name.resize(name.size() - 3);
        }
        SCOPED_TRACE(file);
        auto image = kit::Image::named(name);
        ASSERT_NE(image, nullptr);
        EXPECT_GT(image->size().width, 0);
        EXPECT_GT(image->size().height, 0);
        ASSERT_NE(image->pixels(), nullptr);
        ++count;
    }
    // A wrong or empty folder would otherwise pass with no iterations.
    EXPECT_GT(count, 0);

    // Pictures drawn into fixed frames have the frames' sizes.
    struct Expected {
        const char* name;
        kit::Size size;
    };
    const Expected expected[] = {
        {"checkMark", {17, 14}},          {"right_arrow_gray", {7.5, 12.5}},
        {"search", {67, 67}},             {"network_default_bg", {172, 161.5}},
        {"location_failed_bg", {172, 161.5}}, {"map_default_bg", {172, 161.5}},
        {"customer_default_4s_bg", {121, 103}}, {"redPin", {44, 72}},
        {"locate_button", {44, 44}},      {"location_normal", {31.5, 31.5}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        auto image = kit::Image::named(e.name);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), e.size);
    }
    // Resets the shared settings so later tests do not inherit this folder.
    kit::Settings::setShared(kit::Settings());
}

}  // namespace
