/*
 * Shows short overlays on a view, or on the last application window when no view is given. Success
 * and error overlays carry an icon and hide after kResultDuration. Notes are text-only, let
 * touches through and hide after kNoteDuration. Progress overlays stay until hidden and are
 * returned to the caller. Each overlay is removed from its view when hidden, and each entry point
 * logs and does nothing when there is neither a view nor a window.
 */
#include "shell/MessageHUD.h"

#include "kit/foundation/Log.h"
#include "kit/ui/Application.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Window.h"

namespace {

void setText(kit::ProgressHUD& hud, const std::string& text, bool detail) {
    if (detail) {
        hud.setDetailsLabelText(text);
    } else {
        hud.setLabelText(text);
    }
}

}  // namespace

// A given view wins; otherwise the last window in the application's list is used, or nullptr when
// there is none.
kit::View* MessageHUD::target(kit::View* view) {
    if (view) return view;
    auto windows = kit::Application::shared().windows();
    if (windows.empty()) return nullptr;
    return windows.back().get();
}

void MessageHUD::show(const std::string& text, const std::string& icon, kit::View* view,
                      bool isDetailMsg) {
    kit::View* on = target(view);
    if (!on) {
        kit::Log::line("MessageHUD: no view and no window to show a message on");
        return;
    }
    auto hud = kit::ProgressHUD::showHUDAddedTo(*on, true);
    // With the flag set, the text goes into the details label instead of the main label.
    setText(*hud, text, isDetailMsg);
    // The overlay's own icons live among the application's images.
    hud->setCustomView(kit::ImageView::create(kit::Image::named(icon)));
    hud->setMode(kit::ProgressHUDMode::CustomView);
    hud->setRemoveFromSuperViewOnHide(true);
    // Hides with animation after kResultDuration. No reference is kept, and removal on hide was
    // set above.
    hud->hide(true, kResultDuration);
}

void MessageHUD::showNote(const std::string& text, const std::string& detail, kit::View* view) {
    kit::View* on = target(view);
    if (!on) {
        kit::Log::line("MessageHUD: no view and no window to show a message on");
        return;
    }
    auto hud = kit::ProgressHUD::showHUDAddedTo(*on, true);
    hud->setMode(kit::ProgressHUDMode::Text);
    hud->setLabelText(text);
    hud->setDetailsLabelText(detail);
    hud->setRemoveFromSuperViewOnHide(true);
    // Read while the user goes on: touches pass to the screen below.
    hud->setUserInteractionEnabled(false);
    hud->hide(true, kNoteDuration);
}

void MessageHUD::showErrorToView(const std::string& text, kit::View* view, bool isDetailMsg) {
    show(text, "error.png", view, isDetailMsg);
}

void MessageHUD::showSuccessToView(const std::string& text, kit::View* view, bool isDetailMsg) {
    show(text, "success.png", view, isDetailMsg);
}

// No delayed hide is set here: the returned overlay stays, over a dimmed background, until it is
// hidden.
std::shared_ptr<kit::ProgressHUD> MessageHUD::showProgress(const std::string& text,
                                                           kit::View* view, bool detail) {
    kit::View* on = target(view);
    if (!on) {
        kit::Log::line("MessageHUD: no view and no window to show a message on");
        return nullptr;
    }
    auto hud = kit::ProgressHUD::showHUDAddedTo(*on, true);
    setText(*hud, text, detail);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setDimBackground(true);
    return hud;
}

std::shared_ptr<kit::ProgressHUD> MessageHUD::showMessageToView(const std::string& text,
                                                                kit::View* view) {
    return showProgress(text, view, false);
}

std::shared_ptr<kit::ProgressHUD> MessageHUD::showDetailMessage(const std::string& text,
                                                                kit::View* view) {
    return showProgress(text, view, true);
}

void MessageHUD::showSuccess(const std::string& text) { showSuccessToView(text, nullptr, false); }
void MessageHUD::showSuccessDetail(const std::string& text) {
    showSuccessToView(text, nullptr, true);
}
void MessageHUD::showError(const std::string& text) { showErrorToView(text, nullptr, false); }
void MessageHUD::showErrorDetail(const std::string& text) { showErrorToView(text, nullptr, true); }

std::shared_ptr<kit::ProgressHUD> MessageHUD::showMessage(const std::string& text) {
    return showMessageToView(text, nullptr);
}

std::shared_ptr<kit::ProgressHUD> MessageHUD::showMessageDetail(const std::string& text) {
    return showDetailMessage(text, nullptr);
}

// Uses the same target rule as the show calls, so a null view means the last window; with no
// window nothing happens.
void MessageHUD::hideHUDForView(kit::View* view) {
    if (kit::View* on = target(view)) kit::ProgressHUD::hideHUDForView(*on, true);
}

void MessageHUD::hideHUD() { hideHUDForView(nullptr); }
