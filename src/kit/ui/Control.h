#pragma once
// Controls: views that send actions for events (touch up inside, value and
// editing changes) and have a state (enabled, selected, highlighted).
//
// Target-action: an action is a function; the optional target is a key for
// removeTarget() and is never dereferenced. Actions capture what they need
// (weakly, when it points back at an owner of the control).

#include <cstdint>
#include <functional>
#include <vector>

#include "kit/ui/View.h"

namespace kit {

// Control events, as the platform numbers them.
namespace ControlEvent {
constexpr unsigned TouchDown = 1 << 0;
constexpr unsigned TouchUpInside = 1 << 6;
constexpr unsigned TouchUpOutside = 1 << 7;
constexpr unsigned ValueChanged = 1 << 12;
constexpr unsigned EditingDidBegin = 1 << 16;
constexpr unsigned EditingChanged = 1 << 17;
constexpr unsigned EditingDidEnd = 1 << 18;
constexpr unsigned EditingDidEndOnExit = 1 << 19;
constexpr unsigned AllEvents = 0xFFFFFFFF;
}  // namespace ControlEvent

// Control state bits; Normal is 0.
namespace ControlState {
constexpr unsigned Normal = 0;
constexpr unsigned Highlighted = 1 << 0;
constexpr unsigned Disabled = 1 << 1;
constexpr unsigned Selected = 1 << 2;
}  // namespace ControlState

enum class ContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(Rect frame = Rect());

    void addTarget(Action action, unsigned events, const void* target = nullptr);
    // Removes the actions of target for the events (all targets with nullptr).
    void removeTarget(const void* target, unsigned events = ControlEvent::AllEvents);
    // Number of actions registered for any of the events.
    std::size_t actionCount(unsigned events) const;
    // Runs the actions for the events, in the order they were added.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;

    // A control keeps its touches: they do not travel on to its superviews.
    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

protected:
    virtual void stateDidChange() {}

private:
    struct Entry {
        const void* target;
        unsigned events;
        Action action;
    };
    std::vector<Entry> actions_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

}  // namespace kit
