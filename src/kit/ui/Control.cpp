/*
 * Keeps target-action entries in the order they were added, each holding a key, an event bitmask
 * and a function, plus three state flags. Sending runs every action whose events overlap the sent
 * ones, from a copy of the list. Each state setter calls stateDidChange() and noteChange() only
 * when the value actually changes.
 */
#include "kit/ui/Control.h"

#include <algorithm>

namespace kit {

Control::Control(Rect frame) : View(frame) {}

void Control::addTarget(Action action, unsigned events, const void* target) {
    if (!action || events == 0) return;
    actions_.push_back(Entry{target, events, std::move(action)});
}

void Control::removeTarget(const void* target, unsigned events) {
    for (auto& e : actions_) {
        // Only the named event bits are cleared. Removing ValueChanged from an entry for
        // TouchUpInside|ValueChanged leaves TouchUpInside; an entry whose bits are all cleared is
        // erased below.
        if (target == nullptr || e.target == target) e.events &= ~events;
    }
    std::erase_if(actions_, [](const Entry& e) { return e.events == 0; });
}

std::size_t Control::actionCount(unsigned events) const {
    return static_cast<std::size_t>(std::count_if(
        actions_.begin(), actions_.end(), [&](const Entry& e) { return (e.events & events) != 0; }));
}

void Control::sendActionsForControlEvents(unsigned events) {
    // Holds the control alive while actions run, even if one drops the last owner. The lock is
    // empty when no shared_ptr owns the control.
    auto keep = weak_from_this().lock();
    // Because of the copy, actions removed during the loop still run this round, and actions added
    // during it do not.
    auto entries = actions_;  // an action may change the list
    for (auto& e : entries) {
        if (e.events & events) e.action(*this);
    }
}

void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    stateDidChange();
    noteChange();
}

void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
    noteChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
    noteChange();
}

unsigned Control::state() const {
    unsigned s = ControlState::Normal;
    if (highlighted_) s |= ControlState::Highlighted;
    if (!enabled_) s |= ControlState::Disabled;
    if (selected_) s |= ControlState::Selected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    hAlign_ = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a) {
    vAlign_ = a;
    setNeedsLayout();
}

void Control::touchesBegan(const Touch&) {}
void Control::touchesEnded(const Touch&) {}
void Control::touchesCancelled(const Touch&) {}

}  // namespace kit
