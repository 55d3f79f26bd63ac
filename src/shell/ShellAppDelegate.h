#pragma once
// The shell's part of the start-up: on launch it builds the one window with
// a navigation controller around the root screen, shows the welcome overlay
// (QVWelcomeManager) and sets the status bar to light content.
//
// The application's delegate, AppDelegate (src/location), derives from this
// class: it answers the home screen from rootViewController(), adds the push
// registration to didFinishLaunching, and is what the process entry
// (app/main.cpp) creates. This class on its own, as the shell's tests use
// it, knows no home screen (that lives in a layer above) and roots the
// window in PlaceholderHomeViewController. The welcome overlay goes onto
// window() of the delegate when it is a ShellAppDelegate.

#include <memory>

#include "kit/ui/Application.h"

namespace kit {
class ViewController;
class Window;
}  // namespace kit

class ShellAppDelegate : public kit::ApplicationDelegate {
public:
    // setUpWindow, showWelcomeImage, status bar light content; answers true.
    bool didFinishLaunching(kit::Application& app, const kit::Dictionary& options) override;

    // The application's only window, made by setUpWindow.
    const std::shared_ptr<kit::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<kit::Window> window) { window_ = std::move(window); }

    // A navigation controller around rootViewController() in a window of the
    // main screen's bounds, made key and visible.
    void setUpWindow();
    // Asks the welcome records (their count decides nothing), picks a welcome
    // picture and shows the overlay.
    void showWelcomeImage();

protected:
    // The navigation root: the placeholder screen here, the home screen in
    // AppDelegate.
    virtual std::shared_ptr<kit::ViewController> rootViewController();

private:
    std::shared_ptr<kit::Window> window_;
};
