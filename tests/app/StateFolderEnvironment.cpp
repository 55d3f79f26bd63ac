// The programs the app tests start write their log files into a folder of
// the test run ($XDG_STATE_HOME), never into the user's own state folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/TestEnvironment.h"

namespace {

class StateFolder : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<testsupport::TempDir>();
        setenv("XDG_STATE_HOME", dir_->path().c_str(), 1);
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<testsupport::TempDir> dir_;
};

[[maybe_unused]] ::testing::Environment* const kStateFolder =
    ::testing::AddGlobalTestEnvironment(new StateFolder);

}  // namespace
