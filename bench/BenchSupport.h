#pragma once
// Helpers shared by the benchmark programs: wall time, medians, child
// processes (cp, exiftool, the generators) with their wall time and peak
// memory, the in-process copy that is the floor of a lossless save, and the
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

#include "kit/photos/JpegEncoder.h"

namespace bench {

inline double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs a program and answers its exit status (-1 when it did not exit).
inline int runChild(const std::vector<std::string>& argv) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

// The path of the running program (to run it again in a child mode).
inline std::string selfPath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// A 4000 x 3000 JPEG of about 4 MB at quality 0.9, as a 12-megapixel camera
// writes them: soft diagonal light over a ground coloured by the seed, with
// sensor-like grain. Exits the process when it cannot write the file.
inline void writeCameraLikeJpeg(const std::string& path, unsigned seed) {
    constexpr int kWidth = 4000, kHeight = 3000;
    kit::Pixels p;
    p.width = kWidth;
    p.height = kHeight;
    p.stride = kWidth * 4;
    p.data.resize(std::size_t(p.stride) * kHeight);
    std::minstd_rand random(seed);
    const int hue = int(seed * 53 % 200);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(p.data.data() + std::size_t(y) * std::size_t(p.stride));
        for (int x = 0; x < kWidth; ++x) {
            int light = (x + y) * 160 / (kWidth + kHeight);
            int grain = int(random() % 29) - 14;
            auto channel = [&](int base) { return std::uint32_t(std::clamp(base + grain, 0, 255)); };
            row[x] = 0xff000000u | (channel(40 + light) << 16) | (channel(30 + hue / 2 + light / 2) << 8) |
                     channel(hue);
        }
    }
    auto jpeg = kit::JpegEncoder::encode(p, 0.9);
    if (!jpeg) std::exit(2);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(jpeg->data(), 1, jpeg->size(), f) != jpeg->size()) std::exit(2);
    std::fclose(f);
}

}  // namespace bench
