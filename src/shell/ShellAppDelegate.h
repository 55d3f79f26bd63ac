#pragma once
// The application delegate of the shell: on launch it builds the one window
// with a navigation controller around the root screen, shows the welcome
// overlay (QVWelcomeManager) and sets the status bar to light content.
//
// This is the seam for the full application delegate (`AppDelegate`, with
// the push registration and the home screen): it derives from this class,
// overrides rootViewController() to answer the home screen and extends
// didFinishLaunching, and the process entry (app/main.cpp,
// makeApplicationDelegate) creates it instead. Until then the root is
// PlaceholderHomeViewController. The welcome overlay goes onto window() of
// the delegate when it is a ShellAppDelegate.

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
    // The navigation root; the placeholder screen here.
    virtual std::shared_ptr<kit::ViewController> rootViewController();

private:
    std::shared_ptr<kit::Window> window_;
};
