// The program's off-screen runs: a snapshot waits for the services' answers
// between the steps of its virtual clock, so the picture shows what they
// answered; --report-first-frame draws one frame and says how long start-up
// took.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Image.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {


using Program = testsupport::ChildProcess;

// Pixels of the band that differ between two pictures of the same size.
int differingPixels(const kit::Pixels& a, const kit::Pixels& b, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

class OffscreenRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.file("photos"));
        server = std::make_unique<Program>(
            dir.path(), std::vector<std::string>{PLACETAG_DEVSERVER_BINARY, "--port", "0", "--log",
                                                 dir.file("devicelog.jsonl"), "--write-settings",
                                                 dir.file("services.json")});
        auto first = server->readLine();
        ASSERT_TRUE(first && first->find("devserver listening on") != std::string::npos) << server->output();
        nlohmann::json settings = nlohmann::json::parse(std::ifstream(dir.file("services.json")));
        settings["home"] = dir.file("home");
        settings["resources"] = testsupport::sourceDir() + "/resources";
        settings["photoLibrary"] = dir.file("photos");
        settings["device"] = {{"screen", {{"width", 320}, {"height", 480}, {"scale", 1}}},
                              {"languages", {"en"}},
                              {"locationAuthorization", "authorizedWhenInUse"},
                              {"position", {{"mode", "fixed"}, {"latitude", 39.9087}, {"longitude", 116.3975}}}};
        std::ofstream(dir.file("settings.json")) << settings.dump(2);
    }

    // Runs placetag with the settings; answers its exit status.
    int runPlacetag(std::vector<std::string> arguments, std::string* output = nullptr) {
        arguments.insert(arguments.begin(), {PLACETAG_BINARY, "--settings", "settings.json"});
        Program app(dir.path(), arguments);
        int status = app.wait();
        if (output) *output = app.output();
        return status;
    }
    std::shared_ptr<kit::Image> snapshot(const std::string& name) {
        std::string output;
        EXPECT_EQ(runPlacetag({"--snapshot", name}, &output), 0) << output;
        auto image = kit::Image::fromFile(dir.file(name));
        EXPECT_TRUE(image) << output;
        return image;
    }

    testsupport::TempDir dir;
    // The program's caches: a folder of this test's own.
    testsupport::EnvOverride cacheHome{"XDG_CACHE_HOME", dir.file("cache")};
    std::unique_ptr<Program> server;
};

TEST_F(OffscreenRunTest, SnapshotShowsTheAddressTheServerAnswered) {
    auto answered = snapshot("answered.png");
    ASSERT_TRUE(answered);
    // The reverse geocoder was asked and answered.
    bool geocoded = false;
    while (!geocoded) {
        auto line = server->readLine();
        ASSERT_TRUE(line) << server->output();
        geocoded = line->find("GET /reverse 200") != std::string::npos;
    }

    // The same start with the server gone: nothing answers, the place line
    // keeps its "finding your location" text.
    server->stop();
    auto unanswered = snapshot("unanswered.png");
    ASSERT_TRUE(unanswered);

    auto a = answered->pixels(), u = unanswered->pixels();
    ASSERT_TRUE(a && u);
    ASSERT_EQ(a->width, 320);
    ASSERT_EQ(a->height, 480);
    ASSERT_EQ(u->width, a->width);
    ASSERT_EQ(u->height, a->height);
    // The place strip (below the navigation bar) differs: it shows the address...
    EXPECT_GT(differingPixels(*a, *u, 70, 130), 200);
    // ...and nothing else does: the bar, the grid and the finish button are
    // the same picture.
    EXPECT_EQ(differingPixels(*a, *u, 0, 60), 0);
    EXPECT_EQ(differingPixels(*a, *u, 200, 480), 0);
}

TEST_F(OffscreenRunTest, PicturesDrawnFromTheRasterCacheLookAsTheFirstLaunchDrewThem) {
    // The first launch rasterises the SVG pictures and keeps them in the
    // cache folder ($XDG_CACHE_HOME/placetag, not the home); the next one
    // reads them back: the same screen, pixel for pixel.
    const std::string cache = dir.file("cache/placetag/Caches/RasterImages");
    EXPECT_FALSE(std::filesystem::exists(cache));
    auto first = snapshot("first.png");
    ASSERT_TRUE(first);
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(cache)) entries += e.path().extension() == ".argb";
    EXPECT_GE(entries, 2u);  // the welcome picture and the home screen's icons
    EXPECT_FALSE(std::filesystem::exists(dir.file("home/Library/Caches")));
    auto second = snapshot("second.png");
    ASSERT_TRUE(second);
    auto a = first->pixels(), b = second->pixels();
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->width, b->width);
    ASSERT_EQ(a->height, b->height);
    EXPECT_EQ(differingPixels(*a, *b, 0, a->height), 0);
}

TEST_F(OffscreenRunTest, FirstFrameReportSaysHowLongStartUpTookAndExits) {
    std::string output;
    ASSERT_EQ(runPlacetag({"--report-first-frame"}, &output), 0) << output;
    const std::string marker = "first frame: ";
    auto at = output.find(marker);
    ASSERT_NE(at, std::string::npos) << output;
    char* end = nullptr;
    double ms = std::strtod(output.c_str() + at + marker.size(), &end);
    EXPECT_EQ(std::string(end, 3), " ms") << output;
    EXPECT_GT(ms, 0);
    EXPECT_LT(ms, testsupport::ChildProcess::kHangGuardMs);

    // It draws off-screen and takes no snapshot: the two exclude each other.
    ASSERT_EQ(runPlacetag({"--report-first-frame", "--snapshot", "x.png"}, &output), 2) << output;
    EXPECT_NE(output.find("--report-first-frame and --snapshot exclude each other"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
}

TEST_F(OffscreenRunTest, StartUpLoadsNoWindowLibraryAndTheSvgRendererOnlyToFillTheCache) {
    // The dynamic loader names every library it loads (LD_DEBUG=files).
    auto librariesLoaded = [this] {
        Program app(dir.path(), {"/usr/bin/env", "LD_DEBUG=files", PLACETAG_BINARY, "--settings", "settings.json",
                                 "--report-first-frame"});
        EXPECT_EQ(app.wait(), 0) << app.output();
        return app.output();
    };
    auto cached = [this] {
        std::size_t n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("cache/placetag/Caches/RasterImages"), ec))
            n += e.path().extension() == ".argb";
        return n;
    };
    // Each launch shows one of three welcome pictures, chosen at random:
    // after the first launches every picture it names is in the raster
    // cache, and a launch that adds none must not load librsvg.
    int warm = 0;
    for (int launch = 0; launch < 5; ++launch) {
        std::size_t before = cached();
        std::string output = librariesLoaded();
        ASSERT_NE(output.find("first frame: "), std::string::npos) << output;
        EXPECT_EQ(output.find("libSDL2"), std::string::npos) << "no window, no SDL2";
        if (cached() > before) continue;
        ++warm;
        EXPECT_EQ(output.find("librsvg"), std::string::npos) << "launch " << launch << " found every picture cached";
    }
    EXPECT_GE(warm, 1);
}

}  // namespace
