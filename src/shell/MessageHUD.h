#pragma once
// The two kinds of message overlay every screen shows:
// - a result overlay: the success or error icon with a text, hidden (and
//   removed) by itself kResultDuration seconds after it is shown, on the
//   main run loop's clock;
// - a progress overlay: the activity indicator with a text over a dimmed
//   background, which stays until the screen hides it.
//
// "view" is the view to show the overlay on; nullptr means the
// application's last window. With neither a view nor a window the call does
// nothing (and the makers of progress overlays answer nullptr). "detail"
// puts the text in the overlay's smaller detail line instead of its main
// line. Every show makes a new overlay; overlays on one view stack, and each
// hide removes the topmost one still showing.
//
// Main thread only.

#include <memory>
#include <string>

#include "kit/ui/ProgressHUD.h"
#include "kit/ui/View.h"

class MessageHUD {
public:
    MessageHUD() = delete;

    static constexpr double kResultDuration = 0.85;
    // How long a note stays: it carries more than a result overlay's word.
    static constexpr double kNoteDuration = 4;

    // Result overlay with the named icon ("success.png", "error.png").
    static void show(const std::string& text, const std::string& icon, kit::View* view,
                     bool isDetailMsg);
    static void showErrorToView(const std::string& text, kit::View* view, bool isDetailMsg);
    static void showSuccessToView(const std::string& text, kit::View* view, bool isDetailMsg);

    // A note: text only (no icon), the text in the main line and the detail
    // in the detail line, hidden by itself kNoteDuration seconds later.
    // Unlike the other overlays it lets touches through.
    static void showNote(const std::string& text, const std::string& detail, kit::View* view);

    // Progress overlays; the text in the main line or in the detail line.
    static std::shared_ptr<kit::ProgressHUD> showMessageToView(const std::string& text,
                                                               kit::View* view);
    static std::shared_ptr<kit::ProgressHUD> showDetailMessage(const std::string& text,
                                                               kit::View* view);

    // The same on the application's last window.
    static void showSuccess(const std::string& text);
    static void showSuccessDetail(const std::string& text);
    static void showError(const std::string& text);
    static void showErrorDetail(const std::string& text);
    static std::shared_ptr<kit::ProgressHUD> showMessage(const std::string& text);
    static std::shared_ptr<kit::ProgressHUD> showMessageDetail(const std::string& text);

    // Hides, animated, the topmost overlay shown on the view (nullptr: the
    // last window).
    static void hideHUDForView(kit::View* view);
    static void hideHUD();

private:
    // The given view, else the application's last window, else nullptr.
    static kit::View* target(kit::View* view);
    static std::shared_ptr<kit::ProgressHUD> showProgress(const std::string& text, kit::View* view,
                                                          bool detail);
};
