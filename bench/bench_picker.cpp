// The multi-photo picker against the floor of its stack: libjpeg-turbo alone
// decoding the same first-screen tiles at 1/8 scale on the same number of
// threads, measured in the same run. For albums of 2,000 and 10,000 photos:
//
// - cold: no thumbnail anywhere; from opening the picker to the first screen
//   of thumbnails (every visible tile decoded and shown);
// - warm, own: the same with the thumbnails the cold run kept in the
//   desktop's shared store;
// - warm, other application's: with thumbnails this bench wrote as a file
//   manager writes them (GLib's URI and MD5, gdk-pixbuf's PNG with
//   Thumb::URI and Thumb::MTime, large/ flavour), for every photo;
// - then, with those thumbnails, a scroll through the whole album and the
//   peak memory (RSS) of the process that did it.
//
// Each measurement runs in a process of its own, started afresh as the
// application is (a forked copy of the bench would pay a copy-on-write fault
// for every page of the bench's heap it writes to), with XDG_CACHE_HOME
// pointing into the bench's folder, so nothing touches the user's own
// cache, and its peak RSS is its own. The runs go in
// turn, rep after rep (floor, cold, own, other's), and each ratio is the
// median of the reps' ratios. The photo files are in the file cache (just
// written) for the floor and the picker alike.
//
// The library: four generated 4032 x 3024 photos (~4 MB each) and 64 copies
// of them with times of their own; an album's 64 newest names are hard links
// to the copies, the others hard links to the four photos.
//
//   bench_picker [--dir <folder>] [--keep] [--reps N] [--sizes 2000,10000]
//   bench_picker --dir <kept library> --profile cold|own|others --sizes N
//     (one measurement in the bench's own process, to run under perf)
//
// Then, on a 48-megapixel progressive 4:4:4 photo (8000 x 6000, as an
// editor exports it; made here), each measurement in a fresh process on the
// manual clock, so that the main thread's time is all work:
// - its decode: from the start of the photo's decode to its tile showing;
// - closing mid-decode: the main thread's time from the first of two Escapes
//   on the window's keyboard (back to the album list, then close), a quarter
//   of the way into the decode, until the picker is gone and the loop
//   answers; and how long after the close the cancelled decode ended;
// - leaving and coming back: the photo as the first tile of an album of 120,
//   the wheel turned to the album's end and back while it decodes; the
//   decodes of that photo until its tile shows it.
//
// Goals: cold <= 1.2 times the libjpeg-turbo floor. Warm (both kinds) <=
// 1.4 times its own floor, measured in the same rep: what any picker must do to
// show that first screen from stored thumbnails, i.e. list the folder (every
// name read and stat'ed, on the decoding threads) and decode the screen's
// stored PNGs with libpng alone on as many threads. The ratio stands for a
// warm first screen within 30 ms: on an idle machine that floor measures
// about 22 ms for 2,000 photos; the time itself is printed next to 30 ms
// for comparison. Peak RSS after scrolling under 200 MB. Closing mid-decode
// under 5% of the decode's time; one decode of the photo that left and came
// back.
//
//   bench_picker --skip-albums    (only the 48-megapixel measurements)

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "kit/device/Device.h"
#include "kit/display/InputRouter.h"
#include "kit/foundation/AppHome.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/ThreadReaper.h"
#include "kit/foundation/Settings.h"
#include "kit/photos/AssetsViewController.h"
#include "kit/photos/DesktopThumbnailStore.h"
#include "kit/photos/JpegEncoder.h"
#include "kit/photos/MultiPhotoPickerController.h"
#include "kit/photos/Thumbnailer.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "tests/support/HostilePhotos.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCopies = 64;
constexpr int kSources = 4;
constexpr int kWidth = 4032;
constexpr int kHeight = 3024;
constexpr double kColdGoal = 1.2;
constexpr double kWarmGoal = 1.4;
// The warm goal as the issue set it on its reference machine, printed next
// to the measured time for comparison only (the verdict is the ratio's).
constexpr double kWarmReferenceMs = 30;
constexpr double kPeakGoalMb = 200;
constexpr double kCloseGoal = 0.05;  // closing mid-decode, against the decode's time
constexpr int kReturnAlbum = 120;    // photos of the album the big photo's tile leaves and comes back in

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
            auto channel = [&](double v) { return std::uint32_t(std::clamp(int(v) + grain, 0, 255)); };
            std::uint32_t r = channel(128 + 100 * std::sin(x * 0.003 + y * 0.001 + phase));
            std::uint32_t g = channel(128 + 90 * std::sin(y * 0.004 + phase));
            std::uint32_t b = channel(100 + ((x ^ y) & 63));
            row[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    return p;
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

std::string album(const std::string& root, int photos) { return root + "/album" + std::to_string(photos); }

// Writes the photos and the albums; runs in a child process.
int generate(const std::string& root, const std::vector<int>& sizes) {
    auto start = Clock::now();
    fs::create_directories(root + "/files");
    std::vector<std::string> sources, copies;
    for (int s = 0; s < kSources; ++s) {
        auto jpeg = kit::JpegEncoder::encode(photoPixels(unsigned(s + 1)), 0.9);
        if (!jpeg) return 1;
        sources.push_back(root + "/files/source" + std::to_string(s) + ".jpg");
        writeFile(sources.back(), *jpeg);
        setModified(sources.back(), 1'700'000'000LL + s);
        for (int c = s; c < kCopies; c += kSources) {
            std::string copy = root + "/files/copy" + std::to_string(c) + ".jpg";
            writeFile(copy, *jpeg);
            setModified(copy, 1'750'000'000LL + c);
        }
    }
    for (int c = 0; c < kCopies; ++c) copies.push_back(root + "/files/copy" + std::to_string(c) + ".jpg");
    for (int photos : sizes) {
        const std::string folder = album(root, photos);
        fs::create_directories(folder);
        for (int i = 0; i < photos; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/IMG_%05d.JPG", i + 1);
            const int copy = i - (photos - kCopies);
            fs::create_hard_link(copy >= 0 ? copies[std::size_t(copy)] : sources[std::size_t(i % kSources)],
                                 folder + name);
        }
    }
    std::printf("library: albums of %s photos; %d distinct 4032 x 3024 files of about %.1f MB; written in %.1f s\n",
                [&] {
                    std::string s;
                    for (int n : sizes) s += (s.empty() ? "" : " and ") + std::to_string(n);
                    return s;
                }()
                    .c_str(),
                kSources + kCopies, double(fs::file_size(sources[0])) / 1e6, ms(start, Clock::now()) / 1000);
    return 0;
}

// Thumbnails of every photo of the album, written as a file manager writes
// them; runs in a child process.
int writeOthersThumbnails(const std::string& folder, const std::string& cache) {
    const std::string large = cache + "/thumbnails/large";
    fs::create_directories(large);
    fs::permissions(cache + "/thumbnails", fs::perms::owner_all);
    fs::permissions(large, fs::perms::owner_all);
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path().string());
    // One picture per distinct file, at the large flavour's size.
    std::map<ino_t, GdkPixbuf*> pictures;
    for (const auto& path : paths) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || pictures.count(info.st_ino)) continue;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), 256, 256, TRUE, nullptr);
        if (!pixbuf) return 1;
        pictures[info.st_ino] = pixbuf;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (std::size_t i; (i = next++) < paths.size();) {
            struct stat info;
            if (stat(paths[i].c_str(), &info) != 0) {
                failed = true;
                continue;
            }
            gchar* uri = g_filename_to_uri(paths[i].c_str(), nullptr, nullptr);
            gchar* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri, -1);
            const std::string file = large + "/" + md5 + ".png";
            const std::string temp = file + ".tmp" + std::to_string(i);
            const std::string mtime = std::to_string(static_cast<long long>(info.st_mtim.tv_sec));
            if (!gdk_pixbuf_save(pictures[info.st_ino], temp.c_str(), "png", nullptr, "tEXt::Thumb::URI", uri,
                                 "tEXt::Thumb::MTime", mtime.c_str(), "tEXt::Software", "bench file manager",
                                 nullptr) ||
                rename(temp.c_str(), file.c_str()) != 0)
                failed = true;
            g_free(md5);
            g_free(uri);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    for (auto& [inode, pixbuf] : pictures) g_object_unref(pixbuf);
    return failed ? 1 : 0;
}

