/*
 * Runs the shell's launch steps in a fixed order: window, welcome overlay, then status bar style.
 */
#include "shell/ShellAppDelegate.h"

#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "shell/PlaceholderHomeViewController.h"
#include "shell/QVWelcomeManager.h"
#include "shell/QVWelcomeModelManager.h"

bool ShellAppDelegate::didFinishLaunching(kit::Application& app, const kit::Dictionary&) {
    // The window must exist first. When this object is the application's delegate, showWelcomeView
    // puts its views onto window(), which is null before setUpWindow.
    setUpWindow();
    showWelcomeImage();
    app.setStatusBarStyle(kit::StatusBarStyle::LightContent, false);
    return true;
}

std::shared_ptr<kit::ViewController> ShellAppDelegate::rootViewController() {
    return std::make_shared<PlaceholderHomeViewController>();
}

void ShellAppDelegate::setUpWindow() {
    auto navigation = kit::NavigationController::create(rootViewController());
    window_ = kit::Window::create(kit::Screen::main().bounds());
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
}

void ShellAppDelegate::showWelcomeImage() {
    (void)QVWelcomeModelManager::shareInstance()->getWelcomeImageArray().size();
    // getWelcomeImage may answer null; showWelcomeView then shows an empty overlay.
    QVWelcomeManager::shareInstance()->showWelcomeView(QVWelcomeManager::getWelcomeImage());
}
