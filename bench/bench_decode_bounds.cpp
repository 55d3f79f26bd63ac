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
//     4:2:0 at quality 90;
//   - the PNG inputs below (makePngInputs).
// JPEGs whose cost must follow what their data holds (jpegCostInputs):
//   - arith-444-empty-scans.jpg: a calm 12-megapixel 4:4:4 picture,
//     arithmetic-coded progressive, with scan headers up to 256 and no data
//     after them;
//   - grey-restarts-empty-scans.jpg: the same in grey, Huffman-coded with a
//     restart marker after every MCU;
//   - arith-444-254-scans.jpg, grey-restarts-254-scans.jpg: 12-megapixel
//     pictures written with a script of 254 scans that each hold data
//     (every coefficient band of every component on its own, then refined):
//     camera-like in arithmetic 4:4:4, or calm in grey Huffman with a
//     restart marker every 128 MCUs;
//   - arith-444-254-scans-48mp.jpg: that arithmetic script on 48 megapixels;
//   - calm-12mp-progressive.jpg: a calm (misty) 12-megapixel scene, as an
//     editor exports it progressive 4:4:4, a few hundred KB;
//   - cmyk-12mp.jpg: a 12-megapixel CMYK photo, inverted under an Adobe
//     marker, as print and stock files are.
//   Goals: up to 1.5 MB, at most 3x the time and 3x the peak of real.jpg
//   (2x the peak under 200 KB); larger, at most 3x the time and the peak of
//   real-48mp-444.jpg; the calm and CMYK photos are shown.
// Goal: every hostile input decodes (or is refused) in at most 3 times the
// real photo's time, with at most 3 times its peak memory (2 times for
// files under 200 KB); the large real
// photos decode (their time and peak are given). Then the photo picker
// opens, in a fresh process, on a folder of ten copies of the 100-megapixel
// photo and shows its first screen with all ten thumbnails: goal, a process
// peak under 1 GB (the decodes share one memory budget). Exit status 3 when
// a goal is missed.
//
//   bench_decode_bounds [--runs N] [--only NAME,NAME...]
//   (default 5 runs; median time, highest peak; --only decodes the real
//   photo and the inputs named, and skips the picker)

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <cstring>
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
    const bool shown = bool(kit::PhotoDecoder::thumbnail(path, 160));
    (void)kit::PhotoDecoder::thumbnails(path, 160, 1334);
    (void)kit::PhotoDecoder::fitting(path, 1334, 750);
    const double took = bench::seconds() - t0;
    FILE* f = std::fopen(timing.c_str(), "w");
    if (!f) return 2;
    std::fprintf(f, "%.9f %d\n", took, shown ? 1 : 0);
    std::fclose(f);
    return 0;
}

// ---- PNG inputs ---------------------------------------------------------------
// Pictures that compress well, read row by row, and a PNG whose rows unpack
// a thousand to one:
//   - screenshot-4k.png, screenshot-5k.png: desktop screenshots (a dark top
//     bar, a window with a title bar, lines of "text"), 3840 x 2160 and
//     5120 x 2880, 8-bit RGB filtered by Paeth;
//   - scan-a4-600dpi.png: a 1-bit page of text, 4960 x 7016;
//   - adam7-16bit-zero.png: 16-bit RGBA, Adam7, every row Paeth-filtered
//     zeros, 1.5 MB claiming 1.5 GB of rows;
//   - white-1bit-30000.png: a white 1-bit picture of 30000 x 30000 pixels
//     in 150 KB (eight pixels a byte of its rows).