struct Measured {
    double firstScreenMs = 0;
    int tiles = 0;
    int threads = 0;
    double peakMb = 0;
    double scrollMs = 0;
    int screens = 0;
    std::size_t decodes = 0, storeHits = 0;
    std::vector<std::string> tilePaths;
};

// Opens the picker on the album and measures; runs in a child process and
// writes its figures to resultFile.
int measure(const std::string& folder, const std::string& cache, const std::string& homeFolder, bool waitForWrites,
            bool scroll, const std::string& resultFile) {
    bench::useAppFolders(folder, cache, homeFolder);
    kit::RunLoop& loop = kit::RunLoop::main();

    auto home = std::make_shared<kit::ViewController>();
    auto window = kit::Window::create();
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    // The picker opens from the application's home screen, on a device set
    // up at launch, and that screen has shown its text already: its title in
    // the bold face at 17 points, its bar buttons' titles at 16 and its
    // other text in the regular face. The text stack has those sizes set up
    // before the clock starts, as the home screen leaves it.
    kit::Device::current();
    for (const kit::Font& font : {kit::Font::boldSystemFont(17), kit::Font::boldSystemFont(16),
                                  kit::Font::systemFont(17)}) {
        auto label = kit::Label::create();
        label->setFont(font);
        label->setText("Photos 照片");
        label->sizeToFit();
        home->view()->addSubview(label);
    }
    loop.runUntilIdle();

    const auto start = Clock::now();
    auto picker = kit::MultiPhotoPickerController::create();
    picker->show(*home, true);
    auto grid = picker->assetsViewController();
    if (!grid) {
        std::fprintf(stderr, "the picker did not open the camera roll\n");
        return 1;
    }
    auto firstScreen = [&] { return grid->visibleThumbnailsShown(); };
    if (!loop.runUntil(firstScreen, 120)) {
        std::fprintf(stderr, "the first screen never filled\n");
        return 1;
    }
    Measured m;
    m.firstScreenMs = ms(start, Clock::now());
    auto view = grid->gridView();
    for (const auto& tile : view->visibleTiles())
        if (tile->asset()) m.tilePaths.push_back(tile->asset()->path());
    m.tiles = int(m.tilePaths.size());
    auto thumbnailer = picker->thumbnailer();
    m.threads = int(thumbnailer->threadCount());
    if (waitForWrites) {
        // The thumbnails made go to the store once no decode waits.
        loop.runUntil([&] {
            return thumbnailer->outstanding() == 0 && thumbnailer->storeWriteCount() >= thumbnailer->decodeCount();
        }, 120);
    }
    if (scroll) {
        // Through the whole album a screen at a time, each screen filled
        // before the next.
        const double step = view->bounds().height();
        const double end = view->contentSize().height - view->bounds().height();
        const auto scrollStart = Clock::now();
        for (double y = step; y < end + step; y += step, ++m.screens) {
            view->dragTo(kit::Point{0, std::min(y, end)});
            if (!loop.runUntil(firstScreen, 120)) {
                std::fprintf(stderr, "a screen never filled while scrolling\n");
                return 1;
            }
        }
        m.scrollMs = ms(scrollStart, Clock::now());
    }
    m.decodes = thumbnailer->decodeCount();
    m.storeHits = thumbnailer->storeHitCount();
    m.peakMb = peakRssKb() / 1024.0;
    std::ofstream out(resultFile, std::ios::trunc);
    out << m.firstScreenMs << " " << m.tiles << " " << m.threads << " " << m.peakMb << " " << m.scrollMs << " "
        << m.screens << " " << m.decodes << " " << m.storeHits << "\n";
    for (const auto& p : m.tilePaths) out << p << "\n";
    picker.reset();
    return 0;
}

