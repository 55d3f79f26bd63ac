#pragma once
// The fixture of the shell's service tests: a fresh kit (manual clock,
// temporary home, empty settings) plus fresh shared clients, device,
// application and system information, so nothing leaks between tests.

#include <chrono>
#include <functional>
#include <thread>

#include "kit/foundation/SharedInstances.h"
#include "kit/device/Device.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/Application.h"
#include "shell/PXHTTPRequestManager.h"
#include "shell/PlacesAPIClient.h"
#include "shell/QVSystemInfo.h"
#include "support/TestEnvironment.h"

namespace shelltest {

class ShellServicesTest : public testsupport::KitTest {
protected:
    void TearDown() override {
        // No transfer may outlive the test: its completion would reach the
        // next test's run loop.
        for (int i = 0; i < 500 && kit::HttpSession::shared().activeTransfers() != 0; ++i) {
            loop().runUntil([] { return kit::HttpSession::shared().activeTransfers() == 0; }, 0.02);
        }
        runUntilIdle();
        KitTest::TearDown();
    }
};

}  // namespace shelltest
