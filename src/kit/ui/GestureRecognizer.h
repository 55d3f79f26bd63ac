#pragma once
// Gesture recognisers: attached to a view, they turn a touch into actions.
// The kit has no touch stream; UIDriver offers each touch to the recognisers
// of the touched view and its ancestors (see UIDriver.h), and recognize()
// decides.
//
// A recogniser begins when it is enabled, attached to a view, and its
// delegate (when set) lets it receive the touch and begin. Without a
// delegate the recogniser's built-in rule decides (always yes, unless the
// owner installed another, as the navigation controller does for its
// interactive pop gesture).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kit {

class GestureRecognizer;
class View;

// Every method is optional; the defaults answer as if the delegate did not
// implement it.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& /*recognizer*/,
                                                     View& /*touchedView*/) {
        return true;
    }
};

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer() = default;

    // target keys removeTarget(); it is never dereferenced.
    void addTarget(Action action, const void* target = nullptr);
    void removeTarget(const void* target);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // The rule used when no delegate is set (the platform's built-in one).
    void setDefaultShouldBegin(std::function<bool(GestureRecognizer&)> rule) {
        defaultShouldBegin_ = std::move(rule);
    }
    View* view() const { return view_; }
    GestureState state() const { return state_; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool on) { cancelsTouchesInView_ = on; }
    // When set, the touched view gets no touch hooks for a touch the
    // recogniser takes (see UIDriver.h).
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool on) { delaysTouchesBegan_ = on; }

    // Offers a touch on touchedView (the hit view); runs the actions and
    // answers true when the gesture is recognised.
    bool recognize(View& touchedView);

protected:
    // recognize() on the touched view of a gesture in steps (pan, pinch),
    // keeping the recogniser alive while an action detaches it; false when
    // that view has gone.
    bool recognizeOn(const std::weak_ptr<View>& touchedView);

private:
    friend class View;
    std::vector<std::pair<const void*, Action>> actions_;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::function<bool(GestureRecognizer&)> defaultShouldBegin_;
    View* view_ = nullptr;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
};

}  // namespace kit