Measured readMeasured(const std::string& resultFile) {
    Measured m;
    std::ifstream in(resultFile);
    in >> m.firstScreenMs >> m.tiles >> m.threads >> m.peakMb >> m.scrollMs >> m.screens >> m.decodes >> m.storeHits;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
        if (!line.empty()) m.tilePaths.push_back(line);
    return m;
}

// libjpeg-turbo alone: the tiles' files decoded at 1/8 on threads threads,
// as the picker decodes them; wall time in ms. Runs in a child process.
int floorDecode(const std::vector<std::string>& paths, int threads, const std::string& resultFile) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        std::vector<unsigned char> buffer;
        for (std::size_t i; (i = next++) < paths.size();) {
            FILE* file = std::fopen(paths[i].c_str(), "rb");
            if (!file) {
                failed = true;
                continue;
            }
            jpeg_decompress_struct info;
            jpeg_error_mgr errors;
            info.err = jpeg_std_error(&errors);
            jpeg_create_decompress(&info);
            jpeg_stdio_src(&info, file);
            jpeg_read_header(&info, TRUE);
            info.scale_num = 1;
            info.scale_denom = 8;
            info.out_color_space = JCS_EXT_BGRA;
            info.dct_method = JDCT_IFAST;
            info.do_fancy_upsampling = FALSE;
            jpeg_start_decompress(&info);
            const std::size_t stride = std::size_t(info.output_width) * 4;
            buffer.resize(stride * info.output_height);
            while (info.output_scanline < info.output_height) {
                JSAMPROW row = buffer.data() + std::size_t(info.output_scanline) * stride;
                jpeg_read_scanlines(&info, &row, 1);
            }
            jpeg_finish_decompress(&info);
            jpeg_destroy_decompress(&info);
            std::fclose(file);
        }
    };
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    std::ofstream(resultFile, std::ios::trunc) << ms(start, Clock::now()) << "\n";
    return failed ? 1 : 0;
}

