#pragma once
// Fixture for the tests of screens and views: the kit test environment (manual
// clock) with a fresh application object, device and string tables, and a
// helper that puts a screen in a shown window.

#include <memory>

#include "kit/device/Device.h"
#include "kit/ui/Application.h"
#include "kit/ui/LocalizedStrings.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "support/TestEnvironment.h"

namespace shelltest {

class UiFixture : public testsupport::KitTest {
protected:
    void TearDown() override {
        window.reset();
        KitTest::TearDown();
    }

    // A key, visible window showing root; its first appearance has finished.
    std::shared_ptr<kit::Window> show(std::shared_ptr<kit::ViewController> root) {
        window = kit::Window::create();
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        runUntilIdle();
        return window;
    }

    std::shared_ptr<kit::Window> window;
};

}  // namespace shelltest
