#pragma once
// Helpers shared by the benchmark programs: wall time, medians, child
// processes (cp, the generators), and the 12-megapixel camera-like JPEGs the
// photo benchmarks save.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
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