// The floor of a warm first screen: what any picker of this folder must do
// before it can show it, with nothing of placetag. It lists the folder
// (every name read and stat'ed, the stats shared by threads threads) and then
// decodes the first screen's stored thumbnails with libpng alone on as many
// threads; wall time in ms. Runs in a child process.
int floorWarm(const std::string& folder, const std::vector<std::string>& thumbnails, int threads,
              const std::string& resultFile) {
    std::atomic<bool> failed{false};
    auto parallel = [&](std::size_t count, const std::function<void(std::size_t, std::vector<unsigned char>&)>& one) {
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                std::vector<unsigned char> buffer;
                for (std::size_t i; (i = next++) < count;) one(i, buffer);
            });
        for (auto& t : pool) t.join();
    };
    const auto start = Clock::now();
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 1;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    const int fd = dirfd(dir);
    std::vector<long long> times(names.size());
    parallel(names.size(), [&](std::size_t i, std::vector<unsigned char>&) {
        struct stat info;
        if (fstatat(fd, names[i].c_str(), &info, 0) != 0) failed = true;
        times[i] = static_cast<long long>(info.st_mtim.tv_sec);
    });
    closedir(dir);
    parallel(thumbnails.size(), [&](std::size_t i, std::vector<unsigned char>& buffer) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, thumbnails[i].c_str())) {
            failed = true;
            return;
        }
        image.format = PNG_FORMAT_BGRA;
        buffer.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) failed = true;
        png_image_free(&image);
    });
    std::ofstream(resultFile, std::ios::trunc) << ms(start, Clock::now()) << "\n";
    return failed ? 1 : 0;
}

// The stored thumbnails the picker read for these photos (large first, as
// it reads them).
std::vector<std::string> storedThumbnails(const std::string& cache, const std::vector<std::string>& photos) {
    kit::DesktopThumbnailStore store(cache + "/thumbnails");
    std::vector<std::string> out;
    for (const auto& photo : photos) {
        std::string large = store.entryPath(photo, kit::DesktopThumbnailStore::Flavour::Large);
        out.push_back(fs::exists(large) ? large : store.entryPath(photo, kit::DesktopThumbnailStore::Flavour::Normal));
    }
    return out;
}

// The 48-megapixel measurements. Each runs in a fresh process on the manual
// clock (transitions and springs end at once), so that what the main thread
// spends is its own work; the photo's decode starts the clock through the
// thumbnailer's decode hook.
struct BigRun {
    std::shared_ptr<kit::ViewController> home;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::MultiPhotoPickerController> picker;
    std::string bigPath;
    struct Seen {
        std::atomic<int> decodes{0};
        std::atomic<long long> startNs{0};
    };
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();

    static long long nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }
    // Opens the picker on the folder with an empty thumbnail store.
    bool open(const std::string& folder, const std::string& cache, const std::string& homeFolder,
              const std::string& big) {
        kit::RunLoop::resetMain(std::make_shared<kit::ManualClock>());
        bench::useAppFolders(folder, cache, homeFolder);
        home = std::make_shared<kit::ViewController>();
        window = kit::Window::create();
        window->setRootViewController(home);
        window->makeKeyAndVisible();
        kit::RunLoop::main().runUntilIdle();
        bigPath = fs::absolute(big).string();
        picker = kit::MultiPhotoPickerController::create();
        picker->thumbnailer()->setDecodeHook([seen = seen, path = bigPath](const kit::PhotoAsset& asset) {
            if (fs::absolute(asset.path()).string() != path) return;
            seen->startNs.store(nowNs());
            ++seen->decodes;
        });
        picker->show(*home, true);
        kit::RunLoop::main().advance(kit::kTransitionDuration);
        return picker->assetsViewController() &&
               kit::RunLoop::main().runUntil([&] { return seen->decodes.load() > 0; }, 60);
    }
    bool bigShown() const {
        auto grid = picker->assetsViewController();
        if (!grid) return false;
        for (const auto& tile : grid->gridView()->visibleTiles())
            if (tile->asset() && fs::absolute(tile->asset()->path()).string() == bigPath)
                return tile->thumbnailView()->image() != nullptr;
        return false;
    }
};

