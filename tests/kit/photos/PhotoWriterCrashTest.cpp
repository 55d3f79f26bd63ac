// A photo writer killed (SIGKILL) at random moments of its saves: every
// IMG_* it leaves is a whole copy of its source with the new GPS block, no
// temporary file stays after the library is reopened, and no source changes.
// $PLACETAG_CRASH_ROUNDS sets the number of kills (default 24).

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "kit/photos/ImageProperties.h"
#include "kit/photos/PhotoLibrary.h"
#include "kit/photos/PhotoTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
namespace Key = kit::ImageProperty;

// The parent hands the child its library folder and its colon-separated source paths through these
// two variables. ChildWriter skips when either is unset, so in an ordinary run it does nothing and
// only works as the spawned child.
constexpr const char* kLibraryVariable = "PLACETAG_CRASH_LIBRARY";
constexpr const char* kSourcesVariable = "PLACETAG_CRASH_SOURCES";

// A fixed GPS block written into every save; the parent later reads each copy's latitude back and
// expects 22.5431 within 1e-6.
const kit::Dictionary& place() {
    static const kit::Dictionary gps{{Key::kGPSLatitude, 22.5431}, {Key::kGPSLatitudeRef, "N"},
                                     {Key::kGPSLongitude, 114.0579}, {Key::kGPSLongitudeRef, "E"}};
    return gps;
}

// The child: opens the library (removing what an earlier child left) and
// saves its sources on two threads until it is killed.
TEST(PhotoWriterCrashTest, ChildWriter) {
    const char* folder = std::getenv(kLibraryVariable);
    const char* list = std::getenv(kSourcesVariable);
    if (!folder || !list) GTEST_SKIP() << "run by KilledWritersLeaveWholePhotosOnly";
    std::vector<std::shared_ptr<kit::Image>> images;
    std::string sources = list;
    // Splits the list at ':'; for "a.jpg:b.jpg" the first pass takes [0,5) and sets at to 6, and
    // the second finds no ':' and takes up to the end.
    for (std::size_t at = 0; at < sources.size();) {
        std::size_t end = sources.find(':', at);
        if (end == std::string::npos) end = sources.size();
        images.push_back(kit::Image::fromFile(sources.substr(at, end - at)));
        ASSERT_TRUE(images.back());
        at = end + 1;
    }
    kit::PhotoLibrary library(folder);
    // Printed only once the library is open, so the parent's count of "saved" lines covers saves
    // alone; flushed so the line reaches the parent at once.
    std::printf("ready\n");
    std::fflush(stdout);
    std::atomic<int> saved{0};
    // The thread started with 1 takes odd indices and the one started with 0 takes even ones, both
    // modulo the number of images. The shared counter is checked before each save, so both threads
    // stop near 400 saves in all.
    auto work = [&](std::size_t first) {
        for (std::size_t i = first; saved < 400; i += 2) {
            auto result = library.writeImageNow(images[i % images.size()],
                                                kit::Dictionary{{Key::kGPSDictionary, place()}});
            // Failures are printed rather than asserted, because the parent fails the round if
            // "error" appears anywhere in the output.
            if (result.error) std::printf("error %s\n", result.error->c_str());
            std::printf("saved %d\n", ++saved);
            std::fflush(stdout);
        }
    };
    std::thread other(work, 1);
    work(0);
    other.join();
}

TEST(PhotoWriterCrashTest, KilledWritersLeaveWholePhotosOnly) {
    testsupport::TempDir dir;
    std::vector<std::string> sources;
    // Three synthetic sources of widths 400, 480 and 560, so each has a different scan; two
    // fixture files with maker notes follow.
    for (int i = 0; i < 3; ++i) {
        sources.push_back(dir.file("camera" + std::to_string(i) + ".jpg"));
        phototest::writeFile(sources.back(),
                             phototest::makeJpeg(400 + 80 * i, 300, phototest::cameraTags));
    }
    for (const char* name : {"canon-makernote.jpg", "makernote-offsets.jpg"}) {
        sources.push_back(dir.file(name));
        fs::copy_file(testsupport::sourceDir() + "/tests/fixtures/camera/" + name, sources.back());
    }
    std::vector<kit::Data> originals, scans;
    std::string list;
    for (const auto& s : sources) {
        originals.push_back(phototest::readFile(s));
        // The picture bytes of each source; a saved copy counts as whole only if its own picture
        // bytes equal one of these.
        scans.push_back(phototest::imageSegments(originals.back()));
        list += (list.empty() ? "" : ":") + s;
    }
    const std::string library = dir.file("library");
    ::setenv(kLibraryVariable, library.c_str(), 1);
    ::setenv(kSourcesVariable, list.c_str(), 1);

    int rounds = 24;
    if (const char* r = std::getenv("PLACETAG_CRASH_ROUNDS"); r && std::atoi(r) > 0) rounds = std::atoi(r);
    std::mt19937 random(std::random_device{}());
    std::set<std::string> checked;
    std::size_t leftovers = 0;
    // The child is this same test binary, rerun with a filter that selects ChildWriter;
    // /proc/self/exe makes this Linux-only.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (int round = 0; round < rounds; ++round) {
        testsupport::ChildProcess child(dir.path(), {self, "--gtest_filter=PhotoWriterCrashTest.ChildWriter"});
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.waitForLine("ready")) << child.output();
        // Waits for 0 to 4 saves before the kill; with 0, the child is killed right after "ready",
        // possibly before any save.
        for (int saves = int(random() % 5); saves > 0; --saves)
            ASSERT_TRUE(child.waitForLine("saved")) << child.output();
        child.stop(SIGKILL);
        EXPECT_EQ(child.output().find("error"), std::string::npos) << child.output();

        // Reopened: what the killed writer was writing goes.
        leftovers += kit::PhotoLibrary(library).removeLeftoverTempFiles();
        // A child killed before its first save has not made the folder yet.
        if (!fs::exists(library)) continue;
        for (const auto& entry : fs::directory_iterator(library)) {
            std::string name = entry.path().filename().string();
            // After the cleanup only finished photos may remain, so any name without the IMG_
            // prefix is a leftover that was not removed.
            ASSERT_EQ(name.rfind("IMG_", 0), 0u) << "left behind: " << name;
            // The library persists across rounds, so each file is checked only in the round where
            // it first appears.
            if (!checked.insert(name).second) continue;
            kit::Data copy = phototest::readFile(entry.path().string());
            // The whole picture: tables, frame and scan as in one source.
            kit::Data scan = phototest::imageSegments(copy);
            EXPECT_NE(std::find(scans.begin(), scans.end(), scan), scans.end()) << name << " is not whole";
            auto gps = phototest::block(phototest::propertiesOf(entry.path().string()), Key::kGPSDictionary);
            EXPECT_NEAR(phototest::number(gps, Key::kGPSLatitude), 22.5431, 1e-6) << name;
        }
    }
    // Over all the rounds at least one save must have finished, or the test checked nothing.
    EXPECT_GT(checked.size(), 0u);
    std::printf("%d kills, %zu photos saved, %zu temporary files of killed writes removed\n", rounds,
                checked.size(), leftovers);
    for (std::size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(phototest::readFile(sources[i]), originals[i]) << sources[i] << " changed";
    ::unsetenv(kLibraryVariable);
    ::unsetenv(kSourcesVariable);
}

}  // namespace
