// The multi-photo picker on a library of 2,000 12-megapixel JPEGs: time from
// opening the picker to the first screen of thumbnails (every visible tile
// decoded and shown), then a scroll through the whole album, and the peak
// memory (RSS) of the process that does it.
//
// The library: four generated 4032 x 3024 photos (~4 MB each). The 64 newest
// of the 2,000 names are copies, each with its own modification time; the
// other 1,936 are hard links to the four photos (a hard link shares its
// source's modification time, so those come after the copies). The first
// screen only ever reads copies; the listing opens every name.
//
// Two libraries are measured: plain photos, and photos that carry a camera's
// embedded 320 x 240 EXIF preview; the plain one twice, the second time with
// the thumbnails the first run kept on disk. Each measurement runs in a
// process of its own (forked before any thread starts), so its peak RSS is
// its own.
//
//   bench_picker [--dir <folder>] [--keep]
// Without --dir the library goes to a temporary folder, removed at the end
// unless --keep is given. The file cache is warm (the files were just
// written).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kit/device/Device.h"
#include "kit/foundation/AppHome.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/photos/AssetsViewController.h"
#include "kit/photos/JpegEncoder.h"
#include "kit/photos/MetadataCodec.h"
#include "kit/photos/MultiPhotoPickerController.h"
#include "kit/ui/Window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 2000;
constexpr int kCopies = 64;
constexpr int kSources = 4;
constexpr int kWidth = 4032;
constexpr int kHeight = 3024;

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// CPU time of the whole process (all threads), in milliseconds: with other
// work on the machine, wall time stretches but this does not.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A photo-like picture: smooth shading with grain, so it compresses the way
// camera photos do (~4 MB at quality 90).
kit::Pixels photoPixels(unsigned seed) {
    kit::Pixels p;
    p.width = kWidth;
    p.height = kHeight;
    p.stride = kWidth * 4;
    p.data.resize(std::size_t(p.stride) * kHeight);
    std::mt19937 random(seed);
    const double phase = seed * 0.7;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(p.data.data() + std::size_t(y) * p.stride);
        for (int x = 0; x < kWidth; ++x) {
            int grain = int(random() % 28) - 14;
            auto channel = [&](double v) {
                return std::uint32_t(std::clamp(int(v) + grain, 0, 255));
            };
            std::uint32_t r = channel(128 + 100 * std::sin(x * 0.003 + y * 0.001 + phase));
            std::uint32_t g = channel(128 + 90 * std::sin(y * 0.004 + phase));
            std::uint32_t b = channel(100 + ((x ^ y) & 63));
            row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    return p;
}

kit::Data withPreview(const kit::Data& jpeg, const kit::Pixels& pixels) {
    // 320 x 240 preview: every 12.6th pixel, enough for a bench.
    kit::Pixels small;
    small.width = 320;
    small.height = 240;
    small.stride = 320 * 4;
    small.data.resize(std::size_t(small.stride) * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            std::memcpy(&small.data[(std::size_t(y) * 320 + x) * 4],
                        &pixels.data[(std::size_t(y * kHeight / 240) * kWidth + x * kWidth / 320) * 4],
                        4);
    auto preview = kit::JpegEncoder::encode(small, 0.8);
    auto lock = kit::MetadataCodec::lock();
    auto image = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Benchmaker";
    exif["Exif.Photo.DateTimeOriginal"] = "2026:01:01 10:00:00";
    Exiv2::ExifThumb thumb(exif);
    thumb.setJpegThumbnail(preview->data(), preview->size());
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    const Exiv2::byte* bytes = io.mmap(false);
    return kit::Data(bytes, bytes + io.size());
}

void writeFile(const std::string& path, const kit::Data& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

void setModified(const std::string& path, long long seconds) {
    timespec times[2];
    times[0].tv_sec = time_t(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Writes both libraries; runs in a child process.
int generate(const std::string& root) {
    auto start = Clock::now();
    std::size_t bytes = 0;
    for (const char* variant : {"plain", "preview"}) {
        const std::string folder = root + "/" + variant;
        fs::create_directories(folder);
        std::vector<kit::Data> sources;
        for (int s = 0; s < kSources; ++s) {
            kit::Pixels pixels = photoPixels(unsigned(s + 1));
            auto jpeg = kit::JpegEncoder::encode(pixels, 0.9);
            if (!jpeg) return 1;
            sources.push_back(std::string(variant) == "preview" ? withPreview(*jpeg, pixels)
                                                                : std::move(*jpeg));
            bytes += sources.back().size();
        }
        // Sources (hidden from the album), hard-linked by the older names.
        std::vector<std::string> sourcePaths;
        for (int s = 0; s < kSources; ++s) {
            sourcePaths.push_back(root + "/" + variant + "-source" + std::to_string(s) + ".jpg");
            writeFile(sourcePaths.back(), sources[std::size_t(s)]);
            setModified(sourcePaths.back(), 1'700'000'000LL + s);
        }
        for (int i = 0; i < kPhotos; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i + 1);
            const std::string path = folder + name;
            const bool copy = i >= kPhotos - kCopies;
            if (copy) {
                writeFile(path, sources[std::size_t(i % kSources)]);
                setModified(path, 1'750'000'000LL + i);
            } else {
                fs::create_hard_link(sourcePaths[std::size_t(i % kSources)], path);
            }
        }
    }
    std::printf("library: %d names x 2 variants, photo %d x %d, %.1f MB per photo on average, "
                "written in %.1f s\n",
                kPhotos, kWidth, kHeight, double(bytes) / (2 * kSources) / 1e6,
                ms(start, Clock::now()) / 1000);
    return 0;
}

// Opens the picker on the folder and measures; runs in a child process.
int measure(const std::string& folder, const std::string& homeFolder, const char* label) {
    const long rssAtStart = peakRssKb();
    kit::Settings settings;
    settings.set("photoLibrary", folder);
    settings.set("home", homeFolder);
    kit::Settings::setShared(settings);
    kit::AppHome::setSharedRoot(homeFolder);
    kit::RunLoop& loop = kit::RunLoop::main();

    auto home = std::make_shared<kit::ViewController>();
    auto window = kit::Window::create();
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    loop.runUntilIdle();

    const auto start = Clock::now();
    const double cpuAtStart = cpuMs();
    auto picker = kit::MultiPhotoPickerController::create();
    picker->show(*home, true);
    const auto shown = Clock::now();
    auto grid = picker->assetsViewController();
    if (!grid) {
        std::fprintf(stderr, "the picker did not open the camera roll\n");
        return 1;
    }
    auto firstScreen = [&] { return grid->visibleThumbnailsShown(); };
    if (!loop.runUntil(firstScreen, 60)) {
        std::fprintf(stderr, "the first screen never filled\n");
        return 1;
    }
    const auto filled = Clock::now();
    const double cpuFirstScreen = cpuMs() - cpuAtStart;
    const auto range = grid->gridView()->visibleItems();
    const long rssFirstScreen = peakRssKb();

    // Scroll through the whole album a screen at a time, each screen filled
    // before the next.
    auto view = grid->gridView();
    const double step = view->bounds().height();
    const double end = view->contentSize().height - view->bounds().height();
    const auto scrollStart = Clock::now();
    int screens = 0;
    for (double y = step; y < end + step; y += step, ++screens) {
        view->dragTo(kit::Point{0, std::min(y, end)});
        if (!loop.runUntil(firstScreen, 60)) {
            std::fprintf(stderr, "a screen never filled while scrolling\n");
            return 1;
        }
    }
    const auto scrolled = Clock::now();

    std::printf("%-19s open + list %.1f ms; first screen (%zu tiles) %.1f ms after opening "
                "(%.0f ms CPU on %u processors); "
                "peak RSS %.1f MB at first screen; scrolled %d screens in %.0f ms "
                "(%.1f ms a screen); peak RSS after scrolling %.1f MB (%.1f MB at start)\n",
                label, ms(start, shown), range.second - std::max<std::size_t>(1, range.first),
                ms(start, filled), cpuFirstScreen, std::thread::hardware_concurrency(), rssFirstScreen / 1024.0, screens, ms(scrollStart, scrolled),
                screens ? ms(scrollStart, scrolled) / screens : 0.0, peakRssKb() / 1024.0,
                rssAtStart / 1024.0);
    picker.reset();
    return 0;
}

int runChild(const std::function<int()>& body) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        int code = body();
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (arg == "--keep") keep = true;
        else {
            std::fprintf(stderr, "usage: bench_picker [--dir <folder>] [--keep]\n");
            return 2;
        }
    }
    bool temporary = dir.empty();
    if (temporary) {
        char pattern[] = "/tmp/bench-picker-XXXXXX";
        if (!mkdtemp(pattern)) return 1;
        dir = pattern;
    }
    int failed = 0;
    if (!fs::exists(dir + "/plain/IMG_2000.JPG")) failed |= runChild([&] { return generate(dir); });
    if (!failed) {
        // The application home keeps the thumbnail store: fresh for the
        // first open of each library, kept for the second.
        fs::remove_all(dir + "/home-plain");
        fs::remove_all(dir + "/home-preview");
        failed |= runChild([&] { return measure(dir + "/plain", dir + "/home-plain", "plain"); });
        failed |= runChild(
            [&] { return measure(dir + "/plain", dir + "/home-plain", "plain, second open"); });
        failed |=
            runChild([&] { return measure(dir + "/preview", dir + "/home-preview", "preview"); });
    }
    if (temporary && !keep) fs::remove_all(dir);
    else std::printf("library kept in %s\n", dir.c_str());
    return failed;
}
