// The placetag program against the development server: it starts on the
// home screen, uploads the device log with the push token and asks the
// reverse geocoder for the device's address.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
#include "support/TestEnvironment.h"

extern char** environ;

namespace {

constexpr const char* kToken = "a0b1c2d3e4f5061728394a5b6c7d8e9f00112233445566778899aabbccddeeff";
// A guard against a hung child, not a wait for anything to happen.
constexpr int kHangGuardMs = 60000;

// A child process whose standard output and error come back through one pipe.
class Child {
public:
    Child(const std::string& directory, std::vector<std::string> arguments) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fd_ = fds[0];
    }
    ~Child() {
        stop();
        if (fd_ >= 0) close(fd_);
    }
    bool started() const { return pid_ > 0; }

    // The next line of output; nullopt at its end or when none comes before
    // the hang guard.
    std::optional<std::string> readLine() {
        for (;;) {
            if (auto n = buffer_.find('\n'); n != std::string::npos) {
                std::string line = buffer_.substr(0, n);
                buffer_.erase(0, n + 1);
                output_ += line + "\n";
                return line;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, kHangGuardMs) <= 0) return std::nullopt;
            char chunk[4096];
            ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, std::size_t(n));
        }
    }
    // Reads until a line containing text; false at the end of the output.
    bool waitForLine(const std::string& text) {
        while (auto line = readLine())
            if (line->find(text) != std::string::npos) return true;
        return false;
    }
    // Reads everything up to the end of the output, then the exit status.
    int wait() {
        while (readLine()) {
        }
        return reap();
    }
    // SIGTERM, then the exit status.
    int stop() {
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        return reap();
    }
    const std::string& output() const { return output_; }

private:
    int reap() {
        if (pid_ <= 0) return status_;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    pid_t pid_ = -1;
    int fd_ = -1;
    int status_ = -1;
    std::string buffer_;
    std::string output_;
};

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
