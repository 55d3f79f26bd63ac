#pragma once
// What a screen shows in the navigation bar: a title (or title view) and the
// left and right bar items. The bar that shows the item watches it and
// updates itself on every change.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/View.h"

namespace kit {

class NavigationItem {
public:
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view);
    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);
    // The item the next screen's back button shows (nullptr: this title).
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);

    // The showing bar's observer (one at a time).
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

private:
    void changed();
    std::optional<std::string> title_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    std::shared_ptr<BarButtonItem> back_;
    bool hidesBackButton_ = false;
    std::function<void()> observer_;
};

}  // namespace kit
