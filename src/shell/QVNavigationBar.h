#pragma once
// A navigation bar that paints its tint colour on a layer of its own behind
// the items, reaching 20 points up behind the status bar. The layer is made
// on the first layout (a new bar lays itself out at once), follows the bar's
// size and is put back at index 1 on every layout pass.

#include <memory>

#include "kit/ui/NavigationBar.h"
#include "kit/ui/View.h"

class QVNavigationBar : public kit::NavigationBar {
public:
    static std::shared_ptr<QVNavigationBar> create(kit::Rect frame = kit::Rect());
    explicit QVNavigationBar(kit::Rect frame = kit::Rect());

    // Also paints the colour layer.
    void setBarTintColor(std::optional<kit::Color> color) override;
    void layoutSubviews() override;
    // Shows (true) or hides (false) the colour layer.
    void displayColorLayer(bool display);

    const std::shared_ptr<kit::View>& colorLayer() const { return colorLayer_; }
    void setColorLayer(std::shared_ptr<kit::View> layer) { colorLayer_ = std::move(layer); }

private:
    std::shared_ptr<kit::View> colorLayer_;
};
