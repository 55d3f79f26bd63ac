// Start-up against the floor of its stack: from starting the placetag process
// to the end of the first frame of the home screen, next to the same for
// startup_floor (built with this bench: a program that links cairo and pango
// only and draws one line of text).
//
// placetag is run with --report-first-frame, which launches it, draws the
// first frame off-screen and prints "first frame: N ms" on standard error (N
// measured inside the process from its kernel start time, to the clock
// tick); the floor prints the same line. This bench takes the time itself,
// from just before it spawns a process to the moment that line arrives. The
// two programs run in turn, and each pair gives a ratio, so a load that comes
// and goes touches both sides alike; the goal is on the median of the
// ratios. The welcome overlay's pause does not count: the first frame is
// drawn before it.
//
// The settings point every service at a closed port of 127.0.0.1, so the
// network plays no part; the first runs (not counted) make the application
// home and its caches (the rasterised pictures) and warm the file cache and
// the font cache.
//
// Usage: bench_startup [runs] [--binary PATH] [--floor PATH]
//   runs: default 20 pairs. PATH: the placetag program (default:
//   app/placetag of the build folder this bench belongs to) and the floor
//   (default: startup_floor next to this bench).
// Goal: median ratio to the floor at most 1.5.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kGoalRatio = 1.5;

double milliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Run {
    double outsideMs = -1;  // spawn to the report line, taken here
    double insideMs = -1;   // as the program reports it
};

// One run of the program; nullopt (with its output) when it gives no report.
std::optional<Run> runOnce(const std::string& binary, const std::vector<std::string>& extra, std::string& output) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {binary};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    double start = milliseconds();
    int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        output = "cannot start " + binary;
        return std::nullopt;
    }

    std::optional<Run> run;
    std::string buffer;
    const std::string marker = "first frame: ";
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;  // a hung program, not a measurement
        char chunk[4096];
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        double now = milliseconds();
        buffer.append(chunk, std::size_t(n));
        if (!run) {
            auto at = buffer.find(marker);
            if (at != std::string::npos && buffer.find('\n', at) != std::string::npos) {
                run = Run{now - start, std::atof(buffer.c_str() + at + marker.size())};
            }
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    output = buffer;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return run;
}

struct Summary {
    double median, min, max;
};

Summary summarize(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

std::string defaultBinary() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return (self.parent_path().parent_path() / "app" / "placetag").string();
}

std::string defaultFloor() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return (self.parent_path() / "startup_floor").string();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20;
    std::string binary = defaultBinary();
    std::string floor = defaultFloor();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--binary" && i + 1 < argc) {
            binary = argv[++i];
        } else if (arg == "--floor" && i + 1 < argc) {
            floor = argv[++i];
        } else if (int n = std::atoi(arg.c_str()); n > 0) {
            runs = n;
        }
    }
    for (const auto& [what, path] : {std::pair{"placetag program", binary}, std::pair{"floor program", floor}}) {
        if (path.empty() || !fs::exists(path)) {
            std::fprintf(stderr, "bench_startup: no %s at \"%s\" (use --binary/--floor PATH)\n", what, path.c_str());
            return 1;
        }
    }

    fs::path work = fs::temp_directory_path() / ("placetag-bench-startup-" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string nowhere = "http://127.0.0.1:9";
    std::string settings = (work / "settings.json").string();
    {
        std::ofstream out(settings);
        out << "{\n"
            << "  \"home\": \"" << (work / "home").string() << "\",\n"
            << "  \"photoLibrary\": \"" << (work / "photos").string() << "\",\n"
            << "  \"server\": {\"base\": \"" << nowhere << "/\"},\n"
            << "  \"services\": {\n"
            << "    \"amap\": {\"restBase\": \"" << nowhere << "\", \"convertBase\": \"" << nowhere
            << "\", \"key\": \"bench\"},\n"
            << "    \"google\": {\"geocodeBase\": \"" << nowhere << "\", \"placesBase\": \"" << nowhere
            << "\", \"key\": \"bench\"},\n"
            << "    \"nominatim\": {\"base\": \"" << nowhere << "\"}\n"
            << "  }\n"
            << "}\n";
    }
    const std::vector<std::string> app = {"--settings", settings, "--report-first-frame"};

    std::string output;
    for (int warm = 0; warm < 2; ++warm) {
        if (!runOnce(binary, app, output) || !runOnce(floor, {}, output)) {
            std::fprintf(stderr, "bench_startup: a warm-up run gave no report:\n%s\n", output.c_str());
            fs::remove_all(work);
            return 1;
        }
    }
    std::vector<double> outside, inside, floorOutside, floorInside, ratios;
    for (int i = 0; i < runs; ++i) {
        auto base = runOnce(floor, {}, output);
        if (!base) {
            std::fprintf(stderr, "bench_startup: floor run %d gave no report:\n%s\n", i + 1, output.c_str());
            fs::remove_all(work);
            return 1;
        }
        auto run = runOnce(binary, app, output);
        if (!run) {
            std::fprintf(stderr, "bench_startup: run %d gave no report:\n%s\n", i + 1, output.c_str());
            fs::remove_all(work);
            return 1;
        }
        outside.push_back(run->outsideMs);
        inside.push_back(run->insideMs);
        floorOutside.push_back(base->outsideMs);
        floorInside.push_back(base->insideMs);
        ratios.push_back(run->outsideMs / base->outsideMs);
    }
    fs::remove_all(work);

    Summary o = summarize(outside), in = summarize(inside), fo = summarize(floorOutside),
            fi = summarize(floorInside), r = summarize(ratios);
    std::printf("start-up to the first frame of the home screen, %d runs each, in turn, of\n  %s\n  %s (floor)\n",
                runs, binary.c_str(), floor.c_str());
    std::printf("  placetag, spawn to report (taken here):  median %.1f ms, min %.1f ms, max %.1f ms\n", o.median,
                o.min, o.max);
    std::printf("  placetag, process start (its report):    median %.1f ms, min %.1f ms, max %.1f ms\n", in.median,
                in.min, in.max);
    std::printf("  floor, spawn to report (taken here):     median %.1f ms, min %.1f ms, max %.1f ms\n", fo.median,
                fo.min, fo.max);
    std::printf("  floor, process start (its report):       median %.1f ms, min %.1f ms, max %.1f ms\n", fi.median,
                fi.min, fi.max);
    std::printf("ratio to the floor (spawn to report, pair by pair): median %.2f, min %.2f, max %.2f\n", r.median,
                r.min, r.max);
    std::printf("goal: median ratio at most %.1f: %s\n", kGoalRatio, r.median <= kGoalRatio ? "met" : "NOT met");
    return r.median <= kGoalRatio ? 0 : 3;
}
