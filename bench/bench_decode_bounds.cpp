// bench_decode_bounds: what a photo made to cost a decoder far more than its
// size costs the picker's decoder, against a real progressive 12-megapixel
// photo decoded the same way.
//
// Each file is decoded as the photo picker and the home screen do (its size,
// a 160-pixel thumbnail, the thumbnail with the screen copy kept, and a
// screen-size image: PhotoDecoder::pixelSize, thumbnail, thumbnails,
// fitting) in a process of its own, started afresh for each run, so that its
// peak memory is the decode's alone. The inputs are made here:
//   - real.jpg: a 4000 x 3000 camera-like picture, progressive (libjpeg's
//     standard script of 10 scans);
//   - scans-5000.jpg, scans-20000.jpg: that photo with 5,000 or 20,000 more
//     scan headers and no scan data;
//   - text-2gb-*.png: a small PNG with a tEXt, zTXt or iTXt chunk claiming
//     about 2 GB;
//   - progressive-16000.jpg: a small progressive JPEG whose header claims
//     16000 x 16000 pixels;
//   - baseline-55000*.jpg: a baseline JPEG, colour or grey, of 15 KB or so
//     whose header claims 55000 x 55000 pixels while its data holds one row
//     of blocks and then ends;
//   - real-48mp-444.jpg: an 8000 x 6000 camera-like picture, progressive
//     4:4:4 at quality 92, as an editor exports it;
//   - real-100mp-420.jpg: a 12000 x 8400 camera-like picture, progressive
//     4:2:0 at quality 90.
// Goal: every hostile input decodes (or is refused) in at most 3 times the
// real photo's time, with at most 2 times its peak memory; the large real
// photos decode (their time and peak are given). Then the photo picker
// opens, in a fresh process, on a folder of ten copies of the 100-megapixel
// photo and shows its first screen with all ten thumbnails: goal, a process
// peak under 1 GB (the decodes share one memory budget). Exit status 3 when
// a goal is missed.
//
//   bench_decode_bounds [--runs N]   (default 5; median time, highest peak)

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "kit/foundation/AppHome.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/photos/AssetsGridView.h"
#include "kit/photos/AssetsViewController.h"
#include "kit/photos/AssetTile.h"
#include "kit/photos/MultiPhotoPickerController.h"
#include "kit/photos/PhotoAsset.h"
#include "kit/photos/PhotoDecoder.h"
#include "kit/photos/Thumbnailer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "tests/support/HostilePhotos.h"