// The photo's decode as the picker makes it: ms from its start to its tile
// showing it.
int bigDecode(const std::string& folder, const std::string& cache, const std::string& home,
              const std::string& big, const std::string& resultFile) {
    BigRun run;
    if (!run.open(folder, cache, home, big)) return 1;
    if (!kit::RunLoop::main().runUntil([&] { return run.bigShown(); }, 300)) return 1;
    const double decodeMs = double(BigRun::nowNs() - run.seen->startNs.load()) / 1e6;
    std::ofstream(resultFile, std::ios::trunc) << decodeMs << "\n";
    bench::quickExit(0);
}

// Closes the picker waitMs into the photo's decode with Escape twice; the
// main thread's ms from the first Escape until the picker is gone and the
// loop answers, whether the decode was still under way, and ms from the
// close until the cancelled decode's worker ended.
int bigClose(const std::string& folder, const std::string& cache, const std::string& home, const std::string& big,
             double waitMs, const std::string& resultFile) {
    BigRun run;
    if (!run.open(folder, cache, home, big)) return 1;
    const long long since = BigRun::nowNs() - run.seen->startNs.load();
    const long long waitNs = (long long)(waitMs * 1e6);
    if (since < waitNs) std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs - since));
    kit::RunLoop& loop = kit::RunLoop::main();
    const bool underWay = !run.bigShown();
    std::weak_ptr<kit::MultiPhotoPickerController> closed = run.picker;
    kit::InputRouter router(run.window);
    const auto start = Clock::now();
    router.escape();
    loop.advance(0.5);
    router.escape();
    loop.advance(kit::kTransitionDuration);
    run.picker.reset();
    bool answered = false;
    loop.post([&] { answered = true; });
    loop.runUntilIdle();
    const double closeMs = ms(start, Clock::now());
    if (!closed.expired() || !answered) {
        std::fprintf(stderr, "the picker did not close\n");
        return 1;
    }
    kit::ThreadReaper::shared().joinAll();
    const double endedMs = ms(start, Clock::now());
    std::ofstream(resultFile, std::ios::trunc) << closeMs << " " << (underWay ? 1 : 0) << " " << endedMs << "\n";
    bench::quickExit(0);
}

// The photo's tile leaves (the wheel to the album's end) and comes back
// while it decodes; the decodes of that photo until its tile shows it, and
// whether every photo was decoded once.
int bigReturn(const std::string& folder, const std::string& cache, const std::string& home, const std::string& big,
              const std::string& resultFile) {
    BigRun run;
    if (!run.open(folder, cache, home, big)) return 1;
    kit::RunLoop& loop = kit::RunLoop::main();
    auto grid = run.picker->assetsViewController();
    auto view = grid->gridView();
    kit::InputRouter router(run.window);
    auto turn = [&](double steps) {
        const kit::Point middle = view->convertPointTo(
            kit::Point{view->bounds().width() / 2, view->contentOffset().y + view->bounds().height() / 2}, nullptr);
        router.wheel(middle, 0, steps);
        loop.advance(1.0);
    };
    const bool underWay = !run.bigShown();
    turn(-1000);
    const bool left = view->visibleItems().first > grid->gridView()->itemsPerScreen() * 2;
    if (!loop.runUntil([&] { return grid->visibleThumbnailsShown(); }, 120)) return 1;
    turn(1000);
    if (!loop.runUntil([&] { return run.bigShown() && grid->pendingThumbnails() == 0; }, 300)) return 1;
    auto thumbnailer = run.picker->thumbnailer();
    std::ofstream(resultFile, std::ios::trunc)
        << run.seen->decodes.load() << " " << (underWay && left ? 1 : 0) << " " << thumbnailer->decodeCount() << " "
        << thumbnailer->cacheSize() << "\n";
    bench::quickExit(0);
}

