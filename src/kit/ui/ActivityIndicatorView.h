/*
 * A spinner view whose visibility is tied to whether it is running and to hidesWhenStopped. Its
 * style sets both its natural size and its default colour, and an optional colour overrides the
 * style. Starting and stopping only switch state and redraw.
 */
#pragma once
// A spinner. Hidden while stopped when hidesWhenStopped is on (the default).

#include <memory>

#include "kit/ui/View.h"

namespace kit {

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
public:
    static std::shared_ptr<ActivityIndicatorView> create(
        ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);

    ActivityIndicatorViewStyle style() const { return style_; }
    void setStyle(ActivityIndicatorViewStyle style);
    std::optional<Color> color() const { return color_; }
    void setColor(std::optional<Color> color);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    // 37 points for the large style, 20 otherwise.
    Size sizeThatFits(Size size) const override;

private:
    ActivityIndicatorViewStyle style_;
    std::optional<Color> color_;
    // The spinner starts stopped; with hidesWhenStopped_ on, the constructor leaves it hidden.
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

}  // namespace kit
