#pragma once
// The navigation bar: shows the top navigation item (title or title view,
// left and right items, or a back button), with a tint, title text
// attributes and background images per bar metrics.
//
// Subviews, as the platform lays them out: at index 0 the background view
// (an image view reaching 20 points up behind the status bar, showing the
// background image for the default metrics), holding the hair line (an image
// view 0.5 points high along the bar's bottom); then the title label and the
// item views. Custom views of items are placed 16 points from the edges,
// centred vertically; the title is centred.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "kit/ui/AttributedString.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/View.h"

namespace kit {

enum class BarMetrics { Default = 0, Compact = 1, DefaultPrompt = 101, CompactPrompt = 102 };

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kItemMargin = 16;

    static std::shared_ptr<NavigationBar> create(Rect frame);
    explicit NavigationBar(Rect frame = Rect());
    ~NavigationBar() override;

    std::optional<Color> barTintColor() const { return barTintColor_; }
    virtual void setBarTintColor(std::optional<Color> color);
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) { translucent_ = on; }
    // Title font and colour (unset: bold 17, black).
    const TextAttributes& titleTextAttributes() const { return titleAttributes_; }
    void setTitleTextAttributes(TextAttributes attributes);
    std::shared_ptr<Image> backgroundImage(BarMetrics metrics) const;
    void setBackgroundImage(std::shared_ptr<Image> image, BarMetrics metrics);
    const std::shared_ptr<Image>& shadowImage() const { return shadowImage_; }
    void setShadowImage(std::shared_ptr<Image> image);
    // The picture before the back button's title (nullptr: the default, no
    // picture; an image of no size shows nothing either).
    const std::shared_ptr<Image>& backIndicatorImage() const { return backIndicatorImage_; }
    void setBackIndicatorImage(std::shared_ptr<Image> image);

    const std::shared_ptr<ImageView>& backgroundView() const { return background_; }
    const std::shared_ptr<ImageView>& hairlineView() const { return hairline_; }
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }

    // The items, bottom to top; the top one is shown.
    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
    std::shared_ptr<NavigationItem> topItem() const;
    std::shared_ptr<NavigationItem> backItem() const;
    // What the back button does (the navigation controller pops).
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    // The views shown for the top item now (nullptr when none).
    std::shared_ptr<View> leftView() const { return leftView_; }
    std::shared_ptr<View> rightView() const { return rightView_; }
    std::shared_ptr<View> titleView() const;
    // The back button, when shown instead of a left item.
    std::shared_ptr<Button> backButton() const { return backButton_; }

    void layoutSubviews() override;

private:
    void rebuild();
    std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item);
    void observeTop();

    std::optional<Color> barTintColor_;
    bool translucent_ = true;
    TextAttributes titleAttributes_;
    std::map<BarMetrics, std::shared_ptr<Image>> backgrounds_;
    std::shared_ptr<Image> shadowImage_;
    std::shared_ptr<Image> backIndicatorImage_;
    std::shared_ptr<ImageView> background_;
    std::shared_ptr<ImageView> hairline_;
    std::shared_ptr<Label> titleLabel_;
    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::shared_ptr<NavigationItem> observed_;
    std::shared_ptr<View> leftView_;
    std::shared_ptr<View> rightView_;
    std::shared_ptr<View> customTitleView_;
    std::shared_ptr<Button> backButton_;
    std::function<void()> backAction_;
};

}  // namespace kit
