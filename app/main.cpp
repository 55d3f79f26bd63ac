// The placetag process entry: reads the settings, creates the application
// object and its delegate, launches it and runs the main run loop, in a
// desktop window (the default), without one (--headless), or just long
// enough to write a picture of the screen (--snapshot) or to draw the first
// frame and say when it was done (--report-first-frame).
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "kit/device/Device.h"
#include "kit/display/WindowHost.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/LogFile.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/net/HttpSession.h"
#include "kit/photos/PhotoLibrary.h"
#include "kit/net/CurlTransport.h"
#include "kit/render/Renderer.h"
#include "kit/render/Snapshot.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "location/AppDelegate.h"

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace {

// The application delegate the process launches with: the home screen,
// push registration and the shell's window and welcome overlay.
std::shared_ptr<kit::ApplicationDelegate> makeApplicationDelegate() {
    return std::make_shared<AppDelegate>();
}

// Virtual seconds a snapshot waits after launch by default: the welcome
// overlay's pause, its time on screen and its fade are over by then.
constexpr double kDefaultSnapshotAt = 3.5;
// A snapshot moves its virtual clock in steps this long; between steps it
// waits for network replies and photo writes, in real time, at most
// kSnapshotIoWait seconds over the whole snapshot.
constexpr double kSnapshotStep = 0.05;
constexpr double kSnapshotIoWait = 5.0;

const char* const kUsage =
    "usage: placetag [options]\n"
    "\n"
    "Runs placetag in a desktop window of the device's size; the mouse is the\n"
    "finger (click to tap, drag to scroll, the wheel scrolls, a drag from the\n"
    "left edge goes back) and the keyboard types into the focused field\n"
    "(Return: return/search key, Escape: the back arrow at the top left).\n"
    "\n"
    "options:\n"
    "  --settings FILE      read the settings from FILE\n"
    "  --headless           run without a window until interrupted\n"
    "  --snapshot FILE      write a PNG of the screen after start-up and exit\n"
    "                       (runs on a virtual clock, in steps; after each step\n"
    "                       it waits for network replies and photo writes, at\n"
    "                       most 5 real seconds in all, so the picture shows\n"
    "                       what the services answered)\n"
    "  --snapshot-at SECS   virtual seconds after launch for the snapshot\n"
    "                       (default 3.5: after the welcome overlay)\n"
    "  --zoom FACTOR        desktop pixels per device point (default 1)\n"
    "  --verbose            print the log lines on standard error as well\n"
    "  --report-first-frame\n"
    "                       draw the first frame of the started screen off-screen,\n"
    "                       print \"first frame: N ms\" (from the process's start)\n"
    "                       on standard error and exit (start-up measurements)\n"
    "  -h, --help           show this text\n"
    "\n"
    "Settings file (JSON): FILE of --settings, else $PLACETAG_SETTINGS, else\n"
    "$XDG_CONFIG_HOME/placetag/settings.json when it exists. It names the\n"
    "service hosts and keys, the application home, the simulated device\n"
    "(device.screen.width/height/scale, device.languages, device.timeZone ...).\n"
    "\n"
    "Log lines (requests, places found, photos saved ...) go to\n"
    "$XDG_STATE_HOME/placetag/placetag.log (~/.local/state/placetag/placetag.log),\n"
    "kept below 4 MB with one older file beside it (placetag.log.1); with\n"
    "--verbose they are printed on standard error too. Errors that end the\n"
    "program are always printed on standard error.\n";

struct Options {
    std::optional<std::string> settingsPath;
    bool headless = false;
    std::optional<std::string> snapshot;
    double snapshotAt = kDefaultSnapshotAt;
    double zoom = 1.0;
    bool reportFirstFrame = false;
    bool verbose = false;
    bool help = false;
};

// nullopt with a message for a command line it cannot read.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        auto number = [&](double& out, double min) {
            auto v = value();
            if (!v) return false;
            char* end = nullptr;
            double d = std::strtod(v->c_str(), &end);
            if (v->empty() || *end != '\0' || !(d >= min) || !std::isfinite(d)) {
                error = arg + " needs a number of at least " + kit::fmt::number(min) + ", not \"" + *v + "\"";
                return false;
            }
            out = d;
            return true;
        };
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--settings") {
            if (!(o.settingsPath = value())) return std::nullopt;
        } else if (arg == "--snapshot") {
            if (!(o.snapshot = value())) return std::nullopt;
        } else if (arg == "--snapshot-at") {
            if (!number(o.snapshotAt, 0)) return std::nullopt;
        } else if (arg == "--zoom") {
            if (!number(o.zoom, 0.1)) return std::nullopt;
        } else if (arg == "--report-first-frame") {
            o.reportFirstFrame = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    if (o.reportFirstFrame && o.snapshot) {
        error = "--report-first-frame and --snapshot exclude each other";
        return std::nullopt;
    }
    return o;
}

