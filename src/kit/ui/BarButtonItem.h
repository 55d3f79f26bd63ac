#pragma once
// A navigation-bar item: a custom view (usually a button, whose own actions
// answer taps), or a plain title or image with an action.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/Image.h"
#include "kit/ui/View.h"

namespace kit {

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;

    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style,
                                                    Action action);
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> image,
                                                    BarButtonItemStyle style, Action action);

    const std::shared_ptr<View>& customView() const { return customView_; }
    const std::optional<std::string>& title() const { return title_; }
    const std::shared_ptr<Image>& image() const { return image_; }
    BarButtonItemStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    std::optional<Color> tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color) { tintColor_ = color; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // The item that cancels its screen, as the platform's Cancel item: on a
    // root screen the Escape key is a tap on it (UIDriver::pressEscape).
    bool isCancelItem() const { return cancelItem_; }
    void setCancelItem(bool cancels) { cancelItem_ = cancels; }

    // The item's own action (items without a custom view); a disabled item
    // does nothing.
    void setAction(Action action) { action_ = std::move(action); }
    void sendAction();

private:
    std::shared_ptr<View> customView_;
    std::optional<std::string> title_;
    std::shared_ptr<Image> image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    Action action_;
    std::optional<Color> tintColor_;
    bool enabled_ = true;
    bool cancelItem_ = false;
    int tag_ = 0;
};

}  // namespace kit
