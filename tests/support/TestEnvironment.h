#pragma once
// The fixture most tests start from: a fresh main run loop on a manual clock,
// a temporary application home (removed afterwards) with the test's cache
// folder ($XDG_CACHE_HOME) inside it, empty settings, and every
// process-wide instance dropped (kit::SharedInstances::resetAll(), before and
// after each test), so each is made afresh from this test's settings. Time
// only moves through advance().

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"

namespace testsupport {

// A temporary folder, removed with everything in it when destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets an environment variable for its scope (nullopt: unsets it), then
// puts back what was there.
class EnvOverride {
public:
    EnvOverride(const char* name, std::optional<std::string> value);
    ~EnvOverride();
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The source tree (for resources/), from $PLACETAG_SOURCE_DIR or the build's
// idea of it.
std::string sourceDir();

class KitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    kit::RunLoop& loop() { return kit::RunLoop::main(); }
    kit::ManualClock& clock() { return *clock_; }
    kit::Settings& settings() { return kit::Settings::shared(); }
    // Runs ready work, then moves the manual clock forward.
    void advance(double seconds) { loop().advance(seconds); }
    void runUntilIdle() { loop().runUntilIdle(); }
    const std::string& home() const { return home_->path(); }
    // Waits for other threads without running the main loop (work they post
    // stays queued); bounded in real time. Answers pred().
    static bool waitOffLoop(const std::function<bool()>& pred, double realTimeout = 10.0);

private:
    std::shared_ptr<kit::ManualClock> clock_;
    std::unique_ptr<TempDir> home_;
};

}  // namespace testsupport
