#pragma once
// Helpers shared by the benchmark programs: wall time, medians, child
// processes (cp, exiftool, the generators) with their wall time and peak
// memory, the whole-process peers of a photo save (cp and exiftool), the
// in-process copy that is the floor of a lossless save, and the
// 12-megapixel camera-like JPEGs the photo benchmarks save.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/Settings.h"
#include "kit/photos/JpegEncoder.h"

namespace bench {

// Points the application at a photo folder, a thumbnail cache (through
// XDG_CACHE_HOME, as the desktop's store finds it) and a home folder.
inline void useAppFolders(const std::string& photos, const std::string& cache, const std::string& home) {
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    kit::Settings settings;
    settings.set("photoLibrary", photos);
    settings.set("home", home);
    kit::Settings::setShared(settings);
    kit::AppHome::setSharedRoot(home);
}

inline double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A program run as a whole process: its exit status (-1 when it did not
// exit), wall time from fork to exit, and peak memory (maximum RSS).
struct ProcessRun {
    int status = -1;
    double seconds = 0;
    double peakMB = 0;
};

inline ProcessRun runProcess(const std::vector<std::string>& argv, bool quiet = false) {
    ProcessRun run;
    double t0 = seconds();
    pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = seconds() - t0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

// The wall times and peak memories of one program's runs.
struct ProcessTimes {
    std::vector<double> seconds;
    std::vector<double> peaksMB;

    void add(const ProcessRun& run) {
        seconds.push_back(run.seconds);
        peaksMB.push_back(run.peakMB);
    }
    double last() const { return seconds.back(); }
    double median() const { return bench::median(seconds); }
    double peakMB() const { return *std::max_element(peaksMB.begin(), peaksMB.end()); }
};

// This process's peak memory (maximum RSS) so far.
inline double selfPeakMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A peak memory line of the summary, the label padded to `width`.
inline void printPeak(int width, const char* what, double peakMB) {
    std::printf("  %-*s %.1f MB\n", width, what, peakMB);
}

// The in-process half of a save benchmark's summary: the medians of the
// copy floor and of the save, and their ratio against the goal.
inline void printInProcess(int width, int files, const char* saveLabel, double copy, double save, double goal) {
    std::printf("in the process (medians of %d files):\n", files);
    std::printf("  %-*s %.1f ms\n", width, "copy_file_range copy:", copy * 1e3);
    std::printf("  %-*s %.1f ms\n", width, saveLabel, save * 1e3);
    std::printf("  ratio save/copy: %.2f (goal <= %.1f)\n", save / copy, goal);
}

// An empty folder `name` in the work folder (emptied when it is there).
inline std::string freshFolder(const std::filesystem::path& work, const std::string& name) {
    std::filesystem::path dir = work / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Whether a program is found on the PATH.
inline bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Copies a file's bytes in this process with copy_file_range (the kernel
// copies, nothing passes through user space), optionally flushing it: the
// floor of any lossless save of that file. False on any failure.
inline bool copyFileInProcess(const std::string& from, const std::string& to, bool flush) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (fstat(in, &st) != 0) {
        close(in);
        return false;
    }
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    off_t left = st.st_size;
    while (ok && left > 0) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, std::size_t(left), 0);
        if (n <= 0) ok = false;
        else left -= n;
    }
    if (ok && flush) ok = fsync(out) == 0;
    close(in);
    ok = close(out) == 0 && ok;
    return ok;
}

// The files copied into the folder in this process, on `threads` threads
// taking the files in turn (as the photo writer's pool of two does).
inline bool copyFilesInProcess(const std::vector<std::string>& files, const std::string& folder, bool flush,
                               int threads = 2) {
    std::vector<std::thread> pool;
    std::vector<char> ok(files.size(), 0);
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (std::size_t i = std::size_t(t); i < files.size(); i += std::size_t(threads)) {
                std::string name = std::filesystem::path(files[i]).filename().string();
                ok[i] = copyFileInProcess(files[i], folder + "/" + name, flush) ? 1 : 0;
            }
        });
    }
    for (auto& th : pool) th.join();
    return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

// exiftool writing copies of the files with the GPS position into the
// folder (-o), as one process; the peer of a whole-program save.
inline std::vector<std::string> exiftoolCopyWithGps(const std::vector<std::string>& files, const std::string& folder,
                                                    double latitude, double longitude) {
    char lat[32], lng[32];
    std::snprintf(lat, sizeof lat, "%.6f", latitude < 0 ? -latitude : latitude);
    std::snprintf(lng, sizeof lng, "%.6f", longitude < 0 ? -longitude : longitude);
    std::vector<std::string> argv = {"exiftool",
                                     "-q",
                                     "-o",
                                     folder + "/",
                                     std::string("-GPSLatitude=") + lat,
                                     std::string("-GPSLatitudeRef=") + (latitude < 0 ? "S" : "N"),
                                     std::string("-GPSLongitude=") + lng,
                                     std::string("-GPSLongitudeRef=") + (longitude < 0 ? "W" : "E")};
    argv.insert(argv.end(), files.begin(), files.end());
    return argv;
}

