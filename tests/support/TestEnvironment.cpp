#include "support/TestEnvironment.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/DiskCache.h"
#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/ThreadReaper.h"

namespace testsupport {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("placetag-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

EnvOverride::EnvOverride(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

EnvOverride::~EnvOverride() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
}

std::string sourceDir() {
    if (const char* s = std::getenv("PLACETAG_SOURCE_DIR"); s && *s) return s;
#ifdef PLACETAG_SOURCE_DIR_DEFAULT
    return PLACETAG_SOURCE_DIR_DEFAULT;
#else
    return ".";
#endif
}

namespace {
// Tests never write into the user's own cache (the desktop's shared
// thumbnails and the application's caches live under $XDG_CACHE_HOME): a
// test run gets a cache folder of its own. The first test process makes it
// and removes it at exit; the programs it starts, test programs among them,
// find it in the environment and use it as it is, so a child that is killed
// or ends without running static destructors leaves nothing behind.
constexpr const char* kRunCacheVariable = "PLACETAG_TEST_RUN_CACHE";

class RunCache {
public:
    RunCache() {
        std::error_code ec;
        if (const char* inherited = std::getenv(kRunCacheVariable);
            inherited && *inherited && std::filesystem::is_directory(inherited, ec)) {
            path_ = inherited;
            return;
        }
        owned_ = std::make_unique<TempDir>();
        path_ = owned_->path();
        ::setenv(kRunCacheVariable, path_.c_str(), 1);
    }
    const std::string& path() const { return path_; }

private:
    std::unique_ptr<TempDir> owned_;
    std::string path_;
};

const std::string& processCache() {
    static RunCache cache;
    return cache.path();
}
// Outside a test's own home (before the first, between tests, in tests
// without the fixture) the shared home is a folder of the run's as well:
// never the user's, and never the removed home of a finished test, which a
// late write would make again.
std::string homeBetweenTests() { return processCache() + "/home"; }
const bool cacheRedirected = [] {
    ::setenv("XDG_CACHE_HOME", processCache().c_str(), 1);
    kit::AppHome::setSharedRoot(homeBetweenTests());
    return true;
}();

}  // namespace

void KitTest::SetUp() {
    clock_ = std::make_shared<kit::ManualClock>();
    kit::RunLoop::resetMain(clock_);
    home_ = std::make_unique<TempDir>();
    // The test's own cache folder, inside its home: the application's
    // caches go there.
    ::setenv("XDG_CACHE_HOME", (home_->path() + "/xdg-cache").c_str(), 1);
    kit::AppHome::setSharedRoot(home_->path());
    kit::Settings::setShared(kit::Settings());
    // Every process-wide instance (and the network's run-time state) starts
    // afresh from this test's settings, home and loop.
    kit::SharedInstances::resetAll();
}

void KitTest::TearDown() {
    // Let pending completions run while their objects still exist, then drop
    // everything so the next test starts clean.
    kit::RunLoop::main().runUntilIdle();
    kit::SharedInstances::resetAll();
    kit::RunLoop::resetMain(std::make_shared<kit::ManualClock>());
    // A tile or picture still being stored would make the removed home's
    // cache folder again; so would a thumbnail worker that outlived its
    // picker. Both may still read the test's settings (a picture's file is
    // fitted to the screen), so these go before the settings do.
    kit::DiskCache::waitForPendingWork();
    kit::ThreadReaper::shared().joinAll();
    kit::Settings::setShared(kit::Settings());
    home_.reset();
    ::setenv("XDG_CACHE_HOME", processCache().c_str(), 1);
    kit::AppHome::setSharedRoot(homeBetweenTests());
}

bool KitTest::waitOffLoop(const std::function<bool()>& pred, double realTimeout) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeout);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace testsupport