namespace {

namespace fs = std::filesystem;

void writeBytes(const std::string& path, const kit::Data& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(2);
    std::fclose(f);
}

// Child mode: decodes the file as the picker does and writes the seconds it
// took to `timing`.
int decode(const std::string& path, const std::string& timing) {
    const double t0 = bench::seconds();
    (void)kit::PhotoDecoder::pixelSize(path);
    (void)kit::PhotoDecoder::thumbnail(path, 160);
    (void)kit::PhotoDecoder::thumbnails(path, 160, 1334);
    (void)kit::PhotoDecoder::fitting(path, 1334, 750);
    const double took = bench::seconds() - t0;
    FILE* f = std::fopen(timing.c_str(), "w");
    if (!f) return 2;
    std::fprintf(f, "%.9f\n", took);
    std::fclose(f);
    return 0;
}

// Writes the inputs in a child process (the encoding's memory stays there).
bool makeInputs(const std::string& folder) {
    pid_t pid = fork();
    if (pid == 0) {
        const kit::Data real = hostile::progressiveJpeg(bench::cameraLikePixels(1), 90);
        writeBytes(folder + "/real.jpg", real);
        writeBytes(folder + "/scans-5000.jpg", hostile::withEmptyScans(real, 5000));
        writeBytes(folder + "/scans-20000.jpg", hostile::withEmptyScans(real, 20000));
        const kit::Data small = hostile::png(bench::cameraLikePixels(2, 24, 16));
        for (const char* type : {"tEXt", "zTXt", "iTXt"})
            writeBytes(folder + "/text-2gb-" + type + ".png",
                       hostile::withChunks(small, {hostile::textChunkClaiming2GB(type)}));
        writeBytes(folder + "/progressive-16000.jpg",
                   hostile::withFrameSize(hostile::progressiveJpeg(bench::cameraLikePixels(3, 48, 32)),
                                          16000, 16000));
        writeBytes(folder + "/baseline-55000.jpg", hostile::baselineClaiming(55000, 55000, false));
        writeBytes(folder + "/baseline-55000-grey.jpg", hostile::baselineClaiming(55000, 55000, true));
        writeBytes(folder + "/real-48mp-444.jpg",
                   hostile::jpeg(bench::cameraLikePixels(4, 8000, 6000), 92, {true, true, false}));
        writeBytes(folder + "/real-100mp-420.jpg",
                   hostile::jpeg(bench::cameraLikePixels(5, 12000, 8400), 90, {true, false, false}));
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Child mode: opens the photo picker on the folder as the application does
// and waits until its first screen shows every thumbnail and no decode is
// left; writes the process's peak memory (MB) to `result`.
int picker(const std::string& folder, const std::string& work, const std::string& result) {
    const std::string cache = work + "/cache", home = work + "/home";
    fs::create_directories(cache);
    fs::create_directories(home);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    kit::Settings settings;
    settings.set("photoLibrary", folder);
    settings.set("home", home);
    kit::Settings::setShared(settings);
    kit::AppHome::setSharedRoot(home);
    kit::RunLoop& loop = kit::RunLoop::main();
    auto root = std::make_shared<kit::ViewController>();
    auto window = kit::Window::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    loop.runUntilIdle();
    auto picker = kit::MultiPhotoPickerController::create();
    picker->show(*root, true);
    auto grid = picker->assetsViewController();
    if (!grid) return 1;
    auto thumbnailer = picker->thumbnailer();
    if (!loop.runUntil([&] { return grid->visibleThumbnailsShown() && thumbnailer->outstanding() == 0; }, 600))
        return 1;
    int shown = 0;
    for (const auto& tile : grid->gridView()->visibleTiles())
        if (tile->asset() && tile->thumbnailView()->image()) ++shown;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    FILE* f = std::fopen(result.c_str(), "w");
    if (!f) return 2;
    std::fprintf(f, "%.1f %d\n", double(usage.ru_maxrss) / 1024, shown);
    std::fclose(f);
    bench::quickExit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--decode") return decode(argv[2], argv[3]);
    if (argc == 5 && std::string(argv[1]) == "--picker") return picker(argv[2], argv[3], argv[4]);
    int runs = 5;
    if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::max(1, std::atoi(argv[2]));

    const fs::path work = fs::temp_directory_path() / ("placetag-bench-decode-" + std::to_string(getpid()));
    const std::string folder = bench::freshFolder(work, "inputs");
    if (!makeInputs(folder)) {
        std::fprintf(stderr, "bench_decode_bounds: cannot write the inputs\n");
        return 2;
    }
    const std::vector<std::string> names = {"real.jpg",           "scans-5000.jpg",         "scans-20000.jpg",
                                            "text-2gb-tEXt.png",  "text-2gb-zTXt.png",      "text-2gb-iTXt.png",
                                            "progressive-16000.jpg", "baseline-55000.jpg", "baseline-55000-grey.jpg",
                                            "real-48mp-444.jpg",  "real-100mp-420.jpg"};
    const std::string self = bench::selfPath();
    const std::string timing = (work / "seconds").string();
    struct Result {
        std::string name;
        double seconds;
        double peakMB;
        std::uintmax_t bytes;
    };
    std::vector<Result> results;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        bench::ProcessTimes times;
        std::vector<double> decodeSeconds;
        for (int i = 0; i < runs; ++i) {
            auto run = bench::runProcess({self, "--decode", path, timing});
            if (run.status != 0) {
                std::fprintf(stderr, "bench_decode_bounds: decoding %s failed (status %d)\n", name.c_str(),
                             run.status);
                return 2;
            }
            times.add(run);
            FILE* f = std::fopen(timing.c_str(), "r");
            double s = 0;
            if (!f || std::fscanf(f, "%lf", &s) != 1) return 2;
            std::fclose(f);
            decodeSeconds.push_back(s);
        }
        results.push_back({name, bench::median(decodeSeconds), times.peakMB(), fs::file_size(path)});
    }

    // The picker's first screen on ten 100-megapixel photos.
    const std::string album = bench::freshFolder(work, "album");
    for (int i = 1; i <= 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
        fs::copy_file(folder + "/real-100mp-420.jpg", album + name);
    }
    const std::string pickerWork = bench::freshFolder(work, "picker");
    const std::string pickerResult = (work / "picker-result").string();
    auto pickerRun = bench::runProcess({self, "--picker", album, pickerWork, pickerResult});
    double pickerPeakMB = 0;
    int pickerShown = 0;
    FILE* pf = std::fopen(pickerResult.c_str(), "r");
    const bool pickerRan =
        pickerRun.status == 0 && pf && std::fscanf(pf, "%lf %d", &pickerPeakMB, &pickerShown) == 2;
    if (pf) std::fclose(pf);
    fs::remove_all(work);

    const Result& real = results.front();
    std::printf("decoding as the picker does (size, thumbnail, thumbnail with screen copy, screen image);\n"
                "median of %d runs, each in a fresh process; peak = the process's maximum RSS\n",
                runs);
    std::printf("  %-24s %10s %10s %8s %10s %8s\n", "input", "size", "time", "x real", "peak", "x real");
    bool met = true;
    for (const Result& r : results) {
        const double timeRatio = r.seconds / real.seconds, peakRatio = r.peakMB / real.peakMB;
        std::printf("  %-24s %8.1f KB %7.1f ms %7.2fx %7.1f MB %7.2fx\n", r.name.c_str(), double(r.bytes) / 1024,
                    r.seconds * 1000, timeRatio, r.peakMB, peakRatio);
        const bool realPhoto = r.name.rfind("real", 0) == 0;
        if (!realPhoto && (timeRatio > 3.0 || peakRatio > 2.0)) met = false;
    }
    std::printf("goal: every hostile input within 3x the real photo's time and 2x its peak memory: %s\n",
                met ? "met" : "MISSED");
    const bool pickerMet = pickerRan && pickerShown == 10 && pickerPeakMB < 1024;
    if (pickerRan)
        std::printf("picker, first screen of ten 100-megapixel progressive photos: %d thumbnails shown, "
                    "peak %.1f MB (goal < 1024 MB: %s)\n",
                    pickerShown, pickerPeakMB, pickerMet ? "met" : "MISSED");
    else
        std::printf("picker, first screen of ten 100-megapixel progressive photos: FAILED (status %d)\n",
                    pickerRun.status);
    bench::quickExit(met && pickerMet ? 0 : 3);
}