// Loads the settings; an explicitly named file must exist.
bool loadSettings(const Options& options, std::string& error) {
    std::string path;
    bool explicitPath = false;
    if (options.settingsPath) {
        path = *options.settingsPath;
        explicitPath = true;
    } else if (const char* env = std::getenv("PLACETAG_SETTINGS"); env && *env) {
        path = env;
        explicitPath = true;
    } else {
        // A missing default file gives every default, and is still where
        // the settings belong (the Settings page names it).
        path = kit::Settings::defaultLocation();
    }
    if (path.empty()) {
        kit::Settings::setShared(kit::Settings());
        return true;
    }
    std::error_code ec;
    if (explicitPath && !std::filesystem::exists(path, ec) && !ec) {
        error = "settings file " + path + " does not exist";
        return false;
    }
    std::string why;
    auto settings = kit::Settings::load(path, &why);
    if (!settings) {
        error = "cannot read settings file " + path + ": " + why;
        return false;
    }
    kit::Settings::setShared(std::move(*settings));
    return true;
}

// The log's lines go to the log file in the state folder and, with
// --verbose, to standard error as well; the log has hidden their secrets
// before either sees them. Without a usable file the user is told once, and
// the lines reach the terminal only with --verbose.
void routeLog(bool verbose) {
    std::string error;
    std::shared_ptr<kit::LogFile> file = kit::LogFile::open(kit::LogFile::defaultFolder(), &error);
    if (!file) std::cerr << "placetag: no log file (" << error << ")\n";
    // Where one run's lines begin, in the file only.
    if (file) file->write("---- placetag started (process " + std::to_string(getpid()) + ")");
    kit::Log::setSink([file, verbose](const std::string& line) {
        if (file) file->write(line);
        if (verbose) {
            std::string out = line + "\n";
            std::fwrite(out.data(), 1, out.size(), stderr);
        }
    });
}

// Interrupts (Ctrl-C, SIGTERM) end the run loop from a thread of their own,
// so no work happens inside a signal handler.
class InterruptWatch {
public:
    explicit InterruptWatch(std::function<void()> onInterrupt) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        thread_ = std::thread([this, set, onInterrupt = std::move(onInterrupt)] {
            int signal = 0;
            sigwait(&set, &signal);
            if (!done_) onInterrupt();
        });
    }
    ~InterruptWatch() {
        done_ = true;
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

bool ioOutstanding() {
    return kit::HttpSession::shared().activeTransfers() > 0 || kit::PhotoLibrary::pendingWrites() > 0;
}

// Moves the virtual clock `seconds` forward in short steps. After each step
// the loop waits in real time for the requests and photo writes then under
// way, so their answers land at about the virtual time they were asked at and
// what they start runs on in the next steps. The waits together end at the
// real deadline; a service that does not answer by then is left behind.
void advanceWaitingForIO(double seconds, std::chrono::steady_clock::time_point deadline) {
    auto& loop = kit::RunLoop::main();
    auto waitForIO = [&] {
        loop.runUntilIdle();
        if (!ioOutstanding()) return;
        double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left > 0) loop.runUntil([] { return !ioOutstanding(); }, left);
        loop.runUntilIdle();
    };
    waitForIO();
    for (double done = 0; done < seconds;) {
        double step = std::min(kSnapshotStep, seconds - done);
        loop.advance(step);
        done += step;
        waitForIO();
    }
}

int snapshot(const Options& options) {
    advanceWaitingForIO(options.snapshotAt, std::chrono::steady_clock::now() +
                                                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                    std::chrono::duration<double>(kSnapshotIoWait)));
    auto window = kit::Application::shared().keyWindow();
    if (!window) {
        std::cerr << "placetag: no window to take a snapshot of\n";
        return 1;
    }
    if (!kit::Snapshot::writePNG(*window, *options.snapshot, kit::Screen::main().scale())) {
        std::cerr << "placetag: cannot write " << *options.snapshot << "\n";
        return 1;
    }
    return 0;
}

