// The placetag program against the development server: it starts on the
// home screen, uploads the device log with the push token and asks the
// reverse geocoder for the device's address.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Image.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

constexpr const char* kToken = "a0b1c2d3e4f5061728394a5b6c7d8e9f00112233445566778899aabbccddeeff";

using Child = testsupport::ChildProcess;

std::uint8_t channel(std::uint32_t argb, int shift) { return std::uint8_t((argb >> shift) & 0xff); }

TEST(HomeAgainstDevServerTest, StartsOnTheHomeScreenUploadsTheTokenAndAsksForTheAddress) {
    const std::filesystem::path placetag = PLACETAG_BINARY;
    const std::filesystem::path devserver =
        placetag.parent_path().parent_path() / "tools" / "devserver" / "placetag-devserver";
    if (!std::filesystem::exists(devserver)) GTEST_SKIP() << "no development server at " << devserver;

    testsupport::TempDir dir;
    // A development server of its own for each run of the program, and
    // settings that point the program at it: the server's addresses plus
    // the simulated phone (Beijing, Chinese).
    auto startServer = [&](const std::string& name) {
        auto server = std::make_unique<Child>(
            dir.path(), std::vector<std::string>{devserver.string(), "--port", "0", "--log",
                                                 dir.file(name + ".jsonl"), "--write-settings",
                                                 dir.file(name + "-services.json")});
        EXPECT_TRUE(server->started());
        EXPECT_TRUE(server->waitForLine("devserver listening on")) << server->output();
        nlohmann::json settings = nlohmann::json::parse(std::ifstream(dir.file(name + "-services.json")));
        settings["home"] = dir.file("home");
        settings["resources"] = testsupport::sourceDir() + "/resources";
        settings["photoLibrary"] = dir.file("photos");
        settings["device"] = {{"screen", {{"width", 320}, {"height", 480}, {"scale", 1}}},
                              {"languages", {"zh-Hans"}},
                              {"pushToken", kToken},
                              {"locationAuthorization", "authorizedWhenInUse"},
                              {"position", {{"mode", "fixed"}, {"latitude", 39.9087}, {"longitude", 116.3975}}}};
        std::ofstream(dir.file(name + ".json")) << settings.dump(2);
        return server;
    };
    std::filesystem::create_directories(dir.file("photos"));

    // The picture after start-up: the home screen, not the placeholder.
    {
        auto server = startServer("first");
        Child shot(dir.path(), {placetag.string(), "--headless", "--settings", "first.json", "--snapshot",
                                "shot.png"});
        ASSERT_TRUE(shot.started());
        ASSERT_EQ(shot.wait(), 0) << shot.output();
        auto image = kit::Image::fromFile(dir.file("shot.png"));
        ASSERT_TRUE(image);
        auto pixels = image->pixels();
        ASSERT_TRUE(pixels);
        // The translucent red place strip over white, left of the place line.
        std::uint32_t strip = pixels->at(5, 100);
        EXPECT_EQ(channel(strip, 16), 255);
        EXPECT_NEAR(channel(strip, 8), 178, 3);
        EXPECT_NEAR(channel(strip, 0), 178, 3);
        // The finish button, grey while there are no photos.
        std::uint32_t finish = pixels->at(25, 410);
        EXPECT_EQ(finish & 0xffffffu, 0xcacacau);
    }

    // Running: the device log carries the token, and the address is asked
    // for at the device's position.
    auto server = startServer("second");
    Child app(dir.path(), {placetag.string(), "--headless", "--settings", "second.json"});
    ASSERT_TRUE(app.started());
    bool uploaded = false, geocoded = false;
    while (!(uploaded && geocoded)) {
        auto line = server->readLine();
        ASSERT_TRUE(line) << server->output();
        uploaded = uploaded || line->find("POST /devicelog/create 200") != std::string::npos;
        geocoded = geocoded || line->find("GET /reverse 200") != std::string::npos;
    }
    EXPECT_EQ(app.stop(), 0) << app.output();

    std::ifstream log(dir.file("second.jsonl"));
    std::string last, line;
    while (std::getline(log, line))
        if (!line.empty()) last = line;
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(nlohmann::json::parse(last).value("pnsToken", ""), kToken);
}

}  // namespace