kit::Data screenshotPng(int width, int height, unsigned seed) {
    hostile::PngKind kind;
    kind.level = 6;
    return hostile::pngOf(width, height, kind, [&](int y, png_bytep row) {
        unsigned r = seed * 2654435761u + unsigned(y / 24) * 40503u;
        const int line = y % 24;
        const bool textRow = line >= 6 && line < 18 && y > height / 30;
        bool ink = false;
        int run = 0;
        for (int x = 0; x < width; ++x) {
            png_bytep p = row + std::size_t(x) * 3;
            if (y < height / 30) {
                p[0] = 32, p[1] = 34, p[2] = 40;
                continue;
            }
            const bool window = x > width / 10 && x < width * 7 / 10 && y > height / 8 && y < height * 7 / 8;
            if (window && y < height / 8 + 40) {
                p[0] = 60, p[1] = 110, p[2] = 210;
                continue;
            }
            if (run-- <= 0) {
                r = r * 1103515245u + 12345u;
                run = 3 + int((r >> 16) % 9);
                ink = !ink && ((r >> 8) & 3) != 0;
            }
            p[0] = p[1] = p[2] = textRow && ink ? 40 : window ? 252 : 228;
        }
    });
}

kit::Data scanPng(int width, int height) {
    hostile::PngKind kind;
    kind.colorType = PNG_COLOR_TYPE_GRAY;
    kind.bitDepth = 1;
    kind.filter = PNG_FILTER_NONE;
    return hostile::pngOf(width, height, kind, [&](int y, png_bytep row) {
        unsigned r = unsigned(y / 70) * 2654435761u;
        const int line = y % 70;
        const bool textRow = line >= 20 && line < 50 && y > height / 12 && y < height * 11 / 12;
        int run = 0;
        bool ink = false;
        for (int x = 0; x < width; x += 8) {
            std::uint8_t bits = 0xff;
            for (int b = 0; b < 8; ++b) {
                const int px = x + b;
                if (run-- <= 0) {
                    r = r * 1103515245u + 12345u;
                    run = 4 + int((r >> 16) % 14);
                    ink = !ink && ((r >> 8) & 3) != 0;
                }
                const bool margin = px < width / 10 || px > width * 9 / 10;
                if (textRow && !margin && ink && ((px * 7 + y * 3) % 11) > 3) bits = std::uint8_t(bits & ~(0x80 >> b));
            }
            row[x / 8] = bits;
        }
    });
}

// The inputs --only names (",a,b,"), or "" for all of them.
std::string onlyInputs;

bool wanted(const std::string& name) {
    return onlyInputs.empty() || onlyInputs.find("," + name + ",") != std::string::npos;
}

void makePngInputs(const std::string& folder) {
    if (wanted("screenshot-4k.png")) writeBytes(folder + "/screenshot-4k.png", screenshotPng(3840, 2160, 1));
    if (wanted("screenshot-5k.png")) writeBytes(folder + "/screenshot-5k.png", screenshotPng(5120, 2880, 2));
    if (wanted("scan-a4-600dpi.png")) writeBytes(folder + "/scan-a4-600dpi.png", scanPng(4960, 7016));
    if (wanted("adam7-16bit-zero.png"))
        writeBytes(folder + "/adam7-16bit-zero.png", hostile::zeroAdam7Png16(13800, 13800));
    if (wanted("white-1bit-30000.png")) {
        hostile::PngKind bits;
        bits.colorType = PNG_COLOR_TYPE_GRAY;
        bits.bitDepth = 1;
        bits.filter = PNG_FILTER_NONE;
        writeBytes(folder + "/white-1bit-30000.png",
                   hostile::pngOf(30000, 30000, bits, [](int, png_bytep row) { std::memset(row, 0xff, 30000 / 8); }));
    }
}

std::vector<std::string> pngInputNames() {
    return {"screenshot-4k.png", "screenshot-5k.png", "scan-a4-600dpi.png", "adam7-16bit-zero.png",
            "white-1bit-30000.png"};
}

// The peak memory a hostile input may take against the real photo's: 3
// times, 2 under 200 KB.
double peakGoal(std::uintmax_t bytes) { return bytes < 200 * 1024 ? 2.0 : 3.0; }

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
        if (wanted("real-48mp-444.jpg"))
            writeBytes(folder + "/real-48mp-444.jpg",
                       hostile::jpeg(bench::cameraLikePixels(4, 8000, 6000), 92, {true, true, false}));
        if (wanted("real-100mp-420.jpg"))
            writeBytes(folder + "/real-100mp-420.jpg",
                       hostile::jpeg(bench::cameraLikePixels(5, 12000, 8400), 90, {true, false, false}));
        makePngInputs(folder);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- JPEGs whose cost follows what their data holds ---------------------------