// The whole processes a photo save is compared with: cp of the files, and
// exiftool -o writing copies with the GPS position when it is on the PATH.
class SavePeers {
public:
    SavePeers(double latitude, double longitude)
        : latitude_(latitude), longitude_(longitude), withExiftool_(onPath("exiftool")) {}

    bool withExiftool() const { return withExiftool_; }
    // Says that exiftool's comparison is left out, when it is.
    void noteMissing() const {
        if (!withExiftool_)
            std::printf("exiftool not found (Debian package libimage-exiftool-perl): its comparison is left out\n");
    }

    // One run of each into fresh folders of the work folder; what failed,
    // or "" when both succeeded.
    std::string runRound(const std::vector<std::string>& files, const std::filesystem::path& work) {
        std::vector<std::string> argv = {"cp"};
        argv.insert(argv.end(), files.begin(), files.end());
        argv.push_back(freshFolder(work, "cp"));
        ProcessRun run = runProcess(argv);
        if (run.status != 0) return "cp failed";
        cp.add(run);
        if (withExiftool_) {
            run = runProcess(exiftoolCopyWithGps(files, freshFolder(work, "exiftool"), latitude_, longitude_));
            if (run.status != 0) return "exiftool failed (status " + std::to_string(run.status) + ")";
            exiftool.add(run);
        }
        return "";
    }

    // "cp N ms, exiftool N ms, " of the last round.
    void printRound() const {
        std::printf("cp %.1f ms, ", cp.last() * 1e3);
        if (withExiftool_) std::printf("exiftool %.1f ms, ", exiftool.last() * 1e3);
    }
    // The medians' lines of the summary, the labels padded to `width`.
    void printMedians(int width) const {
        std::printf("  %-*s %.1f ms\n", width, "cp:", cp.median() * 1e3);
        if (withExiftool_)
            std::printf("  %-*s %.1f ms\n", width, "exiftool -o with the GPS position:", exiftool.median() * 1e3);
    }
    void printPeaks(int width) const {
        printPeak(width, "cp:", cp.peakMB());
        if (withExiftool_) printPeak(width, "exiftool:", exiftool.peakMB());
    }
    // A time's ratio to exiftool's median (0 without exiftool).
    double toExiftool(double seconds) const { return withExiftool_ ? seconds / exiftool.median() : 0; }

    ProcessTimes cp;
    ProcessTimes exiftool;

private:
    double latitude_;
    double longitude_;
    bool withExiftool_;
};

// Ends the process after flushing its output, without destroying the
// shared services (they live for the whole process, see app/main.cpp).
[[noreturn]] inline void quickExit(int status) {
    std::fflush(nullptr);
    std::quick_exit(status);
}

// The path of the running program (to run it again in a child mode).
inline std::string selfPath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// A camera-like picture, by default 4000 x 3000 (12 megapixels): soft
// diagonal light over a ground coloured by the seed, with sensor-like grain.
inline kit::Pixels cameraLikePixels(unsigned seed, int width = 4000, int height = 3000) {
    kit::Pixels p;
    p.width = width;
    p.height = height;
    p.stride = width * 4;
    p.data.resize(std::size_t(p.stride) * height);
    std::minstd_rand random(seed);
    const int hue = int(seed * 53 % 200);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(p.data.data() + std::size_t(y) * std::size_t(p.stride));
        for (int x = 0; x < width; ++x) {
            int light = (x + y) * 160 / (width + height);
            int grain = int(random() % 29) - 14;
            auto channel = [&](int base) { return std::uint32_t(std::clamp(base + grain, 0, 255)); };
            row[x] = 0xff000000u | (channel(40 + light) << 16) | (channel(30 + hue / 2 + light / 2) << 8) |
                     channel(hue);
        }
    }
    return p;
}

// That picture as a JPEG at quality 0.9 as a camera writes them, of about
// 4 MB at the default size. Exits the process when it cannot write the file.
inline void writeCameraLikeJpeg(const std::string& path, unsigned seed, int width = 4000,
                                int height = 3000) {
    auto jpeg = kit::JpegEncoder::encode(cameraLikePixels(seed, width, height), 0.9);
    if (!jpeg) std::exit(2);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(jpeg->data(), 1, jpeg->size(), f) != jpeg->size()) std::exit(2);
    std::fclose(f);
}

// The files written by writeCameraLikeJpeg (seeds 1, 2, ...; of the given
// size) in a child process, so that the encoding's memory does not count
// towards this process's peak. Call it before this process starts threads.
// False when the child failed.
inline bool writeCameraLikeJpegsInChild(const std::vector<std::string>& files, int width = 4000,
                                        int height = 3000) {
    pid_t pid = fork();
    if (pid == 0) {
        for (std::size_t i = 0; i < files.size(); ++i)
            writeCameraLikeJpeg(files[i], unsigned(i + 1), width, height);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