// The 48-megapixel photo alone, and as the newest of an album of small
// photos; runs in a child process.
int writeBig(const std::string& dir) {
    fs::create_directories(dir + "/big");
    fs::create_directories(dir + "/return");
    const kit::Data big = hostile::jpeg(bench::cameraLikePixels(4, 8000, 6000), 92, {true, true, false});
    writeFile(dir + "/big/IMG_0001.JPG", big);
    auto small = kit::JpegEncoder::encode(bench::cameraLikePixels(7, 640, 480), 0.9);
    if (!small) return 1;
    for (int i = 1; i < kReturnAlbum; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
        writeFile(dir + "/return" + name, *small);
        setModified(dir + "/return" + name, 1'700'000'000LL + i);
    }
    fs::create_hard_link(dir + "/big/IMG_0001.JPG", dir + "/return/IMG_9999.JPG");
    setModified(dir + "/return/IMG_9999.JPG", 1'800'000'000LL);
    return 0;
}

int runChild(const std::function<int()>& body) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        int code = body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The measurements' own processes: this program again, with --child and
// what to measure (lists of paths go through a file).
int runFresh(const std::vector<std::string>& args) {
    std::fflush(stdout);
    std::vector<char*> argv{const_cast<char*>("bench_picker"), const_cast<char*>("--child")};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::string writeList(const std::string& dir, const std::vector<std::string>& lines) {
    const std::string file = dir + "/paths.txt";
    std::ofstream out(file, std::ios::trunc);
    for (const auto& line : lines) out << line << "\n";
    return file;
}

std::vector<std::string> readList(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

int runMeasure(const std::string& folder, const std::string& cache, const std::string& home, bool waitForWrites,
               bool scroll, const std::string& result) {
    return runFresh({"measure", folder, cache, home, waitForWrites ? "1" : "0", scroll ? "1" : "0", result});
}

int childMain(int argc, char** argv) {
    const std::vector<std::string> a(argv + 2, argv + argc);
    if (a.size() == 7 && a[0] == "measure") return measure(a[1], a[2], a[3], a[4] == "1", a[5] == "1", a[6]);
    if (a.size() == 6 && a[0] == "big-decode") return bigDecode(a[1], a[2], a[3], a[4], a[5]);
    if (a.size() == 7 && a[0] == "big-close") return bigClose(a[1], a[2], a[3], a[4], std::atof(a[5].c_str()), a[6]);
    if (a.size() == 6 && a[0] == "big-return") return bigReturn(a[1], a[2], a[3], a[4], a[5]);
    if (a.size() == 4 && a[0] == "floor-decode") return floorDecode(readList(a[3]), std::atoi(a[1].c_str()), a[2]);
    if (a.size() == 5 && a[0] == "floor-warm")
        return floorWarm(a[1], readList(a[4]), std::atoi(a[2].c_str()), a[3]);
    std::fprintf(stderr, "bench_picker: unknown child\n");
    return 2;
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return childMain(argc, argv);
    std::string dir;
    bool keep = false;
    bool albums = true;
    int reps = 5;
    std::string profile;  // one run in this process, for a profiler
    std::vector<int> sizes = {2000, 10000};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--skip-albums") {
            albums = false;
        } else if (arg == "--reps" && i + 1 < argc) {
            reps = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--profile" && i + 1 < argc) {
            profile = argv[++i];
        } else if (arg == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');)
                if (std::atoi(n.c_str()) > kCopies) sizes.push_back(std::atoi(n.c_str()));
        } else {
            std::fprintf(stderr, "usage: bench_picker [--dir <folder>] [--keep] [--reps N] [--sizes 2000,10000] [--skip-albums]\n"
                                 "       bench_picker --dir <kept library> --profile cold|own|others --sizes N\n");
            return 2;
        }
    }
    if (!profile.empty()) {
        // One measurement in this very process (for perf), on a kept library.
        if (dir.empty() || sizes.size() != 1 || !fs::exists(album(dir, sizes[0]))) {
            std::fprintf(stderr, "--profile needs --dir with a kept library and one size\n");
            return 2;
        }
        const std::string folder = album(dir, sizes[0]);
        const std::string result = dir + "/result.txt";
        std::string cache = dir + "/cache-profile-" + std::to_string(sizes[0]);
        if (profile == "others") {
            cache = dir + "/cache-others-" + std::to_string(sizes[0]);
        } else if (profile == "own") {
            if (!fs::exists(cache) && runMeasure(folder, cache, dir + "/home", true, false, result))
                return 1;
        } else {
            fs::remove_all(cache);
        }
        if (measure(folder, cache, dir + "/home", profile == "cold", profile == "others", result)) return 1;
        Measured m = readMeasured(result);
        std::printf("%s: first screen %.1f ms, %d tiles, %d threads; scrolled %d screens in %.0f ms, peak %.1f MB\n",
                    profile.c_str(), m.firstScreenMs, m.tiles, m.threads, m.screens, m.scrollMs, m.peakMb);
        if (profile == "cold") fs::remove_all(cache);
        return 0;
    }
    const bool temporary = dir.empty();
    if (temporary) {
        char pattern[] = "/tmp/bench-picker-XXXXXX";
        if (!mkdtemp(pattern)) return 1;
        dir = pattern;
    }
    if (!albums) sizes.clear();
    bool haveAll = true;
    for (int n : sizes) haveAll = haveAll && fs::exists(album(dir, n));
    int failed = haveAll ? 0 : runChild([&] { return generate(dir, sizes); });
    const std::string result = dir + "/result.txt";
    bool allMet = !failed;
    for (int photos : sizes) {
        if (failed) break;
        const std::string folder = album(dir, photos);
        const std::string others = dir + "/cache-others-" + std::to_string(photos);
        if (!fs::exists(others + "/thumbnails/large")) {
            const auto start = Clock::now();
            failed |= runChild([&] { return writeOthersThumbnails(folder, others); });
            std::printf("album of %d: another application's thumbnails written in %.1f s\n", photos,
                        ms(start, Clock::now()) / 1000);
        }
        std::vector<double> floorMs, ownFloorMs, othersFloorMs, coldMs, ownMs, othersMs, coldRatio, ownRatio, othersRatio;
        Measured last;
        for (int rep = 0; rep < reps && !failed; ++rep) {
            const std::string cache = dir + "/cache-own-" + std::to_string(photos) + "-" + std::to_string(rep);
            const std::string home = dir + "/home";
            fs::remove_all(cache);
            fs::remove_all(home);
            // Cold first (it names the tiles the floor decodes), then the floor.
            failed |= runMeasure(folder, cache, home, true, false, result);
            Measured cold = readMeasured(result);
            failed |= runFresh({"floor-decode", std::to_string(cold.threads), result, writeList(dir, cold.tilePaths)});
            double floor = 0;
            std::ifstream(result) >> floor;
            failed |= runMeasure(folder, cache, home, false, false, result);
            Measured own = readMeasured(result);
            failed |= runFresh({"floor-warm", folder, std::to_string(own.threads), result,
                                writeList(dir, storedThumbnails(cache, own.tilePaths))});
            double ownFloor = 0;
            std::ifstream(result) >> ownFloor;
            const bool scroll = rep == reps - 1;
            failed |= runMeasure(folder, others, home, false, scroll, result);
            Measured theirs = readMeasured(result);
            failed |= runFresh({"floor-warm", folder, std::to_string(theirs.threads), result,
                                writeList(dir, storedThumbnails(others, theirs.tilePaths))});
            double othersFloor = 0;
            std::ifstream(result) >> othersFloor;
            if (failed || floor <= 0 || ownFloor <= 0 || othersFloor <= 0) break;
            floorMs.push_back(floor);
            ownFloorMs.push_back(ownFloor);
            othersFloorMs.push_back(othersFloor);
            coldMs.push_back(cold.firstScreenMs);
            ownMs.push_back(own.firstScreenMs);
            othersMs.push_back(theirs.firstScreenMs);
            coldRatio.push_back(cold.firstScreenMs / floor);
            ownRatio.push_back(own.firstScreenMs / ownFloor);
            othersRatio.push_back(theirs.firstScreenMs / othersFloor);
            if (own.storeHits < std::size_t(own.tiles) || theirs.storeHits < std::size_t(theirs.tiles))
                std::printf("  rep %d: warm runs decoded photos (own: %zu store hits, others': %zu)\n", rep,
                            own.storeHits, theirs.storeHits);
            last = theirs;
            last.tiles = cold.tiles;
            last.threads = cold.threads;
            fs::remove_all(cache);
        }
        if (failed) break;
        const double c = median(coldRatio), o = median(ownRatio), t = median(othersRatio);
        const bool peakMet = last.peakMb < kPeakGoalMb;
        allMet = allMet && c <= kColdGoal && o <= kWarmGoal && t <= kWarmGoal && peakMet;
        std::printf("album of %d photos, first screen of %d tiles, %d decoding threads, %d reps (medians):\n", photos,
                    last.tiles, last.threads, int(floorMs.size()));
        std::printf("  cold floor (libjpeg-turbo, 1/8):       %7.1f ms\n", median(floorMs));
        std::printf("  cold:                                  %7.1f ms  ratio %.2f (goal <= %g: %s)\n",
                    median(coldMs), c, kColdGoal, verdict(c <= kColdGoal));
        std::printf("  warm floor, own (listing + libpng):    %7.1f ms\n", median(ownFloorMs));
        std::printf("  warm, own thumbnails:                  %7.1f ms  ratio %.2f (goal <= %g: %s; %s %.0f ms)\n",
                    median(ownMs), o, kWarmGoal, verdict(o <= kWarmGoal),
                    median(ownMs) <= kWarmReferenceMs ? "within" : "over", kWarmReferenceMs);
        std::printf("  warm floor, another app's:             %7.1f ms\n", median(othersFloorMs));
        std::printf("  warm, another app's:                   %7.1f ms  ratio %.2f (goal <= %g: %s; %s %.0f ms)\n",
                    median(othersMs), t, kWarmGoal, verdict(t <= kWarmGoal),
                    median(othersMs) <= kWarmReferenceMs ? "within" : "over", kWarmReferenceMs);
        std::printf("  scrolled %d screens in %.0f ms; peak RSS after scrolling %.1f MB (goal < %.0f MB: %s)\n",
                    last.screens, last.scrollMs, last.peakMb, kPeakGoalMb, verdict(peakMet));
    }
    if (!failed) {
        // The 48-megapixel photo: its decode, closing during it, its tile
        // leaving and coming back during it.
        const std::string big = dir + "/big/IMG_0001.JPG";
        if (!fs::exists(big)) failed |= runChild([&] { return writeBig(dir); });
        std::vector<double> decodeMs, closeMs, endedMs, closeRatio;
        int underWay = 0, returns = 0, returnsMidDecode = 0, bigDecodes = 0, decodedTwice = 0;
        for (int rep = 0; rep < reps && !failed; ++rep) {
            const std::string cache = dir + "/cache-big", home = dir + "/home";
            fs::remove_all(cache);
            failed |= runFresh({"big-decode", dir + "/big", cache, home, big, result});
            double decode = 0;
            std::ifstream(result) >> decode;
            fs::remove_all(cache);
            failed |= runFresh({"big-close", dir + "/big", cache, home, big, std::to_string(decode / 4), result});
            double close = 0, ended = 0;
            int still = 0;
            std::ifstream(result) >> close >> still >> ended;
            fs::remove_all(cache);
            failed |= runFresh({"big-return", dir + "/return", cache, home, dir + "/return/IMG_9999.JPG", result});
            int decodes = 0, midDecode = 0;
            std::size_t allDecodes = 0, cached = 0;
            std::ifstream(result) >> decodes >> midDecode >> allDecodes >> cached;
            fs::remove_all(cache);
            if (failed || decode <= 0) break;
            decodeMs.push_back(decode);
            closeMs.push_back(close);
            endedMs.push_back(ended);
            closeRatio.push_back(close / decode);
            underWay += still;
            ++returns;
            returnsMidDecode += midDecode;
            bigDecodes = std::max(bigDecodes, decodes);
            decodedTwice += allDecodes != cached ? 1 : 0;
        }
        if (!failed && !decodeMs.empty()) {
            const double ratio = median(closeRatio);
            const bool closeMet = ratio < kCloseGoal && underWay == int(decodeMs.size());
            const bool returnMet = bigDecodes == 1 && decodedTwice == 0 && returnsMidDecode == returns;
            allMet = allMet && closeMet && returnMet;
            std::printf("a 48-megapixel progressive 4:4:4 photo, %d reps (medians):\n", int(decodeMs.size()));
            std::printf("  its decode for the tile:               %7.1f ms\n", median(decodeMs));
            std::printf("  closing a quarter into it (Escape twice), main thread until the window answers:\n"
                        "                                         %7.1f ms  ratio %.3f (goal < %g: %s; under way "
                        "at the close in %d of %d)\n",
                        median(closeMs), ratio, kCloseGoal, verdict(closeMet), underWay, int(decodeMs.size()));
            std::printf("  the cancelled decode ended %.1f ms after the close\n", median(endedMs));
            std::printf("  its tile left and came back during the decode (%d of %d reps): at most %d decode%s "
                        "of it (goal 1: %s); %s\n",
                        returnsMidDecode, returns, bigDecodes, bigDecodes == 1 ? "" : "s", verdict(returnMet),
                        decodedTwice ? "some photo of the album was decoded twice" : "every photo decoded once");
        }
    }
    if (temporary && !keep) fs::remove_all(dir);
    else std::printf("library kept in %s\n", dir.c_str());
    if (failed) return 1;
    return allMet ? 0 : 3;
}