// A script of 254 scans that each hold data: the DC of all components, then
// every coefficient band of each component on its own at half precision,
// then, as room allows, the bands refined.
std::vector<jpeg_scan_info> manyScanScript(int components) {
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c) dc.component_index[c] = c;
    dc.Ss = dc.Se = 0;
    dc.Ah = 0, dc.Al = 1;
    script.push_back(dc);
    dc.Ah = 1, dc.Al = 0;
    script.push_back(dc);
    // Grey: bands at a quarter of precision, refined twice.
    const int firstAl = components == 1 ? 3 : 1;
    for (int al = firstAl; al >= 0; --al)
        for (int c = 0; c < components; ++c)
            for (int k = 1; k <= 63; ++k) {
                if (script.size() >= 254) return script;
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = ac.Se = k;
                ac.Ah = al == firstAl ? 0 : al + 1;
                ac.Al = al;
                script.push_back(ac);
            }
    return script;
}

// A calm picture: mist, a soft gradient with a little grain.
kit::Pixels calmPixels(int width, int height) {
    kit::Pixels p;
    p.width = width;
    p.height = height;
    p.stride = width * 4;
    p.data.resize(std::size_t(p.stride) * std::size_t(height));
    std::minstd_rand random(11);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(p.data.data() + std::size_t(y) * std::size_t(p.stride));
        for (int x = 0; x < width; ++x) {
            const int grain = int(random() % 3) - 1;
            const int light = 170 + (x + y) * 40 / (width + height) + grain;
            row[x] = 0xff000000u | std::uint32_t(light) << 16 | std::uint32_t(light + 4) << 8 | std::uint32_t(light + 10);
        }
    }
    return p;
}

// The picture as an Adobe-style CMYK JPEG (inverted samples, Adobe marker).
kit::Data cmykJpeg(const kit::Pixels& pixels, int quality) {
    return hostile::cmykJpegOf(pixels.width, pixels.height, quality, false, true, [&](int y, std::uint8_t* row) {
        const std::uint8_t* src = pixels.data.data() + std::size_t(y) * std::size_t(pixels.stride);
        for (int x = 0; x < pixels.width; ++x) {
            const int b = src[x * 4], g = src[x * 4 + 1], r = src[x * 4 + 2];
            const int k = 255 - std::max({r, g, b});
            auto ink = [k](int v) { return k == 255 ? 0 : (255 - v - k) * 255 / (255 - k); };
            // Inverted: 255 is no ink.
            row[std::size_t(x) * 4] = std::uint8_t(255 - ink(r));
            row[std::size_t(x) * 4 + 1] = std::uint8_t(255 - ink(g));
            row[std::size_t(x) * 4 + 2] = std::uint8_t(255 - ink(b));
            row[std::size_t(x) * 4 + 3] = std::uint8_t(255 - k);
        }
    });
}

// The JPEG with scan headers, and no data, up to `scans` in all.
kit::Data withScansUpTo(const kit::Data& jpeg, int scans) {
    return hostile::withEmptyScans(jpeg, scans - int(hostile::scanSpans(jpeg).size()));
}

