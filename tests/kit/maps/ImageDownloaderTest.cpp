/*
 * Checks an image downloader against a loopback server. A fetched picture is decoded, cached in
 * memory and in a file under the app caches, and reused without a second request. Requests for one
 * address share one download, failures are reported with an HttpError code and are not cached, and
 * an image view reused for a new address shows only the last one. The fetch helper waits on the
 * run loop for the completion and checks that it never runs inside the call.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/AppHome.h"
#include "kit/maps/ImageDownloader.h"
#include "kit/ui/ImageView.h"
#include "support/LoopbackServer.h"
#include "support/TestEnvironment.h"

using kit::ImageDownloader;
using testsupport::LoopbackServer;

namespace {

// Encodes a blank ARGB32 surface of the given size as PNG bytes; cairo's stream writer calls the
// lambda with each chunk, and the closure is the output string.
std::string pngBytes(int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

// The arguments of one completion: the image or an error, and whether the picture came from a
// cache.
struct Outcome {
    std::shared_ptr<kit::Image> image;
    std::optional<kit::HttpError> error;
    bool fromCache = false;
};

class ImageDownloaderTest : public testsupport::KitTest {
protected:
    // If the loop gives up before the completion, got stays empty and a default Outcome with no
    // image and no error is returned.
    Outcome fetch(const std::string& path) {
        std::optional<Outcome> got;
        downloader.downloadImage(server.url(path), [&](auto image, const auto& error, bool cached) {
            got = Outcome{image, error, cached};
        });
        EXPECT_FALSE(got) << "completions never run inside the call";
        EXPECT_TRUE(loop().runUntil([&] { return got.has_value(); }));
        return got.value_or(Outcome{});
    }
    LoopbackServer server;
    ImageDownloader downloader;
};

TEST_F(ImageDownloaderTest, APictureIsFetchedOnceThenServedFromMemoryAndDisk) {
    server.reply("GET", "/p/104.63.jpg", LoopbackServer::text(pngBytes(104, 63), "image/png"));
    auto first = fetch("/p/104.63.jpg");
    ASSERT_TRUE(first.image);
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(first.fromCache);
    EXPECT_EQ(first.image->pixelWidth(), 104);
    std::string file = downloader.cachePath(server.url("/p/104.63.jpg"));
    // rfind(prefix, 0) == 0 checks that the cache file lies in the ImageCache directory under the
    // caches folder.
    EXPECT_EQ(file.rfind(kit::AppHome::shared().caches() + "/ImageCache/", 0), 0u);
    EXPECT_EQ(file.find("104.63"), std::string::npos) << "the address does not name the file";
    EXPECT_TRUE(std::filesystem::exists(file));

    auto second = fetch("/p/104.63.jpg");
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.image, first.image) << "the same picture from memory";
    downloader.clearMemory();
    // With memory cleared the third fetch must read the file; one server request across three
    // fetches shows that the disk served it.
    auto third = fetch("/p/104.63.jpg");
    EXPECT_TRUE(third.fromCache);
    EXPECT_EQ(third.image->pixelHeight(), 63);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ImageDownloaderTest, RequestsForOneAddressShareOneDownload) {
    testsupport::Reply held = LoopbackServer::text(pngBytes(4, 4), "image/png");
    // The gate holds the reply, so all three requests are made while the first download is still
    // running.
    held.gate = "go";
    server.reply("GET", "/shared.png", held);
    int done = 0;
    for (int i = 0; i < 3; ++i)
        downloader.downloadImage(server.url("/shared.png"), [&](auto image, const auto&, bool) {
            EXPECT_TRUE(image);
            ++done;
        });
    EXPECT_EQ(downloader.downloadsUnderWay(), 1u);
    server.release("go");
    ASSERT_TRUE(loop().runUntil([&] { return done == 3; }));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ImageDownloaderTest, FailuresAreReportedAndNothingIsCached) {
    // /missing.png has no reply set up, and the test expects a bad server response there;
    // /text.png returns HTML, which cannot be decoded.
    server.reply("GET", "/text.png", LoopbackServer::text("<html>not a picture</html>", "text/html"));
    struct Case {
        std::string path;
        kit::HttpError::Code code;
    } cases[] = {
        {"/missing.png", kit::HttpError::Code::BadServerResponse},
        {"/text.png", kit::HttpError::Code::CannotDecodeContentData},
    };
    for (const auto& c : cases) {
        auto out = fetch(c.path);
        EXPECT_FALSE(out.image) << c.path;
        ASSERT_TRUE(out.error) << c.path;
        EXPECT_EQ(out.error->code, c.code) << c.path;
        EXPECT_FALSE(downloader.cachedImage(server.url(c.path))) << c.path;
    }
    fetch("/text.png");
    // The two cases plus this repeat make three requests: the failed address was asked again
    // rather than answered from a cache.
    EXPECT_EQ(server.requestCount(), 3u) << "a failure is asked again next time";
}

TEST_F(ImageDownloaderTest, AReusedImageViewShowsOnlyItsLastAddress) {
    testsupport::Reply slow = LoopbackServer::text(pngBytes(10, 10), "image/png");
    slow.gate = "slow";
    server.reply("GET", "/old.png", slow);
    server.reply("GET", "/new.png", LoopbackServer::text(pngBytes(20, 20), "image/png"));
    auto placeholder = kit::Image::withColor(kit::Color::black(), {5, 5});
    auto view = std::make_shared<kit::ImageView>(kit::Rect(0, 0, 70, 50));

    int called = 0;
    downloader.setImageWithURL(view, server.url("/old.png"), placeholder,
                               [&](auto, const auto&, bool) { ++called; });
    EXPECT_EQ(view->image(), placeholder) << "the placeholder shows at once";
    downloader.setImageWithURL(view, server.url("/new.png"), placeholder);
    ASSERT_TRUE(loop().runUntil([&] { return view->image() != placeholder; }));
    EXPECT_EQ(view->image()->pixelWidth(), 20);
    server.release("slow");
    // Waits until the held download has finished and been cached, then runs the loop so that any
    // late update of the view would already have happened.
    ASSERT_TRUE(loop().runUntil([&] { return downloader.downloadsUnderWay() == 0; }));
    runUntilIdle();
    EXPECT_EQ(view->image()->pixelWidth(), 20) << "the older picture does not replace the newer";
    EXPECT_EQ(called, 0);
    EXPECT_TRUE(downloader.cachedImage(server.url("/old.png"))) << "but it is cached";

    // No address: the placeholder stays and nothing is asked.
    auto before = server.requestCount();
    // With no address the placeholder shows and no request is made.
    downloader.setImageWithURL(view, std::nullopt, placeholder);
    runUntilIdle();
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_EQ(server.requestCount(), before);
}

}  // namespace
