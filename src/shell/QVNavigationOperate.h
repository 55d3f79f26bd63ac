#pragma once
// Styles the navigation bar of a screen's navigation controller. The
// system's look is a red bar ((249, 7, 0)/255, painted by the bar's overlay,
// see NavigationBarQuvel) with a white bold title of 18 points and light
// status-bar content; the place pickers switch the title to dark grey
// ("5e636d") and leave the bar's background alone.
//
// Each method takes the screen (nullptr allowed). For a screen that is not
// in a navigation controller the bar is left alone, but the methods that set
// the status-bar style still set it (the style is application-wide).

#include "kit/ui/ViewController.h"

class QVNavigationOperate {
public:
    QVNavigationOperate() = delete;

    // Hide or show the bar's hair line: every image view directly inside an
    // image view directly inside the bar.
    static void hideNavBottomBarLine(kit::ViewController* controller);
    static void showNavBottomBarLine(kit::ViewController* controller);
    // Red overlay, light status bar, white bold 18-point title.
    static void showNavBarBackground(kit::ViewController* controller);
    // Overlay removed, default status bar, "5e636d" bold 18-point title.
    static void hideNavBarBackground(kit::ViewController* controller);
    // Light status bar, "5e636d" bold 18-point title; the background stays.
    static void setNavBarTitleColor(kit::ViewController* controller);
    // Overlay removed, default status bar, white bold 18-point title, and a
    // 1 x 1 white background image for the compact-prompt metrics only.
    static void setNavBarBackgroundTransparent(kit::ViewController* controller);
    // No background image for the compact-prompt metrics.
    static void setNavBarBackgroundNoTransparent(kit::ViewController* controller);
};
