// Resource pictures drawn from SVG: rasterised once per content and kept in
// the cache folder, read back lazily with the very same pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UiTest.h"
#include "kit/foundation/AppHome.h"
#include "kit/ui/Image.h"

namespace {

namespace fs = std::filesystem;

class ImageNamedTest : public uitest::UiTest {
protected:
    // A resources folder of its own holding images/<name>.svg (Image::named
    // keeps what it made per folder for the process's life).
    std::string resources(const std::string& folder, const std::string& name, const std::string& svg) {
        const std::string root = dir.file(folder);
        fs::create_directories(root + "/images");
        std::ofstream(root + "/images/" + name + ".svg") << svg;
        return root;
    }
    std::shared_ptr<kit::Image> named(const std::string& root, const std::string& name) {
        settings().set("resources", root);
        return kit::Image::named(name);
    }
    std::vector<std::string> entries() {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(kit::AppHome::shared().caches() + "/RasterImages", ec))
            out.push_back(e.path().string());
        return out;
    }
    static std::string svg(const char* colour) {
        return std::string("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                           "<circle cx='5' cy='5' r='4' fill='") +
               colour + "'/><rect x='10' y='2' width='9' height='6' fill='#336699' opacity='0.5'/></svg>";
    }
    testsupport::TempDir dir;
};

TEST_F(ImageNamedTest, AnSvgIsDrawnOnceAndReadBackWithTheSamePixelsWhenFirstUsed) {
    auto fresh = named(resources("a", "dot", svg("red")), "dot");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->size(), (kit::Size{20, 10}));
    EXPECT_EQ(fresh->scale(), 2.0);
    auto drawn = fresh->pixels();
    ASSERT_TRUE(drawn);
    ASSERT_EQ(entries().size(), 1u);

    // The same picture again (another folder, as after a new launch): its
    // size comes from the entry, its pixels only when asked for.
    auto cached = named(resources("b", "dot", svg("red")), "dot");
    ASSERT_TRUE(cached);
    EXPECT_FALSE(cached->isDecoded());
    EXPECT_EQ(cached->size(), fresh->size());
    EXPECT_EQ(cached->pixelWidth(), 40);
    auto template_ = cached->withRenderingMode(kit::RenderingMode::AlwaysTemplate);
    auto read = cached->pixels();
    ASSERT_TRUE(read);
    EXPECT_TRUE(cached->isDecoded());
    EXPECT_TRUE(template_->isDecoded());  // copies share the one decode
    EXPECT_EQ(read->stride, drawn->stride);
    EXPECT_EQ(read->data, drawn->data);
    EXPECT_EQ(entries().size(), 1u);

    // An edited picture is a new entry with its own pixels.
    auto edited = named(resources("c", "dot", svg("blue")), "dot");
    ASSERT_TRUE(edited && edited->pixels());
    EXPECT_NE(edited->pixels()->data, drawn->data);
    EXPECT_EQ(entries().size(), 2u);
}

TEST_F(ImageNamedTest, AnEntryThatGoesBadIsDrawnAgainFromTheSvg) {
    auto fresh = named(resources("a", "dot", svg("green")), "dot");
    ASSERT_TRUE(fresh && fresh->pixels());
    ASSERT_EQ(entries().size(), 1u);
    const std::string entry = entries().front();

    // Named from a sound entry, which is cut short before the first draw.
    auto later = named(resources("b", "dot", svg("green")), "dot");
    ASSERT_TRUE(later);
    EXPECT_FALSE(later->isDecoded());
    fs::resize_file(entry, 40);
    ASSERT_TRUE(later->pixels());
    EXPECT_EQ(later->pixels()->data, fresh->pixels()->data);

    // A bad entry found when naming is replaced by a sound one.
    auto again = named(resources("c", "dot", svg("green")), "dot");
    ASSERT_TRUE(again && again->pixels());
    EXPECT_EQ(again->pixels()->data, fresh->pixels()->data);
    EXPECT_EQ(fs::file_size(entry), fresh->pixels()->data.size() + 32);
}

}  // namespace
