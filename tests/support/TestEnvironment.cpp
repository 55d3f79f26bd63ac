#include "support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/UserDefaults.h"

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

std::string sourceDir() {
    if (const char* s = std::getenv("PLACETAG_SOURCE_DIR"); s && *s) return s;
#ifdef PLACETAG_SOURCE_DIR_DEFAULT
    return PLACETAG_SOURCE_DIR_DEFAULT;
#else
    return ".";
#endif
}

void KitTest::SetUp() {
    clock_ = std::make_shared<kit::ManualClock>();
    kit::RunLoop::resetMain(clock_);
    home_ = std::make_unique<TempDir>();
    kit::AppHome::setSharedRoot(home_->path());
    kit::UserDefaults::resetStandard();
    kit::Settings::setShared(kit::Settings());
}

void KitTest::TearDown() {
    // Let pending completions run while their objects still exist, then drop
    // everything so the next test starts clean.
    kit::RunLoop::main().runUntilIdle();
    kit::RunLoop::resetMain(std::make_shared<kit::ManualClock>());
    kit::UserDefaults::resetStandard();
    kit::Settings::setShared(kit::Settings());
    home_.reset();
}

}  // namespace testsupport