// The heap the start-up fills (views, texts, glyphs: a few megabytes) is
// reserved in one piece backed by huge pages where the kernel allows it
// (transparent huge pages on request): filling it then costs no page faults
// instead of hundreds, a good part of the time to the first frame. The
// allocator's settings stay as they are: the reserve is made of ordinary
// blocks, given back under a small block kept at its end, so that the
// start-up's blocks are cut from it.
void reserveStartupHeap() {
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    constexpr std::size_t kReserve = 3 * kHugePage;
    // Below the allocator's threshold for blocks mapped on their own.
    constexpr std::size_t kPiece = std::size_t(96) << 10;
    constexpr std::size_t kPieces = (kReserve + kHugePage) / kPiece + 1;
    static void* pieces[kPieces];
    for (auto& piece : pieces) piece = std::malloc(kPiece);
    static void* const end = std::malloc(16);
    auto at = [](void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    // The pieces that follow each other up to the end block (the heap's
    // growth; earlier ones may have come from free space lower down).
    std::size_t first = kPieces;
    for (std::uintptr_t next = at(end); first > 0 && pieces[first - 1] && next > at(pieces[first - 1]) &&
                                        next - at(pieces[first - 1]) <= kPiece + 64;
         next = at(pieces[--first])) {
    }
    std::uintptr_t from = 0, to = 0;
    if (first < kPieces) {
        from = (at(pieces[first]) + kHugePage - 1) & ~(kHugePage - 1);
        to = at(end) & ~(kHugePage - 1);
    }
    // Pieces below the first huge-page boundary stay taken (their pages,
    // never touched, cost nothing); the rest is given back for the start-up.
    for (std::size_t i = 0; i < kPieces; ++i) {
        if (to <= from || i < first || at(pieces[i]) + kPiece > from) {
            std::free(pieces[i]);
            pieces[i] = nullptr;
        }
    }
    if (to > from) {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
        // The pieces' headers already touched small pages there: made into
        // huge pages now (kernels from 6.1; elsewhere the advice above
        // serves the untouched parts).
        madvise(reinterpret_cast<void*>(from), to - from, MADV_COLLAPSE);
    }
}

// Milliseconds since the kernel started this process (its start time in
// /proc/self/stat against the boot-time clock; the clock-tick resolution of
// the start time, usually 10 ms, bounds the precision). -1 when unknown.
double millisecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold blanks.
    auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Field 22 (starttime) is the 20th after the name.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    char* end = nullptr;
    double ticks = std::strtod(field.c_str(), &end);
    long perSecond = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (field.empty() || *end != '\0' || perSecond <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    return (double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6) - ticks * 1e3 / double(perSecond);
}

// The first frame of the started screen: the launch's work run, the window
// laid out and drawn once, as a window's first frame would be.
int reportFirstFrame() {
    kit::RunLoop::main().runUntilIdle();
    auto window = kit::Application::shared().keyWindow();
    if (!window) {
        std::cerr << "placetag: no window to draw\n";
        return 1;
    }
    auto surface = kit::Renderer::renderWindowSurface(*window, kit::Screen::main().scale());
    double elapsed = millisecondsSinceProcessStart();
    kit::CurlTransport::releaseLoading();
    std::cerr << "first frame: " << kit::fmt::number(std::round(elapsed * 10) / 10) << " ms" << std::endl;
    return surface ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    reserveStartupHeap();
    std::string error;
    auto options = parseOptions(argc, argv, error);
    if (!options) {
        std::cerr << "placetag: " << error << "\n\n" << kUsage;
        return 2;
    }
    if (options->help) {
        std::cout << kUsage;
        return 0;
    }
    routeLog(options->verbose);
    if (!loadSettings(*options, error)) {
        std::cerr << "placetag: " << error << "\n";
        return 2;
    }

    // A snapshot and the first-frame report run on a virtual clock that
    // starts at the real date, so timers and animations take no real time.
    const bool offscreen = options->snapshot || options->reportFirstFrame;
    if (offscreen) {
        kit::RunLoop::resetMain(std::make_shared<kit::ManualClock>(kit::SystemClock().date()));
    }
    // The launch's requests load libcurl on the I/O thread; with a first
    // frame to draw, that waits until the frame is shown (at most a second).
    const bool drawsFirstFrame = options->reportFirstFrame || (!offscreen && !options->headless);
    if (drawsFirstFrame) kit::CurlTransport::holdLoading();
    std::unique_ptr<kit::WindowHost> host;
    if (!offscreen && !options->headless) {
        kit::WindowHost::Options hostOptions;
        hostOptions.zoom = options->zoom;
        hostOptions.afterFirstFrame = [] { kit::CurlTransport::releaseLoading(); };
        host = std::make_unique<kit::WindowHost>(hostOptions);
        if (!host->open(&error)) {
            std::cerr << "placetag: " << error << " (use --headless to run without a window)\n";
            return 1;
        }
    }

    std::unique_ptr<InterruptWatch> interrupts;
    if (!offscreen) {
        if (host) {
            interrupts = std::make_unique<InterruptWatch>([window = host.get()] { window->postQuit(); });
        } else {
            interrupts = std::make_unique<InterruptWatch>(
                [] { kit::RunLoop::main().post([] { kit::RunLoop::main().stop(); }); });
        }
    }

    kit::Device::current().seedUserDefaults();
    auto& app = kit::Application::shared();
    app.setDelegate(makeApplicationDelegate());
    app.launch();

    int status = 0;
    if (options->snapshot) {
        status = snapshot(*options);
    } else if (options->reportFirstFrame) {
        status = reportFirstFrame();
    } else if (host) {
        host->run();
    } else {
        kit::RunLoop::main().run();
    }
    app.terminate();
    kit::RunLoop::main().runUntilIdle();
    // Tear the screens down while the process's services (the log among
    // them) still exist, not in the static destructors after main returns.
    app.setDelegate(nullptr);
    interrupts.reset();
    host.reset();
    kit::RunLoop::main().runUntilIdle();
    // The shared services live for the whole process and are never
    // released: end without running their static destructors, in which they
    // would reach services already destroyed.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::quick_exit(status);
}