// Writes the inputs in a child process (the encoding's memory stays there).
bool makeJpegCostInputs(const std::string& folder) {
    pid_t pid = fork();
    if (pid == 0) {
        constexpr int w = 4032, h = 3024;
        const kit::Pixels calm = calmPixels(w, h);
        writeBytes(folder + "/calm-12mp-progressive.jpg", hostile::jpeg(calm, 85, {true, true, false}));
        writeBytes(folder + "/arith-444-empty-scans.jpg",
                   withScansUpTo(hostile::jpeg(calm, 75, {true, true, false, true}), 256));
        writeBytes(folder + "/grey-restarts-empty-scans.jpg",
                   withScansUpTo(hostile::jpeg(calm, 75, {true, false, true, false, 1}), 256));
        const kit::Pixels camera = bench::cameraLikePixels(6, w, h);
        const auto colourScript = manyScanScript(3), greyScript = manyScanScript(1);
        hostile::JpegKind arithmetic{true, true, false, true, 0, &colourScript};
        writeBytes(folder + "/arith-444-254-scans.jpg", hostile::jpeg(camera, 65, arithmetic));
        // A restart marker every 128 MCUs: every MCU would add 2 bytes a
        // block to each scan.
        hostile::JpegKind greyRestarts{true, false, true, false, 128, &greyScript};
        writeBytes(folder + "/grey-restarts-254-scans.jpg", hostile::jpeg(calm, 75, greyRestarts));
        writeBytes(folder + "/cmyk-12mp.jpg", cmykJpeg(camera, 85));
        writeBytes(folder + "/arith-444-254-scans-48mp.jpg",
                   hostile::jpeg(bench::cameraLikePixels(7, 8000, 6000), 90, arithmetic));
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::vector<std::string>& jpegCostNames() {
    static const std::vector<std::string> names = {
        "arith-444-empty-scans.jpg", "grey-restarts-empty-scans.jpg", "arith-444-254-scans.jpg",
        "grey-restarts-254-scans.jpg", "arith-444-254-scans-48mp.jpg", "calm-12mp-progressive.jpg",
        "cmyk-12mp.jpg"};
    return names;
}

struct Result {
    std::string name;
    double seconds;
    double peakMB;
    std::uintmax_t bytes;
    bool shown;
};

// Prints the JPEG cost inputs against the real 12- and 48-megapixel photos
// and answers whether every goal was met.
bool reportJpegCost(const std::vector<Result>& results) {
    const Result* real12 = nullptr;
    const Result* real48 = nullptr;
    for (const Result& r : results) {
        if (r.name == "real.jpg") real12 = &r;
        if (r.name == "real-48mp-444.jpg") real48 = &r;
    }
    const auto& costNames = jpegCostNames();
    const bool any = std::any_of(results.begin(), results.end(), [&](const Result& r) {
        return std::find(costNames.begin(), costNames.end(), r.name) != costNames.end();
    });
    if (!any) return true;  // none asked for (--only)
    if (!real12 || !real48) return false;
    std::printf("JPEGs whose cost follows their data, against real.jpg (up to 1.5 MB) or real-48mp-444.jpg:\n");
    std::printf("  %-30s %10s %10s %8s %10s %8s  %s\n", "input", "size", "time", "x ref", "peak", "x ref",
                "shown");
    bool met = true;
    for (const Result& r : results) {
        const auto& names = jpegCostNames();
        if (std::find(names.begin(), names.end(), r.name) == names.end()) continue;
        const bool small = r.bytes <= 1536u * 1024u;
        const Result& ref = small ? *real12 : *real48;
        const double timeRatio = r.seconds / ref.seconds, peakRatio = r.peakMB / ref.peakMB;
        const double peakGoal = !small ? 1.0 : r.bytes < 200u * 1024u ? 2.0 : 3.0;
        const bool photo = r.name.rfind("calm", 0) == 0 || r.name.rfind("cmyk", 0) == 0;
        const bool ok = photo ? r.shown : timeRatio <= 3.0 && peakRatio <= peakGoal;
        std::printf("  %-30s %8.1f KB %7.1f ms %7.2fx %7.1f MB %7.2fx  %s%s\n", r.name.c_str(),
                    double(r.bytes) / 1024, r.seconds * 1000, timeRatio, r.peakMB, peakRatio,
                    r.shown ? "yes" : "no", ok ? "" : "  MISSED");
        met = met && ok;
    }
    std::printf("goal: each within 3x the time and 3x the peak of real.jpg up to 1.5 MB (2x the peak under "
                "200 KB), else within 3x the time and the peak of real-48mp-444.jpg; calm and CMYK photos "
                "shown: %s\n",
                met ? "met" : "MISSED");
    return met;
}

// Child mode: opens the photo picker on the folder as the application does
// and waits until its first screen shows every thumbnail and no decode is
// left; writes the process's peak memory (MB) to `result`.
int picker(const std::string& folder, const std::string& work, const std::string& result) {
    const std::string cache = work + "/cache", home = work + "/home";
    fs::create_directories(cache);
    fs::create_directories(home);
    bench::useAppFolders(folder, cache, home);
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
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--only") only = onlyInputs = "," + std::string(argv[i + 1]) + ",";
    }

    const fs::path work = fs::temp_directory_path() / ("placetag-bench-decode-" + std::to_string(getpid()));
    const std::string folder = bench::freshFolder(work, "inputs");
    if (!makeInputs(folder) || !makeJpegCostInputs(folder)) {
        std::fprintf(stderr, "bench_decode_bounds: cannot write the inputs\n");
        return 2;
    }
    std::vector<std::string> names = {"real.jpg",           "scans-5000.jpg",         "scans-20000.jpg",
                                       "text-2gb-tEXt.png",  "text-2gb-zTXt.png",      "text-2gb-iTXt.png",
                                       "progressive-16000.jpg", "baseline-55000.jpg", "baseline-55000-grey.jpg",
                                       "real-48mp-444.jpg",  "real-100mp-420.jpg"};
    names.insert(names.end(), jpegCostNames().begin(), jpegCostNames().end());
    for (const std::string& name : pngInputNames()) names.push_back(name);
    if (!only.empty())
        names.erase(std::remove_if(names.begin() + 1, names.end(),
                                   [](const std::string& name) { return !wanted(name); }),
                    names.end());
    const std::string self = bench::selfPath();
    const std::string timing = (work / "seconds").string();
    std::vector<Result> results;
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        bench::ProcessTimes times;
        std::vector<double> decodeSeconds;
        bool shown = true;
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
            int thumbnailShown = 0;
            if (!f || std::fscanf(f, "%lf %d", &s, &thumbnailShown) != 2) return 2;
            std::fclose(f);
            decodeSeconds.push_back(s);
            shown = shown && thumbnailShown == 1;
        }
        results.push_back({name, bench::median(decodeSeconds), times.peakMB(), fs::file_size(path), shown});
    }

    // The picker's first screen on ten 100-megapixel photos.
    const std::string album = bench::freshFolder(work, "album");
    for (int i = 1; i <= 10 && only.empty(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
        fs::copy_file(folder + "/real-100mp-420.jpg", album + name);
    }
    const std::string pickerWork = bench::freshFolder(work, "picker");
    const std::string pickerResult = (work / "picker-result").string();
    auto pickerRun = only.empty() ? bench::runProcess({self, "--picker", album, pickerWork, pickerResult})
                                  : bench::runProcess({"/bin/true"});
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
        const auto& jpegCost = jpegCostNames();
        if (std::find(jpegCost.begin(), jpegCost.end(), r.name) != jpegCost.end()) continue;
        const double timeRatio = r.seconds / real.seconds, peakRatio = r.peakMB / real.peakMB;
        std::printf("  %-24s %8.1f KB %7.1f ms %7.2fx %7.1f MB %7.2fx\n", r.name.c_str(), double(r.bytes) / 1024,
                    r.seconds * 1000, timeRatio, r.peakMB, peakRatio);
        const bool realPhoto = r.name.rfind("real", 0) == 0;
        if (!realPhoto && (timeRatio > 3.0 || peakRatio > peakGoal(r.bytes))) met = false;
    }
    std::printf("goal: every hostile input within 3x the real photo's time and 3x its peak memory (2x "
                "under 200 KB): %s\n",
                met ? "met" : "MISSED");
    const bool jpegCostMet = reportJpegCost(results);
    const bool pickerMet = !only.empty() || (pickerRan && pickerShown == 10 && pickerPeakMB < 1024);
    if (!only.empty())
        std::printf("picker: not run (--only)\n");
    else if (pickerRan)
        std::printf("picker, first screen of ten 100-megapixel progressive photos: %d thumbnails shown, "
                    "peak %.1f MB (goal < 1024 MB: %s)\n",
                    pickerShown, pickerPeakMB, pickerMet ? "met" : "MISSED");
    else
        std::printf("picker, first screen of ten 100-megapixel progressive photos: FAILED (status %d)\n",
                    pickerRun.status);
    bench::quickExit(met && jpegCostMet && pickerMet ? 0 : 3);
}
