/*
 * Builds bar button items through three factories (custom view, title, or image with a style and
 * action) and fires the item's action. The factories return shared_ptr owners, which sendAction
 * needs for shared_from_this.
 */
#include "kit/ui/BarButtonItem.h"

namespace kit {

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title,
                                                        BarButtonItemStyle style, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image,
                                                        BarButtonItemStyle style, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

void BarButtonItem::sendAction() {
    // A disabled item, or one without an action, does nothing.
    if (!enabled_ || !action_) return;
    // keep and the copied action stay alive even if the action drops the item's last owner or
    // replaces its action while it runs.
    auto keep = shared_from_this();
    auto action = action_;
    action(*this);
}

}  // namespace kit
