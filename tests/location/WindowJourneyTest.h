#pragma once
// A journey's fixture: the position service's test (loopback server, fixes
// pushed by the test, the manual clock) with the app's window, a driver and
// the hand's input on it. A fixture answers its services, then calls
// showWindow(); tearing down waits for the lookups under way to end.

#include <memory>

#include "kit/display/InputRouter.h"
#include "kit/net/HttpSession.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/UIDriver.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "location/PositionServiceTestSupport.h"
#include "support/PickerJourney.h"

namespace positiontest {

class WindowJourneyTest : public PositionServiceTest {
protected:
    void showWindow() {
        testsupport::showNavigationWindow(root, nav, window);
        driver = std::make_unique<kit::UIDriver>(window);
        router = std::make_unique<kit::InputRouter>(window);
    }
    void TearDown() override {
        loop().runUntil([this] { return settled(); }, 5);
        runUntilIdle();
        router.reset();
        driver.reset();
        window.reset();
        nav.reset();
        root.reset();
        PositionServiceTest::TearDown();
    }
    // No lookup is under way.
    bool settled() { return kit::HttpSession::shared().activeTransfers() == 0; }

    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<kit::Window> window;
    std::unique_ptr<kit::UIDriver> driver;
    std::unique_ptr<kit::InputRouter> router;
};

}  // namespace positiontest
