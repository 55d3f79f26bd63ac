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
//     16000 x 16000 pixels.
// Goal: every hostile input decodes (or is refused) in at most 3 times the
// real photo's time, with at most 2 times its peak memory. Exit status 3 when
// it is missed.
//
//   bench_decode_bounds [--runs N]   (default 5; median time, highest peak)

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "kit/photos/PhotoDecoder.h"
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
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--decode") return decode(argv[2], argv[3]);
    int runs = 5;
    if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::max(1, std::atoi(argv[2]));

    const fs::path work = fs::temp_directory_path() / ("placetag-bench-decode-" + std::to_string(getpid()));
    const std::string folder = bench::freshFolder(work, "inputs");
    if (!makeInputs(folder)) {
        std::fprintf(stderr, "bench_decode_bounds: cannot write the inputs\n");
        return 2;
    }
    const std::vector<std::string> names = {"real.jpg",          "scans-5000.jpg",     "scans-20000.jpg",
                                            "text-2gb-tEXt.png", "text-2gb-zTXt.png",  "text-2gb-iTXt.png",
                                            "progressive-16000.jpg"};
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
        if (&r != &real && (timeRatio > 3.0 || peakRatio > 2.0)) met = false;
    }
    std::printf("goal: every hostile input within 3x the real photo's time and 2x its peak memory: %s\n",
                met ? "met" : "MISSED");
    bench::quickExit(met ? 0 : 3);
}
