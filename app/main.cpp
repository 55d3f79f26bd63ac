// The placetag process entry: reads the settings, creates the application
// object and its delegate, launches it and runs the main run loop, in a
// desktop window (the default), without one (--headless), or just long
// enough to write a picture of the screen (--snapshot).
#include <pthread.h>
#include <signal.h>

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "kit/device/Device.h"
#include "kit/display/WindowHost.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/render/Snapshot.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "location/AppDelegate.h"

namespace {

// The application delegate the process launches with: the home screen,
// push registration and the shell's window and welcome overlay.
std::shared_ptr<kit::ApplicationDelegate> makeApplicationDelegate() {
    return std::make_shared<AppDelegate>();
}

// Virtual seconds a snapshot waits after launch by default: the welcome
// overlay's pause, its time on screen and its fade are over by then.
constexpr double kDefaultSnapshotAt = 3.5;

const char* const kUsage =
    "usage: placetag [options]\n"
    "\n"
    "Runs placetag in a desktop window of the device's size; the mouse is the\n"
    "finger (click to tap, drag to scroll, the wheel scrolls, a drag from the\n"
    "left edge goes back) and the keyboard types into the focused field\n"
    "(Return: return/search key, Escape: back).\n"
    "\n"
    "options:\n"
    "  --settings FILE      read the settings from FILE\n"
    "  --headless           run without a window until interrupted\n"
    "  --snapshot FILE      write a PNG of the screen after start-up and exit\n"
    "                       (runs on a virtual clock: no real waiting)\n"
    "  --snapshot-at SECS   virtual seconds after launch for the snapshot\n"
    "                       (default 3.5: after the welcome overlay)\n"
    "  --zoom FACTOR        desktop pixels per device point (default 1)\n"
    "  -h, --help           show this text\n"
    "\n"
    "Settings file (JSON): FILE of --settings, else $PLACETAG_SETTINGS, else\n"
    "$XDG_CONFIG_HOME/placetag/settings.json when it exists. It names the\n"
    "service hosts and keys, the application home, the simulated device\n"
    "(device.screen.width/height/scale, device.languages, device.timeZone ...).\n";

struct Options {
    std::optional<std::string> settingsPath;
    bool headless = false;
    std::optional<std::string> snapshot;
    double snapshotAt = kDefaultSnapshotAt;
    double zoom = 1.0;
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
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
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
        path = kit::Settings::defaultPath();
    }
    if (path.empty()) {
        kit::Settings::setShared(kit::Settings());
        return true;
    }
    std::error_code ec;
    if (explicitPath && !std::filesystem::is_regular_file(path, ec)) {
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

int snapshot(const Options& options) {
    kit::RunLoop::main().advance(options.snapshotAt);
    kit::RunLoop::main().runUntilIdle();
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

}  // namespace

int main(int argc, char** argv) {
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
    if (!loadSettings(*options, error)) {
        std::cerr << "placetag: " << error << "\n";
        return 2;
    }

    // A snapshot runs on a virtual clock that starts at the real date, so
    // timers and animations take no real time.
    if (options->snapshot) {
        kit::RunLoop::resetMain(std::make_shared<kit::ManualClock>(kit::SystemClock().date()));
    }
    std::unique_ptr<kit::WindowHost> host;
    if (!options->snapshot && !options->headless) {
        kit::WindowHost::Options hostOptions;
        hostOptions.zoom = options->zoom;
        host = std::make_unique<kit::WindowHost>(hostOptions);
        if (!host->open(&error)) {
            std::cerr << "placetag: " << error << " (use --headless to run without a window)\n";
            return 1;
        }
    }

    std::unique_ptr<InterruptWatch> interrupts;
    if (!options->snapshot) {
        if (host) {
            interrupts = std::make_unique<InterruptWatch>([] {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            });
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
