/*
 * Restyles the bar of a screen's navigation controller. It shows or hides the bar's bottom line,
 * switches between a red filled look with a white title and a reset look with a dark title, and
 * sets or clears a white background image. A null screen, or one outside a navigation controller,
 * leaves the bar alone, but operations that set the status-bar style still do so.
 */
#include "shell/QVNavigationOperate.h"

#include <memory>

#include "kit/ui/Application.h"
#include "kit/ui/AttributedString.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "shell/GWGlobalInfo.h"
#include "shell/ImageExtension.h"
#include "shell/NavigationBarQuvel.h"

namespace {

// The bar of the screen's navigation controller, or nullptr.
std::shared_ptr<kit::NavigationBar> barOf(kit::ViewController* controller) {
    if (!controller) return nullptr;
    auto nav = controller->navigationController();
    return nav ? nav->navigationBar() : nullptr;
}

// Red 249/255, green 7/255, blue 0, fully opaque.
kit::Color systemRed() { return kit::Color::rgba(249.0f / 255.0f, 7.0f / 255.0f, 0.0f, 1.0f); }

// The title gets a bold 18-point system font in the given colour; a null bar is ignored.
void setTitle(kit::NavigationBar* bar, kit::Color color) {
    if (!bar) return;
    kit::TextAttributes attributes;
    attributes.font = kit::Font::boldSystemFont(18);
    attributes.foregroundColor = color;
    bar->setTitleTextAttributes(attributes);
}

// Looks exactly two levels deep: every image view inside an image-view subview of the bar is
// hidden or shown, and nothing else is touched.
void setHairLineHidden(kit::ViewController* controller, bool hidden) {
    auto bar = barOf(controller);
    if (!bar) return;
    for (const auto& sub : bar->subviews()) {
        if (!std::dynamic_pointer_cast<kit::ImageView>(sub)) continue;
        for (const auto& inner : sub->subviews()) {
            if (std::dynamic_pointer_cast<kit::ImageView>(inner)) inner->setHidden(hidden);
        }
    }
}

// The style is set on the shared application, so it lasts beyond this screen until changed again.
void setStatusBar(kit::StatusBarStyle style) {
    kit::Application::shared().setStatusBarStyle(style);
}

}  // namespace

void QVNavigationOperate::hideNavBottomBarLine(kit::ViewController* controller) {
    setHairLineHidden(controller, true);
}

void QVNavigationOperate::showNavBottomBarLine(kit::ViewController* controller) {
    setHairLineHidden(controller, false);
}

void QVNavigationOperate::showNavBarBackground(kit::ViewController* controller) {
    auto bar = barOf(controller);
    if (bar) NavigationBarQuvel::qvSetBackgroundColor(*bar, systemRed());
    setStatusBar(kit::StatusBarStyle::LightContent);
    setTitle(bar.get(), kit::Color::whiteColor());
}

void QVNavigationOperate::hideNavBarBackground(kit::ViewController* controller) {
    auto bar = barOf(controller);
    if (bar) NavigationBarQuvel::qvReset(*bar);
    setStatusBar(kit::StatusBarStyle::Default);
    setTitle(bar.get(), GWGlobalInfo::getColorAlpha("5e636d", 1));
}

// Unlike hideNavBarBackground, this leaves the bar's background alone and pairs a light status bar
// with the dark title.
void QVNavigationOperate::setNavBarTitleColor(kit::ViewController* controller) {
    auto bar = barOf(controller);
    setStatusBar(kit::StatusBarStyle::LightContent);
    setTitle(bar.get(), GWGlobalInfo::getColorAlpha("5e636d", 1));
}

// Resets the bar first, then sets a white background image for CompactPrompt metrics only; the
// title is white.
void QVNavigationOperate::setNavBarBackgroundTransparent(kit::ViewController* controller) {
    auto bar = barOf(controller);
    if (bar) NavigationBarQuvel::qvReset(*bar);
    setStatusBar(kit::StatusBarStyle::Default);
    setTitle(bar.get(), kit::Color::whiteColor());
    if (bar) {
        bar->setBackgroundImage(ImageExtension::imageWithColor(kit::Color::whiteColor()),
                                kit::BarMetrics::CompactPrompt);
    }
}

// Clears only the CompactPrompt background image; the title, status bar and other metrics keep
// their state.
void QVNavigationOperate::setNavBarBackgroundNoTransparent(kit::ViewController* controller) {
    if (auto bar = barOf(controller)) {
        bar->setBackgroundImage(nullptr, kit::BarMetrics::CompactPrompt);
    }
}
