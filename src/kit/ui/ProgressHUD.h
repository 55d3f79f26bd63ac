#pragma once
// The message overlay: a rounded panel over a view with an activity
// indicator (or a custom view such as an icon, or nothing), a main text
// line and a smaller detail line, optionally over a dimmed background.
//
// - showHUDAddedTo(view) adds a new overlay covering the view and shows it;
//   overlays on one view stack, the newest on top. Shown animated, it is
//   drawn fading in over kAnimationDuration (its alpha is 1 at once).
// - hide(animated) fades the overlay out: it is marked hiding at once, its
//   alpha goes to 0, and kAnimationDuration later (at once when not
//   animated) it is hidden, removed from its view when
//   removeFromSuperViewOnHide is set, and the completion runs.
// - hide(animated, afterDelay) schedules that hide on the run loop's clock.
// - hideHUDForView(view) hides the topmost overlay of the view that is not
//   already hiding, so each call hides one overlay.
// The overlay covers its view and takes its touches while shown.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Cancellable.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit {

enum class ProgressHUDMode { Indeterminate = 0, Determinate = 1, AnnularDeterminate = 2,
                             CustomView = 3, Text = 4 };

class ProgressHUD : public View {
public:
    static constexpr double kAnimationDuration = 0.3;

    static std::shared_ptr<ProgressHUD> showHUDAddedTo(View& view, bool animated);
    // Answers whether an overlay was found to hide.
    static bool hideHUDForView(View& view, bool animated);
    // The topmost overlay of the view not already hiding, or nullptr.
    static std::shared_ptr<ProgressHUD> HUDForView(View& view);
    static std::vector<std::shared_ptr<ProgressHUD>> allHUDsForView(View& view);

    explicit ProgressHUD(Rect frame = Rect());
    ~ProgressHUD() override;

    ProgressHUDMode mode() const { return mode_; }
    void setMode(ProgressHUDMode mode);
    const std::optional<std::string>& labelText() const { return labelText_; }
    void setLabelText(std::optional<std::string> text);
    const std::optional<std::string>& detailsLabelText() const { return detailsText_; }
    void setDetailsLabelText(std::optional<std::string> text);
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view);
    bool dimBackground() const { return dimBackground_; }
    void setDimBackground(bool dim);
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool on) { removeOnHide_ = on; }
    void setCompletionBlock(std::function<void()> completion) { completion_ = std::move(completion); }
    double progress() const { return progress_; }
    void setProgress(double p);

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    bool isHiding() const { return hiding_; }

    // The panel and its parts, for drawing (in this view's coordinates).
    Rect panelFrame() const { return panel_; }
    const std::shared_ptr<ActivityIndicatorView>& indicator() const { return indicator_; }
    const std::shared_ptr<Label>& label() const { return label_; }
    const std::shared_ptr<Label>& detailsLabel() const { return details_; }

    void layoutSubviews() override;

private:
    Cancellables delayedHides_;  // hide(animated, afterDelay) calls still waiting
    void finishHide();
    void refresh();

    ProgressHUDMode mode_ = ProgressHUDMode::Indeterminate;
    std::optional<std::string> labelText_;
    std::optional<std::string> detailsText_;
    std::shared_ptr<View> customView_;
    bool dimBackground_ = false;
    bool removeOnHide_ = false;
    bool hiding_ = false;
    double progress_ = 0;
    std::function<void()> completion_;
    std::shared_ptr<ActivityIndicatorView> indicator_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<Label> details_;
    Rect panel_;
};

}  // namespace kit
